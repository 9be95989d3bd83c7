// libFuzzer target: a poster frame from arbitrary bytes must fail cleanly or fit its box.
#include "FuzzFile.h"
#include "decode/ImageDecoder.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QImage> image = ImageDecoder::videoPosterFrame(fuzzFile(data, size, "MP4"));
    if (image && (image->isNull() || image->width() > ImageDecoder::posterMaxPixel
                  || image->height() > ImageDecoder::posterMaxPixel))
        std::abort();
    return 0;
}
