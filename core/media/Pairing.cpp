/*
 * Groups the files of one shot into one MediaItem. Each path is reduced to a key of parent folder
 * and stem; a RAW and a preview with the same key share a slot, while videos and surplus stills
 * are stored under suffixed keys. The finished table is sorted by key, and each key becomes its
 * item's id.
 */
#include "media/Pairing.h"

#include "media/MediaExtensions.h"
#include "media/TextOrder.h"

#include <QHash>
#include <algorithm>

namespace {

struct KeyedFile {
    QString key;       // "FOLDER/STEM", upper case
    QString extension; // upper case, empty when none
};

// Last position of c before end, or -1.
qsizetype lastOf(QStringView text, char16_t c, qsizetype end)
{
    for (qsizetype i = end - 1; i >= 0; --i)
        if (text[i].unicode() == c)
            return i;
    return -1;
}

// Turns "/card/DCIM/100ABC/img_1.jpg" into key "100ABC/IMG_1" and extension "JPG". Only the
// nearest folder enters the key, so files in equally named folders under different parents can
// share one.
KeyedFile keyOf(QStringView path)
{
    const qsizetype slash = lastOf(path, u'/', path.size());
    const QStringView name = path.mid(slash + 1);
    const qsizetype parentSlash = slash > 0 ? lastOf(path, u'/', slash) : -1;
    // Without a slash, or with the only one at position 0, the folder is empty: "/a.jpg" gets the
    // key "/A".
    const QStringView folder = slash > 0 ? path.mid(parentSlash + 1, slash - parentSlash - 1) : QStringView();
    const qsizetype dot = lastOf(name, u'.', name.size());
    const QStringView stem = dot >= 0 ? name.left(dot) : name;
    const QStringView extension = dot >= 0 ? name.mid(dot + 1) : QStringView();

    KeyedFile file;
    file.key.reserve(folder.size() + 1 + stem.size());
    TextOrder::appendUpper(file.key, folder);
    file.key += QLatin1Char('/');
    TextOrder::appendUpper(file.key, stem);
    TextOrder::appendUpper(file.extension, extension);
    return file;
}

using Table = QHash<QString, Pairing::Slot>;

// Puts a still into its key's slot, or under the first free duplicate key when that field is taken.
void assignStill(Table& table, const KeyedFile& file, const QString& path, std::optional<QString> Pairing::Slot::*field)
{
    // Creates an empty slot when the key is new. The reference must not be used after the insert
    // below, which may rehash the table.
    Pairing::Slot& slot = table[file.key];
    if (!(slot.*field)) {
        slot.*field = path;
        return;
    }
    // The first file listed keeps the plain key. A second IMG_1.JPG in 100ABC goes under
    // "100ABC/IMG_1.JPG#dup1" and a third under "#dup2", so each becomes an item of its own.
    const QString base = file.key + QLatin1Char('.') + file.extension + QLatin1String("#dup");
    for (int n = 1;; ++n) {
        const QString key = base + QString::number(n);
        if (!table.contains(key)) {
            Pairing::Slot dup;
            dup.*field = path;
            table.insert(key, dup);
            return;
        }
    }
}

}

namespace Pairing {

std::vector<MediaItem> pair(const QStringList& urls)
{
    Table table;
    table.reserve(urls.size());
    for (const QString& path : urls) {
        const KeyedFile file = keyOf(path);
        if (MediaExtensions::isRaw(file.extension)) {
            assignStill(table, file, path, &Slot::raw);
        } else if (MediaExtensions::isPreview(file.extension)) {
            assignStill(table, file, path, &Slot::preview);
        } else if (MediaExtensions::isVideo(file.extension)) {
            // A later video with the same key replaces the earlier one.
            table[file.key + QLatin1Char('.') + file.extension + QLatin1String("#video")].video = path;
        }
    }

    // Sort the keys first so that the items are built in order and never moved about.
    std::vector<Table::const_iterator> entries;
    // The table must stay unchanged from here on, because the collected iterators point into it.
    entries.reserve(size_t(table.size()));
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        entries.push_back(it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return TextOrder::less(a.key(), b.key()); });

    std::vector<MediaItem> items;
    items.reserve(entries.size());
    for (const auto& entry : entries) {
        const Slot& slot = entry.value();
        // Each slot had a field filled as soon as it was created, which meets the MediaItem
        // constructor's demand for at least one file.
        items.emplace_back(entry.key(), slot.video ? MediaKind::video : MediaKind::photo, slot.raw, slot.preview,
                           slot.video);
    }
    return items;
}

}
