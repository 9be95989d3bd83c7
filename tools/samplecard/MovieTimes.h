#pragma once

#include <QByteArray>
#include <QDateTime>

// Rewrites the creation and modification times of an MP4 or MOV file in place: the movie header
// (mvhd) and every track (tkhd) and media (mdhd) header. False when the file has no movie header.
// Lets a card copy one encoded clip under several capture times. Internal to the library.
bool setMovieTimes(QByteArray& file, const QDateTime& when);
