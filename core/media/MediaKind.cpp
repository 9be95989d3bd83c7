/*
 * Converts between MediaKind and its text form; matching is case-sensitive, so "Photo" gives
 * nullopt, as does an empty string.
 */
#include "media/MediaKind.h"

std::optional<MediaKind> mediaKindFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("photo"))
        return MediaKind::photo;
    if (raw == QLatin1String("video"))
        return MediaKind::video;
    return std::nullopt;
}

QString rawValue(MediaKind kind)
{
    return kind == MediaKind::video ? QStringLiteral("video") : QStringLiteral("photo");
}
