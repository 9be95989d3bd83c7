#pragma once

#include "decode/RegularFile.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <libraw/libraw.h>

// What LibRaw reads a RAW file through: the checked regular file, with a budget. LibRaw's parsers
// trust the offsets and counts they read, so a damaged or cut file can send one round in circles
// for hours (a loop over four billion "entries" read past the end). Every call costs at least one
// unit, reads their size; once the calls have cost far more than the file holds, or the deadline
// has passed, the stream gives up: that call and every later one throws LibRaw's own I/O exception,
// which LibRaw catches at its entry points and turns into an I/O error. Reads are served from a window
// of the file and seeks only move a position, so a parser that loops is stopped in well under a second.
class RawStream : public LibRaw_abstract_datastream {
public:
    // Units allowed: this many times the file's size, plus a floor for small files.
    static constexpr qint64 budgetFactor = 8;
    static constexpr qint64 budgetFloor = qint64(16) << 20;

    RawStream(RegularFile file, std::chrono::steady_clock::duration timeLimit);
    ~RawStream() override;
    RawStream(const RawStream&) = delete;
    RawStream& operator=(const RawStream&) = delete;

    // The file read, for reads that bypass LibRaw (an embedded preview).
    const RegularFile& file() const { return m_file; }

    // Why the stream gave up; empty while it has not.
    const QString& gaveUp() const { return m_gaveUp; }

    // Bytes that reads asked for beyond the end of the file since the last reset. Several of LibRaw's
    // loaders ignore a short read and go on decoding a buffer that was never filled.
    qint64 bytesPastEnd() const { return m_bytesPastEnd; }
    void resetBytesPastEnd() { m_bytesPastEnd = 0; }

    int valid() override;
    int read(void* buffer, size_t size, size_t count) override;
    int seek(INT64 offset, int whence) override;
    INT64 tell() override;
    INT64 size() override;
    int get_char() override;
    char* gets(char* buffer, int size) override;
    int scanf_one(const char* format, void* value) override;
    int eof() override;
    void* make_jas_stream() override;

private:
    // Charges a call; throws once the budget or the time is spent.
    void spend(qint64 units);
    // Up to count bytes from the current position into out, advancing it; the number copied.
    qint64 take(char* out, qint64 count);
    // Makes the window hold the current position; false at the end of the file or on a read error.
    bool fill();

    RegularFile m_file;
    QByteArray m_window;
    qint64 m_windowStart = 0;
    qint64 m_windowLength = 0;
    qint64 m_position = 0;
    qint64 m_bytesPastEnd = 0;
    qint64 m_budget;
    qint64 m_spent = 0;
    unsigned m_calls = 0;
    std::chrono::steady_clock::time_point m_deadline;
    QString m_gaveUp;
};
