#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QNetworkReply>

class QNetworkAccessManager;

// Asks the update feed, a small JSON object {"version", "url", "notes"}, whether a newer Kestrel
// exists. It only tells: nothing is ever downloaded or run. One check at a time.
class UpdateCheck : public QObject {
    Q_OBJECT

public:
    struct Result {
        enum class Outcome { available, current, failed };
        Outcome outcome = Outcome::failed;
        // What the user is told, in plain words.
        QString message;
        // The page of the newer version (available only).
        QUrl url;
        QString notes;
    };

    static constexpr int defaultTimeoutMilliseconds = 15000;

    explicit UpdateCheck(QString currentVersion, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Starts a check; a check already running is abandoned.
    void start(const QUrl& feed, int timeoutMilliseconds = defaultTimeoutMilliseconds);
    bool isRunning() const { return m_reply != nullptr; }

    // What a feed's body says to this version.
    static Result evaluate(const QString& currentVersion, const QByteArray& body);

signals:
    void finished(const UpdateCheck::Result& result);

private:
    void replyFinished(QNetworkReply* reply);

    QString m_currentVersion;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
};
