#pragma once

#include <QStringList>

class Preferences;

// The folders last opened as cards, newest first, kept with the preferences. Only folders that
// still exist are offered.
class RecentFolders {
public:
    static constexpr const char* key = "recentFolders";
    static constexpr int capacity = 5;

    explicit RecentFolders(Preferences& preferences) : m_preferences(preferences) {}

    // Puts the folder first, once; the oldest beyond the capacity go.
    void add(const QString& path);
    // The stored folders that are still folders, newest first.
    QStringList folders() const;
    void clear();

private:
    Preferences& m_preferences;
};
