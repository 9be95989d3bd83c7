#pragma once

#include <QString>

// Why a file gave no picture, as far as can be told from outside the codecs: what the file system
// says, else which codec the file's first bytes point to. Reads at most a few bytes; blocking.
namespace DecodeFailure {

// What is wrong with a file that is not a readable regular file at all; empty when nothing is.
QString fileProblem(const QString& file);

// A short reason for a picture file that did not decode, never empty.
QString pictureReason(const QString& file);

}
