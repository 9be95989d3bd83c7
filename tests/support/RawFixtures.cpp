/*
 * Builds two small RAW headers byte by byte in little-endian order, whatever the host's own order.
 * Each function writes a fixed header, then a directory of entries, and finally pads with zeros.
 * Offsets inside the headers are computed from the entry sizes, so adding or removing an entry or
 * field means checking them again.
 */
#include "RawFixtures.h"

#include <QtEndian>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

void append32(QByteArray& bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

void append16(QByteArray& bytes, quint16 value)
{
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

QByteArray padded(QByteArray bytes, int size)
{
    // Content longer than size is left whole, never cut.
    if (bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

}

namespace RawFixtures {

QByteArray phaseOne(quint32 width, quint32 height, quint32 dataOffset, quint32 metadataOffset, int size)
{
    // The raw size is 100 larger than the picture each way: a width of 8000 gives a raw width of
    // 8100.
    const std::vector<std::pair<quint32, quint32>> entries{
        {0x0108, width + 100}, {0x0109, height + 100}, // raw width and height
        {0x010c, width},       {0x010d, height},       // picture width and height
        {0x010e, 1},                                    // data format
        {0x010f, dataOffset},  {0x0110, metadataOffset},
    };
    QByteArray bytes("IIII");
    append32(bytes, 0x52617757); // "WwaR": the "Raw" signature read little-endian
    // Four 32-bit fields make up the header, hence 16. The entry count and a zero follow, so the
    // entries start at 24, and seven of 16 bytes each end at 136.
    append32(bytes, 16);          // the directory follows the header
    append32(bytes, 0);
    append32(bytes, quint32(entries.size()));
    append32(bytes, 0);
    for (const auto& [tag, value] : entries) {
        append32(bytes, tag);
        append32(bytes, 4); // long
        append32(bytes, tag == 0x0110 ? 4096 : 1);
        append32(bytes, value);
    }
    return padded(bytes, size);
}

QByteArray panasonic(quint32 dataOffset, int size)
{
    // The explicit lengths keep the closing NUL, which TIFF counts as part of a text: 10 bytes
    // here and 8 for the model.
    const QByteArray make("Panasonic\0", 10);
    const QByteArray model("DMC-GH4\0", 8);
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    const int count = 14;
    // The text follows the directory: 8 header bytes, 2 for the entry count, 14 entries of 12
    // bytes and 4 for the next directory's offset put make at 182 and model at 192. count must
    // equal the number of entries below, or both offsets are wrong.
    const quint32 strings = 8 + 2 + 12 * count + 4;
    std::vector<Entry> entries{
        {0x0001, 7, 4, 0x30373430},                   // raw format version "0470"
        {0x0002, 3, 1, 4608}, {0x0003, 3, 1, 3464},   // sensor width and height
        {0x0004, 3, 1, 0},    {0x0005, 3, 1, 0},      // sensor top and left border
        {0x0006, 3, 1, 3464}, {0x0007, 3, 1, 4608},   // sensor bottom and right border
        {0x000a, 3, 1, 12},   {0x0017, 3, 1, 200},    // bits per sample, ISO
        {0x002d, 3, 1, 4},                            // raw format
        {0x010f, 2, quint32(make.size()), strings},   // make
        {0x0110, 2, quint32(model.size()), strings + quint32(make.size())},
        {0x0111, 4, 1, dataOffset},                   // strip offset
        {0x0118, 4, 1, dataOffset},                   // raw data offset
    };
    // TIFF wants directory entries in ascending order of tag.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    QByteArray bytes("IIU\0", 4);
    append32(bytes, 8);
    append16(bytes, quint16(entries.size()));
    for (const Entry& e : entries) {
        append16(bytes, e.tag);
        append16(bytes, e.type);
        append32(bytes, e.count);
        // A 16-bit value fills the first half of the four-byte value field, and zeros fill the
        // rest.
        if (e.type == 3) {
            append16(bytes, quint16(e.value));
            append16(bytes, 0);
        } else {
            append32(bytes, e.value);
        }
    }
    // A zero offset ends the chain of directories.
    append32(bytes, 0);
    bytes.append(make).append(model);
    return padded(bytes, size);
}

}
