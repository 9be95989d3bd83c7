#pragma once

#include <QString>

// A key press or release as the key map sees it: the physical key for the keys it knows by position, the
// characters the key types (lower-cased, modifiers ignored) for the letters, and whether the
// command modifier (Ctrl) was held; and, for telling a fresh press from the key's auto-repeat, the
// window system's repeat flag and time (see ReleaseGate). Shift is noted for the few keys bound with
// it (see KeyBinding).
struct KeyEvent {
    enum class Key { other, tab, returnKey, escape, space, left, right, down, up };

    Key key = Key::other;
    QString characters;
    bool command = false;
    bool autoRepeat = false;
    // Milliseconds; 0 for an event the program made itself.
    quint64 time = 0;
    bool shift = false;

    static KeyEvent of(Key key, bool command = false) { return KeyEvent{key, {}, command}; }
    static KeyEvent typed(const QString& characters, bool command = false)
    {
        return KeyEvent{Key::other, characters.toLower(), command};
    }
    static KeyEvent shifted(KeyEvent event)
    {
        event.shift = true;
        return event;
    }
};
