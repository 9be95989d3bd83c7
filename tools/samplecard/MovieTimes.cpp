/*
 * Sets the times in an MP4 or MOV by walking its box tree and overwriting fixed-width fields, so
 * no box changes size and no offset in the file moves. The date is turned into seconds since the
 * QuickTime epoch, and the walk recurses through the containers that lead to the headers. Only
 * movie headers are counted, and that count decides success.
 */
#include "MovieTimes.h"

namespace {

quint64 readBigEndian(const QByteArray& bytes, qsizetype at, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

// Fills from the last byte back, so 0x0102 in four bytes becomes 00 00 01 02.
void writeBigEndian(QByteArray& bytes, qsizetype at, int size, quint64 v)
{
    for (int i = size - 1; i >= 0; --i) {
        bytes[at + i] = char(v & 0xff);
        v >>= 8;
    }
}

// Walks the boxes in [begin, end); descends into the containers on the way to the headers.
int patch(QByteArray& file, qsizetype begin, qsizetype end, quint64 seconds)
{
    int headers = 0;
    qsizetype at = begin;
    while (at + 8 <= end) {
        quint64 size = readBigEndian(file, at, 4);
        const QByteArray type = file.mid(at + 4, 4);
        qsizetype header = 8;
        // A size of 1 means the real size is in the 64 bits after the type, making the header 16
        // bytes; a size of 0 means the box runs to the end of its range.
        if (size == 1) {
            if (at + 16 > end)
                break;
            size = readBigEndian(file, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        // A box smaller than its own header would stall the walk, and one larger than its range
        // would lead outside it. Either ends the walk at this level.
        if (size < quint64(header) || quint64(end - at) < size)
            break;
        const qsizetype body = at + header;
        const qsizetype boxEnd = at + qsizetype(size);
        if (type == "moov" || type == "trak" || type == "mdia") {
            headers += patch(file, body, boxEnd, seconds);
        } else if (type == "mvhd" || type == "tkhd" || type == "mdhd") {
            // Version 0 has 32-bit times, version 1 64-bit ones; creation then modification.
            const int width = quint8(file[body]) == 1 ? 8 : 4;
            // The 4 skipped bytes are version and flags. Version 0 needs 12 bytes of body and
            // version 1 needs 20; a shorter box is left alone.
            if (body + 4 + 2 * width <= boxEnd) {
                writeBigEndian(file, body + 4, width, seconds);
                writeBigEndian(file, body + 4 + width, width, seconds);
                if (type == "mvhd")
                    ++headers;
            }
        }
        at = boxEnd;
    }
    return headers;
}

}

bool setMovieTimes(QByteArray& file, const QDateTime& when)
{
    // QuickTime counts seconds from 1904-01-01 UTC.
    const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
    const qint64 seconds = epoch.secsTo(when);
    // Dates before 1904 have no unsigned value, so the file is left untouched. 1970-01-01 UTC
    // gives 2082844800.
    if (seconds < 0)
        return false;
    return patch(file, 0, file.size(), quint64(seconds)) > 0;
}
