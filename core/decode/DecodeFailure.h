#pragma once

#include <QString>

// Why a file gave no picture: what the file system says, else the codec's own reason, else which
// codec the file's first bytes point to. Blocking: the codec reads the file again, at a small size.
namespace DecodeFailure {

// What is wrong with a file that is not a readable regular file at all; empty when nothing is.
QString fileProblem(const QString& file);

// A short reason for a picture file that did not decode, never empty.
QString pictureReason(const QString& file);

}
