#pragma once

// The codecs read from a path, as they do on a card: each fuzz input is written to one temporary file
// per process, with the extension the codec is reached by.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

inline QString fuzzFile(const uint8_t* data, size_t size, const char* extension)
{
    static const QString path = QStringLiteral("/tmp/kestrel-fuzz-%1.%2").arg(getpid()).arg(QLatin1String(extension));
    static const QByteArray encoded = path.toLocal8Bit();
    if (FILE* file = std::fopen(encoded.constData(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}
