/*
 * Turns a flat list of 16-bit values into focus rectangles in stored-picture pixels. parse checks
 * the header and the list's length before its loop starts, because the helpers index without
 * checking. In the loop the bit masks choose the points, and the four arrays give their size and
 * position.
 */
#include "metadata/CanonAfInfo.h"

#include <cstdint>

namespace CanonAfInfo {

namespace {

// The record's values arrive as Exiv2 read them, unsigned shorts; positions are signed.
int signedAt(const QList<int>& values, qsizetype i) { return static_cast<int16_t>(static_cast<uint16_t>(values.at(i))); }
int unsignedAt(const QList<int>& values, qsizetype i) { return static_cast<uint16_t>(values.at(i)); }

bool bitSet(const QList<int>& values, qsizetype maskAt, qsizetype point)
{
    // Point 0 is the lowest bit of the first word; point 18 is bit 2 of the second.
    return (unsignedAt(values, maskAt + point / 16) >> (point % 16)) & 1;
}

// Cameras name a few dozen points; anything far beyond is a damaged record.
constexpr int mostPoints = 4096;

}

std::vector<FocusArea> parse(const QList<int>& values, QSize pictureSize, bool eos)
{
    constexpr qsizetype header = 8;
    if (values.size() < header || pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return {};
    const qsizetype count = unsignedAt(values, 2);
    // Capped at N, or the loop would read one array's values as the next one's.
    const qsizetype valid = std::min<qsizetype>(unsignedAt(values, 3), count);
    const int afWidth = unsignedAt(values, 6);
    const int afHeight = unsignedAt(values, 7);
    if (count == 0 || count > mostPoints || afWidth == 0 || afHeight == 0)
        return {};
    const qsizetype maskWords = (count + 15) / 16;
    // With N = 45 the masks take 3 words each and start at 188 and 191, so 191 values are required
    // and 194 with the selected mask.
    const qsizetype inFocusAt = header + 4 * count;
    const qsizetype selectedAt = inFocusAt + maskWords;
    const bool hasSelected = eos && values.size() >= selectedAt + maskWords;
    if (values.size() < selectedAt)
        return {};

    const double sx = double(pictureSize.width()) / afWidth;
    const double sy = double(pictureSize.height()) / afHeight;
    std::vector<FocusArea> areas;
    for (qsizetype i = 0; i < valid; ++i) {
        const bool inFocus = bitSet(values, inFocusAt, i);
        if (!inFocus && !(hasSelected && bitSet(values, selectedAt, i)))
            continue;
        const int w = signedAt(values, header + i);
        const int h = signedAt(values, header + count + i);
        if (w <= 0 || h <= 0)
            continue;
        const int x = signedAt(values, header + 2 * count + i);
        const int y = signedAt(values, header + 3 * count + i);
        FocusArea area;
        // Picture rows grow downwards, so an upward Y is negated before the shift from centre to
        // corner.
        area.centre = QPointF((afWidth / 2.0 + x) * sx, (afHeight / 2.0 + (eos ? -y : y)) * sy);
        area.size = QSizeF(w * sx, h * sy);
        area.inFocus = inFocus;
        area.source = FocusArea::Source::MakerNote;
        areas.push_back(area);
    }
    return areas;
}

}
