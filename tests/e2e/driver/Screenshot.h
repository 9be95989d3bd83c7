#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

// What the user sees: the whole X screen as `import -window root` captures it, saved as a PNG, and
// the part the Kestrel window covers.
class Screenshot {
public:
    // Captures display into path; an empty screenshot (isNull) when the capture failed.
    static Screenshot capture(const QString& display, const QRect& window, const QString& path);

    bool isNull() const { return m_window.isNull(); }
    const QString& path() const { return m_path; }
    const QImage& window() const { return m_window; }

    // The process step the navigation capsule shows in green (0 Card, 1 Cull, 2 Review, 3 Delete),
    // read from its pixels; none when no step is lit.
    std::optional<int> litStep() const;
    // The window's text as OCR reads it, lower-cased, runs of white space made one space. Read once.
    const QString& text() const;
    bool shows(const QString& words) const { return text().contains(words.toLower()); }
    // The share of pixels (0..1) that differ noticeably from other's; 1 when the sizes differ.
    double differenceFrom(const Screenshot& other) const;

private:
    QString m_path;
    QImage m_window;
    mutable std::optional<QString> m_text;
};
