#pragma once

#include "decode/DecodeFunctions.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

// Kestrel's own codecs behind switches a test can flip: a decode can be held back until released,
// made to fail, or marked damaged; every call is recorded. Decodes are named by the file's name and
// the size asked for, "IMG_0002.JPG thumb" / "screen" / "full", and
// clips' posters "IMG_0009.MP4 poster".
class HeldCodecs : public std::enable_shared_from_this<HeldCodecs> {
public:
    static std::shared_ptr<HeldCodecs> create() { return std::shared_ptr<HeldCodecs>(new HeldCodecs); }
    ~HeldCodecs();

    DecodeFunctions functions();

    void hold(const QString& decode);
    void release(const QString& decode);
    void releaseAll();
    void fail(const QString& decode);
    void markDamaged(const QString& decode);

    // How often the decode was called, and whether one of its calls gave this picture.
    int calls(const QString& decode) const;
    bool gave(const QString& decode, const QImage& picture) const;
    // Whether a call of the decode is waiting to be released.
    bool isWaiting(const QString& decode) const;

private:
    HeldCodecs() = default;
    std::optional<QImage> run(const QString& name, const std::function<std::optional<QImage>()>& decode);

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    QSet<QString> m_held;
    QSet<QString> m_failing;
    QSet<QString> m_damaged;
    QHash<QString, int> m_calls;
    QHash<QString, int> m_waiting;
    QHash<QString, QSet<qint64>> m_keys;
};
