#pragma once

#include <QtGlobal>
#include <optional>

class RegularFile;

// How much picture data a TIFF-based RAW's directory names, and where it ends. LibRaw keeps where
// the data start but not how long they are: of several strips or tiles it holds the first count,
// or where the counts are stored. So the strips or tiles are read from the directory itself: the
// one whose StripOffsets or TileOffsets LibRaw took its data offset from. Only the directories and
// their offset and count tables are read, a few small reads near the file's start.
struct RawDataExtent {
    // The sum of the byte counts of all strips or tiles.
    qint64 bytes = 0;
    // One past the last byte of the strip or tile that ends farthest into the file.
    qint64 end = 0;

    // The extent of the strips or tiles starting at dataOffset (the first strip's or tile's offset,
    // or where a table of several tile offsets is stored) in the classic TIFF file given; none when
    // the file is not one, no directory names those data, or the tables cannot be read.
    static std::optional<RawDataExtent> find(const RegularFile& file, qint64 dataOffset);
};
