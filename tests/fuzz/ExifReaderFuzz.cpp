// Feeds mutated files to ExifReader. The first byte picks the file name extension, so the same
// bytes reach the JPEG, HEIF, TIFF and RAW paths (Exiv2 and the LibRaw fallback); the rest is the file.
#include "metadata/ExifReader.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

const char* const extensions[] = {"JPG", "HIF", "HEIC", "TIF", "RAF", "CR3", "CR2", "DNG", "NEF", "ARW", "ORF", "RW2", "X3F", "PEF", "CRW"};

QString scratchPath(const char* extension)
{
    static const QString base = QDir::tempPath() + QStringLiteral("/kestrel-exif-fuzz-%1.").arg(getpid());
    return base + QLatin1String(extension);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* extension = extensions[data[0] % (sizeof extensions / sizeof *extensions)];
    const QString path = scratchPath(extension);
    const QByteArray name = path.toLocal8Bit();
    FILE* file = std::fopen(name.constData(), "wb");
    if (!file)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    const std::optional<ImageMetadata> meta = ExifReader().metadata(path);
    if (meta)
        (void)meta->shutterString();
    std::remove(name.constData());
    return 0;
}
