#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QDBusPendingCall;
class QDBusMessage;

// Ejects a card through the system's disk service, UDisks2 on the system D-Bus: unmounts the card's
// file system, then powers its drive off where the drive allows it, so the reader can be pulled.
// Answers on the thread it lives on, never blocking it; one ejection at a time.
class CardEjector : public QObject {
    Q_OBJECT

public:
    enum class Outcome { ejected, busy, unavailable, failed };
    Q_ENUM(Outcome)

    static constexpr const char* service = "org.freedesktop.UDisks2";
    // Unmounting waits for the card's writes to reach it, which on a slow card takes a while.
    static constexpr int unmountTimeoutMs = 120'000;

    // The bus is connected to when the first card is ejected, not before: most runs never eject.
    explicit CardEjector(std::function<QDBusConnection()> connectBus, QObject* parent = nullptr);
    // On the system bus.
    static std::unique_ptr<CardEjector> onSystemBus();

    // Starts ejecting the file system on `device` ("/dev/sdb1"). False, and nothing started, while
    // an ejection runs or for an empty device.
    bool eject(const QString& device);
    bool running() const { return m_running; }

    // What the user reads for an outcome other than ejected; detail is the service's own message.
    static QString message(Outcome outcome, const QString& detail = {});

signals:
    // Once per eject() that started; the message is empty when ejected.
    void finished(CardEjector::Outcome outcome, const QString& message);

private:
    void unmount(const QString& blockPath);
    void powerOff(const QString& blockPath);
    void finish(Outcome outcome, const QString& detail = {});
    void finishWithError(const QDBusMessage& error);
    template <typename Handler>
    void whenAnswered(const QDBusPendingCall& call, Handler handler);

    QDBusConnection& bus();

    std::function<QDBusConnection()> m_connectBus;
    std::optional<QDBusConnection> m_bus;
    bool m_running = false;
};
