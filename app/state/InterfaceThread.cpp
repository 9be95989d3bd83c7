#include "state/InterfaceThread.h"

#include "threading/ThreadHandoff.h"

#include <QCoreApplication>
#include <memory>

namespace {
const char token = 0;
}

InterfaceThread& InterfaceThread::instance()
{
    static InterfaceThread* receiver = [] {
        auto* object = new InterfaceThread;
        object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return *receiver;
}

void InterfaceThread::post(std::function<void()> work)
{
    auto* held = new std::function<void()>(std::move(work));
    handOff(&token);
    QMetaObject::invokeMethod(&instance(), "run", Qt::QueuedConnection, Q_ARG(qulonglong, qulonglong(held)));
}

void InterfaceThread::run(qulonglong work)
{
    takeOver(&token);
    const std::unique_ptr<std::function<void()>> held(reinterpret_cast<std::function<void()>*>(work));
    (*held)();
}
