#include "modules/CodecModules.h"

#include "modules/HeifModule.h"
#include "modules/RawModule.h"

#include <QThreadPool>
#include <atomic>

namespace CodecModules {

void preloadInBackground()
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    // LibRaw first: on a card of RAWs the first shot's header and picture need it.
    QThreadPool::globalInstance()->start([] {
        RawModule::functions();
        HeifModule::functions();
    });
}

}
