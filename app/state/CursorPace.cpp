#include "state/CursorPace.h"

#include <QTimer>

CursorPace::CursorPace(QObject* parent)
    : QObject(parent)
    , m_rest(new QTimer(this))
{
    m_rest->setSingleShot(true);
    m_rest->setInterval(restMs);
    connect(m_rest, &QTimer::timeout, this, [this] { setRiffling(false); });
}

void CursorPace::stepped(quint64 time, bool autoRepeat)
{
    const bool quick = time != 0 && m_lastStep != 0 && time >= m_lastStep && time - m_lastStep < fastStepMs;
    m_lastStep = time;
    if (autoRepeat || quick)
        setRiffling(true);
    if (m_riffling)
        m_rest->start();
}

void CursorPace::released(bool autoRepeat)
{
    if (autoRepeat)
        return;
    m_rest->stop();
    setRiffling(false);
}

void CursorPace::setRest(int milliseconds)
{
    m_rest->setInterval(milliseconds);
}

void CursorPace::setRiffling(bool riffling)
{
    if (m_riffling == riffling)
        return;
    m_riffling = riffling;
    emit riffleChanged();
}
