#pragma once

#include <QString>
#include <optional>

// Asks the user for a folder. The shell hands the state a dialog (shell/FolderChooserDialog); tests
// answer themselves. Kept free of widgets so the state can hold one.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;

    // Modal; none when the user cancels.
    virtual std::optional<QString> chooseFolder(const QString& startDirectory, const QString& acceptLabel,
                                                const QString& message) = 0;
};
