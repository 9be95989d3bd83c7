/*
 * Checks how a deletion run becomes log text and how the log file grows, is trimmed and reports a
 * failure. runAt builds small runs around one fixed time, and their text() serves both as content
 * prepared in the file and as the content expected afterwards, so the exact wording of the lines
 * is pinned in the first test alone. The log tests share a fixture that gives each test an empty
 * temporary folder. They append to a missing file, to a prepared one, to one whose last line is
 * unfinished, and to a path taken by a folder.
 */
#include "delete/DeletionLog.h"
#include "QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> linesOf(const QString& path)
{
    // Text that ends in a newline splits into one extra empty piece, which is dropped here, so the
    // count equals the written lines. An unfinished last line is not empty and stays in the list.
    QList<QByteArray> lines = contents(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The offset is fixed at 7200 seconds, so the expected text holds in whatever time zone the test
// runs: 12:00 here is 10:00 in UTC.
const QDateTime now(QDate(2025, 6, 1), QTime(12, 0, 0), QTimeZone(7200));

// A run of one card and one deleted file at a time, whose file line is padded to a length.
DeletionRecord runAt(const QDateTime& time, const QString& name, qsizetype padding = 0)
{
    return DeletionRecord{name, "UUID-" + name, time, {{"DCIM/" + name + QString(padding, 'x') + ".JPG", 10, {}}}, {}};
}

TEST(DeletionRecord, OneLineForTheRunAndOnePerFileInKillListOrder)
{
    CardRecord card;
    // Just the first two files of the kill list get a recorded identity. The other two have no
    // known size, which the log shows as "?".
    card.files.insert("/media/u/EOS/DCIM/100CANON/IMG_0001.CR3", FileIdentity{1, 2, 25165824, 3});
    card.files.insert("/media/u/EOS/DCIM/100CANON/IMG_0001.JPG", FileIdentity{1, 3, 8388608, 3});
    const QStringList killList{"/media/u/EOS/DCIM/100CANON/IMG_0001.CR3", "/media/u/EOS/DCIM/100CANON/IMG_0001.JPG",
                               "/media/u/EOS/DCIM/100CANON/IMG_0002.MOV", "/media/u/EOS/DCIM/100CANON/IMG_0003.JPG"};
    // Deleted and failed interleave as the engine processed them.
    const DeleteResult result{{killList[1], killList[3]},
                              {{killList[0], "Read-only file system"}, {killList[2], "file not found"}}};
    const DeletionRecord record =
        DeletionRecord::of("EOS\tDIGITAL", "3A5F-1C2B", "/media/u/EOS", now, killList, result, card);

    // The tab inside the card name is written as a backslash and a "t", because a raw tab would
    // look like a field separator. Paths are given relative to the card's root.
    EXPECT_EQ(record.text(), QByteArray("2025-06-01T12:00:00+02:00\tEOS\\tDIGITAL\t3A5F-1C2B\n"
                                        "\tDCIM/100CANON/IMG_0001.CR3\t25165824\tnot deleted: Read-only file system\n"
                                        "\tDCIM/100CANON/IMG_0001.JPG\t8388608\tdeleted\n"
                                        "\tDCIM/100CANON/IMG_0002.MOV\t?\tnot deleted: file not found\n"
                                        "\tDCIM/100CANON/IMG_0003.JPG\t?\tdeleted\n"));
    EXPECT_EQ(DeletionRecord::timeOfRunLine(record.text().split('\n').first()), now);
    // A file line starts with a tab and holds no time, which is how run lines are told apart from
    // the lines below them.
    EXPECT_EQ(DeletionRecord::timeOfRunLine(record.text().split('\n')[1]), std::nullopt);
    // A UTC run still says its offset.
    EXPECT_TRUE(runAt(now.toUTC(), "A").text().startsWith("2025-06-01T10:00:00+00:00\t"));
}

class DeletionLogTest : public ::testing::Test {
protected:
    // The Kestrel folder does not exist at first; tests that prepare a file there must create it
    // themselves.
    QString path() const { return temp.path() + "/Kestrel/deletions.log"; }

    QTemporaryDir temp;
};

TEST_F(DeletionLogTest, RunsAreAppendedInOrderAndOnlyTheOwnerMayReadThem)
{
    const DeletionLog log(path());
    // Neither the folder nor the file exists yet, so this first append has to create both.
    ASSERT_EQ(log.append(runAt(now.addDays(-2), "A")), std::nullopt);
    ASSERT_EQ(log.append(runAt(now, "B")), std::nullopt);
    EXPECT_EQ(contents(path()), runAt(now.addDays(-2), "A").text() + runAt(now, "B").text());
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DeletionLogTest, OldAndSurplusRunsGoTheCurrentOneStays)
{
    // One-letter names and the shared offset give unpadded runs the same length, so this size
    // holds for A, B, C and D alike. Each padding character adds one byte.
    const qsizetype line = runAt(now, "A").text().size();
    struct Row {
        const char* what;
        QList<DeletionRecord> before;
        DeletionRecord current;
        QStringList kept; // card names, oldest first
    };
    // Three runs padded by a third already exceed the limit through their own line text. Without
    // the oldest, two thirds plus the short current run fit again.
    const qsizetype big = DeletionLog::keepBytes / 3;
    // For the exact fit, the old run takes keepBytes - 2 * line of padding plus one line, and the
    // current run adds the second line, which makes keepBytes in total.
    const std::vector<Row> rows{
        {"a run older than 90 days goes",
         {runAt(now.addDays(-91), "A"), runAt(now.addDays(-89), "B")}, runAt(now, "C"), {"B", "C"}},
        {"runs of 90 days ago to the second stay",
         {runAt(now.addDays(-90), "A")}, runAt(now, "C"), {"A", "C"}},
        {"over 10 MB the oldest runs go until it fits",
         {runAt(now.addDays(-3), "A", big), runAt(now.addDays(-2), "B", big), runAt(now.addDays(-1), "D", big)},
         runAt(now, "C", 1000), {"B", "D", "C"}},
        {"exactly 10 MB stays",
         {runAt(now.addDays(-1), "A", DeletionLog::keepBytes - 2 * line)}, runAt(now, "C"), {"A", "C"}},
        {"a current run larger than 10 MB alone is kept",
         {runAt(now.addDays(-1), "A")}, runAt(now, "C", DeletionLog::keepBytes), {"C"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(path());
        QByteArray old;
        for (const DeletionRecord& run : row.before)
            old += run.text();
        ASSERT_TRUE(QDir().mkpath(temp.path() + "/Kestrel"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
        // Closing flushes the buffered bytes, so append finds the complete old log on disk.
        file.close();

        ASSERT_EQ(DeletionLog(path()).append(row.current), std::nullopt);
        QByteArray expected;
        // Runs are looked up by card name, so names must be unique within a row; the order of kept
        // sets the order expected in the file.
        for (const QString& name : row.kept) {
            for (const DeletionRecord& run : row.before + QList<DeletionRecord>{row.current})
                if (run.cardName == name)
                    expected += run.text();
        }
        EXPECT_EQ(contents(path()), expected);
        // The limit gives way just for a current run that is larger than it by itself, and then
        // the file holds that run alone.
        EXPECT_LE(contents(path()).size(), std::max(DeletionLog::keepBytes, qint64(row.current.text().size())));
        // Nothing is left beside the log.
        EXPECT_EQ(QDir(temp.path() + "/Kestrel").entryList(QDir::Files | QDir::Hidden), QStringList{"deletions.log"});
    }
}

TEST_F(DeletionLogTest, ALineCutShortByACrashKeepsTheNextRunApart)
{
    ASSERT_TRUE(QDir().mkpath(temp.path() + "/Kestrel"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The last line lacks its newline. Were the next run simply joined to it, its run line would
    // become part of a file line and its time could not be read back.
    file.write(runAt(now.addDays(-1), "A").text() + "\tDCIM/B.JPG\t1");
    file.close();
    ASSERT_EQ(DeletionLog(path()).append(runAt(now, "C")), std::nullopt);
    const QList<QByteArray> lines = linesOf(path());
    // Two lines of the old run, the cut line and two lines of the new run.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[2], "\tDCIM/B.JPG\t1");
    EXPECT_EQ(DeletionRecord::timeOfRunLine(lines[3]), now);
}

TEST_F(DeletionLogTest, BesideTheSessionsFolder)
{
    EXPECT_EQ(DeletionLog::besideSessions("/home/u/.local/share/Kestrel/sessions"),
              "/home/u/.local/share/Kestrel/deletions.log");
}

TEST_F(DeletionLogTest, AFolderInTheLogsPlaceIsReported)
{
    // Creates a folder at the log file's own path, so the log cannot be written there.
    ASSERT_TRUE(QDir().mkpath(path()));
    const std::optional<QString> error = DeletionLog(path()).append(runAt(now, "A"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(path())) << error->toStdString();
}

}
