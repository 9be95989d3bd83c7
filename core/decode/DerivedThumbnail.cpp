#include "decode/DerivedThumbnail.h"

#include "decode/ImageFit.h"

namespace DerivedThumbnail {

QImage from(const QImage& screen, int maxPixel)
{
    QImage thumbnail = ImageFit::fitted(screen, screen.size(), maxPixel);
    // The marks a codec left in the text (damage, where the picture came from) hold for the thumbnail too.
    for (const QString& key : screen.textKeys())
        thumbnail.setText(key, screen.text(key));
    return thumbnail;
}

}
