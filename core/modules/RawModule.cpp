/*
 * Loads the LibRaw module on the first call; table and error both come from that one kept result.
 */
#include "modules/RawModule.h"

#include "modules/ModuleLoader.h"

namespace RawModule {
namespace {

const ModuleLoader::Loaded<RawFunctions>& loaded()
{
    static const auto module = ModuleLoader::load<RawFunctions>(fileName, entryName);
    return module;
}

}

const RawFunctions* functions() { return loaded().table; }

QString loadError() { return loaded().error; }

}
