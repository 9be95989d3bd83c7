/*
 * Loads the FFmpeg module once, through a function-local static, and answers from that kept
 * result, a failed load included.
 */
#include "modules/FfmpegModule.h"

#include "modules/ModuleLoader.h"

namespace FfmpegModule {
namespace {

const ModuleLoader::Loaded<FfmpegFunctions>& loaded()
{
    static const auto module = ModuleLoader::load<FfmpegFunctions>(fileName, entryName);
    return module;
}

}

const FfmpegFunctions* functions() { return loaded().table; }

QString loadError() { return loaded().error; }

}
