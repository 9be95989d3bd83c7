#pragma once

#include "delete/FileManager.h"

#include <QSet>

// The real file system, except that the folders it is given cannot be listed: tests run as root,
// which lists everything whatever the permissions say.
class UnlistableFileManager : public LocalFileManager {
public:
    void refuse(const QString& path) { m_refused.insert(path); }
    void allow(const QString& path) { m_refused.remove(path); }
    bool canListDirectory(const QString& path) const override
    {
        return !m_refused.contains(path) && LocalFileManager::canListDirectory(path);
    }

private:
    QSet<QString> m_refused;
};
