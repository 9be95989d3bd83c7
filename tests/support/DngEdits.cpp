/*
 * Changes or reads tag values in the bytes of a DNG. Each public function has rawDirectory walk
 * the TIFF directories to the Bayer mosaic, finds an entry there with entryAt and works on its
 * values. Values are overwritten where they stand and nothing is moved, so the file's offsets keep
 * their meaning. A missing directory or tag throws std::runtime_error.
 */
#include "DngEdits.h"

#include <QtEndian>
#include <stdexcept>
#include <vector>

namespace {

quint16 u16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Where the entry with tag sits in the directory at dir; -1 when it has none.
qsizetype entryAt(const QByteArray& bytes, qsizetype dir, quint16 tag)
{
    const int count = u16(bytes, dir);
    for (int i = 0; i < count; ++i) {
        // A two-byte count comes first, then 12-byte entries: tag at 0, type at 2, value count at
        // 4, value or offset at 8. In a directory at 100, entry 2 starts at 126.
        const qsizetype entry = dir + 2 + 12 * i;
        if (u16(bytes, entry) == tag)
            return entry;
    }
    return -1;
}

// The first value of an entry that has one, SHORT or LONG, in the entry itself.
quint32 inlineValue(const QByteArray& bytes, qsizetype entry)
{
    // Type 3 is SHORT, which fills only the first two of the four value bytes.
    return u16(bytes, entry + 2) == 3 ? u16(bytes, entry + 8) : u32(bytes, entry + 8);
}

// The directory of the Bayer mosaic: in IFD0's chain or one of its SubIFDs.
qsizetype rawDirectory(const QByteArray& bytes)
{
    if (!bytes.startsWith("II*"))
        throw std::runtime_error("not a little-endian TIFF");
    std::vector<qsizetype> pending{qsizetype(u32(bytes, 4))};
    // The limit of 16 visits ends the walk when directories link back to each other.
    for (int visited = 0; !pending.empty() && visited < 16; ++visited) {
        const qsizetype dir = pending.back();
        pending.pop_back();
        if (dir <= 0 || dir + 2 > bytes.size())
            continue;
        const qsizetype photometric = entryAt(bytes, dir, 262);
        const qsizetype subfile = entryAt(bytes, dir, 254);
        // A missing NewSubfileType counts as 0, the default in TIFF.
        if (photometric >= 0 && inlineValue(bytes, photometric) == 32803 && (subfile < 0 || inlineValue(bytes, subfile) == 0))
            return dir;
        // The next directory's offset follows the last entry; 0 ends the chain and is dropped by
        // the range check above.
        pending.push_back(qsizetype(u32(bytes, dir + 2 + 12 * u16(bytes, dir))));
        if (const qsizetype sub = entryAt(bytes, dir, 330); sub >= 0) {
            const quint32 count = u32(bytes, sub + 4);
            // A single offset sits in the entry itself, several in an array it points to.
            const qsizetype values = count == 1 ? sub + 8 : qsizetype(u32(bytes, sub + 8));
            for (quint32 i = 0; i < count; ++i)
                pending.push_back(qsizetype(u32(bytes, values + 4 * i)));
        }
    }
    throw std::runtime_error("no raw directory");
}

// Where the values of an entry are: in the entry itself when they fit in four bytes.
qsizetype valuesAt(const QByteArray& bytes, qsizetype entry)
{
    const quint32 size = u16(bytes, entry + 2) == 3 ? 2 : 4;
    // Two SHORTs take 4 bytes and fit; two LONGs take 8 and are stored elsewhere.
    return u32(bytes, entry + 4) * size <= 4 ? entry + 8 : qsizetype(u32(bytes, entry + 8));
}

}

namespace DngEdits {

QByteArray withByteCountsDivided(QByteArray dng, quint32 divisor)
{
    const qsizetype dir = rawDirectory(dng);
    const qsizetype strips = entryAt(dng, dir, 279);
    const qsizetype entry = strips >= 0 ? strips : entryAt(dng, dir, 325);
    if (entry < 0 || u16(dng, entry + 2) != 4)
        throw std::runtime_error("no LONG StripByteCounts or TileByteCounts");
    const qsizetype values = valuesAt(dng, entry);
    // Integer division: 1000 by 3 gives 333, and a count below the divisor becomes 0. The divisor
    // must not be 0.
    for (quint32 i = 0; i < u32(dng, entry + 4); ++i)
        qToLittleEndian<quint32>(u32(dng, values + 4 * i) / divisor, dng.data() + values + 4 * i);
    return dng;
}

QByteArray withCompression(QByteArray dng, quint16 compression)
{
    const qsizetype entry = entryAt(dng, rawDirectory(dng), 259);
    if (entry < 0)
        throw std::runtime_error("no Compression");
    qToLittleEndian<quint16>(compression, dng.data() + entry + 8);
    return dng;
}

qsizetype rawDataOffset(const QByteArray& dng)
{
    const qsizetype dir = rawDirectory(dng);
    const qsizetype strips = entryAt(dng, dir, 273);
    const qsizetype entry = strips >= 0 ? strips : entryAt(dng, dir, 324);
    if (entry < 0)
        throw std::runtime_error("no StripOffsets or TileOffsets");
    const qsizetype values = valuesAt(dng, entry);
    return u16(dng, entry + 2) == 3 ? u16(dng, values) : qsizetype(u32(dng, values));
}

}
