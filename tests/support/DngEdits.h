#pragma once

#include <QByteArray>
#include <QtGlobal>

// Damage to the raw picture of a DNG the sample card writes, made on its bytes: the directory of
// the Bayer mosaic (PhotometricInterpretation CFA, NewSubFileType 0) gets other tag values, as a
// broken writer or a failed copy leaves them. Little-endian classic TIFF, as libtiff writes here.
namespace DngEdits {

// Every StripByteCounts (or TileByteCounts) value of the raw directory divided by divisor.
QByteArray withByteCountsDivided(QByteArray dng, quint32 divisor);

// The raw directory's Compression set to compression (7: lossless JPEG), the data left as they are.
QByteArray withCompression(QByteArray dng, quint16 compression);

// Where the raw directory's first strip (or tile) starts.
qsizetype rawDataOffset(const QByteArray& dng);

}
