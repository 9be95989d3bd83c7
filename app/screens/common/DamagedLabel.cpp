/*
 * Styles a small translucent pill and shows or hides it by the mark on the image passed to
 * follow(). It stays hidden until a marked image arrives.
 */
#include "screens/common/DamagedLabel.h"

#include "decode/DamagedMark.h"
#include "screens/common/Style.h"

#include <QImage>

DamagedLabel::DamagedLabel(QWidget* parent)
    : QLabel(tr("Damaged file"), parent)
{
    setFont(Style::callout());
    setStyleSheet(Style::colorRule(Style::yellow())
                  + QStringLiteral("background: rgba(0, 0, 0, 0.6); border-radius: 9px; padding: 3px 10px;"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void DamagedLabel::follow(const QImage& shown)
{
    setVisible(!shown.isNull() && DamagedMark::isSet(shown));
}
