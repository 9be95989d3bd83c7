/*
 * Builds the fonts, colours and button style that the screens share. The named text styles differ
 * only in the size and weight they pass to sized(), while monospaced() does the same over the
 * system's fixed-width font.
 */
#include "screens/common/Style.h"

#include <QFontDatabase>
#include <QPushButton>

namespace {

QFont sized(int pixelSize, QFont::Weight weight)
{
    // Starts from the system font, so the family follows the platform while size and weight are
    // fixed here.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}

QFont Style::title2() { return sized(17, QFont::Bold); }
QFont Style::title3() { return sized(15, QFont::Bold); }
QFont Style::headline() { return sized(13, QFont::DemiBold); }
QFont Style::body() { return sized(13, QFont::Normal); }
QFont Style::callout() { return sized(12, QFont::Normal); }
QFont Style::caption() { return sized(10, QFont::Normal); }

QFont Style::monospaced(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QColor Style::white(double opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

QColor Style::green() { return QColor(0x30, 0xd1, 0x58); }
QColor Style::red() { return QColor(0xff, 0x45, 0x3a); }
QColor Style::yellow() { return QColor(0xff, 0xd6, 0x0a); }

// The closing semicolon lets callers append further rules, as DamagedLabel does. white(0.55) gives
// "color: rgba(255, 255, 255, 0.550);".
QString Style::colorRule(const QColor& color)
{
    return QStringLiteral("color: rgba(%1, %2, %3, %4);")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// Replaces whatever style sheet the button already had, so other rules for it must be set together
// with these.
void Style::makeDestructive(QPushButton& button)
{
    // A style sheet, not the palette: the platform style draws its own gradient over a palette colour.
    button.setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #ff453a; color: white; border: none; border-radius: 5px;"
        " padding: 3px 8px; }"
        "QPushButton:pressed { background-color: #d63a31; }"
        "QPushButton:disabled { background-color: rgba(255, 69, 58, 0.35); color: rgba(255, 255, 255, 0.5); }"));
}
