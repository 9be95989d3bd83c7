#pragma once

#include <QString>
#include <optional>

// What a shot is: a still photograph or a video clip.
enum class MediaKind { photo, video };

std::optional<MediaKind> mediaKindFromRawValue(const QString& raw);
QString rawValue(MediaKind kind);
