// Feeds mutated property dictionaries to FujiMakerNote::parse and to the metadata built from them:
// known keys and stray ones, with values of every kind the dictionary can hold.
#include "metadata/ExifReader.h"
#include "metadata/FujiMakerNote.h"

#include <QVariantList>
#include <QVariantMap>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Known names are picked from here so that inputs reach the lookups by key; the braced ones can
// end up holding nested dictionaries or values of a wrong kind.
const char* const keys[] = {"Saturation", "FilmMode", "DynamicRangeSetting", "DevelopmentDynamicRange",
                            "HighlightTone", "ShadowTone", "GrainEffectRoughness", "GrainEffect",
                            "GrainEffectSize", "ColorChromeEffect", "ColorChromeFXBlue", "WhiteBalanceFineTune",
                            "FNumber", "ExposureTime", "ISOSpeedRatings", "LensModel", "SubjectArea",
                            "DateTimeOriginal", "PixelWidth", "PixelHeight", "Orientation", "{Exif}", "{MakerFuji}"};

QVariant value(FuzzedDataProvider& in, int depth);

QVariantMap dictionary(FuzzedDataProvider& in, int depth)
{
    QVariantMap map;
    const int count = in.ConsumeIntegralInRange(0, 12);
    // Stops early once the input is used up; a key drawn twice keeps its last value.
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const QString key = in.ConsumeBool()
            ? QString::fromLatin1(in.PickValueInArray(keys))
            : QString::fromStdString(in.ConsumeRandomLengthString(12));
        map.insert(key, value(in, depth + 1));
    }
    return map;
}

QVariant value(FuzzedDataProvider& in, int depth)
{
    // Kinds 6 and 7 nest further, so leaving them out beyond depth 3 ends the recursion. The
    // outermost dictionary hands its values depth 1; containers made at depths 1, 2 and 3 can each
    // hold another level, and values at depth 4 are scalars.
    switch (in.ConsumeIntegralInRange(0, depth > 3 ? 5 : 7)) {
    case 0: return in.ConsumeIntegral<int>();
    case 1: return in.ConsumeIntegralInRange(-100, 3000);
    case 2: return in.ConsumeFloatingPoint<double>();
    // The same range as kind 1 but stored as a double, so a number reaches the parser in both
    // types.
    case 3: return static_cast<double>(in.ConsumeIntegralInRange(-100, 3000));
    case 4: return QString::fromStdString(in.ConsumeRandomLengthString(24));
    case 5: return QVariant::fromValue<qulonglong>(in.ConsumeIntegral<qulonglong>());
    case 6: {
        QVariantList list;
        const int count = in.ConsumeIntegralInRange(0, 5);
        for (int i = 0; i < count; ++i)
            list.append(value(in, depth + 1));
        return list;
    }
    default: return dictionary(in, depth);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // One dictionary serves all three calls below: as the maker note's own entries, wrapped under
    // its key, and as the complete property set.
    const QVariantMap properties = dictionary(in, 0);
    (void)FujiMakerNote::parse(properties);
    (void)FujiMakerNote::parse({{"{MakerFuji}", properties}});
    const ImageMetadata meta = ExifReader::metadataFromProperties(properties);
    (void)meta.shutterString();
    return 0;
}
