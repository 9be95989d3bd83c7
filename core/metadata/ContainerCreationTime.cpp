/*
 * Opens a clip with libavformat, which reads its header, and takes the first creation_time that
 * parses, asking the container before its streams.
 */
#include "metadata/ContainerCreationTime.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

std::optional<QDateTime> parseCreationTime(const AVDictionary* metadata)
{
    const AVDictionaryEntry* entry = av_dict_get(metadata, "creation_time", nullptr, 0);
    if (!entry || !entry->value)
        return std::nullopt;
    // FFmpeg writes ISO 8601 in UTC with microseconds ("2024-05-01T14:03:59.000000Z").
    QDateTime date = QDateTime::fromString(QString::fromLatin1(entry->value), Qt::ISODateWithMs);
    // An unreadable date counts as a missing one, so read goes on to the next stream.
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

}

namespace ContainerCreationTime {

std::optional<QDateTime> read(const QString& path)
{
    // Null makes avformat_open_input allocate the context; it frees it again on failure, so the
    // early return leaves nothing to close.
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) != 0)
        return std::nullopt;
    std::optional<QDateTime> date = parseCreationTime(context->metadata);
    for (unsigned i = 0; !date && i < context->nb_streams; ++i)
        date = parseCreationTime(context->streams[i]->metadata);
    avformat_close_input(&context);
    return date;
}

}
