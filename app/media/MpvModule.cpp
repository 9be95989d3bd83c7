/*
 * Loads the module on first use and keeps the outcome, table or error, for the rest of the
 * process.
 */
#include "media/MpvModule.h"

#include "modules/ModuleLoader.h"

namespace MpvModule {
namespace {

const ModuleLoader::Loaded<MpvFunctions>& loaded()
{
    static const auto module = ModuleLoader::load<MpvFunctions>(fileName, entryName);
    return module;
}

}

const MpvFunctions* functions() { return loaded().table; }

QString loadError() { return loaded().error; }

}
