#pragma once

#include <QByteArray>
#include <QImage>
#include <vector>

// JPEG streams the sample encoders do not make, written with libjpeg (the TurboJPEG API sets
// neither a restart interval nor progressive scans with its own tables).
namespace JpegFixtures {

// Baseline, quality 90, a restart marker after every MCU row, as many cameras write.
QByteArray withRestartMarkers(const QImage& picture);

// Progressive (libjpeg's standard scan script), quality 90.
QByteArray progressive(const QImage& picture);

// The offsets of the restart markers (FF D0 … FF D7) in a JPEG stream.
std::vector<qsizetype> restartMarkers(const QByteArray& jpeg);

// The stream with the size in its start-of-frame segment replaced: a header claiming any size.
QByteArray withClaimedSize(QByteArray jpeg, quint16 width, quint16 height);

}
