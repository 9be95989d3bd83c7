// The deletions log as a delete run leaves it: every file of the run, whether it went or why not,
// also when the card is pulled out in the middle of the run.
#include "state/AppState.h"
#include "delete/DeleteEngine.h"
#include "delete/DeletionRecord.h"
#include "FedVolumes.h"
#include "PrivateMountNamespace.h"
#include "QtPrinters.h"
#include "SampleCard.h"
#include "TestApplication.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

inline void PrintTo(const AppPhase& phase, std::ostream* os) { *os << phase.description().toStdString(); }

// The real file system, but a removal can be refused by name, or held at the n-th removal until
// the test lets it go on.
class ControlledFileManager : public LocalFileManager {
public:
    // A refusal is decided before the count, so a refused file does not move the hold point. The
    // loop polls an atomic set by the test's thread and gives up after 30 seconds, so a test that
    // failed early does not block the run for good.
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override
    {
        if (path == refused)
            return QStringLiteral("Operation not permitted");
        if (++m_removals == holdAt) {
            held.store(true);
            const QDeadlineTimer deadline(30000);
            while (!released.load() && !deadline.hasExpired())
                QThread::msleep(1);
        }
        return LocalFileManager::removeItem(path, expected);
    }

    QString refused;  // set before the run starts
    int holdAt = 0;   // 0: never held
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};

private:
    int m_removals = 0;
};

QList<QByteArray> logLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A closing newline leaves an empty last piece, which is dropped: a file of two lines splits
    // into three pieces and gives two. A file that cannot be opened gives an empty list, so the
    // callers' size checks fail.
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The expected line for one file, with its path relative to the card. The extra 1 skips the slash:
// with the root /t/card, /t/card/DCIM/X.JPG becomes DCIM/X.JPG. The leading tab tells it from a
// run's first line, which starts with the time.
QByteArray fileLine(const QString& cardRoot, const QString& file, qint64 size, const QByteArray& outcome)
{
    return '\t' + file.mid(cardRoot.size() + 1).toUtf8() + '\t' + QByteArray::number(size) + '\t' + outcome;
}

// The warnings of one category while it is alive, from any thread.
class CapturedWarnings {
public:
    // Qt takes a plain function as message handler, so the state is static and only one object may
    // be alive at a time. While it is, messages of all kinds stop here and are not passed on to
    // the previous handler. The category is set before the handler goes in, since the handler
    // reads it without the lock.
    explicit CapturedWarnings(const char* category)
    {
        s_category = category;
        s_previous = qInstallMessageHandler(&CapturedWarnings::handle);
    }
    ~CapturedWarnings() { qInstallMessageHandler(s_previous); }

    QStringList messages() const
    {
        QMutexLocker lock(&s_mutex);
        return s_messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && context.category && QLatin1String(context.category) == QLatin1String(s_category)) {
            QMutexLocker lock(&s_mutex);
            s_messages.append(message);
        }
    }

    static inline QMutex s_mutex;
    static inline QStringList s_messages;
    static inline const char* s_category = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

class AppStateDeletionLog : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }

    std::unique_ptr<AppState> makeState(const QString& folder, std::shared_ptr<FileManager> files)
    {
        AppState::Environment environment;
        environment.fileManager = std::move(files);
        environment.sessionDirectory = folder + "/sessions";
        environment.preferences = std::make_shared<Preferences>(folder + "/Kestrel.conf");
        environment.videoOutput = VideoPlayer::Output::Headless;
        environment.volumeWatcher = volumes.factory();
        auto state = std::make_unique<AppState>(std::move(environment));
        state->start();
        return state;
    }

    // Culls the card and rejects the first shots until the kill list has at least minimumFiles.
    static QStringList rejectFiles(AppState& state, const CardInfo& card, qsizetype minimumFiles)
    {
        state.selectCard(card);
        state.startCulling();
        if (!waitUntil([&] { return state.phase() == AppPhase::culling(); }))
            return {};
        QStringList killList;
        // Counts files and not shots, so the list can overshoot: a minimum of 3 with two files per
        // shot ends at 4. A card too short for the minimum ends the loop early, and the caller's
        // size check then fails.
        while (killList.size() < minimumFiles && !state.session()->isAtEnd()) {
            state.session()->toggleRejectCurrent();
            state.session()->advance();
            state.cursorMoved();
            killList = DeleteEngine::killList(state.session()->rejectedItems());
        }
        state.finishCulling();
        return killList;
    }

    // Must be called before the run: QFileInfo reports 0 for a file that is gone.
    static QHash<QString, qint64> sizesOf(const QStringList& files)
    {
        QHash<QString, qint64> sizes;
        for (const QString& file : files)
            sizes.insert(file, QFileInfo(file).size());
        return sizes;
    }

    FedVolumes volumes;
};

TEST_F(AppStateDeletionLog, ARunWithOneDeletedAndOneRefusedFile)
{
    QTemporaryDir temp;
    const QString root = QFileInfo(temp.path()).canonicalFilePath();
    const QString cardRoot = root + "/card";
    QString error;
    // One file per shot: two rejects, two files.
    ASSERT_TRUE(SampleCard::write(cardRoot, SampleCardOptions{6, 0.02, 7, true}, &error)) << error.toStdString();
    const CardInfo card{cardRoot, "0000-TEST", "CARD"};
    volumes.set({card});
    auto files = std::make_shared<ControlledFileManager>();
    auto state = makeState(root, files);
    const QStringList run = rejectFiles(*state, card, 2);
    ASSERT_EQ(run.size(), 2);
    // The list is known only after the cull, and the run has not started yet, so the plain string
    // needs no lock.
    files->refused = run[1];
    const QHash<QString, qint64> sizes = sizesOf(run);

    // The log keeps whole seconds. A run begun at 10:00:05.7 is written as 10:00:05, which would
    // lie before an exact start time, hence the second taken off.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const CapturedWarnings warnings("kestrel.delete");
    state->deleteRejects();
    ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); }));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QList<QByteArray> lines = logLines(root + "/deletions.log");
    ASSERT_EQ(lines.size(), 3) << QByteArray(lines.join('\n')).toStdString();
    const QList<QByteArray> head = lines[0].split('\t');
    ASSERT_EQ(head.size(), 3);
    const std::optional<QDateTime> time = DeletionRecord::timeOfRunLine(lines[0]);
    ASSERT_TRUE(time);
    EXPECT_TRUE(*time >= before && *time <= after) << head[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$")
                    .match(QString::fromLatin1(head[0]))
                    .hasMatch())
        << head[0].toStdString();
    EXPECT_EQ(head[1], "CARD");
    EXPECT_EQ(head[2], "0000-TEST");
    EXPECT_EQ(lines[1], fileLine(cardRoot, run[0], sizes[run[0]], "deleted"));
    EXPECT_EQ(lines[2], fileLine(cardRoot, run[1], sizes[run[1]], "not deleted: Operation not permitted"));
    EXPECT_FALSE(QFile::exists(run[0]));
    EXPECT_TRUE(QFile::exists(run[1]));
    // The failure the summary shows is in the program's log too, once.
    EXPECT_EQ(warnings.messages(), QStringList{run[1] + " was not deleted: Operation not permitted"});
}

// The card is a real mount that is unmounted during the run, so its files vanish with it.
// Everything after the isChild check runs in the child alone; the other side returns or skips.
TEST_F(AppStateDeletionLog, ACardPulledOutMidRunLeavesEveryFileInTheLog)
{
    QTemporaryDir temp;
    const QString root = QFileInfo(temp.path()).canonicalFilePath();
    const QString point = root + "/EOS_DIGITAL";
    ASSERT_TRUE(QDir().mkpath(point));
    PrivateMountNamespace mounts;
    if (!mounts.isChild()) {
        if (!mounts.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(mounts.skipReason());
        return;
    }
    // Mounted before the sample is written, so the files lie in the tmpfs and not in the folder
    // below it.
    ASSERT_TRUE(mounts.mountTmpfs(point));
    QString error;
    ASSERT_TRUE(SampleCard::write(point, SampleCardOptions{6, 0.02, 1}, &error)) << error.toStdString();
    const CardInfo card{point, "3A5F-1C2B", "EOS_DIGITAL"};
    volumes.set({card});
    auto files = std::make_shared<ControlledFileManager>();
    files->holdAt = 2;
    auto state = makeState(root, files);
    const QStringList killList = rejectFiles(*state, card, 4);
    ASSERT_GE(killList.size(), 4);
    const QHash<QString, qint64> sizes = sizesOf(killList);

    state->deleteRejects();
    // The first file is gone; the card is pulled out while the second is being removed.
    ASSERT_TRUE(waitUntil([&] { return files->held.load(); }));
    ASSERT_TRUE(mounts.unmount(point));
    volumes.set({});
    // The state has to know of the removal before the run is released, as the log is to say why
    // the remaining files failed.
    ASSERT_TRUE(waitUntil([&] { return !state->card(); }));
    files->released.store(true);
    ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::summary); }));
    // The held second file fails too, as its volume is gone: a kill list of 4 gives 1 deleted and
    // 3 failed. The kept count is taken from the phase itself, so it is not checked.
    EXPECT_EQ(state->phase(), AppPhase::summary(1, killList.size() - 1, state->phase().kept()));

    const QList<QByteArray> lines = logLines(root + "/deletions.log");
    ASSERT_EQ(lines.size(), killList.size() + 1) << QByteArray(lines.join('\n')).toStdString();
    EXPECT_TRUE(lines[0].endsWith("\tEOS_DIGITAL\t3A5F-1C2B")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], fileLine(point, killList[0], sizes[killList[0]], "deleted"));
    // Entry 0 is the run, so file i stands at i + 1. The held file, whose removal had begun, gets
    // the same reason as those after it.
    for (qsizetype i = 1; i < killList.size(); ++i)
        EXPECT_EQ(lines[i + 1], fileLine(point, killList[i], sizes[killList[i]], "not deleted: card removed"));
}

}
