#pragma once

#include "state/KeyEvent.h"

#include <QObject>
#include <QPointer>

class AppState;
class KeyOverview;
class QKeyEvent;
class QWidget;

// Sees every key press of the main window before any widget does and hands it to the state's key
// map; a consumed key goes no further, any other reaches the focused widget unchanged. Keys typed
// into menus and dialogs are theirs; the map is only told of the releases there. The main window
// installs one the first time it is shown.
class KeyMonitor : public QObject {
    Q_OBJECT

public:
    // Filters the application's events for the window from now until it is destroyed.
    KeyMonitor(AppState& state, QWidget& window);
    ~KeyMonitor() override;

    // Ctrl plays the part of the command key; Shift is noted (the table says where it counts); Alt
    // and Meta change nothing.
    static KeyEvent keyEventFrom(const QKeyEvent& event);
    // The path of every key, real or synthesized by a menu command.
    bool deliver(const QKeyEvent& event);
    // A menu command that stands for a key: the key pressed with no modifiers.
    bool deliverKey(const KeyEvent& key);
    // While the overview shows, it has the keys: Esc, F1 and ? close it, the others do nothing.
    // F1 and ? show it.
    void setKeyOverview(KeyOverview* overview);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The key, its characters and the command modifier.
    static KeyEvent keyOf(const QKeyEvent& event);
    // The overview's keys: true when it took the key.
    bool overviewTakes(const QKeyEvent& event);

    QPointer<AppState> m_state;
    QPointer<QWidget> m_window;
    QPointer<KeyOverview> m_overview;
};
