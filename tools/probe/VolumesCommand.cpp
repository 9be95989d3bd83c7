// kestrel-probe volumes [--json] [--watch]: the mounted volumes that can be camera cards.
#include "JsonLine.h"
#include "ProbeArguments.h"
#include "ProbeCommand.h"

#include "cards/VolumeWatcher.h"
#include "delete/FileManager.h"
#include "media/CardScanner.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Prints the mounted volumes once, or again after each change with --watch. Both cases take one
// path: a watcher's callback hands its list to the printing function, which adds the camera check
// for each volume. While watching, a pipe carries SIGINT or SIGTERM from the signal handler to a
// socket notifier, which ends the event loop. The pipe has to be open before the handlers are
// installed; -1 marks its ends as not yet opened.
int interruptPipe[2] = {-1, -1};

// Only a write is safe in a signal handler; the event loop reads it and quits.
void interrupted(int)
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(interruptPipe[1], &byte, 1);
}

void print(const VolumeWatcher& watcher, const QStringList& urls, bool json)
{
    FileManager& files = FileManager::defaultManager();
    for (const QString& url : urls) {
        const CardInfo card = watcher.cardInfo(url);
        // Volumes that fail this check are still listed; it only sets the flag or the last column.
        const bool camera = CardScanner::isCameraCard(url, files);
        if (json) {
            JsonLine line;
            line.open();
            line.field("mountPoint", card.volumeURL);
            line.field("volumeUUID", card.volumeUUID);
            line.field("name", card.name);
            line.field("cameraCard", camera);
            line.close();
            std::printf("%s\n", line.text().c_str());
        } else {
            std::printf("%s  %s  %s  %s\n", qUtf8Printable(card.volumeURL), qUtf8Printable(card.volumeUUID),
                        qUtf8Printable(card.name), camera ? "camera card" : "no DCIM");
        }
    }
    // Stdout is block-buffered when it goes to a pipe, so without this a reader of --watch would
    // not see a list as soon as it is printed.
    std::fflush(stdout);
}

void declare(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("json"), ProbeCommand::tr("One JSON object a volume.")});
    parser.addOption({QStringLiteral("watch"),
                      ProbeCommand::tr("Print a fresh list after every mount, unmount or relabel until interrupted.")});
}

int run(const ProbeArguments& args)
{
    if (!args.positional().isEmpty())
        return args.refuse(ProbeCommand::tr("unexpected argument '%1'").arg(args.positional().first()));
    const bool json = args.isSet(QStringLiteral("json"));
    const bool watch = args.isSet(QStringLiteral("watch"));
    // Stays null until the constructor has returned, so the callback cannot use a watcher that is
    // only half built.
    const VolumeWatcher* self = nullptr;
    bool first = true;
    VolumeWatcher watcher([&](const QStringList& urls) {
        // The watcher reports once while it is being built; that list is printed below.
        if (!self)
            return;
        // Text lists are set apart from the second one on, so three lists get two separators; JSON
        // stays one object a line.
        if (!json && !first)
            std::printf("--\n");
        first = false;
        print(*self, urls, json);
    });
    self = &watcher;
    watcher.rescan();
    if (!watch)
        return 0;
    // Until interrupted: Ctrl-C or a termination ends the event loop, and the program, cleanly.
    if (::pipe(interruptPipe) != 0) {
        std::perror("kestrel-probe volumes");
        return 1;
    }
    // The notifier and the watcher are locals that must outlive exec(), which is why the loop runs
    // inside this function.
    QSocketNotifier stop(interruptPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, [] { QCoreApplication::exit(0); });
    std::signal(SIGINT, interrupted);
    std::signal(SIGTERM, interrupted);
    return QCoreApplication::exec();
}

// Built during static initialisation, so the help text is only marked for translation here and has
// to be translated when it is shown.
const ProbeCommand::Registration registration{
    {"volumes", "volumes [--json] [--watch]",
     QT_TRANSLATE_NOOP("ProbeCommand", "Lists the mounted volumes that can be camera cards (local, removable, not\n"
                                       "hidden): mount point, UUID, name and whether it holds DCIM."),
     declare, run}};

}
