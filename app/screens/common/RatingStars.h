#pragma once

#include <QString>
#include <QWidget>

class QPainter;

// A shot's star rating as a row of small yellow stars, one per star given, on a dark capsule that
// keeps them legible on any picture. The cull screen shows it beside the "Rejected" badge; the
// filmstrip cells paint the same row through paint().
class RatingStars : public QWidget {
    Q_OBJECT

public:
    explicit RatingStars(QWidget* parent = nullptr);

    int stars() const { return m_stars; }
    // 0 to 5; the name assistive technology reads follows.
    void setStars(int stars);

    QSize sizeHint() const override;

    // "3 stars", "1 star"; empty for 0.
    static QString spoken(int stars);
    // The width a row of `stars` stars of side `side` takes, capsule padding included.
    static int rowWidth(int stars, int side);
    // Paints the row with its capsule, its top-left corner at `origin`.
    static void paint(QPainter& painter, QPointF origin, int stars, int side);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_stars = 0;
};
