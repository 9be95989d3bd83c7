#include "shell/FolderChooserDialog.h"

#include <QFileDialog>

std::optional<QString> FolderChooserDialog::chooseFolder(const QString& startDirectory, const QString& acceptLabel,
                                                         const QString& message)
{
    // What QFileDialog::getExistingDirectory builds, plus the accept button's text, which the
    // static call cannot set. The message is the dialog's title, the one text every desktop shows.
    QFileDialog dialog(nullptr, message, startDirectory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}
