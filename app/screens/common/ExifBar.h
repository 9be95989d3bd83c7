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
// the current item; a read for an item the bar has moved on from never lands.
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
