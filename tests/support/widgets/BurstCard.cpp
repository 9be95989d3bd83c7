/*
 * Writes one generated gradient as a JPEG per shot into a temporary folder, varying only the name
 * and the EXIF data, and tells which pixel a colour came from. The constructor does all the
 * writing, so card() reads a finished folder. picture() and positionOf() are each other's inverse
 * and must change together.
 */
#include "BurstCard.h"

#include "SampleEncoders.h"
#include "state/FolderCard.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

QList<BurstCard::Shot> BurstCard::standardShots()
{
    return {
        {"IMG_0001.JPG", 0, {200, 150}},  {"IMG_0002.JPG", 1, {700, 500}}, {"IMG_0003.JPG", 2, {480, 320}},
        {"IMG_0004.JPG", 3, {100, 560}},  {"IMG_0005.JPG", 4, {860, 90}},  {"IMG_0006.JPG", 5, {300, 400}},
        {"IMG_0007.JPG", 65, {480, 320}}, {"IMG_0008.JPG", 125, {480, 320}},
    };
}

BurstCard::BurstCard(const QList<Shot>& shots)
    : m_root(QFileInfo(m_temp.path()).canonicalFilePath() + "/CARD")
    , m_shots(shots)
{
    const QString folder = m_root + "/DCIM/100_CAM";
    QDir().mkpath(folder);
    const QImage stored = picture();
    const QDateTime start(QDate(2026, 6, 1), QTime(10, 0));
    for (const Shot& shot : shots) {
        SampleExif exif;
        exif.make = "Canon";
        exif.model = "EOS R6";
        exif.captureDate = start.addSecs(shot.second);
        exif.subjectCentre = shot.focus;
        exif.orientation = shot.orientation;
        QString error;
        if (!SampleEncoders::writeJpeg(folder + "/" + shot.name, stored, exif, &error, {}, 95))
            ADD_FAILURE() << error.toStdString();
    }
}

CardInfo BurstCard::card() const { return *FolderCard::cardFor(m_root); }

QImage BurstCard::picture()
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Dividing by width - 1 lets the last column reach 255; x = 480 gives 480 * 255 / 959 =
        // 127.
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / (width - 1), y * 255 / (height - 1), 128);
    }
    return image;
}

QPointF BurstCard::positionOf(const QColor& colour)
{
    // Red 127 answers 477.6 for x = 480: a colour step spans almost four pixels, so compare with
    // that tolerance.
    return {colour.red() * (width - 1) / 255.0, colour.green() * (height - 1) / 255.0};
}
