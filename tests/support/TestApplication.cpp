/*
 * Provides the process-wide application object and a wait that keeps its events flowing.
 */
#include "TestApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

QCoreApplication& testApplication()
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "kestrel-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                         : new QCoreApplication(argc, argv);
    return *application;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    testApplication();
    const QDeadlineTimer deadline(timeoutMilliseconds);
    // The condition is tested before the deadline, so it is tried even with a timeout of zero.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
