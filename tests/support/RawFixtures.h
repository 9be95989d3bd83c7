#pragma once

#include <QByteArray>
#include <QtGlobal>

// Smallest files LibRaw takes for two RAW kinds the sample card does not write, built from the
// published layouts. They hold headers only: the picture data they point to are wherever the
// caller says, usually beyond the end of the file, as in a file cut short.
namespace RawFixtures {

// Phase One IIQ: "IIII", the "Raw" signature, and one directory of (tag, type, count, value)
// entries giving the sensor size, the data format, the picture data offset and the offset of the
// metadata block. Padded with zeros to size bytes.
QByteArray phaseOne(quint32 width, quint32 height, quint32 dataOffset, quint32 metadataOffset, int size);

// Panasonic RW2: a TIFF-like header "IIU\0" whose first directory names a Panasonic DMC-GH4 with
// its 4608 × 3464 sensor and puts the raw data at dataOffset. Padded with zeros to at least size.
QByteArray panasonic(quint32 dataOffset, int size);

}
