/*
 * Runs an Xvfb process for the lifetime of the object. The constructor blocks until the server
 * reports its display number or fails, leaving either the display name or an error text set.
 */
#include "XvfbServer.h"

#include <QDeadlineTimer>

XvfbServer::XvfbServer(QSize screen)
{
    const QString geometry = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    // Keeps the server's messages on standard error out of the number read from standard output.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), geometry, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                            QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return;
    }
    // The server writes its display number once it accepts connections.
    const QDeadlineTimer deadline(20000);
    QByteArray answer;
    // The number may arrive in pieces, so reading goes on until its newline, the deadline or the
    // server's exit; an answer "99\n" becomes ":99".
    while (!answer.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(int(deadline.remainingTime()));
        answer += m_server.readAllStandardOutput();
    }
    const QString number = QString::fromLatin1(answer).trimmed();
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        m_server.stop();
        return;
    }
    m_display = QLatin1Char(':') + number;
}

XvfbServer::~XvfbServer() { m_server.stop(); }
