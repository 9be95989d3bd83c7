#include "shell/KeyMonitor.h"

#include "screens/KeyOverview.h"
#include "state/AppState.h"
#include "state/ReleaseGate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

KeyMonitor::KeyMonitor(AppState& state, QWidget& window)
    : m_state(&state)
    , m_window(&window)
{
    qApp->installEventFilter(this);
}

KeyMonitor::~KeyMonitor()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

KeyEvent KeyMonitor::keyEventFrom(const QKeyEvent& event)
{
    KeyEvent key = keyOf(event);
    key.shift = event.modifiers().testFlag(Qt::ShiftModifier);
    key.autoRepeat = event.isAutoRepeat();
    key.time = ReleaseGate::timeOf(event);
    return key;
}

KeyEvent KeyMonitor::keyOf(const QKeyEvent& event)
{
    using Key = KeyEvent::Key;
    const bool command = event.modifiers().testFlag(Qt::ControlModifier);
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab
        return KeyEvent::of(Key::tab, command);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyEvent::of(Key::returnKey, command);
    case Qt::Key_Escape:
        return KeyEvent::of(Key::escape, command);
    case Qt::Key_Space:
        return KeyEvent{Key::space, QStringLiteral(" "), command};
    case Qt::Key_Left:
        return KeyEvent::of(Key::left, command);
    case Qt::Key_Right:
        return KeyEvent::of(Key::right, command);
    case Qt::Key_Down:
        return KeyEvent::of(Key::down, command);
    case Qt::Key_Up:
        return KeyEvent::of(Key::up, command);
    default:
        break;
    }
    QString characters = event.text();
    // With Ctrl held the text is a control character; the letter is the key's own.
    if ((characters.isEmpty() || !characters.at(0).isPrint()) && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        characters = QChar(u'a' + (event.key() - Qt::Key_A));
    return KeyEvent::typed(characters, command);
}

bool KeyMonitor::deliver(const QKeyEvent& event)
{
    return m_state && m_state->handleKeyDown(keyEventFrom(event));
}

bool KeyMonitor::deliverKey(const KeyEvent& key)
{
    return m_state && m_state->handleKeyDown(key);
}

void KeyMonitor::setKeyOverview(KeyOverview* overview) { m_overview = overview; }

bool KeyMonitor::overviewTakes(const QKeyEvent& event)
{
    // Ctrl shortcuts are the menus', also over the overview.
    if (!m_overview || !m_state || event.modifiers().testFlag(Qt::ControlModifier))
        return false;
    // F1 is also the menu command's shortcut, which takes the key first where the window is
    // active; here it still works where no window manager made it so.
    const bool toggle = event.text() == QLatin1String("?") || event.key() == Qt::Key_F1;
    if (m_overview->isVisible()) {
        if (toggle || event.key() == Qt::Key_Escape)
            m_overview->hide();
        return true;
    }
    if (!toggle)
        return false;
    m_overview->toggle(m_state->phase(), m_state->comparing());
    return true;
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::KeyPress;
    // A key event reaches its window first, then the focused widget and its parents; taking it at
    // the window sees each event once, before any widget.
    if ((!press && event->type() != QEvent::KeyRelease) || !m_window || !watched->isWindowType())
        return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    // Releases are only noted, in every window of the application (a dialog's too): the map wants
    // to know that a key went up, wherever it did.
    if (!press) {
        if (m_state)
            m_state->handleKeyUp(keyEventFrom(key));
        return false;
    }
    if (watched != m_window->windowHandle())
        return false;
    // Open menus and popups (a picker's list) keep their keys.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    return overviewTakes(key) || deliver(key);
}
