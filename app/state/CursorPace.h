#pragma once

#include <QObject>
#include <QtGlobal>

class QTimer;

// Whether the cursor moves faster than the pictures can follow: riffling. A step that comes less than
// fastStep after the one before (by the window system's key times), or sooner than a picture takes to
// follow it (up to the rest that would end a riffle), or on a key's auto-repeat, starts a riffle. It
// ends once the cursor has rested for `rest`, or when a held key is released: quick presses of a key
// go up between the steps, so theirs ends only with the rest.
class CursorPace : public QObject {
    Q_OBJECT

public:
    static constexpr quint64 fastStepMs = 80;
    static constexpr int restMs = 150;

    explicit CursorPace(QObject* parent = nullptr);

    // The cursor moved on a key press. time is the key's window-system time in milliseconds, 0 for a
    // press the program made itself (which says nothing of the pace).
    void stepped(quint64 time, bool autoRepeat);
    // A key that moves the cursor went up; the second half of an auto-repeat does not count.
    void released(bool autoRepeat);
    // How long a picture takes to follow a step, in milliseconds (a screen decode on this machine, on
    // average; 0 when not known yet).
    void setFollowTime(int milliseconds) { m_followMs = milliseconds; }
    bool isRiffling() const { return m_riffling; }
    // How long the cursor must rest to end a riffle: restMs unless set otherwise (a test that holds
    // a key for as long as it takes).
    void setRest(int milliseconds);

signals:
    void riffleChanged();

private:
    void setRiffling(bool riffling);

    QTimer* m_rest;
    quint64 m_lastStep = 0;
    int m_followMs = 0;
    // The last step came on the key's auto-repeat: its release ends the riffle.
    bool m_held = false;
    bool m_riffling = false;
};
