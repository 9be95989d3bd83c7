/*
 * Fetches the feed and turns what comes back into one Result with a message ready to show. start()
 * makes the request, replyFinished() sorts out network and server errors, and evaluate() judges
 * the body without touching the network or the object's state. m_reply marks the current check, so
 * a reply that is no longer current reports nothing.
 */
#include "shell/UpdateCheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>

namespace {

using Outcome = UpdateCheck::Result::Outcome;

UpdateCheck::Result failure(const QString& why)
{
    return {Outcome::failed, UpdateCheck::tr("Kestrel could not check for updates: %1").arg(why), {}, {}};
}

UpdateCheck::Result badFeed() { return failure(UpdateCheck::tr("the update information could not be read.")); }

// Only plain dotted numbers compare: "1.10.0" is newer than "1.9.2".
std::optional<QVersionNumber> strictVersion(const QString& text)
{
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &end);
    // The whole text has to be used up: "1.2.0-beta" stops parsing at index 5 of 10 and is
    // refused, as is an empty text.
    if (version.isNull() || end != text.size())
        return std::nullopt;
    return version;
}

}

UpdateCheck::UpdateCheck(QString currentVersion, QObject* parent)
    : QObject(parent)
    , m_currentVersion(std::move(currentVersion))
    , m_network(new QNetworkAccessManager(this))
{
}

UpdateCheck::~UpdateCheck()
{
    if (m_reply)
        m_reply->abort();
}

void UpdateCheck::start(const QUrl& feed, int timeoutMilliseconds)
{
    if (m_reply) {
        QNetworkReply* old = m_reply;
        // Let go and disconnected before abort(), which emits finished at once and would report
        // the abandoned check as a failure. replyFinished() then never sees this reply, so it is
        // deleted here.
        m_reply = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    QNetworkRequest request(feed);
    request.setTransferTimeout(timeoutMilliseconds);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kestrel/%1").arg(m_currentVersion));
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

void UpdateCheck::replyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    // Cleared before finished is emitted, so a receiver sees no check running and may start
    // another.
    m_reply = nullptr;
    // Zero when no HTTP answer came, which leaves the case to the connection error below. A 404
    // sets the reply's error too, so the status is tested before the general error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Result result;
    // Qt reports an expired transfer timeout as a cancelled operation.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        result = failure(UpdateCheck::tr("the update server did not answer in time."));
    else if (status >= 400)
        result = failure(UpdateCheck::tr("the update server answered with error %1.").arg(status));
    else if (reply->error() != QNetworkReply::NoError)
        result = failure(UpdateCheck::tr("there is no connection to the update server."));
    else
        result = evaluate(m_currentVersion, reply->readAll());
    emit finished(result);
}

UpdateCheck::Result UpdateCheck::evaluate(const QString& currentVersion, const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return badFeed();
    const QJsonObject feed = document.object();
    const QString versionText = feed.value(QLatin1String("version")).toString();
    const std::optional<QVersionNumber> offered = strictVersion(versionText);
    const std::optional<QVersionNumber> running = strictVersion(currentVersion);
    // A missing or non-text version reads as empty and ends here, as does a running version that
    // is not plain numbers.
    if (!offered || !running)
        return badFeed();
    // An equal or older offer counts as current, and its link is not examined.
    if (*offered <= *running)
        return {Outcome::current, UpdateCheck::tr("Kestrel %1 is the latest version.").arg(currentVersion), {}, {}};
    // The link is shown to be opened in a browser: only a web address will do.
    const QUrl url(feed.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        || url.host().isEmpty())
        return badFeed();
    return {Outcome::available, UpdateCheck::tr("Kestrel %1 is available.").arg(versionText), url,
            feed.value(QLatin1String("notes")).toString()};
}
