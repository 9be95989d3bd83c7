#pragma once

#include <QTimer>
#include <QWidget>

// The large indeterminate progress indicator: twelve spokes turning, drawn in white. It turns only
// while it is visible.
class Spinner : public QWidget {
    Q_OBJECT

public:
    static constexpr int size = 32;

    explicit Spinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
