#pragma once

#include "state/CardInfo.h"

#include <QStringList>
#include <functional>
#include <memory>

// Follows the mounted volumes and reports the candidate cards after every change. The application
// uses VolumeWatcher; tests hand AppState one of their own to feed it volumes.
class VolumeWatching {
public:
    using OnChange = std::function<void(const QStringList& volumeURLs)>;
    using Factory = std::function<std::unique_ptr<VolumeWatching>(OnChange onChange)>;

    virtual ~VolumeWatching() = default;

    // Reads the volumes again and calls onChange with the candidates, also when there are none.
    virtual void rescan() = 0;

    // The card a reported mount point stands for (UUID and name read now).
    virtual CardInfo cardInfo(const QString& volumeURL) const = 0;
};
