#include "modules/CodecModules.h"

#include "modules/HeifModule.h"

#include <QThreadPool>
#include <atomic>

namespace CodecModules {

void preloadInBackground()
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] { HeifModule::functions(); });
}

}
