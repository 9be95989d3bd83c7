#pragma once

#include "media/MediaItem.h"
#include "metadata/ImageMetadata.h"
#include "metadata/MetadataReading.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

// The row of exposure data over the top of the image area: file name, pixel size, aperture, shutter,
// ISO, lens, then the Fujifilm settings in green. The metadata is read off the interface thread for
// the current item; a read for an item the bar has moved on from never lands. The bar spans the
// area, but its entries stop short of the window's step navigation: those that do not fit are
// left off from the end, and an ellipsis says so.
class ExifBar : public QWidget {
    Q_OBJECT

public:
    struct Entry {
        QString text;
        QColor color;
        bool semibold = false;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Reads with an ExifReader unless given another reader.
    explicit ExifBar(const MediaItem& item, std::shared_ptr<const MetadataReading> reader = {},
                     QWidget* parent = nullptr);
    ~ExifBar() override;

    // Reads again when the id differs; the values shown stay until the new read lands.
    void setItem(const MediaItem& item);
    const MediaItem& item() const { return m_item; }
    const std::optional<ImageMetadata>& meta() const { return m_meta; }

    // What the bar shows for an item, left to right.
    static QList<Entry> entries(const MediaItem& item, const std::optional<ImageMetadata>& meta);
    QList<Entry> entries() const { return entries(m_item, m_meta); }
    // As many entries, from the first, as fit in this width, followed by "…" when any were left
    // off; the first entry alone is cut short with "…" when even it does not fit.
    static QList<Entry> fitted(const QList<Entry>& row, int width);
    // The width the entries may take: from the left padding to the right one, or to a padding's
    // distance from the navigation where it lies over the bar.
    int usableWidth() const;
    // What is painted, left to right.
    QList<Entry> shownEntries() const { return fitted(entries(), usableWidth()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void read();

    MediaItem m_item;
    std::shared_ptr<const MetadataReading> m_reader;
    std::optional<ImageMetadata> m_meta;
    // Bumped for every read; a read that finds another number has been left behind.
    quint64 m_read = 0;
};
