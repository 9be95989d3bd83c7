#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// A message bus of the test's own (dbus-daemon with the session bus's rules), and on it, where
// asked, the stand-in of the disk service that ejecting a card talks to. Both stop with the object.
class PrivateBus {
public:
    // The device the stand-in knows; its block and drive objects are fixed.
    static constexpr const char* cardDevice = "/dev/sdz1";

    PrivateBus();
    ~PrivateBus();

    // Empty when the bus did not start.
    const QString& address() const { return m_address; }
    // Starts the stand-in with extra options (--busy, --no-power-off); false when it did not come up.
    bool startDiskService(const QStringList& options = {});
    // The calls the stand-in received, one "Member path" per line.
    QStringList diskServiceCalls() const;

private:
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_standIn;
    QString m_address;
    QString m_log;
};
