/*
 * The first post makes the one receiver and moves it to the application's thread; later posts
 * reuse it.
 */
#include "state/InterfaceThread.h"

#include "threading/WorkReceiver.h"

#include <QCoreApplication>

void InterfaceThread::post(std::function<void()> work)
{
    static WorkReceiver* receiver = [] {
        auto* object = new WorkReceiver;
        object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    receiver->post(std::move(work));
}
