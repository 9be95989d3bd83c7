#pragma once

#include <QLabel>

class QImage;

// The label beside a picture that the decoder could still draw but marked damaged; it shows only
// while the picture it follows carries that mark.
class DamagedLabel : public QLabel {
    Q_OBJECT

public:
    explicit DamagedLabel(QWidget* parent = nullptr);

    // Shows the label when the picture shown is marked damaged, hides it otherwise (also for none).
    void follow(const QImage& shown);
};
