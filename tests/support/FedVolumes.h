#pragma once

#include "cards/VolumeWatching.h"

#include <QHash>
#include <QStringList>
#include <memory>

// Volumes a test mounts and unmounts by hand, handed to AppState in place of the system's watcher.
// The test keeps this object; the state owns the watcher made from it.
class FedVolumes {
public:
    // Mount points reported and the card each stands for; a mount point without an entry gets
    // the fallbacks (its last component as UUID and name).
    void set(const QList<CardInfo>& cards)
    {
        m_urls.clear();
        for (const CardInfo& card : cards) {
            m_urls.append(card.volumeURL);
            m_infos.insert(card.volumeURL, card);
        }
        if (m_onChange)
            m_onChange(m_urls);
    }

    VolumeWatching::Factory factory()
    {
        return [this](VolumeWatching::OnChange onChange) {
            m_onChange = std::move(onChange);
            return std::make_unique<Watcher>(this);
        };
    }

    int rescans() const { return m_rescans; }

private:
    class Watcher : public VolumeWatching {
    public:
        explicit Watcher(FedVolumes* volumes) : m_volumes(volumes) { rescan(); }
        void rescan() override
        {
            ++m_volumes->m_rescans;
            m_volumes->m_onChange(m_volumes->m_urls);
        }
        CardInfo cardInfo(const QString& url) const override
        {
            const QString last = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
            return m_volumes->m_infos.value(url, CardInfo{url, last, last});
        }

    private:
        FedVolumes* m_volumes;
    };

    QStringList m_urls;
    QHash<QString, CardInfo> m_infos;
    VolumeWatching::OnChange m_onChange;
    int m_rescans = 0;
};
