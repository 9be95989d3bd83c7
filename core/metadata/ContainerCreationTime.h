#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The creation time a clip's container states (creation_time of the file, else of its first stream
// that has one), through libavformat. Built into the kestrel-ffmpeg module; the core reaches it
// through VideoCreationDate.
namespace ContainerCreationTime {

std::optional<QDateTime> read(const QString& path);

}
