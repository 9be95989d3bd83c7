#include "state/InterfaceThread.h"

#include "threading/ThreadHandoff.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

const char token = 0;

// One piece of work in the interface thread's queue, and its owner: an event never delivered (the
// program ends first) is deleted with the application, and what the work holds is let go of then.
class WorkEvent : public QEvent {
public:
    static Type workType()
    {
        static const Type type = Type(registerEventType());
        return type;
    }
    explicit WorkEvent(std::function<void()> work) : QEvent(workType()), m_work(std::move(work)) {}
    ~WorkEvent() override { takeOver(&token); }
    void run()
    {
        takeOver(&token);
        m_work();
    }

private:
    std::function<void()> m_work;
};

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
    auto* event = new WorkEvent(std::move(work));
    handOff(&token);
    QCoreApplication::postEvent(&instance(), event);
}

bool InterfaceThread::event(QEvent* event)
{
    if (event->type() != WorkEvent::workType())
        return QObject::event(event);
    static_cast<WorkEvent*>(event)->run();
    return true;
}
