#pragma once

#include "media/MediaKind.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One shot on a card with every file that belongs to it. File locations are absolute paths.
// Only the capture date changes after construction; the scanner fills it in.
class MediaItem {
public:
    // Stops the program when no file is given: an item without files is a programming error.
    MediaItem(QString id, MediaKind kind, std::optional<QString> rawURL, std::optional<QString> previewURL,
              std::optional<QString> videoURL, std::optional<QDateTime> captureDate = std::nullopt);

    const QString& id() const { return m_id; }
    MediaKind kind() const { return m_kind; }
    const std::optional<QString>& rawURL() const { return m_rawURL; }
    const std::optional<QString>& previewURL() const { return m_previewURL; }
    const std::optional<QString>& videoURL() const { return m_videoURL; }
    const std::optional<QDateTime>& captureDate() const { return m_captureDate; }
    void setCaptureDate(std::optional<QDateTime> date) { m_captureDate = std::move(date); }

    // The file read for metadata, decoded for display and named on screen: preview, else RAW, else video.
    const QString& displayURL() const;
    // The display file's name as stored on the card.
    QString filename() const;
    // The files that deleting the shot removes: RAW, preview, video, absent ones skipped.
    QStringList fileURLs() const;

    friend bool operator==(const MediaItem&, const MediaItem&) = default;

private:
    QString m_id;
    MediaKind m_kind;
    std::optional<QString> m_rawURL;
    std::optional<QString> m_previewURL;
    std::optional<QString> m_videoURL;
    std::optional<QDateTime> m_captureDate;
};

// Presentation order: capture date (absent first), then file name, then id.
bool shotOrder(const MediaItem& a, const MediaItem& b);
// Sorts by shotOrder, cheaper than std::sort with it on large inventories.
void sortByShotOrder(std::vector<MediaItem>& items);
