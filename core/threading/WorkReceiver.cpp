/*
 * Carries a callable to the receiver's thread inside a Qt event: post() wraps it and announces the
 * hand-off, and event() runs it there.
 */
#include "threading/WorkReceiver.h"

#include "threading/ThreadHandoff.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

const char token = 0;

class WorkEvent : public QEvent {
public:
    static Type workType()
    {
        static const Type type = Type(registerEventType());
        return type;
    }
    explicit WorkEvent(std::function<void()> work) : QEvent(workType()), m_work(std::move(work)) {}
    // An event dropped unrun never reaches run(), so the destructor takes over too before m_work
    // and its captures are destroyed.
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

void WorkReceiver::post(std::function<void()> work)
{
    auto* event = new WorkEvent(std::move(work));
    handOff(&token);
    QCoreApplication::postEvent(this, event);
}

bool WorkReceiver::event(QEvent* event)
{
    if (event->type() != WorkEvent::workType())
        return QObject::event(event);
    static_cast<WorkEvent*>(event)->run();
    return true;
}
