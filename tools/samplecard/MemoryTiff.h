#pragma once

#include "SampleExif.h"

#include <QByteArray>
#include <QString>
#include <optional>

#include <tiffio.h>

// A libtiff handle writing into memory, with libtiff's messages kept here rather than printed.
// Internal to the sample-card library.
class MemoryTiff {
public:
    MemoryTiff();
    ~MemoryTiff();
    MemoryTiff(const MemoryTiff&) = delete;
    MemoryTiff& operator=(const MemoryTiff&) = delete;

    // Null when libtiff could not start a file.
    TIFF* tiff() const { return m_tiff; }
    // Closes the TIFF; its bytes, or empty on failure with error() telling why.
    QByteArray finish();
    const QString& error() const { return m_error; }

private:
    static tmsize_t read(thandle_t, void*, tmsize_t);
    static tmsize_t write(thandle_t, void*, tmsize_t);
    static toff_t seek(thandle_t, toff_t, int);
    static int close(thandle_t);
    static toff_t size(thandle_t);
    static int map(thandle_t, void**, toff_t*);
    static void unmap(thandle_t, void*, toff_t);
    static int message(TIFF*, void* self, const char* module, const char* format, va_list args);
    static int ignore(TIFF*, void*, const char*, const char*, va_list);

    QByteArray m_bytes;
    qint64 m_position = 0;
    QString m_error;
    TIFF* m_tiff = nullptr;
};

// Closes the TIFF and adds exif to it with Exiv2: the finished file, or none with *error set.
std::optional<QByteArray> finishWithExif(MemoryTiff& file, const SampleExif& exif, QString* error);
