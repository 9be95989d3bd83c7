/*
 * Finds, asks for and remembers the folder through which a card may be read. resolveBookmark()
 * returns a stored folder that can still be listed; promptForAccess() asks the user through the
 * chooser. The two don't call each other: a chosen folder is stored once saveBookmark() is called
 * with it and the card's UUID.
 */
#include "cards/CardAccess.h"

#include <QCoreApplication>

CardAccess::CardAccess(std::shared_ptr<Preferences> preferences, std::shared_ptr<FileManager> fileManager,
                       std::shared_ptr<FolderChooser> chooser)
    : m_preferences(std::move(preferences))
    , m_fileManager(std::move(fileManager))
    , m_chooser(std::move(chooser))
{
}

QString CardAccess::bookmarkKey(const QString& volumeUUID) { return QLatin1String(bookmarkKeyPrefix) + volumeUUID; }

QString CardAccess::promptMessage(const QString& name)
{
    return QCoreApplication::translate("CardAccess", "Kestrel needs permission to read and delete files on \u201C%1\u201D. "
                          "Click Grant Access to allow it.")
        .arg(name);
}

std::optional<QString> CardAccess::resolveBookmark(const QString& volumeUUID)
{
    const QString key = bookmarkKey(volumeUUID);
    // A key that was never stored is left alone, so nothing is written for a card without a grant.
    if (!m_preferences->isStored(key))
        return std::nullopt;
    const QString folder = m_preferences->stringValue(key);
    // A path resolves when the folder is still there to be read.
    if (folder.isEmpty() || !canListDirectory(folder) || !startAccess(folder)) {
        // A stale grant goes at once, so the next call stops at isStored() above.
        m_preferences->remove(key);
        m_preferences->sync();
        return std::nullopt;
    }
    return folder;
}

void CardAccess::saveBookmark(const QString& url, const QString& volumeUUID)
{
    m_preferences->setValue(bookmarkKey(volumeUUID), url);
    m_preferences->sync();
}

std::optional<QString> CardAccess::promptForAccess(const QString& volumeURL, const QString& name)
{
    if (!m_chooser)
        return std::nullopt;
    std::optional<QString> chosen = m_chooser->chooseFolder(volumeURL, QCoreApplication::translate("CardAccess", acceptLabel), promptMessage(name));
    if (!chosen)
        return std::nullopt;
    startAccess(*chosen);
    return chosen;
}

bool CardAccess::canListDirectory(const QString& url) const { return m_fileManager->canListDirectory(url); }

// Holds nothing, so in resolveBookmark() the folder checks alone decide.
bool CardAccess::startAccess(const QString&) { return true; }

void CardAccess::stopAccess(const QString&) {}
