/*
 * Runs the program as a child process and drives it from outside with xdotool. start() has to
 * succeed first: it waits for the first frame, finds the main window, and records its id and place
 * for the later calls. Key presses go through run(), which starts one xdotool for each call and
 * keeps its complaint in m_error. Waiting, signals and killing act on the child process directly,
 * and errors() reads the log file its standard error goes to.
 */
#include "KestrelProgram.h"

#include "Polling.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <csignal>

KestrelProgram::KestrelProgram(QString executable, QProcessEnvironment environment, QString logPath)
    : m_executable(std::move(executable))
    , m_environment(std::move(environment))
    , m_logPath(std::move(logPath))
{
}

KestrelProgram::~KestrelProgram() { m_process.stop(); }

bool KestrelProgram::run(const QStringList& xdotoolArguments, QString* output)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(m_environment);
    xdotool.start(QStringLiteral("xdotool"), xdotoolArguments);
    // The 20 s limit covers the whole xdotool call, including the delays between keys: 25 keys at
    // 200 ms take about 5 s and fit, but a stream longer than the limit would fail.
    if (!xdotool.waitForFinished(20000) || xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) {
        m_error = QStringLiteral("xdotool %1 failed: %2").arg(xdotoolArguments.join(QLatin1Char(' ')),
                                                              QString::fromLocal8Bit(xdotool.readAllStandardError()));
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(xdotool.readAllStandardOutput());
    return true;
}

bool KestrelProgram::start(const QStringList& arguments)
{
    m_error.clear();
    m_process.setProcessEnvironment(m_environment);
    // A file, not a pipe: a chatty program must never block on a full pipe nobody reads.
    m_process.setStandardErrorFile(m_logPath, QIODevice::Append);
    // The extra argument makes the program print the "first frame" line that the loop below waits
    // for.
    m_process.start(m_executable, QStringList(arguments) << QStringLiteral("--report-first-frame"));
    if (!m_process.waitForStarted(20000)) {
        m_error = QStringLiteral("kestrel did not start: ") + m_process.errorString();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(60000);
    // Output is gathered across reads, since the line may arrive in pieces. Each wait lasts at
    // most a second, and the loop ends early when the program does.
    while (!out.contains("first frame\n") && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
        out += m_process.readAllStandardOutput();
    }
    if (!out.contains("first frame\n")) {
        m_error = QStringLiteral("kestrel drew no first frame within 60 s: ") + errors();
        return false;
    }

    // The main window is the one visible window of this process titled Kestrel.
    const QString pid = QString::number(m_process.processId());
    QString found;
    const bool mapped = pollUntil([&] {
        QString ids;
        // With --all a window has to match the pid, the visibility and the name together. xdotool
        // fails while there is no match, which here only means polling again.
        if (!run({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                  pid, QStringLiteral("--name"), QStringLiteral("^Kestrel$")},
                 &ids))
            return false;
        // value(0) answers an empty string for an empty list, where first() would not be allowed.
        found = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
        return !found.isEmpty();
    }, 20000);
    if (!mapped) {
        m_error = QStringLiteral("no visible Kestrel window: ") + m_error;
        return false;
    }
    m_windowId = found;
    QString geometry;
    if (!run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_windowId}, &geometry))
        return false;
    // Picks one number out of lines such as WIDTH=1280. The sign is allowed because a window may
    // lie partly off the screen, and a missing line gives 0.
    const auto value = [&](const char* name) {
        const QRegularExpression line(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        return line.match(geometry).captured(1).toInt();
    };
    m_window = QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    // Without a window manager nobody gives the window the keyboard; the driver does.
    return run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_windowId});
}

bool KestrelProgram::focusTopWindow()
{
    QString ids;
    if (!run({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
              QString::number(m_process.processId()), QStringLiteral("--name"), QStringLiteral(".*")},
             &ids))
        ids.clear(); // xdotool fails when nothing matches
    // The main window is the fallback, and of several others the last one listed wins: with main
    // window 10 and a list of 10, 12 and 14, the focus goes to 14.
    QString top = m_windowId;
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (id != m_windowId)
            top = id;
    }
    return run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), top});
}

bool KestrelProgram::press(const QStringList& keys, int delayMilliseconds)
{
    // Keys go to the X server and not to the process, so xdotool could succeed with nobody there
    // to receive them.
    if (!isRunning()) {
        m_error = QStringLiteral("kestrel is not running: ") + errors();
        return false;
    }
    return run(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMilliseconds)} + keys);
}

bool KestrelProgram::keyDown(const QString& key)
{
    if (!isRunning()) {
        m_error = QStringLiteral("kestrel is not running: ") + errors();
        return false;
    }
    return run({QStringLiteral("keydown"), key});
}

// Does not ask whether the program still runs, so a held key can be released on the X server after
// the program has ended.
bool KestrelProgram::keyUp(const QString& key) { return run({QStringLiteral("keyup"), key}); }

bool KestrelProgram::waitForExit(int timeoutMilliseconds)
{
    // waitForFinished() also answers false when the process had already ended, so the state
    // decides whether time really ran out.
    if (!m_process.waitForFinished(timeoutMilliseconds) && m_process.state() != QProcess::NotRunning)
        return false;
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool KestrelProgram::waitForEnd(int timeoutMilliseconds)
{
    return m_process.waitForFinished(timeoutMilliseconds) || m_process.state() == QProcess::NotRunning;
}

void KestrelProgram::sendSignal(int signalNumber)
{
    // processId() is 0 once the program has ended, and kill() with pid 0 would signal the test's
    // own process group.
    if (m_process.state() != QProcess::NotRunning)
        ::kill(pid_t(m_process.processId()), signalNumber);
}

void KestrelProgram::killHard()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGKILL);
    // Waits until the process is gone, so a caller that reads the disk next sees files the program
    // can no longer change.
    m_process.waitForFinished(10000);
}

QString KestrelProgram::errors() const
{
    QFile log(m_logPath);
    // Only the last 4000 bytes, to keep failure messages readable; a log that cannot be opened
    // gives an empty string.
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(4000)) : QString();
}
