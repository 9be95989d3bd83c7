#pragma once

#include <QString>

// A key press as the key map sees it: the physical key for the keys it knows by position, the
// characters the key types (lower-cased, modifiers ignored) for the letters, and whether the
// command modifier (Ctrl) was held.
struct KeyEvent {
    enum class Key { other, tab, returnKey, escape, space, left, right, down, up };

    Key key = Key::other;
    QString characters;
    bool command = false;

    static KeyEvent of(Key key, bool command = false) { return KeyEvent{key, {}, command}; }
    static KeyEvent typed(const QString& characters, bool command = false)
    {
        return KeyEvent{Key::other, characters.toLower(), command};
    }
};
