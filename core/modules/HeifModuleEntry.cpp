// The entry point of kestrel-heif.so, the one symbol the module exports.
#include "modules/HeifModule.h"

#include "decode/HeifDecoder.h"
#include "decode/RegularFile.h"

extern "C" __attribute__((visibility("default"))) const HeifFunctions* kestrel_heif_functions()
{
    static const HeifFunctions functions{&HeifDecoder::decode, &HeifExif::read, &RegularFile::bytesReadOnThisThread};
    return &functions;
}
