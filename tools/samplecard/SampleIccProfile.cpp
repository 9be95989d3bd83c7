/*
 * Builds an RGB profile with lcms2, serialises it to memory and then overwrites the time in its
 * header so that repeated calls agree. An empty array means that creating or saving it failed.
 */
#include "SampleEncoders.h"

#include <lcms2.h>

namespace SampleEncoders {

QByteArray adobeRgbProfile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    // One curve serves all three channels, so it is freed once.
    cmsToneCurve* curves[3]{gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    if (!profile)
        return {};
    cmsSetProfileVersion(profile, 2.1);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Adobe RGB (1998) compatible");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);

    QByteArray bytes;
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only reports the size; the second fills the array. An ICC
    // header alone takes 128 bytes.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 128) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(profile);
    // lcms stamps the header with the current time (bytes 24-35); a fixed date keeps files reproducible.
    if (bytes.size() > 36) {
        const quint16 date[6]{2024, 1, 1, 0, 0, 0};
        for (int i = 0; i < 6; ++i) {
            // ICC numbers are big-endian: 2024 is 0x07E8, stored as 07 then E8.
            bytes[24 + 2 * i] = char(date[i] >> 8);
            bytes[25 + 2 * i] = char(date[i] & 0xff);
        }
    }
    return bytes;
}

}
