#pragma once

#include <QWidget>

// The small "Sharpest in burst" capsule the cull screen shows beside the badge on the burst's
// sharpest shot.
class SharpestMark : public QWidget {
    Q_OBJECT
public:
    explicit SharpestMark(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
