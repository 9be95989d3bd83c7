/*
 * Serves LibRaw's reads, seeks and text scans from one logical position over a RegularFile. Calls
 * that read, move or ask for the position first pass through spend, which throws once the budget
 * or deadline is exceeded. Small reads are copied out of a window that fill reloads at the
 * position; large ones bypass it. Seeking leaves the window alone, so moving about inside it costs
 * no system call.
 */
#include "decode/RawStream.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The clock is read once per this many calls: LibRaw reads many files a byte at a time.
constexpr unsigned callsPerClockCheck = 1024;
constexpr qint64 windowBytes = 64 * 1024;

}

// The budget uses the size of m_file, so m_file must stay declared before m_budget. A file of 50
// MiB gets 8 * 50 + 16 = 416 MiB of units.
RawStream::RawStream(RegularFile file, std::chrono::steady_clock::duration timeLimit)
    : m_file(std::move(file))
    , m_window(windowBytes, Qt::Uninitialized)
    , m_budget(budgetFactor * m_file.size() + budgetFloor)
    , m_deadline(std::chrono::steady_clock::now() + timeLimit)
{
}

RawStream::~RawStream() = default;

void RawStream::spend(qint64 units)
{
    if (m_gaveUp.isEmpty()) {
        // Charged before the work is done and by the size asked for, so a huge count costs its
        // full amount even when the file ends early. Zero-sized calls still cost one unit, which
        // bounds loops that read nothing.
        m_spent += std::max<qint64>(units, 1);
        if (m_spent > m_budget)
            m_gaveUp = QCoreApplication::translate("RawStream", "LibRaw gave up: it read far more than the file holds, going round in its "
                                      "damaged structure");
        else if (++m_calls % callsPerClockCheck == 0 && std::chrono::steady_clock::now() > m_deadline)
            m_gaveUp = QCoreApplication::translate("RawStream", "LibRaw gave up: reading the file took too long");
    }
    // The reason stays set, so later calls skip the accounting and throw again at once.
    if (!m_gaveUp.isEmpty())
        throw LIBRAW_EXCEPTION_IO_CORRUPT;
}

bool RawStream::fill()
{
    // The window reaches forward from where it was loaded. With a start of 1000, position 999
    // misses and reloads from 999.
    if (m_position >= m_windowStart && m_position < m_windowStart + m_windowLength)
        return true;
    if (m_position >= m_file.size())
        return false;
    const qint64 got = m_file.readInto(m_window.data(), m_window.size(), m_position);
    if (got <= 0)
        return false;
    m_windowStart = m_position;
    m_windowLength = got;
    return true;
}

qint64 RawStream::take(char* out, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        // Large reads (the picture data) go straight to their destination.
        if (count - done >= m_window.size()) {
            // The window keeps its old bytes and start, which still match each other, so it needs
            // no reset after a direct read.
            const qint64 got = m_file.readInto(out + done, count - done, m_position);
            if (got <= 0)
                break;
            done += got;
            m_position += got;
            continue;
        }
        if (!fill())
            break;
        const qint64 at = m_position - m_windowStart;
        // Limited to what the window still holds: 100 bytes wanted with 30 left copies 30, and the
        // next round refills.
        const qint64 n = std::min(count - done, m_windowLength - at);
        std::memcpy(out + done, m_window.constData() + at, size_t(n));
        done += n;
        m_position += n;
    }
    return done;
}

int RawStream::valid()
{
    return m_file.descriptor() >= 0;
}

int RawStream::read(void* buffer, size_t size, size_t count)
{
    const qint64 wanted = qint64(size) * qint64(count);
    spend(wanted);
    if (size == 0 || wanted <= 0)
        return 0;
    const qint64 got = take(static_cast<char*>(buffer), wanted);
    // Only a shortfall at the end of the file counts; a read error before it does not.
    if (got < wanted && m_position >= m_file.size())
        m_bytesPastEnd += wanted - got;
    // Whole items, as with fread: 38 of 40 bytes wanted in items of 4 return 9, though the
    // position has moved by all 38.
    return int(got / qint64(size));
}

int RawStream::seek(INT64 offset, int whence)
{
    spend(1);
    qint64 target = 0;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = m_position + offset; break;
    case SEEK_END: target = m_file.size() + offset; break;
    default: return -1;
    }
    // A refused seek leaves the position where it was.
    if (target < 0)
        return -1;
    m_position = target; // past the end is allowed, as with fseek; reads there find nothing
    return 0;
}

INT64 RawStream::tell()
{
    spend(1);
    return INT64(m_position);
}

INT64 RawStream::size()
{
    spend(1);
    return INT64(m_file.size());
}

int RawStream::get_char()
{
    spend(1);
    if (!fill())
        return -1;
    return static_cast<unsigned char>(m_window.at(m_position++ - m_windowStart));
}

char* RawStream::gets(char* buffer, int size)
{
    spend(size);
    if (size <= 0)
        return nullptr;
    int n = 0;
    // One byte is kept back for the terminator, so a size of 8 takes at most 7 characters, the
    // newline included.
    while (n < size - 1 && fill()) {
        const char c = m_window.at(m_position++ - m_windowStart);
        buffer[n++] = c;
        if (c == '\n')
            break;
    }
    if (n == 0)
        return nullptr;
    buffer[n] = '\0';
    return buffer;
}

int RawStream::scanf_one(const char* format, void* value)
{
    // LibRaw scans single numbers from text fields: a short piece from the current position is
    // enough, and the position moves past what the conversion consumed.
    char text[64];
    const qint64 start = m_position;
    spend(sizeof text);
    const qint64 got = take(text, qint64(sizeof text) - 1);
    text[got] = '\0';
    // The added %n stores how many characters were consumed, and is reached only if the conversion
    // before it succeeds.
    const std::string withCount = std::string(format) + "%n";
    int consumed = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int result = std::sscanf(text, withCount.c_str(), value, &consumed);
#pragma GCC diagnostic pop
    // take has advanced by up to 63 bytes, so the position is set again from the start: "42 abc"
    // read with "%d" moves it by 2, and a failed conversion by nothing.
    m_position = start + (result > 0 ? consumed : 0);
    return got == 0 ? EOF : result;
}

int RawStream::eof()
{
    spend(1);
    // Unlike feof, this is true as soon as the position reaches the end, without a read having
    // failed first.
    return m_position >= m_file.size() ? 1 : 0;
}

void* RawStream::make_jas_stream()
{
    return nullptr; // JPEG 2000 (RED) needs libjasper, which this LibRaw does without
}
