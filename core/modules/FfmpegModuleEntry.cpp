// The entry point of kestrel-ffmpeg.so, the one symbol the module exports.
#include "modules/FfmpegModule.h"

#include "decode/VideoPosterDecoder.h"
#include "metadata/ContainerCreationTime.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" __attribute__((visibility("default"))) const FfmpegFunctions* kestrel_ffmpeg_functions()
{
    // FFmpeg logs to stderr by default. Set before the table is handed out, so before any FFmpeg call.
    static const FfmpegFunctions functions = [] {
        av_log_set_level(AV_LOG_QUIET);
        return FfmpegFunctions{&VideoPosterDecoder::posterFrame, &ContainerCreationTime::read};
    }();
    return &functions;
}
