// libFuzzer target: RawDecoder::decode on arbitrary bytes must fail cleanly or produce a bounded picture.
#include "FuzzFile.h"
#include "decode/JpegDecoder.h"
#include "decode/RawDecoder.h"

#include <algorithm>
#include <cstdlib>

// LibRaw 0.20 leaks the subband buffers of a CR3 tile it gives up on; the leak is inside the library
// and shows on malformed CR3 input only.
extern "C" const char* __lsan_default_suppressions() { return "leak:crxSetupSubbandData\n"; }

namespace {

std::optional<QImage> preview(const QByteArray& jpeg, std::optional<int> maxPixel, int orientation)
{
    return JpegDecoder::decodeStream(jpeg, maxPixel, nullptr, orientation);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QImage> image = RawDecoder::decode(fuzzFile(data, size, "DNG"), 64, &preview);
    if (image && (image->isNull() || std::max(image->width(), image->height()) > 64))
        std::abort();
    return 0;
}
