/*
 * Converts decoded pixels to sRGB with Little CMS, from either an ICC profile or primaries with a
 * tone curve. Both entry points build a cache key and a callback that opens the source profile;
 * the callback runs only when the calling thread has no cached result for that key and pixel
 * layout. The transform then runs over the image row by row. Without a usable transform the
 * colours stay unconverted, though the image may come back in another pixel format.
 */
#include "decode/ColorConversion.h"

#include <QByteArray>
#include <lcms2.h>
#include <map>
#include <utility>

namespace {

void silentLog(cmsContext, cmsUInt32Number, const char*) {}

// Each decode thread keeps its own lcms context and the transforms it has built, keyed by the source
// profile and the pixel layout: a card's photos share a handful of profiles, and building a transform
// costs far more than running it on a screen image.
class ThreadTransforms {
public:
    ThreadTransforms()
        : m_context(cmsCreateContext(nullptr, nullptr))
    {
        cmsSetLogErrorHandlerTHR(m_context, silentLog);
        m_srgb = cmsCreate_sRGBProfileTHR(m_context);
    }
    // The transforms and the sRGB profile were made in m_context, so they have to be released
    // before it.
    ~ThreadTransforms()
    {
        clear();
        if (m_srgb)
            cmsCloseProfile(m_srgb);
        cmsDeleteContext(m_context);
    }
    ThreadTransforms(const ThreadTransforms&) = delete;
    ThreadTransforms& operator=(const ThreadTransforms&) = delete;

    cmsContext context() const { return m_context; }

    // The transform for key, built from the profile that makeProfile opens when it is not cached yet;
    // null when no usable transform exists. The cached transform belongs to this object.
    template <typename MakeProfile>
    cmsHTRANSFORM transform(const QByteArray& key, cmsUInt32Number format, MakeProfile makeProfile)
    {
        // A transform is built for one pixel layout, so the same profile used on BGRA and RGB
        // images takes two entries.
        const QByteArray fullKey = key + QByteArray::number(format);
        if (auto found = m_transforms.find(fullKey); found != m_transforms.end())
            return found->second;
        // A full cache is emptied as a whole: the 17th distinct key drops the 16 before it. A
        // handle returned earlier is then dead, so use it before asking for another.
        if (m_transforms.size() >= capacity)
            clear();
        cmsHTRANSFORM made = nullptr;
        if (cmsHPROFILE source = makeProfile(m_context)) {
            // The pixel layouts here are RGB, so a CMYK or grey profile does not fit them, and a
            // device link already has its destination built in.
            if (m_srgb && cmsGetColorSpace(source) == cmsSigRgbData && cmsGetDeviceClass(source) != cmsSigLinkClass)
                made = cmsCreateTransformTHR(m_context, source, format, m_srgb, format,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
            // The finished transform no longer needs the source profile.
            cmsCloseProfile(source);
        }
        m_transforms.emplace(fullKey, made); // a failure is remembered too: the same profile fails again
        return made;
    }

private:
    static constexpr size_t capacity = 16;

    void clear()
    {
        for (auto& [key, transform] : m_transforms)
            if (transform)
                cmsDeleteTransform(transform);
        m_transforms.clear();
    }

    cmsContext m_context;
    cmsHPROFILE m_srgb = nullptr;
    std::map<QByteArray, cmsHTRANSFORM> m_transforms;
};

ThreadTransforms& threadTransforms()
{
    // Built on a thread's first conversion and destroyed when the thread ends, so the map needs no
    // lock.
    thread_local ThreadTransforms transforms;
    return transforms;
}

// The image in a layout lcms reads and writes directly, with that layout's lcms format.
std::pair<QImage, cmsUInt32Number> lcmsLayout(QImage image)
{
    // The 32-bit RGB32 and ARGB32 pixels are integers with blue in the lowest byte, which on a
    // little-endian machine lies in memory as B, G, R, A.
    switch (image.format()) {
    case QImage::Format_RGB32: return {std::move(image), TYPE_BGRA_8};
    case QImage::Format_ARGB32: return {std::move(image), TYPE_BGRA_8};
    case QImage::Format_RGBX8888: return {std::move(image), TYPE_RGBA_8};
    case QImage::Format_RGBA8888: return {std::move(image), TYPE_RGBA_8};
    case QImage::Format_RGB888: return {std::move(image), TYPE_RGB_8};
    default:
        // Premultiplied images also come here: ARGB32 has the alpha divided out of the colours,
        // which a non-linear tone curve needs to give the right result.
        if (image.hasAlphaChannel())
            return {image.convertToFormat(QImage::Format_ARGB32), TYPE_BGRA_8};
        return {image.convertToFormat(QImage::Format_RGB32), TYPE_BGRA_8};
    }
}

template <typename MakeProfile>
QImage converted(QImage image, const QByteArray& key, MakeProfile makeProfile)
{
    if (image.isNull())
        return image;
    auto [pixels, format] = lcmsLayout(std::move(image));
    cmsHTRANSFORM transform = threadTransforms().transform(key, format, makeProfile);
    if (!transform)
        return pixels;
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        // Rows are converted one at a time because they can end in padding: five RGB888 pixels
        // take 15 bytes in a 16-byte row. scanLine copies the pixels first if another QImage
        // shares them.
        uchar* line = pixels.scanLine(y);
        cmsDoTransform(transform, line, line, cmsUInt32Number(width));
    }
    return pixels;
}

}

namespace ColorConversion {

QImage fromIcc(QImage image, QByteArrayView iccProfile)
{
    // Anything shorter cannot hold even the ICC header.
    if (iccProfile.size() < 128)
        return image;
    // The whole profile is the key, so equal profiles from different files share a transform.
    const QByteArray key = QByteArray("icc:") + iccProfile.toByteArray();
    return converted(std::move(image), key, [&](cmsContext context) {
        return cmsOpenProfileFromMemTHR(context, iccProfile.data(), cmsUInt32Number(iccProfile.size()));
    });
}

QImage fromPrimaries(QImage image, const Primaries& p, Transfer transfer)
{
    // Numbers are written with six significant digits, so primaries that differ only beyond that
    // share a transform.
    const QByteArray key = QByteArray("xy:")
                           + QByteArray::number(p.redX) + ',' + QByteArray::number(p.redY) + ','
                           + QByteArray::number(p.greenX) + ',' + QByteArray::number(p.greenY) + ','
                           + QByteArray::number(p.blueX) + ',' + QByteArray::number(p.blueY) + ','
                           + QByteArray::number(p.whiteX) + ',' + QByteArray::number(p.whiteY) + ':'
                           + QByteArray::number(int(transfer));
    return converted(std::move(image), key, [&](cmsContext context) -> cmsHPROFILE {
        // Turning xy into XYZ divides by y, so a zero is refused here; the null result is cached
        // and the image stays unconverted.
        if (p.whiteY <= 0 || p.redY <= 0 || p.greenY <= 0 || p.blueY <= 0)
            return nullptr;
        const cmsCIExyY white{p.whiteX, p.whiteY, 1.0};
        const cmsCIExyYTRIPLE primaries{{p.redX, p.redY, 1.0}, {p.greenX, p.greenY, 1.0}, {p.blueX, p.blueY, 1.0}};
        cmsToneCurve* curve = nullptr;
        switch (transfer) {
        case Transfer::srgb: {
            // In order: exponent, scale, offset, slope of the linear part, and the input where the
            // power part begins. An input of 0.5 gives (0.5 / 1.055 + 0.0521)^2.4, about 0.214;
            // below 0.04045 the input is just divided by 12.92.
            const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
            curve = cmsBuildParametricToneCurve(context, 4, srgb);
            break;
        }
        case Transfer::gamma22: curve = cmsBuildGamma(context, 2.2); break;
        case Transfer::gamma28: curve = cmsBuildGamma(context, 2.8); break;
        case Transfer::linear: curve = cmsBuildGamma(context, 1.0); break;
        }
        if (!curve)
            return nullptr;
        // The three channels share one curve. The profile stores its own copies, so the curve is
        // freed once, after the profile is made.
        cmsToneCurve* curves[3] = {curve, curve, curve};
        cmsHPROFILE profile = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
        cmsFreeToneCurve(curve);
        return profile;
    });
}

}
