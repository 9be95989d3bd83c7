#pragma once

#include <QByteArray>
#include <optional>

class LibRaw;
class RegularFile;

// The largest JPEG preview a camera embedded in its RAW file, where LibRaw's parser found it. Only its
// place is known until it is read: reading it takes the preview's own bytes and nothing else of the
// file, so a card reader's bandwidth goes to the picture that is shown.
struct RawPreview {
    // Previews are never larger than this: the preview of a 250-megapixel sensor is far smaller.
    static constexpr qint64 maxBytes = qint64(256) << 20;

    qint64 offset = 0;
    qint64 length = 0;
    // The size the file gives for the preview, before orientation; 0 when it gives none.
    int width = 0;
    int height = 0;

    // The preview of the file LibRaw has opened (open_datastream): none when there is no JPEG
    // preview, or when its bytes would lie outside the file or exceed maxBytes.
    static std::optional<RawPreview> find(LibRaw& raw, qint64 fileSize);

    // Whether the preview can cover a bound on the longer side: false only when the file gives a
    // size and it is too small (the JPEG's own header decides otherwise).
    bool mayCover(int maxPixel) const;

    // The preview's bytes, read at its offset in one bounded read; none when the file no longer
    // holds them all.
    std::optional<QByteArray> read(const RegularFile& file) const;
};
