// kestrel [FOLDER]: the window, on the mounted cards and the folder given.
#include "shell/DarkPalette.h"
#include "shell/FolderChooserDialog.h"
#include "shell/MainWindow.h"
#include "shell/QuitSignals.h"
#include "shell/SaveAtExit.h"
#include "shell/TranslationLoader.h"
#include "screens/RootView.h"
#include "state/AppState.h"
#include "state/FolderCard.h"
#include "modules/CodecModules.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <QSessionManager>
#include <QTextStream>
#include <QUrl>
#include <cstdio>

namespace {

QStringList arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

int fail(const QString& message)
{
    QTextStream(stderr) << "kestrel: " << message << Qt::endl;
    return 2;
}

}

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION));

    // The command line is read before the application connects to a display, so that --help,
    // --version and a wrong folder answer without one.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Culls photos and videos straight off a camera card."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show Kestrel's version."));
    const QCommandLineOption feed(QStringLiteral("update-feed"),
                                  QStringLiteral("Ask this feed instead of the configured one when checking for updates."),
                                  QStringLiteral("URL"));
    QCommandLineOption firstFrame(QStringLiteral("report-first-frame"),
                                  QStringLiteral("Print \"first frame\" once the window's first frame is drawn."));
    firstFrame.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({help, version, feed, firstFrame});
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("A folder to offer as a card (a card copied to disk)."), QStringLiteral("[FOLDER]"));
    if (!parser.parse(arguments(argc, argv)))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        // The usage line names the program by the first argument of a running application (with
        // none, a placeholder): a core application given only the command's name, which needs no
        // display, makes it "kestrel" however the program was started.
        char name[] = "kestrel";
        char* nameOnly[] = {name, nullptr};
        int count = 1;
        const QCoreApplication named(count, nameOnly);
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << "kestrel " << KESTREL_VERSION << Qt::endl;
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return fail(QStringLiteral("give at most one folder"));
    std::optional<CardInfo> folder;
    if (!positional.isEmpty()) {
        // A desktop hands over a mounted card as a file:// URL (the menu entry's %U).
        const QUrl url(positional.first());
        folder = FolderCard::cardFor(url.isLocalFile() ? url.toLocalFile() : positional.first());
        if (!folder)
            return fail(QStringLiteral("%1 is not a folder").arg(positional.first()));
    }
    std::optional<QUrl> feedOverride;
    if (parser.isSet(feed)) {
        const QUrl url(parser.value(feed), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            return fail(QStringLiteral("%1 is not a URL").arg(parser.value(feed)));
        feedOverride = url;
    }

    QApplication application(argc, argv);
    // Wayland compositors and docks match the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(KESTREL_APP_ID));
    DarkPalette::apply(application);
    const TranslationLoader translations(QLocale::system());

    AppState::Environment environment;
    environment.folderChooser = std::make_shared<FolderChooserDialog>();
    AppState state(std::move(environment));
    // Every way out writes the cull not yet saved: quitting (the menu, a signal, the session
    // manager's end of the session) before the window goes, and a lost display on the way out.
    const SaveAtExit saveAtExit(state.sessionSaver());
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &state, [&state] { state.sessionSaver().flush(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &state,
                     [&state](QSessionManager&) { state.sessionSaver().flush(); });
    QuitSignals quitSignals;
    if (!quitSignals.problem().isEmpty())
        QTextStream(stderr) << "kestrel: " << quitSignals.problem() << Qt::endl;
    MainWindow window(state, QStringLiteral(KESTREL_VERSION));
    // The same way out as File › Quit, so a delete under way is seen to its end; a second signal
    // still ends the program at once. Queued behind what the event loop already holds, such as the
    // last key presses.
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &window, &MainWindow::requestQuit,
                     Qt::QueuedConnection);
    if (feedOverride)
        window.setUpdateFeedOverride(*feedOverride);
    if (parser.isSet(firstFrame)) {
        QObject::connect(window.rootView(), &RootView::firstFramePainted, [] {
            std::fputs("first frame\n", stdout);
            std::fflush(stdout);
        });
    }
    // Once the first screen is up, the codec modules load while the user reads it.
    QObject::connect(window.rootView(), &RootView::firstFramePainted, [] { CodecModules::preloadInBackground(); });
    window.show();
    if (folder)
        state.offerFolderCard(*folder);
    return application.exec();
}
