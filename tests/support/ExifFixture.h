#pragma once

#include <QString>
#include <string>
#include <vector>

// Small real image files for metadata tests: a JPEG encoded with TurboJPEG and EXIF written with
// Exiv2, and a QuickTime clip muxed with libavformat.
namespace ExifFixture {

// One EXIF entry: an Exiv2 key ("Exif.Photo.FNumber", "Exif.Fujifilm.0x1040"), its Exiv2 type
// name ("Rational", "SLong", "Ascii", ...) and its value in Exiv2's text form ("28/10", "20 -40").
struct Tag {
    std::string key;
    std::string type;
    std::string value;
};

// A grey width × height baseline JPEG without any metadata.
void writeJpeg(const QString& path, int width, int height);
// Replaces the file's EXIF with these entries; "Xmp." keys (type ignored) go to its XMP packet.
void writeExif(const QString& path, const std::vector<Tag>& tags);
// A width × height HEVC-coded HEIF (libheif) whose primary image carries these EXIF entries.
void writeHeif(const QString& path, int width, int height, const std::vector<Tag>& tags);
// A one-frame QuickTime movie whose header records this creation time ("2024-05-01T14:03:59Z").
void writeMovie(const QString& path, const char* creationTime);

}
