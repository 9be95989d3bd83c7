/*
 * Groups a flat list of file paths into media items, so that a raw and a preview with the same
 * folder name and stem become one photo. Each path is reduced to a key, and its extension decides
 * which field of a hash table slot it fills; a path of none of the three kinds is left out. The
 * keys then become the item ids, and a last sort by id replaces the hash's arbitrary order.
 */
#include "Pairing.h"

#include "MediaExtensions.h"
#include "TextOrder.h"

#include <QHash>
#include <algorithm>

namespace {

struct KeyedFile {
    QString key;       // "FOLDER/STEM", upper case
    QString extension; // upper case, empty when none
};

// Only the innermost folder counts: "/a/100X/img_1.jpg" gives the key "100X/IMG_1" and the
// extension "JPG". A path without a folder gets a key that starts with "/".
KeyedFile keyOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    // A negative start index would make lastIndexOf count from the end of the string, hence the
    // guard.
    const qsizetype parentSlash = slash > 0 ? path.lastIndexOf(QLatin1Char('/'), slash - 1) : -1;
    const QString folder = slash > 0 ? path.mid(parentSlash + 1, slash - parentSlash - 1) : QString();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? name.left(dot) : name;
    const QString extension = dot >= 0 ? name.mid(dot + 1) : QString();
    return {TextOrder::upper(folder) + QLatin1Char('/') + TextOrder::upper(stem), TextOrder::upper(extension)};
}

using Table = QHash<QString, Pairing::Slot>;

// Puts a still into its key's slot, or under the first free duplicate key when that field is taken.
void assignStill(Table& table, const KeyedFile& file, const QString& path, std::optional<QString> Pairing::Slot::*field)
{
    Pairing::Slot& slot = table[file.key];
    if (!(slot.*field)) {
        slot.*field = path;
        return;
    }
    const QString base = file.key + QLatin1Char('.') + file.extension + QLatin1String("#dup");
    // A second JPG for "100X/IMG_1" goes under "100X/IMG_1.JPG#dup1", the next under "#dup2"; each
    // becomes an item of its own.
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

    std::vector<MediaItem> items;
    items.reserve(size_t(table.size()));
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const Slot& slot = it.value();
        items.emplace_back(it.key(), slot.video ? MediaKind::video : MediaKind::photo, slot.raw, slot.preview, slot.video);
    }
    std::sort(items.begin(), items.end(),
              [](const MediaItem& a, const MediaItem& b) { return TextOrder::less(a.id(), b.id()); });
    return items;
}

}
