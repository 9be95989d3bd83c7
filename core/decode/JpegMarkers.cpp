/*
 * Walks a JPEG stream segment by segment and gathers the EXIF block, the ICC profile and the frame
 * size. A malformed segment ends the walk, and what was found before it is still returned. ICC
 * chunks may arrive in any order, so they are collected by sequence number and joined only at the
 * end.
 */
#include "decode/JpegMarkers.h"

#include <cstdint>
#include <cstring>
#include <vector>

JpegMarkers JpegMarkers::read(QByteArrayView stream)
{
    JpegMarkers markers;
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    const qsizetype size = stream.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return markers;

    static constexpr char exifId[] = "Exif\0\0";
    static constexpr char iccId[] = "ICC_PROFILE\0";
    std::vector<QByteArrayView> chunks; // ICC chunk bodies by sequence number - 1
    int chunkCount = 0;
    bool chunksConsistent = true;

    qsizetype at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF)
            break;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // scan data or end: no more metadata
            break;
        // The length counts its own two bytes but not the marker: 00 10 means 16, so 14 bytes of
        // body follow.
        const qsizetype length = bytes[at + 2] << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > size)
            break;
        const uint8_t* body = bytes + at + 4;
        const qsizetype bodySize = length - 2;
        // Start of frame: every SOFn but DHT (C4), JPG (C8) and DAC (CC), which share the range.
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame && markers.frameSize.isEmpty() && bodySize >= 5) {
            // body[0] is the sample precision, then come height and width: 0F A0 17 70 is 4000
            // high and 6000 wide.
            markers.frameSize = QSize(body[3] << 8 | body[4], body[1] << 8 | body[2]);
        } else if (marker == 0xE1 && markers.exif.isEmpty() && bodySize > 6 && std::memcmp(body, exifId, 6) == 0) {
            markers.exif = QByteArrayView(body + 6, bodySize - 6);
        } else if (marker == 0xE2 && bodySize > 14 && std::memcmp(body, iccId, 12) == 0) {
            const int sequence = body[12];
            const int count = body[13];
            if (chunkCount == 0 && count > 0)
                chunkCount = count, chunks.assign(size_t(count), {});
            // The range tests come before the lookup, so a bad number cannot index outside chunks.
            // A count of zero in the first chunk also fails here, and so does a repeated sequence
            // number.
            if (count != chunkCount || sequence < 1 || sequence > chunkCount || !chunks[size_t(sequence - 1)].isEmpty())
                chunksConsistent = false;
            else
                chunks[size_t(sequence - 1)] = QByteArrayView(body + 14, bodySize - 14);
        }
        at += 2 + length;
    }

    if (chunksConsistent && chunkCount > 0) {
        for (const QByteArrayView& chunk : chunks) {
            // One missing chunk drops the whole profile, since a partial one could not be applied.
            if (chunk.isEmpty()) {
                markers.iccProfile.clear();
                break;
            }
            markers.iccProfile.append(chunk);
        }
    }
    return markers;
}
