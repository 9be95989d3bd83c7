#pragma once

#include <QString>

// Text order of ids and names: code-point order after NFC normalisation. QString::compare orders
// UTF-16 code units, which puts characters outside the BMP before U+E000..U+FFFF; this does not.
namespace TextOrder {
int compare(const QString& a, const QString& b);
inline bool less(const QString& a, const QString& b) { return compare(a, b) < 0; }
// Full Unicode upper-case mapping (ß becomes SS).
QString upper(const QString& text);
}
