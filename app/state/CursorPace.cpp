/*
 * Judges each step by its gap to the last one and by auto-repeat. Steps during a riffle start the
 * single-shot timer again, and its timeout ends the riffle.
 */
#include "state/CursorPace.h"

#include <QTimer>
#include <algorithm>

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
    // A follow time of 120 ms makes gaps under 120 quick; 40 ms leaves the limit at 80, and 400 ms
    // is cut to 150.
    const quint64 quickBelow = std::max<quint64>(fastStepMs, quint64(std::clamp(m_followMs, 0, restMs)));
    const bool quick = time != 0 && m_lastStep != 0 && time >= m_lastStep && time - m_lastStep < quickBelow;
    m_lastStep = time;
    m_held = autoRepeat;
    if (autoRepeat || quick)
        setRiffling(true);
    if (m_riffling)
        m_rest->start();
}

void CursorPace::released(bool autoRepeat)
{
    if (autoRepeat || !m_held)
        return;
    m_held = false;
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
