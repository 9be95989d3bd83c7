/*
 * Reads the EXIF orientation code, translates LibRaw's flip values into the same codes, and turns
 * pictures or sizes upright by them. Code 1, meaning no change, is the answer wherever the input
 * is malformed or the value unknown.
 */
#include "decode/Orientation.h"

#include <QTransform>
#include <cstdint>

namespace Orientation {

bool turnsSideways(int orientation)
{
    // Codes 5 to 8 include a quarter turn, which swaps width and height.
    return orientation >= 5 && orientation <= 8;
}

QSize uprightSize(QSize stored, int orientation)
{
    return turnsSideways(orientation) ? stored.transposed() : stored;
}

int fromLibRawFlip(int flip)
{
    // LibRaw maps EXIF code c to flip "50132467"[c & 7]; this is the inverse.
    switch (flip) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    case 4: return 5;
    // Code 8 masks to index 0, where the string holds 5, so flip 5 leads back to 8.
    case 5: return 8;
    case 6: return 6;
    case 7: return 7;
    default: return 1;
    }
}

int fromExif(QByteArrayView block)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    const qsizetype size = block.size();
    if (size < 8)
        return 1;
    const bool little = bytes[0] == 'I' && bytes[1] == 'I';
    if (!little && !(bytes[0] == 'M' && bytes[1] == 'M'))
        return 1;
    const auto u16 = [&](qsizetype at) -> uint32_t {
        return little ? uint32_t(bytes[at] | bytes[at + 1] << 8) : uint32_t(bytes[at] << 8 | bytes[at + 1]);
    };
    const auto u32 = [&](qsizetype at) -> uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42)
        return 1;
    const uint32_t ifd = u32(4);
    // size is at least 8 here, so the subtraction cannot wrap; it leaves room for the two-byte
    // entry count. An offset below 8 would point into the header.
    if (ifd > uint32_t(size) - 2 || ifd < 8)
        return 1;
    const uint32_t count = u16(ifd);
    for (uint32_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the count: with ifd 8, entry 2 starts at 8 + 2 + 24 =
        // 34. The 64-bit sum cannot overflow.
        const uint64_t entry = uint64_t(ifd) + 2 + uint64_t(i) * 12;
        if (entry + 12 > uint64_t(size))
            return 1;
        const auto at = qsizetype(entry);
        if (u16(at) != 0x0112)
            continue;
        // SHORT, one value, held in the first two bytes of the value field.
        if (u16(at + 2) != 3 || u32(at + 4) != 1)
            return 1;
        const uint32_t code = u16(at + 8);
        return code >= 1 && code <= 8 ? int(code) : 1;
    }
    return 1;
}

QImage upright(const QImage& stored, int code)
{
    // Stored row 0 / column 0 lie on the visual side named by the code (TIFF 6.0):
    // 2 top/right, 3 bottom/right, 4 bottom/left, 5 left/top, 6 right/top, 7 right/bottom, 8 left/bottom.
    switch (code) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    // The clockwise turn puts stored row 0 on the right with column 0 on top; mirroring then moves
    // the row to the left, as code 5 demands.
    case 5: return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return stored.transformed(QTransform().rotate(90));
    case 7: return stored.transformed(QTransform().rotate(-90)).mirrored(true, false);
    case 8: return stored.transformed(QTransform().rotate(-90));
    default: return stored;
    }
}

}
