#pragma once

#include "cards/FolderChooser.h"
#include "delete/FileManager.h"
#include "state/Preferences.h"

#include <QString>
#include <memory>
#include <optional>

// Access to cards the application cannot list by itself. A grant is the folder the user chose,
// remembered per card under "cardBookmark.<volumeUUID>". Starting and stopping access are
// explicit calls that do nothing on a plain install; inside a sandbox they are where a portal
// grant would be held and released.
class CardAccess {
public:
    static constexpr const char* bookmarkKeyPrefix = "cardBookmark.";
    static constexpr const char* acceptLabel = QT_TRANSLATE_NOOP("CardAccess", "Grant Access");

    CardAccess(std::shared_ptr<Preferences> preferences, std::shared_ptr<FileManager> fileManager,
               std::shared_ptr<FolderChooser> chooser);

    static QString bookmarkKey(const QString& volumeUUID);
    static QString promptMessage(const QString& name);

    // The granted folder with its access started, or none; a grant whose folder is gone or
    // cannot be listed is forgotten.
    std::optional<QString> resolveBookmark(const QString& volumeUUID);
    void saveBookmark(const QString& url, const QString& volumeUUID);

    // Asks for the card's folder, starting at its mount point; the chosen folder with its access
    // started, or none when the user cancelled.
    std::optional<QString> promptForAccess(const QString& volumeURL, const QString& name);

    bool canListDirectory(const QString& url) const;

    bool startAccess(const QString& url);
    void stopAccess(const QString& url);

private:
    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<FileManager> m_fileManager;
    std::shared_ptr<FolderChooser> m_chooser;
};
