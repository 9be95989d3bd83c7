#include "decode/SourceFormat.h"

#include "media/MediaExtensions.h"

#include <cstring>

namespace {

bool startsWith(QByteArrayView head, const char* magic, qsizetype length)
{
    return head.size() >= length && std::memcmp(head.data(), magic, size_t(length)) == 0;
}

// ISO base media files whose major brand names a RAW (Canon CR3).
bool isRawBrand(QByteArrayView head)
{
    return head.size() >= 12 && std::memcmp(head.data() + 4, "ftypcrx ", 8) == 0;
}

// An ISO base media file whose major brand is one libheif decodes as a still image: HEVC (heic,
// heix) or AV1 (avif). Read here, so that telling a file's format never loads libheif.
bool isHeifBrand(QByteArrayView head)
{
    if (head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0)
        return false;
    const QByteArrayView brand = head.sliced(8, 4);
    return brand == QByteArrayView("heic") || brand == QByteArrayView("heix") || brand == QByteArrayView("avif");
}

// Containers of RAW formats that are neither TIFF- nor ISO-structured.
bool hasRawMagic(QByteArrayView head)
{
    return startsWith(head, "FUJIFILMCCD-RAW", 15) // RAF
           || startsWith(head, "IIRO", 4) || startsWith(head, "IIRS", 4) || startsWith(head, "MMOR", 4) // ORF
           || startsWith(head, "IIU\0", 4) // RW2
           || startsWith(head, "FOVb", 4) // X3F
           || (head.size() >= 14 && std::memcmp(head.data() + 6, "HEAPCCDR", 8) == 0) // CRW
           || isRawBrand(head);
}

bool isTiff(QByteArrayView head)
{
    return startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4) // classic
           || startsWith(head, "II+\0", 4) || startsWith(head, "MM\0+", 4); // BigTIFF
}

}

namespace SourceFormats {

SourceFormat detect(QByteArrayView head, const QString& upperExtension)
{
    const bool rawExtension = MediaExtensions::isRaw(upperExtension);
    if (startsWith(head, "\xFF\xD8\xFF", 3))
        return SourceFormat::jpeg;
    if (hasRawMagic(head))
        return SourceFormat::raw;
    if (isHeifBrand(head))
        return SourceFormat::heif;
    // Most RAW formats are TIFF inside; their extension tells them from a plain TIFF.
    if (isTiff(head))
        return rawExtension ? SourceFormat::raw : SourceFormat::tiff;
    // LibRaw knows further formats by their own signatures or by file size alone, which it can only be
    // trusted with when the file claims to be a RAW.
    return rawExtension ? SourceFormat::raw : SourceFormat::unknown;
}

}
