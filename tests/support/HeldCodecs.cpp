/*
 * Wraps ImageDecoder in functions whose calls a test can delay, fail or mark. Both go through run,
 * which counts the call, waits while its name is held, then decodes and records the picture's
 * cache key. One mutex guards the switches and records, shared by the test and the decoding
 * threads.
 */
#include "HeldCodecs.h"

#include "decode/ImageDecoder.h"

#include <QFileInfo>

namespace {

QString sizeName(std::optional<int> maxPixel)
{
    if (!maxPixel)
        return QStringLiteral("full");
    // Only 256 is named a thumbnail; another limit, say 1600, is named screen.
    return *maxPixel == 256 ? QStringLiteral("thumb") : QStringLiteral("screen");
}

}

HeldCodecs::~HeldCodecs() { releaseAll(); }

DecodeFunctions HeldCodecs::functions()
{
    // The pipeline may outlive the test's handle; the functions keep the switches alive.
    std::shared_ptr<HeldCodecs> self = shared_from_this();
    DecodeFunctions functions;
    functions.decode = [self](const QString& url, std::optional<int> maxPixel) {
        return self->run(QFileInfo(url).fileName() + ' ' + sizeName(maxPixel),
                         [&] { return ImageDecoder::decode(url, maxPixel); });
    };
    functions.videoPosterFrame = [self](const QString& url) {
        return self->run(QFileInfo(url).fileName() + QStringLiteral(" poster"),
                         [&] { return ImageDecoder::videoPosterFrame(url); });
    };
    return functions;
}

std::optional<QImage> HeldCodecs::run(const QString& name, const std::function<std::optional<QImage>()>& decode)
{
    {
        std::unique_lock lock(m_mutex);
        ++m_calls[name];
        ++m_waiting[name];
        // release wakes all waiting calls, so each checks its own name again; a name not held
        // passes at once.
        m_released.wait(lock, [&] { return !m_held.contains(name); });
        --m_waiting[name];
        // Checked after the wait, so a decode can be made to fail while it is held.
        if (m_failing.contains(name))
            return std::nullopt;
    }
    // Runs without the lock, so decodes can overlap and switches stay usable meanwhile.
    std::optional<QImage> image = decode();
    std::lock_guard lock(m_mutex);
    if (image && m_damaged.contains(name))
        image->setText(QStringLiteral("damaged"), QStringLiteral("cut short"));
    // Recorded after the marking, because setText changes the cache key.
    if (image)
        m_keys[name].insert(image->cacheKey());
    return image;
}

void HeldCodecs::hold(const QString& decode)
{
    std::lock_guard lock(m_mutex);
    m_held.insert(decode);
}

void HeldCodecs::release(const QString& decode)
{
    std::lock_guard lock(m_mutex);
    m_held.remove(decode);
    m_released.notify_all();
}

void HeldCodecs::releaseAll()
{
    std::lock_guard lock(m_mutex);
    m_held.clear();
    m_released.notify_all();
}

void HeldCodecs::fail(const QString& decode)
{
    std::lock_guard lock(m_mutex);
    m_failing.insert(decode);
}

void HeldCodecs::markDamaged(const QString& decode)
{
    std::lock_guard lock(m_mutex);
    m_damaged.insert(decode);
}

int HeldCodecs::calls(const QString& decode) const
{
    std::lock_guard lock(m_mutex);
    return m_calls.value(decode);
}

bool HeldCodecs::gave(const QString& decode, const QImage& picture) const
{
    std::lock_guard lock(m_mutex);
    // Copies of a QImage share their key until one is modified.
    return !picture.isNull() && m_keys.value(decode).contains(picture.cacheKey());
}

bool HeldCodecs::isWaiting(const QString& decode) const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.value(decode) > 0;
}
