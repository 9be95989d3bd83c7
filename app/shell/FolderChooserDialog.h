#pragma once

#include "cards/FolderChooser.h"

// The desktop's folder dialog (inside a Flatpak sandbox the document portal's). Needs a
// QApplication.
class FolderChooserDialog : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const QString& startDirectory, const QString& acceptLabel,
                                        const QString& message) override;
};
