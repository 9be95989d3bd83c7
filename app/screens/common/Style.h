#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPushButton;

// Kestrel's visual language: text styles in logical pixels, white text at fixed opacities, the
// signal colours. One place, so every screen looks alike.
namespace Style {

QFont title2();   // 17, bold
QFont title3();   // 15, bold
QFont headline(); // 13, semibold
QFont body();     // 13
QFont callout();  // 12
QFont caption();  // 10
// The system's fixed-width font at a size and weight.
QFont monospaced(int pixelSize, QFont::Weight weight = QFont::Normal);

QColor white(double opacity);
inline QColor primary() { return white(1.0); }
inline QColor secondary() { return white(0.55); }
inline QColor tertiary() { return white(0.25); }
QColor green();
QColor red();
QColor yellow();

// A prominent button tinted red, for the actions that remove files.
void makeDestructive(QPushButton& button);

// "color: rgba(…)" for a style sheet.
QString colorRule(const QColor& color);

}
