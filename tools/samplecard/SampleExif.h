#pragma once

#include <QDateTime>
#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

// Fujifilm picture settings as the camera stores them in its maker note (raw codes, not texts).
struct SampleFujiNote {
    quint16 saturation = 0;                       // 0x1003; the monochrome simulations live here
    qint32 whiteBalanceRed = 0;                   // 0x100a, first value; 20 per step
    qint32 whiteBalanceBlue = 0;                  // 0x100a, second value
    qint32 shadowTone = 0;                        // 0x1040; -16 per step (-16 is +1)
    qint32 highlightTone = 0;                     // 0x1041
    qint32 grainRoughness = 0;                    // 0x1047: 0 off, 32 weak, 64 strong
    qint32 colorChrome = 0;                       // 0x1048: 0 off, 32 weak, 64 strong
    quint16 grainSize = 0;                        // 0x104c: 0 off, 16 small, 32 large
    qint32 colorChromeBlue = 0;                   // 0x104e: 0 off, 32 weak, 64 strong
    std::optional<quint16> filmMode;              // 0x1401: 0x600 Classic Chrome, ...
    quint16 dynamicRangeSetting = 0;              // 0x1402: 0 auto, 1 manual
    std::optional<quint16> developmentDynamicRange; // 0x1403: 100, 200, 400

    friend bool operator==(const SampleFujiNote&, const SampleFujiNote&) = default;
};

// What a sample file records in its EXIF. Absent fields are not written.
struct SampleExif {
    QString make;
    QString model;
    // Camera wall-clock time, written as "yyyy:MM:dd HH:mm:ss" (DateTimeOriginal, DateTimeDigitized).
    std::optional<QDateTime> captureDate;
    std::optional<double> fNumber;                // written as a rational in tenths
    std::optional<double> exposureTime;           // seconds; 1/n when below one second
    std::optional<int> iso;
    std::optional<QString> lensModel;
    // Subject centre and area size in stored-image pixels (SubjectArea with four values).
    std::optional<QPoint> subjectCentre;
    QSize subjectSize{64, 48};
    int orientation = 1;                          // 1..8; written unless 0
    std::optional<SampleFujiNote> fuji;           // needs make "FUJIFILM"

    friend bool operator==(const SampleExif&, const SampleExif&) = default;
};
