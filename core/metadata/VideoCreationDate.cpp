#include "metadata/VideoCreationDate.h"

#include "decode/RegularFile.h"

#include <QFile>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavformat/version.h>
}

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

namespace {

// libavformat drags in every codec library FFmpeg was built with (about 140 shared objects, some
// 40 ms per process start). It is needed only for clips whose file system records no birth time,
// so it is loaded on first such clip rather than linked.
struct AvFormat {
    decltype(&avformat_open_input) openInput = nullptr;
    decltype(&avformat_close_input) closeInput = nullptr;
    decltype(&av_dict_get) dictGet = nullptr;
    bool isLoaded() const { return openInput && closeInput && dictGet; }
};

template <typename Function>
Function symbol(void* library, const char* name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}

const AvFormat& avFormat()
{
    static const AvFormat api = [] {
        AvFormat loaded;
        const std::string name = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
        void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return loaded;
        // FFmpeg logs to stderr by default.
        if (auto setLevel = symbol<decltype(&av_log_set_level)>(library, "av_log_set_level"))
            setLevel(AV_LOG_QUIET);
        loaded.openInput = symbol<decltype(&avformat_open_input)>(library, "avformat_open_input");
        loaded.closeInput = symbol<decltype(&avformat_close_input)>(library, "avformat_close_input");
        loaded.dictGet = symbol<decltype(&av_dict_get)>(library, "av_dict_get");
        return loaded;
    }();
    return api;
}

std::optional<QDateTime> parseCreationTime(const AvFormat& av, const AVDictionary* metadata)
{
    const AVDictionaryEntry* entry = av.dictGet(metadata, "creation_time", nullptr, 0);
    if (!entry || !entry->value)
        return std::nullopt;
    // FFmpeg writes ISO 8601 in UTC with microseconds ("2024-05-01T14:03:59.000000Z").
    QDateTime date = QDateTime::fromString(QString::fromLatin1(entry->value), Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

}

std::optional<QDateTime> containerCreationTime(const QString& path)
{
    const AvFormat& av = avFormat();
    if (!av.isLoaded())
        return std::nullopt;
    AVFormatContext* context = nullptr;
    if (av.openInput(&context, QFile::encodeName(path).constData(), nullptr, nullptr) != 0)
        return std::nullopt;
    std::optional<QDateTime> date = parseCreationTime(av, context->metadata);
    for (unsigned i = 0; !date && i < context->nb_streams; ++i)
        date = parseCreationTime(av, context->streams[i]->metadata);
    av.closeInput(&context);
    return date;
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
