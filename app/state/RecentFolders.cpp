#include "state/RecentFolders.h"

#include "state/Preferences.h"

#include <QFileInfo>

void RecentFolders::add(const QString& path)
{
    QStringList stored = m_preferences.value(QLatin1String(key)).toStringList();
    stored.removeAll(path);
    stored.prepend(path);
    while (stored.size() > capacity)
        stored.removeLast();
    m_preferences.setValue(QLatin1String(key), stored);
    m_preferences.sync();
}

QStringList RecentFolders::folders() const
{
    QStringList existing;
    for (const QString& path : m_preferences.value(QLatin1String(key)).toStringList()) {
        // A card copy moved or deleted since, or a card taken out, is not offered; it stays stored
        // and comes back with its folder.
        if (QFileInfo(path).isDir())
            existing.append(path);
    }
    return existing;
}

void RecentFolders::clear()
{
    m_preferences.remove(QLatin1String(key));
    m_preferences.sync();
}
