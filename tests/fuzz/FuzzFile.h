#pragma once

// The codecs read from a path, as they do on a card: each fuzz input is written to one temporary file
// per process, with the extension the codec is reached by, and removed when the process exits.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

inline QString fuzzFile(const uint8_t* data, size_t size, const char* extension)
{
    struct Path {
        QString path;
        QByteArray encoded;
        ~Path() { std::remove(encoded.constData()); }
    };
    static const Path file = [&] {
        const QString path = QStringLiteral("/tmp/kestrel-fuzz-%1.%2").arg(getpid()).arg(QLatin1String(extension));
        return Path{path, path.toLocal8Bit()};
    }();
    if (FILE* out = std::fopen(file.encoded.constData(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    return file.path;
}
