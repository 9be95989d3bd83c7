/*
 * Ejects a card through a chain of asynchronous UDisks2 calls. eject() resolves the device to a
 * block object, unmount() unmounts it, and powerOff() looks up the drive, asks whether it can be
 * powered off and does so. Each step starts in the handler of the one before, through
 * whenAnswered(). Each ejection that gets its answers ends in finish(), which clears m_running and
 * emits finished(); until then eject() turns down further calls.
 */
#include "cards/CardEjector.h"

#include "log/AppLog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace {

const QString managerPath = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString managerInterface = QStringLiteral("org.freedesktop.UDisks2.Manager");
const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QDBusMessage call(const QString& path, const QString& interface, const QString& method)
{
    return QDBusMessage::createMethodCall(QLatin1String(CardEjector::service), path, interface, method);
}

QDBusMessage propertyOf(const QString& path, const QString& interface, const QString& property)
{
    // Get takes the interface that owns the property, then its name; the answer wraps the value in
    // a variant.
    QDBusMessage message = call(path, propertiesInterface, QStringLiteral("Get"));
    message << interface << property;
    return message;
}

// Errors that mean there is no disk service to ask, or one too old to resolve a device.
bool isServiceMissing(const QString& name)
{
    // finishWithError() holds errors of both ResolveDevice and Unmount against this list, so an
    // UnknownObject answer to Unmount also ends as unavailable, not failed.
    static const QStringList missing{
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
    };
    return missing.contains(name);
}

}

CardEjector::CardEjector(std::function<QDBusConnection()> connectBus, QObject* parent)
    : QObject(parent)
    , m_connectBus(std::move(connectBus))
{
}

std::unique_ptr<CardEjector> CardEjector::onSystemBus()
{
    return std::make_unique<CardEjector>([] { return QDBusConnection::systemBus(); });
}

QDBusConnection& CardEjector::bus()
{
    // m_connectBus runs once; later ejections reuse the connection kept in m_bus.
    if (!m_bus)
        m_bus = m_connectBus();
    return *m_bus;
}

QString CardEjector::message(Outcome outcome, const QString& detail)
{
    // Has no default case, so a compiler can warn when a new Outcome lacks its text.
    switch (outcome) {
    case Outcome::ejected:
        return {};
    case Outcome::busy:
        return tr("The card is still in use by another program.");
    case Outcome::unavailable:
        return tr("Kestrel cannot eject cards on this system.");
    case Outcome::failed:
        return detail.isEmpty() ? tr("Kestrel could not eject the card.")
                                : tr("Kestrel could not eject the card: %1").arg(detail);
    }
    return {};
}

template <typename Handler>
void CardEjector::whenAnswered(const QDBusPendingCall& pending, Handler handler)
{
    // The watcher is a child of this object, so an answer that comes after the ejector is
    // destroyed runs no handler. It is released with deleteLater() because its own signal is still
    // being delivered.
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, handler = std::move(handler)] {
        watcher->deleteLater();
        handler(watcher->reply());
    });
}

bool CardEjector::eject(const QString& device)
{
    if (m_running || device.isEmpty())
        return false;
    // Set before the first call goes out and held until finish(), so two ejections never mix their
    // answers.
    m_running = true;
    if (!bus().isConnected()) {
        // Answered from the event loop, as every other outcome is.
        QTimer::singleShot(0, this, [this] { finish(Outcome::unavailable); });
        return true;
    }
    QDBusMessage resolve = call(managerPath, managerInterface, QStringLiteral("ResolveDevice"));
    // ResolveDevice takes a device description and an options map; "/dev/sdb1" gives back the path
    // of the block object for sdb1.
    resolve << QVariantMap{{QStringLiteral("path"), device}} << QVariantMap{};
    whenAnswered(bus().asyncCall(resolve), [this, device](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            return finishWithError(reply);
        // A reply without arguments yields an empty list here, which ends as unavailable below.
        const QList<QDBusObjectPath> blocks = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
        if (blocks.isEmpty()) {
            qCWarning(cardsLog) << "the disk service knows no block device" << device;
            return finish(Outcome::unavailable);
        }
        unmount(blocks.first().path());
    });
    return true;
}

void CardEjector::unmount(const QString& blockPath)
{
    QDBusMessage message = call(blockPath, filesystemInterface, QStringLiteral("Unmount"));
    message << QVariantMap{};
    // The long timeout replaces the D-Bus default, which could report a failure while the card's
    // writes are still going out.
    whenAnswered(bus().asyncCall(message, unmountTimeoutMs), [this, blockPath](const QDBusMessage& reply) {
        // Unmounted by someone else meanwhile is as good.
        if (reply.type() == QDBusMessage::ErrorMessage
            && reply.errorName() != QLatin1String("org.freedesktop.UDisks2.Error.NotMounted"))
            return finishWithError(reply);
        powerOff(blockPath);
    });
}

void CardEjector::powerOff(const QString& blockPath)
{
    // The card is unmounted and safe to pull from here on: a drive that cannot be powered off, or
    // refuses, still leaves it ejected.
    whenAnswered(bus().asyncCall(propertyOf(blockPath, blockInterface, QStringLiteral("Drive"))),
                 [this](const QDBusMessage& reply) {
        // The path sits in a variant inside the reply. An error leaves it empty, and UDisks2 gives
        // "/" for a block device without a drive; both end as ejected.
        const QString drive = reply.type() == QDBusMessage::ErrorMessage
            ? QString()
            : qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().value<QDBusObjectPath>().path();
        if (drive.isEmpty() || drive == QLatin1String("/"))
            return finish(Outcome::ejected);
        whenAnswered(bus().asyncCall(propertyOf(drive, driveInterface, QStringLiteral("CanPowerOff"))),
                     [this, drive](const QDBusMessage& canReply) {
            // An error counts as no: with the card already unmounted, a drive that can't answer is
            // left on.
            const bool can = canReply.type() != QDBusMessage::ErrorMessage
                && qdbus_cast<QDBusVariant>(canReply.arguments().value(0)).variant().toBool();
            if (!can)
                return finish(Outcome::ejected);
            QDBusMessage message = call(drive, driveInterface, QStringLiteral("PowerOff"));
            message << QVariantMap{};
            whenAnswered(bus().asyncCall(message), [this](const QDBusMessage& offReply) {
                if (offReply.type() == QDBusMessage::ErrorMessage)
                    qCWarning(cardsLog) << "the card is unmounted, but its drive stayed on:" << offReply.errorMessage();
                finish(Outcome::ejected);
            });
        });
    });
}

void CardEjector::finishWithError(const QDBusMessage& error)
{
    const QString name = error.errorName();
    qCWarning(cardsLog) << "ejecting the card failed:" << name << error.errorMessage();
    if (name == QLatin1String("org.freedesktop.UDisks2.Error.DeviceBusy"))
        return finish(Outcome::busy);
    if (isServiceMissing(name))
        return finish(Outcome::unavailable);
    finish(Outcome::failed, error.errorMessage());
}

void CardEjector::finish(Outcome outcome, const QString& detail)
{
    // Cleared before the signal, so a slot on finished() can start the next ejection.
    m_running = false;
    emit finished(outcome, message(outcome, detail));
}
