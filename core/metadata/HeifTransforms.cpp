#include "metadata/HeifTransforms.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <array>
#include <vector>

namespace HeifTransforms {

namespace {

// Bounds-checked reading of big-endian ISOBMFF fields; any read past the end leaves ok false.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    qsizetype left() const { return m_bytes.size() - m_at; }
    quint32 u8() { return read(1); }
    quint32 u16() { return read(2); }
    quint32 u32() { return read(4); }
    QByteArrayView take(qsizetype n)
    {
        if (!m_ok || n < 0 || n > left()) {
            m_ok = false;
            return {};
        }
        const QByteArrayView part = m_bytes.sliced(m_at, n);
        m_at += n;
        return part;
    }

private:
    quint32 read(int n)
    {
        const QByteArrayView part = take(n);
        quint32 value = 0;
        for (char c : part)
            value = (value << 8) | quint8(c);
        return value;
    }
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

struct Box {
    quint32 type = 0;
    QByteArrayView body;
};

constexpr quint32 fourcc(const char (&name)[5])
{
    return (quint32(quint8(name[0])) << 24) | (quint32(quint8(name[1])) << 16) | (quint32(quint8(name[2])) << 8)
           | quint32(quint8(name[3]));
}

// The boxes laid end to end in bytes; stops at the first malformed header.
std::vector<Box> boxesIn(QByteArrayView bytes)
{
    std::vector<Box> boxes;
    Reader reader(bytes);
    while (reader.left() >= 8) {
        quint64 size = reader.u32();
        const quint32 type = reader.u32();
        qsizetype header = 8;
        if (size == 1) {
            size = (quint64(reader.u32()) << 32) | reader.u32();
            header = 16;
        } else if (size == 0) {
            size = quint64(reader.left()) + 8;
        }
        if (!reader.ok() || size < quint64(header) || size - quint64(header) > quint64(reader.left()))
            break;
        boxes.push_back({type, reader.take(qsizetype(size) - header)});
    }
    return boxes;
}

// Orientations as 2 × 2 matrices acting on centred pixel coordinates (x right, y down), taking a
// stored pixel to its displayed place; index = EXIF code - 1.
using Matrix = std::array<int, 4>; // a b / c d: x' = a x + b y, y' = c x + d y
constexpr std::array<Matrix, 8> codes{{
    {1, 0, 0, 1},   // 1 as stored
    {-1, 0, 0, 1},  // 2 mirrored left to right
    {-1, 0, 0, -1}, // 3 turned 180°
    {1, 0, 0, -1},  // 4 mirrored top to bottom
    {0, 1, 1, 0},   // 5 transposed
    {0, -1, 1, 0},  // 6 turned 90° clockwise
    {0, -1, -1, 0}, // 7 transversed
    {0, 1, -1, 0},  // 8 turned 90° anticlockwise
}};

Matrix times(const Matrix& m, const Matrix& n)
{
    return {m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
            m[2] * n[1] + m[3] * n[3]};
}

int codeOf(const Matrix& m)
{
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == m)
            return int(i) + 1;
    return 1;
}

// The property boxes of ipco that the ipma box associates with item, in association order: the
// order in which transformative properties apply.
std::vector<Box> propertiesOf(quint32 item, const std::vector<Box>& properties, QByteArrayView ipma)
{
    Reader reader(ipma);
    const quint32 versionAndFlags = reader.u32();
    const quint32 version = versionAndFlags >> 24;
    const bool wideIndices = (versionAndFlags & 1) != 0;
    const quint32 entries = reader.u32();
    for (quint32 e = 0; e < entries && reader.ok(); ++e) {
        const quint32 id = version < 1 ? reader.u16() : reader.u32();
        const quint32 count = reader.u8();
        std::vector<Box> associated;
        for (quint32 a = 0; a < count && reader.ok(); ++a) {
            const quint32 index = wideIndices ? (reader.u16() & 0x7fff) : (reader.u8() & 0x7f);
            if (index >= 1 && index <= properties.size())
                associated.push_back(properties[index - 1]);
        }
        if (reader.ok() && id == item)
            return associated;
    }
    return {};
}

}

std::optional<int> orientationFromMeta(QByteArrayView metaBody)
{
    if (metaBody.size() < 4)
        return std::nullopt;
    std::optional<quint32> primary;
    std::vector<Box> properties;
    QByteArrayView ipma;
    for (const Box& box : boxesIn(metaBody.sliced(4))) { // after the meta box's version and flags
        if (box.type == fourcc("pitm")) {
            Reader reader(box.body);
            const quint32 version = reader.u32() >> 24;
            const quint32 id = version == 0 ? reader.u16() : reader.u32();
            if (reader.ok())
                primary = id;
        } else if (box.type == fourcc("iprp")) {
            for (const Box& child : boxesIn(box.body)) {
                if (child.type == fourcc("ipco") && properties.empty())
                    properties = boxesIn(child.body);
                else if (child.type == fourcc("ipma") && ipma.isEmpty())
                    ipma = child.body;
            }
        }
    }
    if (!primary)
        return std::nullopt;

    Matrix turned = codes[0];
    for (const Box& property : propertiesOf(*primary, properties, ipma)) {
        if (property.body.isEmpty())
            continue;
        const quint8 value = quint8(property.body[0]);
        if (property.type == fourcc("irot")) {
            // Quarter turns anticlockwise.
            for (int turn = 0; turn < (value & 3); ++turn)
                turned = times(codes[7], turned);
        } else if (property.type == fourcc("imir")) {
            // As libheif (1.15) mirrors when it decodes: axis 1 swaps left and right, axis 0 top and
            // bottom. The decoder shows libheif's picture, so the same reading is used here.
            turned = times((value & 1) != 0 ? codes[1] : codes[3], turned);
        }
    }
    return codeOf(turned);
}

std::optional<int> orientation(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The meta box sits among the top-level boxes, nearly always right after ftyp.
    const qint64 end = file.size();
    qint64 at = 0;
    while (at + 8 <= end && file.seek(at)) {
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            return std::nullopt;
        quint64 size = qFromBigEndian<quint32>(header.constData());
        const QByteArrayView type = QByteArrayView(header).sliced(4, 4);
        qint64 headerSize = 8;
        if (size == 1) {
            if (header.size() < 16)
                return std::nullopt;
            size = qFromBigEndian<quint64>(header.constData() + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        if (size < quint64(headerSize) || size > quint64(end - at))
            return std::nullopt;
        if (type == "meta") {
            // Far above any camera's meta box (item locations and properties, not the data).
            constexpr quint64 largestMeta = 16u << 20;
            if (size > largestMeta || !file.seek(at + headerSize))
                return std::nullopt;
            const QByteArray body = file.read(qint64(size) - headerSize);
            if (body.size() != qint64(size) - headerSize)
                return std::nullopt;
            return orientationFromMeta(body);
        }
        at += qint64(size);
    }
    return std::nullopt;
}

}
