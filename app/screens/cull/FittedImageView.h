#pragma once

#include <QImage>
#include <QWidget>

// A picture fitted inside the widget keeping its aspect ratio, centred, on black. The picture is resampled once per picture, widget size and quality
// and the result painted as it is, so a repaint never scales again. A rough picture (a small one
// standing in for a sharp one) is scaled with fast filtering, a sharp one smoothly; a sharp picture
// may come already fitted, so that showing it resamples nothing here.
class FittedImageView : public QWidget {
    Q_OBJECT

public:
    explicit FittedImageView(QWidget* parent = nullptr);

    // A null image shows nothing.
    void setImage(const QImage& image, bool rough);
    // `fitted` is `image` already resampled to fittedPixels(image.size()); it is painted as long as
    // that is still the size the picture takes.
    void setImage(const QImage& image, bool rough, const QImage& fitted);
    const QImage& image() const { return m_image; }
    bool isRough() const { return m_rough; }

    // Where the picture lies, in this widget's coordinates; empty without one.
    QRect pictureRect() const;
    // The size in device pixels that a picture of `imageSize` takes at the widget's present size.
    QSize fittedPixels(QSize imageSize) const;
    // How many times a picture was resampled here for painting.
    int scaleCount() const { return m_scaleCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    bool m_rough = false;
    QImage m_scaled;
    // What m_scaled was made from.
    qint64 m_scaledKey = 0;
    bool m_scaledRough = false;
    int m_scaleCount = 0;
};
