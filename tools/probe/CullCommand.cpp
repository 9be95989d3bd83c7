// kestrel-probe cull CARD [--uuid UUID] [--reject N]... [--delete]: a whole cull through the
// application state, without screens. Shots are numbered from 1 in presentation order, as
// `kestrel-probe scan` lists them. The cull is saved like the application saves it, under the card's
// canonical path unless --uuid names it (as the application keys a folder card); --delete removes
// every file of the rejected shots from the card. Exits 1 when a file could not be deleted or the
// cull could not be saved.
#include "ProbeArguments.h"
#include "ProbeCommand.h"

#include "state/AppState.h"
#include "media/CardScanner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <cstdio>

namespace {

void waitFor(AppState& state, const std::function<bool()>& done)
{
    QEventLoop loop;
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    QObject::connect(&state, &AppState::phaseChanged, &loop, check);
    QTimer::singleShot(0, &loop, check);
    loop.exec();
}

// Writes what is still to be saved; false, with the reason on standard error, when the cull is not on disk.
bool flushed(AppState& state)
{
    state.sessionSaver().flush();
    if (state.saveError().isEmpty())
        return true;
    std::fprintf(stderr, "kestrel-probe cull: the cull was not saved: %s\n", qUtf8Printable(state.saveError()));
    return false;
}

void declare(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("CARD"), ProbeCommand::tr("A camera card: a folder holding DCIM."));
    parser.addOption({QStringLiteral("uuid"), ProbeCommand::tr("Save the cull under UUID instead of the card's path."),
                      QStringLiteral("UUID")});
    parser.addOption({QStringLiteral("reject"),
                      ProbeCommand::tr("Reject shot N, counted from 1 in the order scan lists them; repeatable."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("delete"),
                      ProbeCommand::tr("Then permanently delete every file of the rejected shots from the card.")});
}

int run(const ProbeArguments& args)
{
    const std::optional<QString> given = args.onlyPositional(QStringLiteral("CARD"));
    if (!given)
        return ProbeArguments::refused;
    const QString cardPath = *given;
    const QString uuid = args.value(QStringLiteral("uuid"));
    const bool remove = args.isSet(QStringLiteral("delete"));
    QList<qint64> rejects;
    for (const QString& value : args.values(QStringLiteral("reject"))) {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok || number < 1)
            return args.refuse(ProbeCommand::tr("--reject takes a shot number from 1, not '%1'").arg(value));
        rejects.append(number);
    }
    const QFileInfo info(cardPath);
    if (!info.isDir() || !CardScanner::isCameraCard(info.absoluteFilePath(), FileManager::defaultManager())) {
        std::fprintf(stderr, "kestrel-probe cull: %s is not a camera card (no DCIM folder)\n", qUtf8Printable(cardPath));
        return 1;
    }
    const QString root = info.canonicalFilePath();
    const CardInfo card{root, uuid.isEmpty() ? root : uuid, QFileInfo(root).fileName()};

    // This command tells of unsaved culls and files not deleted itself, once; QT_LOGGING_RULES still
    // takes precedence.
    QLoggingCategory::setFilterRules(QStringLiteral("kestrel.session.warning=false\nkestrel.delete.warning=false"));
    AppState::Environment environment;
    environment.videoOutput = VideoPlayer::Output::Headless;
    AppState state(environment);
    state.start();
    // The folder stays among the cards whatever the volume watcher reports meanwhile.
    state.offerFolderCard(card);
    state.selectCard(card);
    std::printf("%s\n", qUtf8Printable(state.phase().description()));
    state.startCulling();
    waitFor(state, [&] { return !state.phase().is(AppPhase::Case::scanning); });
    std::printf("%s\n", qUtf8Printable(state.phase().description()));
    CullSession* session = state.session();
    if (!session)
        return 0;

    const qint64 count = qint64(session->items().size());
    for (const qint64 number : rejects) {
        if (number > count) {
            std::fprintf(stderr, "kestrel-probe cull: the card has %lld shots, there is no shot %lld\n",
                         static_cast<long long>(count), static_cast<long long>(number));
            return 1;
        }
        session->jump(number - 1);
        state.cursorMoved();
        if (!session->isRejected(*session->currentItem()))
            session->toggleRejectCurrent();
        state.sessionChanged();
    }
    state.finishCulling();
    std::printf("%s: %lld of %lld shots rejected\n", qUtf8Printable(state.phase().description()),
                static_cast<long long>(session->rejectedCount()), static_cast<long long>(count));
    for (const MediaItem& item : session->rejectedItems())
        std::printf("  reject %s (%s)\n", qUtf8Printable(item.id()), qUtf8Printable(item.fileURLs().join(", ")));

    if (remove && session->hasRejections()) {
        QObject::connect(&state, &AppState::phaseChanged, [&] {
            if (state.phase().is(AppPhase::Case::deleting))
                std::printf("%s\n", qUtf8Printable(state.phase().description()));
        });
        state.deleteRejects();
        waitFor(state, [&] { return state.phase().is(AppPhase::Case::summary); });
        std::printf("%s\n", qUtf8Printable(state.phase().description()));
        for (const DeleteResult::Failure& failure : state.deleteFailures())
            std::printf("  not deleted %s: %s\n", qUtf8Printable(failure.url), qUtf8Printable(failure.reason));
        const bool failed = state.phase().failed() > 0;
        state.summaryDone();
        std::printf("%s\n", qUtf8Printable(state.phase().description()));
        const bool saved = flushed(state);
        return failed || !saved ? 1 : 0;
    }
    if (!flushed(state))
        return 1;
    std::printf("cull saved for card %s\n", qUtf8Printable(card.volumeUUID));
    return 0;
}

const ProbeCommand::Registration registration{
    {"cull", "cull CARD [--uuid UUID] [--reject N]... [--delete]",
     QT_TRANSLATE_NOOP("ProbeCommand", "Runs a whole cull without screens: scans the card, rejects the shots numbered,\n"
                                       "saves the cull as Kestrel does and, with --delete, permanently deletes every\n"
                                       "file of the rejected shots from the card. Cards have no trash."),
     declare, run}};

}
