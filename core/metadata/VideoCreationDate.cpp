#include "metadata/VideoCreationDate.h"

#include "decode/RegularFile.h"
#include "modules/FfmpegModule.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

namespace VideoCreationDate {

std::optional<QDateTime> fileBirthTime(const QString& path)
{
    struct statx info {};
    if (statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &info) != 0)
        return std::nullopt;
    if (!(info.stx_mask & STATX_BTIME) || (info.stx_btime.tv_sec == 0 && info.stx_btime.tv_nsec == 0))
        return std::nullopt;
    const qint64 ms = static_cast<qint64>(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// FFmpeg is loaded only here, for clips whose file system records no birth time.
std::optional<QDateTime> containerCreationTime(const QString& path)
{
    const FfmpegFunctions* ffmpeg = FfmpegModule::functions();
    return ffmpeg ? ffmpeg->containerCreationTime(path) : std::nullopt;
}

std::optional<QDateTime> read(const QString& path)
{
    if (std::optional<QDateTime> birth = fileBirthTime(path))
        return birth;
    // FFmpeg opens paths; it is given one naming the file just checked to be a regular file, so a
    // FIFO named like a clip never blocks it.
    const std::optional<RegularFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    return containerCreationTime(QString::fromLatin1(file->descriptorPath()));
}

}
