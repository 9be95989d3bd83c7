// Feeds Canon AF information records to their decoder: the input's leading bytes are the record as
// little-endian 16-bit words, its last five the picture size and the body kind, so header counts and
// array lengths disagree freely.
#include "metadata/CanonAfInfo.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QSize picture(in.ConsumeIntegralInRange(-2, 9000), in.ConsumeIntegralInRange(-2, 9000));
    const bool eos = in.ConsumeBool();
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    QList<int> record;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        record.append(bytes[i] | bytes[i + 1] << 8);
    for (const FocusArea& area : CanonAfInfo::parse(record, picture, eos))
        (void)area.centre;
    return 0;
}
