#pragma once

#include <QSize>
#include <QString>

#include <sys/types.h>

// A private X server (Xvfb) on a free display, for suites that need what the offscreen platform
// cannot give: OpenGL through Mesa's software renderer. start() must come before the application
// object, which then connects to it through the xcb platform. The server ends when the object is
// destroyed, and in any case when the process that started it ends.
class XvfbDisplay {
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Starts the server with one screen of this size and points DISPLAY and QT_QPA_PLATFORM at it;
    // false, with the reason in problem(), when it cannot be started. Called on the main thread: the
    // kernel ends the server when the thread that started it ends.
    bool start(QSize screen = QSize(1280, 800));
    const QString& problem() const { return m_problem; }

private:
    pid_t m_pid = -1;
    QString m_problem;
};
