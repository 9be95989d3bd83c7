#include "PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

bool waitForLine(QProcess& process, QString* line)
{
    // The ten seconds limit each wait for more data, not the whole line.
    while (!process.canReadLine())
        if (!process.waitForReadyRead(10'000))
            return false;
    *line = QString::fromUtf8(process.readLine()).trimmed();
    return true;
}

void stop(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(5'000)) {
        process->kill();
        process->waitForFinished(5'000);
    }
    process.reset();
}

}

PrivateBus::PrivateBus()
    : m_daemon(std::make_unique<QProcess>())
    , m_log(QDir::temp().filePath(QStringLiteral("kestrel-disk-service-%1.log").arg(QUuid::createUuid().toString(QUuid::Id128))))
{
    // With --nofork the daemon stays the child started here, so terminate() reaches it.
    m_daemon->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
    QString line;
    if (m_daemon->waitForStarted(10'000) && waitForLine(*m_daemon, &line))
        m_address = line;
}

PrivateBus::~PrivateBus()
{
    stop(m_standIn);
    stop(m_daemon);
    QFile::remove(m_log);
}

bool PrivateBus::startDiskService(const QStringList& options)
{
    if (m_address.isEmpty())
        return false;
    m_standIn = std::make_unique<QProcess>();
    m_standIn->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_standIn->start(QStringLiteral(KESTREL_BINARY_DIR "/tests/udisks-stand-in"),
                     QStringList{QStringLiteral("--bus"), m_address, QStringLiteral("--log"), m_log,
                                 QStringLiteral("--device"), QString::fromLatin1(cardDevice)} + options);
    QString line;
    return m_standIn->waitForStarted(10'000) && waitForLine(*m_standIn, &line) && line == QLatin1String("ready");
}

QStringList PrivateBus::diskServiceCalls() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
