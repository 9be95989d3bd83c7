/*
 * Runs the update check against a small HTTP server in the same process, so no test needs the
 * network. The first tests call the check directly and compare its outcome and message for each
 * kind of answer, including silence and a refused connection. The others open a main window that
 * points at the same server, and count the requests it receives to see when the window asks by
 * itself. Server and client share one thread, so both make progress only while a test waits.
 */
#include "shell/UpdateCheck.h"

#include "AppPhasePrinter.h"
#include "QtPrinters.h"
#include "ScreenFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "shell/MainWindow.h"
#include "shell/SettingsDialog.h"

#include <QDateTime>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Registered before main runs; GoogleTest takes ownership of the object.
const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

// A small HTTP server on 127.0.0.1: each path answers with a fixed status and body; "/silent"
// never answers.
class FeedServer : public QObject {
public:
    // The checks run as version 1.9.2. "/numeric" offers 1.10.0, which is newer by number but
    // older when compared as text, since 1 sorts before 9. The routes after "/older" each break
    // the answer in a different way: cut off, a version that is not plain numbers, a link to a
    // local file, and a list in place of an object.
    FeedServer()
    {
        routes.insert("/newer", {200, R"({"version": "2.0.0", "url": "https://example.org/kestrel/2.0.0", "notes": "Faster."})"});
        routes.insert("/numeric", {200, R"({"version": "1.10.0", "url": "https://example.org/k", "notes": ""})"});
        routes.insert("/same", {200, R"({"version": "1.9.2", "url": "https://example.org/k", "notes": ""})"});
        routes.insert("/older", {200, R"({"version": "1.9.1", "url": "https://example.org/k", "notes": ""})"});
        routes.insert("/malformed", {200, R"({"version": "2.0.0", "url": )"});
        routes.insert("/not-a-version", {200, R"({"version": "2.0-beta", "url": "https://example.org/k"})"});
        routes.insert("/local-link", {200, R"({"version": "2.0.0", "url": "file:///usr/bin/kestrel"})"});
        routes.insert("/array", {200, R"(["2.0.0"])"});
        // With no port given the system picks a free one, which url() reads back, so tests running
        // side by side do not collide.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
    }

    QUrl url(const QString& path) const { return QUrl(QString("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path)); }

    // Counts complete requests, including those to "/silent" and to unknown paths.
    int requests = 0;

private:
    struct Route {
        int status;
        QByteArray body;
    };

    // Called whenever data arrives. A request may come in pieces, so they are gathered for each
    // socket until the blank line that ends the headers.
    void answer(QTcpSocket* socket)
    {
        QByteArray& request = pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        ++requests;
        // The second word of the request line: "GET /newer HTTP/1.1" gives "/newer".
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        if (path == "/silent")
            return;
        // A path with no route, such as "/gone", gets a 404.
        const Route route = routes.value(path, Route{404, "not found"});
        QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + (route.status == 200 ? " OK" : " Not Found");
        response += "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(route.body.size());
        response += "\r\nConnection: close\r\n\r\n" + route.body;
        socket->write(response);
        // Closes only after the response has been written out, so the answer is not cut short.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QString, Route> routes;
    QHash<QTcpSocket*, QByteArray> pending;
};

using Outcome = UpdateCheck::Result::Outcome;

// Runs one check as version 1.9.2 and waits for its result. Empty when no result came before the
// wait gave up, so the callers test for a value first to tell that from a reported failure.
std::optional<UpdateCheck::Result> check(const QUrl& feed, int timeout = 5000)
{
    UpdateCheck updateCheck("1.9.2");
    std::optional<UpdateCheck::Result> result;
    QObject::connect(&updateCheck, &UpdateCheck::finished, [&](const UpdateCheck::Result& r) { result = r; });
    updateCheck.start(feed, timeout);
    waitUntil([&] { return result.has_value(); });
    return result;
}

TEST(UpdateCheck, WhatTheFeedSays)
{
    widgetTestApplication();
    FeedServer server;
    struct Row {
        QString path;
        Outcome outcome;
        QString message;
        QString url;
    };
    const QString unreadable = "Kestrel could not check for updates: the update information could not be read.";
    // Every kind of unreadable answer gives the same message, while an HTTP error names its
    // number. Only an available update carries a link.
    const std::vector<Row> rows{
        {"/newer", Outcome::available, "Kestrel 2.0.0 is available.", "https://example.org/kestrel/2.0.0"},
        {"/numeric", Outcome::available, "Kestrel 1.10.0 is available.", "https://example.org/k"},
        {"/same", Outcome::current, "Kestrel 1.9.2 is the latest version.", ""},
        {"/older", Outcome::current, "Kestrel 1.9.2 is the latest version.", ""},
        {"/malformed", Outcome::failed, unreadable, ""},
        {"/not-a-version", Outcome::failed, unreadable, ""},
        {"/local-link", Outcome::failed, unreadable, ""},
        {"/array", Outcome::failed, unreadable, ""},
        {"/gone", Outcome::failed, "Kestrel could not check for updates: the update server answered with error 404.", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        const auto result = check(server.url(row.path));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->outcome, row.outcome);
        EXPECT_EQ(result->message, row.message);
        EXPECT_EQ(result->url.toString(), row.url);
    }
    // The notes are not in the table, so one more request checks them.
    EXPECT_EQ(check(server.url("/newer"))->notes, "Faster.");
}

TEST(UpdateCheck, ASilentServerOrNoServerIsAFailureInPlainWords)
{
    widgetTestApplication();
    FeedServer server;
    // A timeout of 300 keeps the test short; the default of 5000 would pass as well, but slowly.
    const auto silent = check(server.url("/silent"), 300);
    ASSERT_TRUE(silent.has_value());
    EXPECT_EQ(silent->outcome, Outcome::failed);
    EXPECT_EQ(silent->message, "Kestrel could not check for updates: the update server did not answer in time.");

    // A port nobody listens on.
    QTcpServer closed;
    // Listening for a moment gets a port number that was free. The address is built before
    // close(), because the server no longer knows its port afterwards.
    closed.listen(QHostAddress::LocalHost);
    const QUrl nowhere(QString("http://127.0.0.1:%1/feed.json").arg(closed.serverPort()));
    closed.close();
    const auto refused = check(nowhere);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->outcome, Outcome::failed);
    EXPECT_EQ(refused->message, "Kestrel could not check for updates: there is no connection to the update server.");
}

// The server belongs to the fixture, so its request count runs on across all windows one test
// opens.
class UpdateCheckWindowTest : public ::testing::Test, public ScreenFixture {
public:
    void SetUp() override { widgetTestApplication(); }

    std::unique_ptr<MainWindow> open(AppState& state)
    {
        auto window = std::make_unique<MainWindow>(state, "1.9.2");
        // Set before the window is shown and before events run, so that an automatic check asks
        // the local server too.
        window->setUpdateFeedOverride(server.url("/newer"));
        window->show();
        return window;
    }

    FeedServer server;
};

TEST_F(UpdateCheckWindowTest, CheckForUpdatesTellsTheUserWithTheLink)
{
    auto state = makeState();
    auto window = open(*state);
    EXPECT_EQ(server.requests, 0); // only when asked
    window->checkForUpdates();
    QMessageBox* box = nullptr;
    // The answer arrives later, so the box is looked for until it appears; the condition also
    // keeps the pointer for the checks below.
    ASSERT_TRUE(waitUntil([&] { return (box = window->findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_TRUE(box->text().contains("Kestrel 2.0.0 is available."));
    EXPECT_TRUE(box->text().contains("href=\"https://example.org/kestrel/2.0.0\""));
    EXPECT_EQ(box->informativeText(), "Faster.");
}

TEST_F(UpdateCheckWindowTest, TheAutomaticCheckRunsOnceADay)
{
    {
        auto state = makeState();
        // Automatic checks are off by default, so this has to be set before the window opens. The
        // blocks below do not set it again: each new state reads the same stored preferences.
        state->preferences().setValue(SettingsDialog::checkUpdatesKey, true);
        auto window = open(*state);
        // Waits for the box rather than the request, so the answer has been handled before the
        // stored time is read.
        ASSERT_TRUE(waitUntil([&] { return window->findChild<QMessageBox*>() != nullptr; }));
        EXPECT_EQ(server.requests, 1);
        const QDateTime last = QDateTime::fromString(
            state->preferences().stringValue(MainWindow::lastUpdateCheckKey), Qt::ISODate);
        EXPECT_LE(last.secsTo(QDateTime::currentDateTimeUtc()), 60);
    }
    {
        // The same day: no second request.
        auto state = makeState();
        auto window = open(*state);
        // Gives a wrong second request time to arrive. The result is ignored because the count
        // below decides, and the wait ends early if a request does come.
        waitUntil([&] { return server.requests > 1; }, 500);
        EXPECT_EQ(server.requests, 1);
    }
    {
        // A day later it asks again.
        auto state = makeState();
        // The stored time is moved back, since the clock cannot be moved forward. Two days are
        // well past the limit.
        state->preferences().setValue(MainWindow::lastUpdateCheckKey,
                                      QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate));
        auto window = open(*state);
        // Two in all: one from the first block and one from this window.
        EXPECT_TRUE(waitUntil([&] { return server.requests == 2; }));
    }
}

}
