#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Every entry below a folder, links not followed: a file by the hash of its bytes, a link by its
// target text, a folder or other entry by its kind. Taken before and after an operation, it shows
// exactly which entries the operation removed, changed or added.
class TreeSnapshot {
public:
    explicit TreeSnapshot(const QString& root);

    // Absolute paths of the entries in this snapshot that are missing from later.
    QStringList vanishedIn(const TreeSnapshot& later) const;
    // Absolute paths present in both whose content, target or kind differ, and paths new in later.
    QStringList changedIn(const TreeSnapshot& later) const;

private:
    QString m_root;
    QMap<QString, QByteArray> m_entries; // absolute path -> description
};
