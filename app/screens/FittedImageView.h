#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A picture fitted inside the widget keeping its aspect ratio, centred, on nothing (the parent's
// background shows around it). The picture is resampled once per picture, widget size and quality
// and the result painted as it is, so a repaint never scales again. A rough picture (a small one
// standing in for a sharp one) is scaled with fast filtering, a sharp one smoothly.
class FittedImageView : public QWidget {
    Q_OBJECT

public:
    explicit FittedImageView(QWidget* parent = nullptr);

    // A null image shows nothing.
    void setImage(const QImage& image, bool rough);
    const QImage& image() const { return m_image; }
    bool isRough() const { return m_rough; }

    // Where the picture lies, in this widget's coordinates; empty without one.
    QRect pictureRect() const;
    // How many times a picture was resampled for painting.
    int scaleCount() const { return m_scaleCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    bool m_rough = false;
    QPixmap m_scaled;
    // What m_scaled was made from.
    qint64 m_scaledKey = 0;
    QSize m_scaledFor;
    bool m_scaledRough = false;
    int m_scaleCount = 0;
};
