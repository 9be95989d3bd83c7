#include "session/SessionFileFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Any bytes: decode answers a snapshot or none, and a snapshot it accepts survives writing and
// reading again unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto snapshot = SessionFileFormat::decode(bytes);
    if (!snapshot)
        return 0;
    const auto written = SessionFileFormat::encode(*snapshot);
    if (!written || SessionFileFormat::decode(*written) != snapshot) {
        std::fprintf(stderr, "decoded snapshot does not survive a round trip\n");
        std::abort();
    }
    return 0;
}
