/*
 * Lets libtiff write a file into a byte array through client callbacks that get the MemoryTiff as
 * their handle. The callbacks share the buffer and one position, as a file on disk would. The
 * first libtiff error is kept and makes the finished file count as failed. Callers write through
 * tiff(), then call finish() once for the bytes; the last function here does that and adds EXIF.
 */
#include "MemoryTiff.h"

#include "ExifBlock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

MemoryTiff::MemoryTiff()
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &MemoryTiff::message, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &MemoryTiff::ignore, this);
    m_tiff = TIFFClientOpenExt("memory", "w", this, &read, &write, &seek, &close, &size, &map, &unmap, options);
    // The options are needed only while opening, as libtiff copies the handlers into its own
    // handle.
    TIFFOpenOptionsFree(options);
    if (!m_tiff && m_error.isEmpty())
        m_error = QStringLiteral("libtiff could not start a file");
}

// Closing can still write through the callbacks, which is fine here because the members are
// destroyed after this body.
MemoryTiff::~MemoryTiff()
{
    if (m_tiff)
        TIFFClose(m_tiff);
}

QByteArray MemoryTiff::finish()
{
    if (!m_tiff)
        return {};
    // TIFFClose() returns nothing, so flushing first is the way to learn that the last writes
    // failed.
    const bool flushed = TIFFFlush(m_tiff) == 1;
    TIFFClose(m_tiff);
    m_tiff = nullptr;
    // Tested after closing, so an error reported during the close counts too. The handle is
    // already null, so a second call returns empty bytes.
    if (!flushed || !m_error.isEmpty()) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("libtiff could not finish the file");
        return {};
    }
    return m_bytes;
}

tmsize_t MemoryTiff::read(thandle_t handle, void* data, tmsize_t count)
{
    auto* self = static_cast<MemoryTiff*>(handle);
    const qint64 available = std::max<qint64>(0, self->m_bytes.size() - self->m_position);
    const qint64 n = std::min<qint64>(available, count);
    std::memcpy(data, self->m_bytes.constData() + self->m_position, size_t(n));
    self->m_position += n;
    return tmsize_t(n);
}

tmsize_t MemoryTiff::write(thandle_t handle, void* data, tmsize_t count)
{
    auto* self = static_cast<MemoryTiff*>(handle);
    const qint64 end = self->m_position + count;
    // A seek may have gone past the end; the gap is filled with zeros. With 60 bytes, position 100
    // and a count of 20, the buffer grows to 120 and bytes 60 to 99 are zero.
    if (end > self->m_bytes.size())
        self->m_bytes.resize(qsizetype(end), '\0');
    std::memcpy(self->m_bytes.data() + self->m_position, data, size_t(count));
    self->m_position = end;
    return count;
}

// SEEK_SET keeps the base at 0. Moving past the end does not grow the buffer; only a write does.
toff_t MemoryTiff::seek(thandle_t handle, toff_t offset, int whence)
{
    auto* self = static_cast<MemoryTiff*>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = self->m_position;
    else if (whence == SEEK_END)
        base = self->m_bytes.size();
    self->m_position = base + qint64(offset);
    return toff_t(self->m_position);
}

int MemoryTiff::close(thandle_t) { return 0; }

toff_t MemoryTiff::size(thandle_t handle) { return toff_t(static_cast<MemoryTiff*>(handle)->m_bytes.size()); }

// Zero tells libtiff that mapping is unavailable, so it uses the read callback instead.
int MemoryTiff::map(thandle_t, void**, toff_t*) { return 0; }

void MemoryTiff::unmap(thandle_t, void*, toff_t) {}

int MemoryTiff::message(TIFF*, void* handle, const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* self = static_cast<MemoryTiff*>(handle);
    // Later errors are often consequences of the first, so only the first is kept. Returning 1
    // stops libtiff from also calling its global handler, which would print.
    if (self->m_error.isEmpty())
        self->m_error = QStringLiteral("libtiff: %1: %2").arg(QString::fromUtf8(module ? module : ""),
                                                              QString::fromUtf8(text));
    return 1;
}

int MemoryTiff::ignore(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::optional<QByteArray> finishWithExif(MemoryTiff& file, const SampleExif& exif, QString* error)
{
    QByteArray bytes = file.finish();
    if (bytes.isEmpty()) {
        if (error)
            *error = file.error();
        return std::nullopt;
    }
    if (!ExifBlock::apply(bytes, exif, {}, error))
        return std::nullopt;
    return bytes;
}
