#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// When a video clip was made: the file's birth time as the file system records it, or, where the
// mount records none (FAT and exFAT often), the creation time the container states.
namespace VideoCreationDate {

std::optional<QDateTime> read(const QString& path);

// The two sources on their own.
std::optional<QDateTime> fileBirthTime(const QString& path);
std::optional<QDateTime> containerCreationTime(const QString& path);

}
