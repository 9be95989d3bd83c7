#include "media/MediaItem.h"

#include "media/TextOrder.h"

#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

MediaItem::MediaItem(QString id, MediaKind kind, std::optional<QString> rawURL, std::optional<QString> previewURL,
                     std::optional<QString> videoURL, std::optional<QDateTime> captureDate)
    : m_id(std::move(id))
    , m_kind(kind)
    , m_rawURL(std::move(rawURL))
    , m_previewURL(std::move(previewURL))
    , m_videoURL(std::move(videoURL))
    , m_captureDate(std::move(captureDate))
{
    // Checked in every build type: an item without files would be deleted as "nothing" and shown as nothing.
    if (!m_rawURL && !m_previewURL && !m_videoURL) {
        std::fprintf(stderr, "MediaItem '%s' was built without any file\n", qUtf8Printable(m_id));
        std::abort();
    }
}

const QString& MediaItem::displayURL() const
{
    if (m_previewURL)
        return *m_previewURL;
    if (m_rawURL)
        return *m_rawURL;
    return *m_videoURL;
}


QStringList MediaItem::fileURLs() const
{
    QStringList files;
    for (const auto* url : {&m_rawURL, &m_previewURL, &m_videoURL})
        if (*url)
            files.append(**url);
    return files;
}

namespace {

QStringView nameOf(const MediaItem& item)
{
    const QString& path = item.displayURL();
    return QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The three keys of the presentation order, compared in turn.
bool ordered(const std::optional<QDateTime>& da, QStringView na, const QString& ia, const std::optional<QDateTime>& db,
             QStringView nb, const QString& ib)
{
    // An absent date is the earliest of all, so undated shots come first.
    if (da.has_value() != db.has_value())
        return !da.has_value();
    if (da && *da != *db)
        return *da < *db;
    const int byName = TextOrder::compare(na, nb);
    if (byName != 0)
        return byName < 0;
    return TextOrder::compare(ia, ib) < 0;
}

}

QString MediaItem::filename() const
{
    return nameOf(*this).toString();
}

bool shotOrder(const MediaItem& a, const MediaItem& b)
{
    return ordered(a.captureDate(), nameOf(a), a.id(), b.captureDate(), nameOf(b), b.id());
}

void sortByShotOrder(std::vector<MediaItem>& items)
{
    // Find each file name once rather than at every comparison, then move each item once.
    std::vector<std::pair<QStringView, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(nameOf(items[i]), i);
    std::sort(keys.begin(), keys.end(), [&items](const auto& a, const auto& b) {
        const MediaItem& x = items[a.second];
        const MediaItem& y = items[b.second];
        return ordered(x.captureDate(), a.first, x.id(), y.captureDate(), b.first, y.id());
    });
    std::vector<MediaItem> sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(items[key.second]));
    items = std::move(sorted);
}
