#include "decode/RawDataExtent.h"

#include "decode/RegularFile.h"

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <vector>

namespace {

// Bounds on what a damaged directory can make this read: as many directories and entries as LibRaw
// itself takes, and tables no larger than a sensor far beyond any camera's would need.
constexpr int maxDirectories = 64;
constexpr int maxEntries = 512;
constexpr int maxSubDirectories = 32;
constexpr quint32 maxStriles = 1u << 16;

constexpr quint16 stripOffsetsTag = 273;
constexpr quint16 stripByteCountsTag = 279;
constexpr quint16 tileOffsetsTag = 324;
constexpr quint16 tileByteCountsTag = 325;
constexpr quint16 subDirectoriesTag = 330;

constexpr quint16 shortType = 3;
constexpr quint16 longType = 4;
constexpr quint16 directoryType = 13;

struct Entry {
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    qint64 field = 0; // where the entry's four value bytes are
    quint32 value = 0; // those bytes as a LONG: the values' offset when they do not fit
};

class TiffReader {
public:
    explicit TiffReader(const RegularFile& file)
        : m_file(file)
    {
    }

    // Reads the header; false when the file is not a classic TIFF.
    bool open(quint32* firstDirectory)
    {
        const std::optional<QByteArray> header = m_file.readAt(0, 8);
        if (!header || header->size() != 8)
            return false;
        if (header->startsWith("II"))
            m_little = true;
        else if (header->startsWith("MM"))
            m_little = false;
        else
            return false;
        if (u16(header->constData() + 2) != 42)
            return false;
        *firstDirectory = u32(header->constData() + 4);
        return true;
    }

    // The entries of the directory at offset and the offset of the next one; false when unreadable.
    bool directory(qint64 offset, std::vector<Entry>* entries, quint32* next) const
    {
        const std::optional<QByteArray> countBytes = m_file.readAt(offset, 2);
        if (!countBytes || countBytes->size() != 2)
            return false;
        const int count = u16(countBytes->constData());
        if (count > maxEntries)
            return false;
        const qint64 length = qint64(count) * 12 + 4;
        const std::optional<QByteArray> bytes = m_file.readAt(offset + 2, length);
        if (!bytes || bytes->size() != length)
            return false;
        entries->clear();
        for (int i = 0; i < count; ++i) {
            const char* e = bytes->constData() + i * 12;
            entries->push_back({u16(e), u16(e + 2), u32(e + 4), offset + 2 + i * 12 + 8, u32(e + 8)});
        }
        *next = u32(bytes->constData() + count * 12);
        return true;
    }

    // Where an entry's values are: in the entry itself when they fit in four bytes.
    static qint64 valuesAt(const Entry& entry)
    {
        const qint64 size = entry.type == shortType ? 2 : 4;
        return qint64(entry.count) * size <= 4 ? entry.field : qint64(entry.value);
    }

    // An entry's SHORT or LONG (or IFD) values; none for another type, too many, or a short read.
    std::optional<std::vector<quint32>> values(const Entry& entry, quint32 limit) const
    {
        if ((entry.type != shortType && entry.type != longType && entry.type != directoryType) || entry.count == 0
            || entry.count > limit)
            return std::nullopt;
        const qint64 size = entry.type == shortType ? 2 : 4;
        const qint64 length = qint64(entry.count) * size;
        const std::optional<QByteArray> bytes = m_file.readAt(valuesAt(entry), length);
        if (!bytes || bytes->size() != length)
            return std::nullopt;
        std::vector<quint32> list(entry.count);
        for (quint32 i = 0; i < entry.count; ++i) {
            const char* v = bytes->constData() + qint64(i) * size;
            list[i] = size == 2 ? u16(v) : u32(v);
        }
        return list;
    }

private:
    quint16 u16(const char* p) const { return m_little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); }
    quint32 u32(const char* p) const { return m_little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); }

    const RegularFile& m_file;
    bool m_little = true;
};

const Entry* entryFor(const std::vector<Entry>& entries, quint16 tag)
{
    const auto it = std::find_if(entries.begin(), entries.end(), [tag](const Entry& e) { return e.tag == tag; });
    return it == entries.end() ? nullptr : &*it;
}

// The extent of one directory's strips or tiles when they are the data that start at dataOffset.
std::optional<RawDataExtent> extentIn(const TiffReader& reader, const std::vector<Entry>& entries, qint64 dataOffset)
{
    for (const auto& [offsetsTag, countsTag] : {std::pair{stripOffsetsTag, stripByteCountsTag},
                                                std::pair{tileOffsetsTag, tileByteCountsTag}}) {
        const Entry* offsetsEntry = entryFor(entries, offsetsTag);
        const Entry* countsEntry = entryFor(entries, countsTag);
        if (!offsetsEntry || !countsEntry || offsetsEntry->count != countsEntry->count)
            continue;
        const std::optional<std::vector<quint32>> offsets = reader.values(*offsetsEntry, maxStriles);
        if (!offsets)
            continue;
        // LibRaw keeps the first offset, or, for several tiles, where their table is.
        if (qint64(offsets->front()) != dataOffset && TiffReader::valuesAt(*offsetsEntry) != dataOffset)
            continue;
        const std::optional<std::vector<quint32>> counts = reader.values(*countsEntry, maxStriles);
        if (!counts)
            return std::nullopt;
        RawDataExtent extent;
        for (size_t i = 0; i < offsets->size(); ++i) {
            extent.bytes += (*counts)[i];
            extent.end = std::max(extent.end, qint64((*offsets)[i]) + qint64((*counts)[i]));
        }
        return extent;
    }
    return std::nullopt;
}

}

std::optional<RawDataExtent> RawDataExtent::find(const RegularFile& file, qint64 dataOffset)
{
    TiffReader reader(file);
    quint32 first = 0;
    if (dataOffset <= 0 || !reader.open(&first))
        return std::nullopt;
    // IFD0's chain and the SubIFDs below it (where DNGs keep the raw picture behind a preview).
    std::vector<qint64> pending{qint64(first)};
    std::vector<qint64> seen;
    std::vector<Entry> entries;
    while (!pending.empty() && int(seen.size()) < maxDirectories) {
        const qint64 offset = pending.back();
        pending.pop_back();
        if (offset <= 0 || offset >= file.size() || std::find(seen.begin(), seen.end(), offset) != seen.end())
            continue;
        seen.push_back(offset);
        quint32 next = 0;
        if (!reader.directory(offset, &entries, &next))
            continue;
        if (std::optional<RawDataExtent> extent = extentIn(reader, entries, dataOffset))
            return extent;
        pending.push_back(qint64(next));
        if (const Entry* sub = entryFor(entries, subDirectoriesTag))
            if (const std::optional<std::vector<quint32>> subs = reader.values(*sub, maxSubDirectories))
                for (const quint32 s : *subs)
                    pending.push_back(qint64(s));
    }
    return std::nullopt;
}
