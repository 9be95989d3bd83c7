#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A picture or clip file opened for reading, known to be a regular file. The open never blocks: a FIFO
// or device named like a photo would otherwise stall the open itself, before any check of what it is.
// Every codec reads through this descriptor, so what was checked is what is read.
class RegularFile {
public:
    // None when the path cannot be opened or is not a regular file (FIFO, device, socket, folder).
    static std::optional<RegularFile> open(const QString& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    int descriptor() const { return m_fd; }
    // The size when the file was opened.
    qint64 size() const { return m_size; }

    // Up to count bytes at offset, fewer at the end of the file; none on a read error.
    std::optional<QByteArray> readAt(qint64 offset, qint64 count) const;
    // One read of up to count bytes at offset into out: the number read, 0 at the end, -1 on an error.
    qint64 readInto(char* out, qint64 count, qint64 offset) const;

    // Bytes the calling thread has read through any RegularFile: the reads a decode cost are the
    // difference around it (decodes run on one thread each). Reads by the copies of this class built
    // into loaded modules count as well.
    static qint64 bytesReadOnThisThread();
    // Adds the count of a module's own copy (its bytesReadOnThisThread) to the one above, for good.
    static void countReadsOf(qint64 (*moduleBytesReadOnThisThread)());

    // A path naming this open file, for libraries that only open paths: opening it reaches the very
    // file that was checked, even if the name has since been given to something else.
    QByteArray descriptorPath() const;

private:
    RegularFile(int fd, qint64 size);

    int m_fd = -1;
    qint64 m_size = 0;
};
