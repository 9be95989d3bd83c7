#pragma once

#include <QWidget>

// The red "Rejected" capsule: the cross-in-a-circle symbol and the word, in the headline style.
// The cull screen puts it in the image area's top-left corner.
class RejectedBadge : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 16;

    explicit RejectedBadge(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
