// The part of UDisks2 that ejecting a card uses, on a private bus: resolving a device to its
// block object, unmounting its file system, the block's drive and whether it can be powered off,
// and powering it off. Every call is appended to the log file as "Member path".
//
//   udisks-stand-in --bus ADDRESS --log FILE --device /dev/sdz1 [--busy] [--no-power-off]
//
// Prints "ready" once it owns the service name.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <cstdio>

namespace {

// The two paths below are built from root, which must stay first: constants in one source file are
// initialised in the order they are written.
const QString root = QStringLiteral("/org/freedesktop/UDisks2");
const QString blockPath = root + QStringLiteral("/block_devices/sdz1");
const QString drivePath = root + QStringLiteral("/drives/Card_Reader");

// One object answers for the whole tree below root, telling the block and the drive apart by the
// path of each message. The answers depend only on the command-line options: no call changes any
// state, so an unmount can be repeated with the same result.
class StandIn : public QDBusVirtualObject {
public:
    StandIn(QString device, QString log, bool busy, bool canPowerOff)
        : m_device(std::move(device)), m_log(std::move(log)), m_busy(busy), m_canPowerOff(canPowerOff)
    {
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Recorded before the reply is sent, so a caller that has its answer finds the call in the
        // log. Calls that end in an error are recorded too.
        record(message.member() + QLatin1Char(' ') + message.path());
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("ResolveDevice")) {
            // A map inside a message arrives still marshalled as a QDBusArgument, and qdbus_cast
            // unpacks it.
            const QVariantMap spec = qdbus_cast<QVariantMap>(message.arguments().value(0));
            // An unknown device yields an empty list, not an error.
            QList<QDBusObjectPath> found;
            if (spec.value(QStringLiteral("path")).toString() == m_device)
                found.append(QDBusObjectPath(blockPath));
            reply = message.createReply(QVariant::fromValue(found));
        } else if (member == QLatin1String("Unmount") && message.path() == blockPath) {
            // Busy or not depends on the option alone; nothing is really unmounted. On any other
            // path the call falls through to the unknown method error.
            reply = m_busy ? message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"),
                                                      QStringLiteral("Error unmounting %1: target is busy").arg(m_device))
                           : message.createReply();
        } else if (member == QLatin1String("Get")) {
            // Get takes the interface name and then the property name; the interface is not
            // checked.
            const QString property = message.arguments().value(1).toString();
            // The reply to Get has the D-Bus type variant, so the value is wrapped in a
            // QDBusVariant. Without it the bare object path would go out with a different
            // signature.
            if (property == QLatin1String("Drive") && message.path() == blockPath)
                reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(drivePath)))));
            else if (property == QLatin1String("CanPowerOff") && message.path() == drivePath)
                reply = message.createReply(QVariant::fromValue(QDBusVariant(m_canPowerOff)));
            else
                reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                 QStringLiteral("No such property"));
        } else if (member == QLatin1String("PowerOff") && message.path() == drivePath) {
            // Succeeds whatever m_canPowerOff says: that flag only changes what the CanPowerOff
            // property reports.
            reply = message.createReply();
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                             QStringLiteral("No such method"));
        }
        connection.send(reply);
        // True tells Qt that the message was handled, so it sends no error reply of its own.
        return true;
    }

private:
    void record(const QString& line) const
    {
        QFile file(m_log);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write((line + QLatin1Char('\n')).toUtf8());
    }

    QString m_device;
    QString m_log;
    bool m_busy;
    bool m_canPowerOff;
};

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // An option with a value name, the third argument, expects a value; busy and no-power-off have
    // none and are plain switches.
    const QCommandLineOption bus(QStringLiteral("bus"), QStringLiteral("bus address"), QStringLiteral("address"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("call log"), QStringLiteral("file"));
    const QCommandLineOption device(QStringLiteral("device"), QStringLiteral("the card's device"), QStringLiteral("path"));
    const QCommandLineOption busy(QStringLiteral("busy"), QStringLiteral("unmounting fails: busy"));
    const QCommandLineOption noPowerOff(QStringLiteral("no-power-off"), QStringLiteral("the drive cannot be powered off"));
    parser.addOptions({bus, log, device, busy, noPowerOff});
    parser.process(app);

    QDBusConnection connection = QDBusConnection::connectToBus(parser.value(bus), QStringLiteral("stand-in"));
    StandIn standIn(parser.value(device), parser.value(log), parser.isSet(busy), !parser.isSet(noPowerOff));
    // The object is registered before the service name, so a client that sees the name finds the
    // object behind it. SubPath makes it answer for the paths below root as well.
    if (!connection.isConnected() || !connection.registerVirtualObject(root, &standIn, QDBusConnection::SubPath)
        || !connection.registerService(QStringLiteral("org.freedesktop.UDisks2"))) {
        std::fprintf(stderr, "udisks-stand-in: %s\n", qUtf8Printable(connection.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    // Standard output is a pipe when a test starts this program, and is then buffered in full:
    // without the flush the line would stay here while the test waits for it.
    std::fflush(stdout);
    return app.exec();
}
