// libFuzzer target: JpegDecoder::decode on arbitrary bytes must fail cleanly or produce a bounded picture.
#include "FuzzFile.h"
#include "decode/JpegDecoder.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QImage> image = JpegDecoder::decode(fuzzFile(data, size, "JPG"), 64);
    if (image && (image->isNull() || std::max(image->width(), image->height()) > 64))
        std::abort();
    return 0;
}
