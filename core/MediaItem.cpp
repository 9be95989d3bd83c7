/*
 * Represents one shot as up to three files, and defines the order in which shots are listed.
 * Construction insists on at least one file, and the accessors rely on that.
 */
#include "MediaItem.h"

#include "TextOrder.h"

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

// The preview is preferred to the RAW file; the last dereference holds because the constructor
// rules out an item with no file.
const QString& MediaItem::displayURL() const
{
    if (m_previewURL)
        return *m_previewURL;
    if (m_rawURL)
        return *m_rawURL;
    return *m_videoURL;
}

QString MediaItem::filename() const
{
    const QString& path = displayURL();
    // Without a slash lastIndexOf gives -1, so the whole path is kept.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringList MediaItem::fileURLs() const
{
    QStringList files;
    for (const auto* url : {&m_rawURL, &m_previewURL, &m_videoURL})
        if (*url)
            files.append(**url);
    return files;
}

bool shotOrder(const MediaItem& a, const MediaItem& b)
{
    // An absent date is the earliest of all, so undated shots come first.
    const auto& da = a.captureDate();
    const auto& db = b.captureDate();
    if (da.has_value() != db.has_value())
        return !da.has_value();
    // Both dates are present here if one is.
    if (da && *da != *db)
        return *da < *db;
    const int byName = TextOrder::compare(a.filename(), b.filename());
    if (byName != 0)
        return byName < 0;
    // Files of the same name in different folders can tie up to this point; the id then settles
    // the order.
    return TextOrder::compare(a.id(), b.id()) < 0;
}
