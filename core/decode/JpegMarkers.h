#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>

// The metadata segments of a JPEG stream that decoding needs, found by walking its markers up to the
// first scan. Views point into the stream they were read from.
struct JpegMarkers {
    QByteArrayView exif; // the TIFF block of the first APP1 "Exif" segment; empty when there is none
    QByteArray iccProfile; // the APP2 "ICC_PROFILE" chunks joined in order; empty when absent or incomplete
    QSize frameSize; // the stored picture's size from the first start-of-frame segment; empty when none was read

    static JpegMarkers read(QByteArrayView stream);
};
