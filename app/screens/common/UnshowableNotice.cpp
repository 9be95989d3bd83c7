/*
 * Reads the reason on a pool thread and puts it in the label, with a request number tying each
 * answer to the call that asked.
 */
#include "screens/common/UnshowableNotice.h"

#include "decode/DecodeFailure.h"
#include "log/CoreLog.h"
#include "media/MediaItem.h"
#include "screens/common/OnArrival.h"
#include "screens/common/Style.h"

#include <QtConcurrent/QtConcurrentRun>

UnshowableNotice::UnshowableNotice(QWidget* parent)
    : QLabel(parent)
{
    setFont(Style::body());
    setStyleSheet(Style::colorRule(Style::primary()));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void UnshowableNotice::explain(const MediaItem& item)
{
    // Clears the old text and moves the number on, so the copy taken next belongs to this call
    // alone.
    withdraw();
    const quint64 request = m_request;
    // URL and name are captured by value, as the item is only a reference and the lambdas run
    // later.
    onArrival(QtConcurrent::run([url = item.displayURL()] { return DecodeFailure::pictureReason(url); }), this,
              [this, request, name = item.filename()](const QString& reason) {
                  if (request != m_request)
                      return;
                  setText(tr("Kestrel cannot show this file: %1 (%2)").arg(name, reason));
                  qCWarning(decodeLog, "%s cannot be shown: %s", qUtf8Printable(name), qUtf8Printable(reason));
                  emit explained();
              });
}

void UnshowableNotice::withdraw()
{
    ++m_request;
    clear();
}
