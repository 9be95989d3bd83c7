#pragma once

#include <QDialog>

class Preferences;

// Preferences…: whether X moves on after a reject, and whether Kestrel looks for a newer version
// once a day. Each switch is written the moment it is flipped.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* checkUpdatesKey = "checkForUpdatesAutomatically";

    explicit SettingsDialog(Preferences& preferences, QWidget* parent = nullptr);
};
