/*
 * Walks from the RAF header to the embedded JPEG and along its segments until one holds EXIF,
 * whose payload is returned without its signature. Positions are absolute in the file, and lengths
 * are checked against the file or JPEG end before they are followed. A short read, a bad marker or
 * a length out of range ends the search with no result.
 */
#include "metadata/RafExif.h"

#include <QFile>
#include <QtEndian>

namespace RafExif {

namespace {

constexpr char rafMagic[] = "FUJIFILMCCD-RAW ";
constexpr qint64 jpegPointerOffset = 84; // big-endian offset and length of the embedded JPEG
// Bounds the reads spent on a JPEG with many tiny segments.
constexpr int maxSegments = 64;

bool readAt(QFile& file, qint64 at, char* into, qint64 size)
{
    return file.seek(at) && file.read(into, size) == size;
}

}

std::optional<QByteArray> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const qint64 fileSize = file.size();

    char header[jpegPointerOffset + 8];
    if (!readAt(file, 0, header, sizeof header) || QByteArray::fromRawData(header, 16) != rafMagic)
        return std::nullopt;
    // Held in 64 bits so that adding the two 32-bit values below cannot overflow.
    const qint64 jpegStart = qFromBigEndian<quint32>(header + jpegPointerOffset);
    const qint64 jpegLength = qFromBigEndian<quint32>(header + jpegPointerOffset + 4);
    if (jpegLength < 4 || jpegStart + jpegLength > fileSize)
        return std::nullopt;
    const qint64 jpegEnd = jpegStart + jpegLength;

    unsigned char soi[2];
    if (!readAt(file, jpegStart, reinterpret_cast<char*>(soi), 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return std::nullopt;
    qint64 at = jpegStart + 2;
    for (int segment = 0; segment < maxSegments && at + 4 <= jpegEnd; ++segment) {
        unsigned char marker[4];
        if (!readAt(file, at, reinterpret_cast<char*>(marker), 4) || marker[0] != 0xFF)
            return std::nullopt;
        if (marker[1] == 0xDA || marker[1] == 0xD9) // image data or end: no EXIF before it
            return std::nullopt;
        const qint64 length = qFromBigEndian<quint16>(marker + 2); // includes the two length bytes
        if (length < 2 || at + 2 + length > jpegEnd)
            return std::nullopt;
        // Two length bytes and the six-byte signature make 8, so a longer segment leaves at least
        // one byte after them.
        if (marker[1] == 0xE1 && length > 8) {
            QByteArray payload(length - 2, Qt::Uninitialized);
            if (!readAt(file, at + 4, payload.data(), payload.size()))
                return std::nullopt;
            // XMP uses this marker too, so a mismatch moves on to the next segment.
            if (payload.startsWith(QByteArrayLiteral("Exif\0\0")))
                return payload.mid(6);
        }
        // The length leaves out the two marker bytes: a length of 100 advances by 102.
        at += 2 + length;
    }
    return std::nullopt;
}

}
