#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The metadata segments of a JPEG stream that decoding needs, found by walking its markers up to the
// first scan. Views point into the stream they were read from.
struct JpegMarkers {
    QByteArrayView exif; // the TIFF block of the first APP1 "Exif" segment; empty when there is none
    QByteArray iccProfile; // the APP2 "ICC_PROFILE" chunks joined in order; empty when absent or incomplete

    static JpegMarkers read(QByteArrayView stream);
};
