#pragma once

#include "shell/UpdateCheck.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

class AppState;
class FolderChooser;
class QMenu;
class KeyMonitor;
class KeyOverview;
class RootView;
class SettingsDialog;

// The one window: the root view, the menus, the preferences and the update check. The first time
// it is shown it starts the state and installs the key monitor.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 1000;
    static constexpr int minimumHeight = 700;
    // The size it opens at where the screen has room for it.
    static constexpr int openingWidth = 1280;
    static constexpr int openingHeight = 800;
    // Of the screen's free area, the most the window opens at.
    static constexpr double largestShareOfScreen = 0.9;
    static constexpr const char* updateFeedKey = "updateFeedURL";
    static constexpr const char* lastUpdateCheckKey = "lastUpdateCheck";

    MainWindow(AppState& state, QString version, QWidget* parent = nullptr);
    ~MainWindow() override;

    // For this run only: the feed the update check asks instead of the setting's.
    void setUpdateFeedOverride(const QUrl& feed) { m_feedOverride = feed; }
    QUrl updateFeed() const;

    RootView* rootView() const { return m_root; }
    KeyMonitor* keyMonitor() const { return m_keyMonitor.get(); }
    KeyOverview* keyOverview() const { return m_keyOverview; }
    UpdateCheck& updateCheck() { return m_updateCheck; }

    // Where File › Open Folder… asks for a folder; the desktop's folder dialog unless replaced.
    void setFolderChooser(std::shared_ptr<FolderChooser> chooser) { m_folderChooser = std::move(chooser); }
    // File › Open Folder…: asks for a folder and opens it as a card, as `kestrel FOLDER` does.
    void openFolder();
    // Opens the folder as a card and puts it first among the recent folders.
    void openFolderCard(const QString& path);
    QMenu* recentMenu() const { return m_recentMenu; }

    // Help › Check for Updates…: tells the user what the feed says, whatever it says.
    void checkForUpdates();

    // File › Quit and the quit signals: quits now, or, while files are being deleted, keeps the
    // progress on screen and quits once the delete run has ended.
    void requestQuit();
    bool quitWaitsForDelete() const { return m_quitWhenDeleted; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void fitToScreen();
    void appeared();
    void checkAutomatically();
    void showUpdateResult(const UpdateCheck::Result& result);
    void showPreferences();
    void showAbout();
    void quitWhenDeleted();
    // Lists the recent folders that still exist.
    void fillRecentMenu();

    AppState& m_state;
    QString m_version;
    RootView* m_root;
    KeyOverview* m_keyOverview;
    std::unique_ptr<KeyMonitor> m_keyMonitor;
    UpdateCheck m_updateCheck;
    std::optional<QUrl> m_feedOverride;
    // Whether the running check was asked for; an automatic one speaks only of a newer version.
    bool m_checkAsked = false;
    // Asked to quit during a delete run: quits when the run ends.
    bool m_quitWhenDeleted = false;
    QPointer<SettingsDialog> m_settings;
    std::shared_ptr<FolderChooser> m_folderChooser;
    QMenu* m_recentMenu = nullptr;
};
