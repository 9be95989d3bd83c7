/*
 * Builds a column of checkboxes, each tied to one boolean preference: the stored value sets the
 * box, and a later toggle goes straight back to the store, so there is no OK or Cancel.
 */
#include "shell/SettingsDialog.h"

#include "state/AppState.h"
#include "state/Preferences.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {

QCheckBox* toggle(const QString& title, const QString& key, Preferences& preferences, QWidget* parent)
{
    auto* box = new QCheckBox(title, parent);
    // Set before the connection is made, so showing the stored value does not write it again.
    box->setChecked(preferences.boolValue(key));
    // The preferences are held by reference and must outlive the dialog.
    QObject::connect(box, &QCheckBox::toggled, parent, [&preferences, key](bool on) {
        preferences.setValue(key, on);
        preferences.sync();
    });
    return box;
}

}

SettingsDialog::SettingsDialog(Preferences& preferences, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Preferences"));
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(20, 20, 20, 20);
    form->addWidget(toggle(tr("X auto-advances to the next frame"), AppState::autoAdvanceOnRejectKey,
                           preferences, this));
    form->addWidget(toggle(tr("Write ratings to the card for darktable and digiKam"),
                           AppState::writeRatingSidecarsKey, preferences, this));
    form->addWidget(toggle(tr("Check for updates automatically"), checkUpdatesKey, preferences, this));
    setFixedWidth(360);
}
