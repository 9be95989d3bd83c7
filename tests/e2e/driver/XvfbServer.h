#pragma once

#include "ChildProcess.h"

#include <QSize>
#include <QString>

// An X server of the test's own on a display number the server picks itself among the free ones
// (-displayfd), stopped when the object goes.
class XvfbServer {
public:
    explicit XvfbServer(QSize screen = QSize(1280, 800));
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Empty when the server did not come up; then error() says why.
    const QString& display() const { return m_display; }
    const QString& error() const { return m_error; }
    // Ends the server at once, as a crashed display or a lost session would.
    void stop() { m_server.stop(); }

private:
    ChildProcess m_server;
    QString m_display;
    QString m_error;
};
