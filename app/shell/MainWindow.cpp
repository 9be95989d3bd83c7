#include "shell/MainWindow.h"

#include "screens/common/SidecarOutcomeText.h"

#include "screens/KeyOverview.h"
#include "screens/RootView.h"
#include "screens/delete/DeleteProgressView.h"
#include "shell/FolderChooserDialog.h"
#include "shell/KeyMonitor.h"
#include "shell/SettingsDialog.h"
#include "state/AppState.h"
#include "state/FolderCard.h"
#include "state/RecentFolders.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#ifndef KESTREL_UPDATE_FEED_URL
#error "KESTREL_UPDATE_FEED_URL names the default update feed"
#endif

MainWindow::MainWindow(AppState& state, QString version, QWidget* parent)
    : QMainWindow(parent)
    , m_state(state)
    , m_version(std::move(version))
    , m_root(new RootView(state, this))
    , m_updateCheck(m_version)
{
    setWindowTitle(QStringLiteral("Kestrel"));
    setCentralWidget(m_root);
    fitToScreen();
    m_keyOverview = new KeyOverview(m_root);
    // The overview lists the keys of the screen it is over.
    const auto followScreen = [this] {
        if (m_keyOverview->isVisible())
            m_keyOverview->showFor(keyScreens(m_state.phase(), m_state.comparing()));
    };
    connect(&m_state, &AppState::phaseChanged, m_keyOverview, followScreen);
    connect(&m_state, &AppState::comparingChanged, m_keyOverview, followScreen);
    m_state.preferences().registerDefaults({{updateFeedKey, QStringLiteral(KESTREL_UPDATE_FEED_URL)},
                                            {SettingsDialog::checkUpdatesKey, false}});
    m_folderChooser = std::make_shared<FolderChooserDialog>();
    buildMenus();
    connect(&m_updateCheck, &UpdateCheck::finished, this, &MainWindow::showUpdateResult);
    connect(&m_state, &AppState::deleteRunEnded, this, [this] {
        if (m_quitWhenDeleted)
            QCoreApplication::quit();
    });
}

MainWindow::~MainWindow() = default;

// A small screen, or a large scale factor, leaves fewer points than the window wants: it opens at
// what fits, with room around it for the frame and the desktop's panels, and never asks for more
// than that as its least size, or the window manager would push the bottom and the right (the
// Delete button, the hints, the filmstrip) off the screen.
void MainWindow::fitToScreen()
{
    QSize opening(openingWidth, openingHeight);
    if (const QScreen* shownOn = screen()) {
        const QSize room = shownOn->availableGeometry().size();
        opening = opening.boundedTo(QSize(int(room.width() * largestShareOfScreen),
                                          int(room.height() * largestShareOfScreen)));
    }
    setMinimumSize(QSize(minimumWidth, minimumHeight).boundedTo(opening));
    resize(opening);
}

namespace {

using Screen = KeyBinding::Screen;
using Command = KeyBinding::Command;

// A menu command of the key table, with its title and shortcut.
QAction* addMenuCommand(QMenu* menu, Command command)
{
    const KeyBinding* binding = keyBinding(Screen::everywhere, command);
    Q_ASSERT(binding);
    QAction* action = menu->addAction(binding->title());
    action->setShortcut(binding->shortcut);
    return action;
}

}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    connect(addMenuCommand(file, Command::openFolder), &QAction::triggered, this, &MainWindow::openFolder);
    m_recentMenu = file->addMenu(tr("Open Recent"));
    // Asked again at every opening: a folder removed since is left out.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    fillRecentMenu();
    file->addSeparator();
    connect(addMenuCommand(file, Command::quit), &QAction::triggered, this, &MainWindow::requestQuit);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    QAction* undo = addMenuCommand(edit, Command::undo);
    connect(undo, &QAction::triggered, this, [this] { m_state.undoDecision(); });
    connect(addMenuCommand(edit, Command::preferences), &QAction::triggered, this, &MainWindow::showPreferences);

    // Every key of the cull, from the key table. The keys are hints, not shortcuts: the keys
    // themselves go through the key map, and these commands send the same key down the same path,
    // so a key and its command always behave alike ("Reject" rescues in the review, like X).
    QMenu* cull = menuBar()->addMenu(tr("&Cull"));
    for (const KeyBinding& binding : keyBindings(Screen::cull)) {
        if (binding.command == Command::compare || binding.command == Command::rateOne || binding.command == Command::finish)
            cull->addSeparator();
        QAction* action = cull->addAction(binding.title() + u'\t' + binding.keysText());
        switch (binding.command) {
        case Command::finish:
            connect(action, &QAction::triggered, this, [this] {
                if (m_state.phase().is(AppPhase::Case::culling))
                    m_state.finishCulling();
            });
            break;
        case Command::toCardScreen:
            // Also from the review and the delete, where Esc means something else.
            connect(action, &QAction::triggered, this, [this] { m_state.returnToCardScreen(); });
            break;
        default: {
            const KeyEvent key = binding.keys.constFirst();
            connect(action, &QAction::triggered, this, [this, key] {
                if (m_keyMonitor)
                    m_keyMonitor->deliverKey(key);
            });
        }
        }
    }
    cull->addSeparator();
    // Without deleting; the summary writes them too, at the end of the cull.
    QAction* writeRatings = cull->addAction(tr("Write Ratings to Card"));
    connect(writeRatings, &QAction::triggered, this, [this] { m_state.writeRatingsToCard(); });
    const auto followPhase = [this, writeRatings] {
        writeRatings->setEnabled(m_state.phase().is(AppPhase::Case::culling) || m_state.phase().is(AppPhase::Case::review));
    };
    connect(&m_state, &AppState::phaseChanged, writeRatings, followPhase);
    followPhase();
    connect(&m_state, &AppState::ratingsWritten, this, [this] {
        if (const std::optional<SidecarResult>& result = m_state.sidecarResult())
            QMessageBox::information(this, tr("Write Ratings to Card"), SidecarOutcomeText::of(*result));
    });
    cull->addSeparator();
    cull->addAction(undo);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    connect(addMenuCommand(help, Command::showKeys), &QAction::triggered, this,
            [this] { m_keyOverview->toggle(m_state.phase(), m_state.comparing()); });
    connect(help->addAction(tr("Check for Updates…")), &QAction::triggered, this, &MainWindow::checkForUpdates);
    connect(help->addAction(tr("About Kestrel")), &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::fillRecentMenu()
{
    m_recentMenu->clear();
    RecentFolders recent(m_state.preferences());
    const QStringList folders = recent.folders();
    for (const QString& folder : folders)
        connect(m_recentMenu->addAction(folder), &QAction::triggered, this, [this, folder] { openFolderCard(folder); });
    if (!folders.isEmpty())
        m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(tr("Clear Menu"));
    clear->setEnabled(!folders.isEmpty());
    connect(clear, &QAction::triggered, this, [this] {
        RecentFolders(m_state.preferences()).clear();
        fillRecentMenu();
    });
}

void MainWindow::openFolder()
{
    const QStringList recent = RecentFolders(m_state.preferences()).folders();
    // Next to the card opened last, where the next copy most likely is.
    const QString start = recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.first()).path();
    const std::optional<QString> chosen = m_folderChooser->chooseFolder(
        start, tr("Open"), tr("Choose a card copied to disk: the folder that holds DCIM."));
    if (chosen)
        openFolderCard(*chosen);
}

void MainWindow::openFolderCard(const QString& path)
{
    const std::optional<CardInfo> card = FolderCard::cardFor(path);
    if (!card) {
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Open Folder"), tr("%1 is not a folder.").arg(path),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        fillRecentMenu();
        return;
    }
    RecentFolders(m_state.preferences()).add(card->volumeURL);
    fillRecentMenu();
    m_state.offerFolderCard(*card);
    if (m_state.card() == *card)
        return;
    // The card being culled is saved and set aside, resumable, for the one asked for; during a
    // delete the folder is only listed.
    if (m_state.phase().is(AppPhase::Case::culling) || m_state.phase().is(AppPhase::Case::review))
        m_state.returnToCardScreen();
    m_state.switchCard(*card);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Shown by the program, not restored from a minimised window by the window manager.
    if (!event->spontaneous())
        appeared();
}

void MainWindow::appeared()
{
    m_state.start();
    if (m_keyMonitor)
        return;
    m_keyMonitor = std::make_unique<KeyMonitor>(m_state, *this);
    m_keyMonitor->setKeyOverview(m_keyOverview);
    checkAutomatically();
}

void MainWindow::requestQuit()
{
    if (m_state.deleteRunning())
        quitWhenDeleted();
    else
        QCoreApplication::quit();
}

// Going mid-run would take the window away while files are still being removed, before the cull
// saved for the card learns what is gone: the window stays, says that it will go, and goes when the
// run has ended.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_state.deleteRunning()) {
        event->ignore();
        quitWhenDeleted();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::quitWhenDeleted()
{
    m_quitWhenDeleted = true;
    for (DeleteProgressView* progress : m_root->findChildren<DeleteProgressView*>())
        progress->setQuitPending(true);
}

QUrl MainWindow::updateFeed() const
{
    if (m_feedOverride)
        return *m_feedOverride;
    return QUrl(m_state.preferences().stringValue(updateFeedKey));
}

void MainWindow::checkForUpdates()
{
    m_checkAsked = true;
    m_updateCheck.start(updateFeed());
}

// Where the package manager keeps software current, Kestrel looks only when the user turned that
// on, and then once a day.
void MainWindow::checkAutomatically()
{
    Preferences& preferences = m_state.preferences();
    if (!preferences.boolValue(SettingsDialog::checkUpdatesKey))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime last = QDateTime::fromString(preferences.stringValue(lastUpdateCheckKey), Qt::ISODate);
    if (last.isValid() && last <= now && last.secsTo(now) < 24 * 60 * 60)
        return;
    preferences.setValue(lastUpdateCheckKey, now.toString(Qt::ISODate));
    preferences.sync();
    m_checkAsked = false;
    m_updateCheck.start(updateFeed());
}

void MainWindow::showUpdateResult(const UpdateCheck::Result& result)
{
    const bool asked = m_checkAsked;
    m_checkAsked = false;
    if (!asked && result.outcome != UpdateCheck::Result::Outcome::available)
        return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("Check for Updates"));
    box->setIcon(result.outcome == UpdateCheck::Result::Outcome::failed ? QMessageBox::Warning
                                                                        : QMessageBox::Information);
    box->setText(result.message);
    if (result.outcome == UpdateCheck::Result::Outcome::available) {
        box->setTextFormat(Qt::RichText);
        box->setTextInteractionFlags(Qt::TextBrowserInteraction);
        const QString link = result.url.toString(QUrl::FullyEncoded).toHtmlEscaped();
        box->setText(QStringLiteral("%1<br><a href=\"%2\">%2</a>").arg(result.message.toHtmlEscaped(), link));
        if (!result.notes.isEmpty())
            box->setInformativeText(result.notes.toHtmlEscaped());
    }
    box->open();
}

void MainWindow::showPreferences()
{
    if (!m_settings)
        m_settings = new SettingsDialog(m_state.preferences(), this);
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void MainWindow::showAbout()
{
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("About Kestrel"));
    box->setText(tr("Kestrel %1").arg(m_version));
    box->setInformativeText(tr("Culls photos and videos straight off a camera card."));
    box->open();
}
