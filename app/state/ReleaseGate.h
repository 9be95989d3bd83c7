#pragma once

#include <QtGlobal>

class QKeyEvent;

// Lets a key act only on a press that follows a release of it seen since the gate was closed, so
// that a key held down acts at most once, however its repeats look. A repeat is known by its flag,
// or by a release and a press with the same window-system time: the X server stamps both halves of
// a repeat alike, and Qt's flag, which it sets by looking ahead in the event queue for the second
// half, is missing when that half comes late. No hand lifts a key and presses it again within the
// same millisecond.
class ReleaseGate {
public:
    // The key is, or may be, down: no press acts until the key is seen going up.
    void close() { m_open = false; }
    void released(quint64 time, bool autoRepeat);
    // True when this press may act. Every press closes the gate again: the key is down.
    bool pressed(quint64 time, bool autoRepeat);
    bool isOpen() const { return m_open; }

    // The window system's time of a key event in milliseconds; 0 for an event the program made
    // itself (it carries no native key code), whose time says nothing about repeats.
    static quint64 timeOf(const QKeyEvent& event);

private:
    bool m_open = false;
    // The time of the release that opened the gate.
    quint64 m_releasedAt = 0;
};
