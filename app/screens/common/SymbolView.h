#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One of Kestrel's own symbols (an SVG bundled with the application), drawn in one colour in a
// square of the given size, so the window looks the same with any icon theme or none.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& name, int size, const QColor& color, QWidget* parent = nullptr);

    void setSymbol(const QString& name, const QColor& color);
    const QString& symbol() const { return m_name; }
    const QColor& color() const { return m_color; }

    // The symbol as a picture of size × size device-independent pixels at the given scale.
    static QImage render(const QString& name, int size, const QColor& color, qreal scale = 1.0);
    static QString spokenName(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QColor m_color;
    int m_size;
    // Drawn once per symbol, colour and scale, then painted.
    QImage m_picture;
};
