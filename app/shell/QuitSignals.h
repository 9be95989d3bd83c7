#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <csignal>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logging out, kill, Ctrl+C in a terminal) into one request to
// quit, announced on the interface thread, so that the program leaves through its normal path and
// writes what it has not saved yet. The handler only writes the signal's number to a pipe that a
// notifier watches: little else is safe inside a signal handler. A signal ignored when the object is
// made (nohup) stays ignored. After the first request the signals act as they did before, so a
// second one still ends a program whose quitting hangs. One object at a time; the earlier
// dispositions come back when it goes.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Empty when the signals are caught; otherwise why not.
    const QString& problem() const { return m_problem; }

signals:
    void quitRequested(int signalNumber);

private:
    static constexpr std::array<int, 3> caught{SIGTERM, SIGINT, SIGHUP};

    void received();
    void restoreDispositions();

    int m_readEnd = -1;
    int m_writeEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::array<struct sigaction, caught.size()> m_previous{};
    std::array<bool, caught.size()> m_installed{};
    bool m_requested = false;
    QString m_problem;
};
