#include "shell/MainWindow.h"

#include "screens/RootView.h"
#include "screens/delete/DeleteProgressView.h"
#include "shell/KeyMonitor.h"
#include "shell/SettingsDialog.h"
#include "state/AppState.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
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
    m_state.preferences().registerDefaults({{updateFeedKey, QStringLiteral(KESTREL_UPDATE_FEED_URL)},
                                            {SettingsDialog::checkUpdatesKey, false}});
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

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* quit = file->addAction(tr("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &MainWindow::requestQuit);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    QAction* undo = edit->addAction(tr("Undo Decision"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, [this] { m_state.undoDecision(); });
    QAction* preferences = edit->addAction(tr("Preferences…"));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(preferences, &QAction::triggered, this, &MainWindow::showPreferences);

    // The letters are hints: the keys themselves go through the key map, and these commands send
    // the same key down the same path, so a key and its command always behave alike.
    QMenu* cull = menuBar()->addMenu(tr("&Cull"));
    for (const auto& [title, letter] : {std::pair{QT_TR_NOOP("Reject (X)"), u'x'}, {QT_TR_NOOP("Zoom 100% (Z)"), u'z'}, {QT_TR_NOOP("Toggle Info (I)"), u'i'}}) {
        const QChar key(letter);
        connect(cull->addAction(tr(title)), &QAction::triggered, this, [this, key] {
            if (m_keyMonitor)
                m_keyMonitor->deliverLetter(key);
        });
    }
    cull->addSeparator();
    connect(cull->addAction(tr("Finish Culling → Review")), &QAction::triggered, this, [this] {
        if (m_state.phase().is(AppPhase::Case::culling))
            m_state.finishCulling();
    });
    connect(cull->addAction(tr("Back to Card Screen")), &QAction::triggered, this,
            [this] { m_state.returnToCardScreen(); });

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    connect(help->addAction(tr("Check for Updates…")), &QAction::triggered, this,
            &MainWindow::checkForUpdates);
    connect(help->addAction(tr("About Kestrel")), &QAction::triggered, this, &MainWindow::showAbout);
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
