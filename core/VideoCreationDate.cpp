/*
 * Finds when a video was created, preferring the file system's birth time and opening the
 * container with FFmpeg only when there is none. Dates come back in UTC, and a failure at any step
 * is an empty optional.
 */
#include "VideoCreationDate.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace VideoCreationDate {

std::optional<QDateTime> fileBirthTime(const QString& path)
{
    struct statx info {};
    if (statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &info) != 0)
        return std::nullopt;
    // The call can succeed on a file system that keeps no birth time, so the returned mask
    // decides; a time of exactly zero also counts as unknown.
    if (!(info.stx_mask & STATX_BTIME) || (info.stx_btime.tv_sec == 0 && info.stx_btime.tv_nsec == 0))
        return std::nullopt;
    const qint64 ms = static_cast<qint64>(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

namespace {

std::optional<QDateTime> parseCreationTime(const AVDictionary* metadata)
{
    const AVDictionaryEntry* entry = av_dict_get(metadata, "creation_time", nullptr, 0);
    if (!entry || !entry->value)
        return std::nullopt;
    // FFmpeg writes ISO 8601 in UTC with microseconds ("2024-05-01T14:03:59.000000Z").
    QDateTime date = QDateTime::fromString(QString::fromLatin1(entry->value), Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    // Text with another UTC offset, or with none and so read as local time, is brought to UTC
    // here.
    return date.toUTC();
}

}

std::optional<QDateTime> containerCreationTime(const QString& path)
{
    // Runs once, on the first call; the log level is global to FFmpeg in this process.
    [[maybe_unused]] static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) != 0)
        return std::nullopt;
    // The container's own tag wins; otherwise the first stream with a valid date does.
    std::optional<QDateTime> date = parseCreationTime(context->metadata);
    for (unsigned i = 0; !date && i < context->nb_streams; ++i)
        date = parseCreationTime(context->streams[i]->metadata);
    avformat_close_input(&context);
    return date;
}

std::optional<QDateTime> read(const QString& path)
{
    if (std::optional<QDateTime> birth = fileBirthTime(path))
        return birth;
    return containerCreationTime(path);
}

}
