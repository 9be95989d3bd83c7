/*
 * Loads the libheif module on the first call and keeps the outcome, so a failure is not retried.
 */
#include "modules/HeifModule.h"

#include "modules/ModuleLoader.h"

namespace HeifModule {
namespace {

const ModuleLoader::Loaded<HeifFunctions>& loaded()
{
    static const auto module = ModuleLoader::load<HeifFunctions>(fileName, entryName);
    return module;
}

}

const HeifFunctions* functions() { return loaded().table; }

QString loadError() { return loaded().error; }

}
