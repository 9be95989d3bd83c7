/*
 * Writes a byte count in decimal units, moving up a unit until the rounded value is below 1000.
 */
#include "screens/review/ByteCountText.h"

#include <QCoreApplication>
#include <array>
#include <cmath>

QString ByteCountText::fileStyle(qint64 bytes)
{
    if (bytes == 0)
        return QCoreApplication::translate("ByteCountText", "Zero KB");
    if (bytes == 1)
        return QCoreApplication::translate("ByteCountText", "1 byte");
    if (bytes < 1000)
        return QCoreApplication::translate("ByteCountText", "%n bytes", nullptr, int(bytes));

    struct Unit {
        const char* name;
        int fractionDigits;
    };
    static constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = double(bytes) / 1000.0;
    std::size_t unit = 0;
    // The unit is chosen after rounding, so 999,999 bytes read "1 MB", not "1000 KB".
    for (;;) {
        const double scale = std::pow(10.0, units[unit].fractionDigits);
        const double rounded = std::round(value * scale) / scale;
        // The last unit ends the loop whatever the value; a qint64 reaches only about 9.2 EB.
        if (rounded < 1000.0 || unit + 1 == units.size()) {
            QString number = QString::number(rounded, 'f', units[unit].fractionDigits);
            // Only zeros after a decimal point go: "2.00" becomes "2", while "340" keeps its zero.
            if (number.contains(u'.')) {
                while (number.endsWith(u'0'))
                    number.chop(1);
                if (number.endsWith(u'.'))
                    number.chop(1);
            }
            return number + u' ' + QLatin1String(units[unit].name);
        }
        // Divides the unrounded value, so roundings do not add up: 1,249,600 bytes give 1.2496 and
        // "1.2 MB", where the rounded 1250 KB would give "1.3 MB".
        value /= 1000.0;
        ++unit;
    }
}
