// The entry point of kestrel-raw.so, the one symbol the module exports.
#include "modules/RawModule.h"

#include "decode/RegularFile.h"
#include "metadata/RawProperties.h"

extern "C" __attribute__((visibility("default"))) const RawFunctions* kestrel_raw_functions()
{
    static const RawFunctions functions{&RawDecoder::decode, &RawDecoder::uprightSize, &RawProperties::read,
                                        &RawPreviewBytes::read, &RegularFile::bytesReadOnThisThread};
    return &functions;
}
