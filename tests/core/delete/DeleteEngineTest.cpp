/*
 * Checks single delete runs against small fixed trees: which locations are removed, which failure
 * reason the others get, and that nothing else vanished. CardTree builds the card, its look-alike
 * sibling, an outside folder and the links between them anew for each test that uses it; the
 * table-driven tests feed it one location or one root per case. Subclasses of LocalFileManager
 * step in at removeItem(), after the engine's checks and before the real removal, to refuse a file
 * or swap a folder. The tests for undecodable names and for mounts build trees of their own.
 */
#include "delete/DeleteEngine.h"
#include "PrivateMountNamespace.h"
#include "QtPrinters.h"
#include "RecordNow.h"
#include "TempCard.h"
#include "TreeSnapshot.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// gtest finds this by argument-dependent lookup, so it stands outside the unnamed namespace. A
// failed comparison of results then lists the files and reasons.
void PrintTo(const DeleteResult& result, std::ostream* os)
{
    *os << "deleted {";
    for (const QString& url : result.deleted)
        *os << " \"" << url.toStdString() << '"';
    *os << " } failures {";
    for (const DeleteResult::Failure& failure : result.failures)
        *os << " \"" << failure.url.toStdString() << "\": " << failure.reason.toStdString() << ';';
    *os << " }";
}

namespace {

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A card next to a sibling volume whose name begins with the card's name and a folder of other
// files, with links of every kind between them.
class CardTree : public ::testing::Test {
protected:
    // A fatal failure here keeps gtest from running the test body, so no test deletes in a
    // half-built tree.
    void SetUp() override
    {
        base.write("CARD/DCIM/100FUJI/DSCF0001.RAF", "raw");
        base.write("CARD/DCIM/100FUJI/DSCF0001.JPG", "jpeg");
        base.write("CARD/DCIM/100FUJI/DSCF0002.MOV", "movie");
        // A folder named like a picture: the engine must judge by file type, not by extension.
        base.mkdir("CARD/DCIM/100FUJI/DSCF0003.JPG");
        base.mkdir("CARD/DCIM/empty");
        base.write("CARD 2/DCIM/DSCF0001.JPG", "other card");
        base.write("Other/keep.JPG", "outside");
        base.write("Other/dir/file.JPG", "outside too");
        link("CARD/DCIM/100FUJI/toOther.JPG", base.path("Other/keep.JPG"));
        // Relative targets are resolved from the folder that holds the link, so this one leads to
        // the JPEG beside it.
        link("CARD/DCIM/100FUJI/toCard.JPG", "DSCF0001.JPG");
        link("CARD/DCIM/100FUJI/dangling.JPG", "gone.JPG");
        link("CARD/DCIM/100FUJI/danglingOut.JPG", base.path("Other/gone.JPG"));
        link("CARD/DCIM/outdir", base.path("Other/dir"));
        link("Other/dir/back.JPG", base.path("CARD/DCIM/100FUJI/DSCF0001.JPG"));
        link("CARD/DCIM/dirlink", "100FUJI");
        link("CARD/DCIM/loop.JPG", "loop.JPG");
        link("CARDlink", "CARD");
        // A pipe is neither file nor folder, and opening one for reading would block until a
        // writer came, so its type has to be found without opening it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(base.path("CARD/DCIM/fifo.JPG")).constData(), 0644), 0);
    }

    // Only the link's own place is taken below the base folder; the target is stored as written,
    // so relative ones stay relative. The arguments run opposite to those of symlink().
    void link(const QString& at, const QString& target)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(base.path(at)).constData()), 0)
            << qPrintable(at);
    }

    QString card() const { return base.path("CARD"); }

    TempCard base;
    LocalFileManager fileManager;
};

struct LocationCase {
    const char* location; // below the base folder; "=" marks a location taken as it stands
    const char* reason;   // empty: removed
    const char* vanished; // the one entry the run may remove, below the base folder
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << '"' << c.location << '"'; }

// "\\0" stands for a NUL character.
QString locationOf(const TempCard& base, const char* text)
{
    // A real NUL would end the C string, so the table writes it as a backslash and a zero, and it
    // is put in only once the text is a QString.
    QString location = QString::fromUtf8(text);
    location.replace(QLatin1String("\\0"), QString(QChar(u'\0')));
    // The mark is cut off, so "=" alone gives an empty location and "=CARD" a relative one.
    return location.startsWith(QLatin1Char('=')) ? location.mid(1) : base.path(location);
}

class DeleteEngineLocation : public CardTree, public ::testing::WithParamInterface<LocationCase> {};

// Each case starts from a new tree, since SetUp() runs again for it, so a removal in one case
// cannot affect the next.
TEST_P(DeleteEngineLocation, RemovesOnlyWhatLiesOnTheCard)
{
    const LocationCase& c = GetParam();
    const QString location = locationOf(base, c.location);
    const TreeSnapshot before(base.root());

    const DeleteResult result = DeleteEngine::execute({location}, card(), recordNow(card(), {location}), fileManager);

    const TreeSnapshot after(base.root());
    if (*c.reason == '\0') {
        EXPECT_EQ(result, (DeleteResult{{location}, {}}));
    } else {
        const QString reason = QString::fromUtf8(c.reason) == QLatin1String("ELOOP") ? systemMessage(ELOOP)
                                                                                    : QString::fromUtf8(c.reason);
        EXPECT_EQ(result, (DeleteResult{{}, {{location, reason}}}));
    }
    // The entry that goes can differ from the location: CARD/DCIM/dirlink/DSCF0001.RAF takes the
    // file in 100FUJI, and the folder link itself stays.
    const QStringList vanished = *c.vanished ? QStringList{base.path(QString::fromUtf8(c.vanished))} : QStringList{};
    EXPECT_EQ(before.vanishedIn(after), vanished);
    EXPECT_EQ(before.changedIn(after), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Locations, DeleteEngineLocation,
    ::testing::Values(
        LocationCase{"CARD/DCIM/100FUJI/DSCF0001.JPG", "", "CARD/DCIM/100FUJI/DSCF0001.JPG"},
        LocationCase{"CARD/DCIM/./100FUJI//DSCF0001.JPG", "", "CARD/DCIM/100FUJI/DSCF0001.JPG"},
        LocationCase{"CARD/DCIM/../DCIM/100FUJI/DSCF0001.JPG", "", "CARD/DCIM/100FUJI/DSCF0001.JPG"},
        LocationCase{"CARD/DCIM/dirlink/DSCF0001.RAF", "", "CARD/DCIM/100FUJI/DSCF0001.RAF"},
        LocationCase{"CARDlink/DCIM/100FUJI/DSCF0002.MOV", "", "CARD/DCIM/100FUJI/DSCF0002.MOV"},
        // A link to a file on the card: the link goes, its target stays.
        LocationCase{"CARD/DCIM/100FUJI/toCard.JPG", "", "CARD/DCIM/100FUJI/toCard.JPG"},
        LocationCase{"CARD/DCIM/100FUJI/missing.JPG", "file not found", ""},
        LocationCase{"CARD/DCIM/nothing/../100FUJI/DSCF0001.JPG", "file not found", ""},
        LocationCase{"CARD/DCIM/100FUJI/DSCF0001.JPG/", "file not found", ""},
        LocationCase{"CARD/DCIM/100FUJI/DSCF0001.JPG/.", "file not found", ""},
        // A dangling link stands for a missing file; it is left alone.
        LocationCase{"CARD/DCIM/100FUJI/dangling.JPG", "file not found", ""},
        LocationCase{"CARD/DCIM/100FUJI/danglingOut.JPG", "outside card volume", ""},
        LocationCase{"CARD/DCIM/100FUJI/toOther.JPG", "outside card volume", ""},
        LocationCase{"CARD 2/DCIM/DSCF0001.JPG", "outside card volume", ""},
        LocationCase{"CARD/../CARD 2/DCIM/DSCF0001.JPG", "outside card volume", ""},
        LocationCase{"CARD/DCIM/../../Other/keep.JPG", "outside card volume", ""},
        LocationCase{"CARD/DCIM/nothing/../../../Other/keep.JPG", "outside card volume", ""},
        LocationCase{"CARD/DCIM/outdir/file.JPG", "outside card volume", ""},
        // Through a folder link out of the card to a link back in: the entry removed would be outside.
        LocationCase{"CARD/DCIM/outdir/back.JPG", "outside card volume", ""},
        LocationCase{"CARD", "outside card volume", ""},
        LocationCase{"CARD/", "outside card volume", ""},
        LocationCase{"CARD/DCIM/..", "outside card volume", ""},
        LocationCase{"=DCIM/100FUJI/DSCF0001.JPG", "outside card volume", ""},
        LocationCase{"=", "outside card volume", ""},
        LocationCase{"CARD/DCIM/100FUJI/DSCF0001.JPG\\0/../../../../Other/keep.JPG", "outside card volume", ""},
        LocationCase{"CARD/DCIM/100FUJI/DSCF0003.JPG", "not a regular file", ""},
        LocationCase{"CARD/DCIM/empty", "not a regular file", ""},
        LocationCase{"CARD/DCIM/dirlink", "not a regular file", ""},
        LocationCase{"CARD/DCIM/100FUJI/.", "not a regular file", ""},
        LocationCase{"CARD/DCIM/fifo.JPG", "not a regular file", ""},
        LocationCase{"CARD/DCIM/loop.JPG", "ELOOP", ""}));

struct RootCase {
    const char* root; // as for locations
    bool isCard;      // false: the root cannot be resolved
};

void PrintTo(const RootCase& c, std::ostream* os) { *os << '"' << c.root << '"'; }

class DeleteEngineRoot : public CardTree, public ::testing::WithParamInterface<RootCase> {};

// The sibling's file is in the list to show that the root is compared as a whole folder and not as
// a bare prefix: "CARD 2" begins with "CARD".
TEST_P(DeleteEngineRoot, JudgesEveryLocationAgainstTheResolvedRoot)
{
    const QString onCard = base.path("CARD/DCIM/100FUJI/DSCF0001.JPG");
    const QString onSibling = base.path("CARD 2/DCIM/DSCF0001.JPG");
    const TreeSnapshot before(base.root());

    const DeleteResult result =
        DeleteEngine::execute({onCard, onSibling}, locationOf(base, GetParam().root),
                              recordNow(locationOf(base, GetParam().root), {onCard, onSibling}), fileManager);

    const QString outside = DeleteResult::outsideCardVolume;
    if (GetParam().isCard) {
        EXPECT_EQ(result, (DeleteResult{{onCard}, {{onSibling, outside}}}));
        EXPECT_EQ(before.vanishedIn(TreeSnapshot(base.root())), QStringList{onCard});
    } else {
        // Without a resolved root nothing can be shown to lie on the card, so even the card's own
        // file is refused.
        EXPECT_EQ(result, (DeleteResult{{}, {{onCard, outside}, {onSibling, outside}}}));
        EXPECT_EQ(before.vanishedIn(TreeSnapshot(base.root())), QStringList{});
    }
}

// Trailing slashes, ".." and a link all resolve to the one card. NOCARD does not exist, "=CARD" is
// relative and "=" is empty; none of these counts as a root.
INSTANTIATE_TEST_SUITE_P(Roots, DeleteEngineRoot,
                         ::testing::Values(RootCase{"CARD", true}, RootCase{"CARD/", true}, RootCase{"CARD//", true},
                                           RootCase{"CARD/DCIM/..", true}, RootCase{"CARDlink", true},
                                           RootCase{"CARDlink/", true}, RootCase{"NOCARD", false},
                                           RootCase{"=CARD", false}, RootCase{"=", false}));

// A video path alone makes the item a video, even when raw and preview are given too.
MediaItem shot(const QString& id, std::optional<QString> raw, std::optional<QString> preview,
               std::optional<QString> video = std::nullopt)
{
    return MediaItem(id, video ? MediaKind::video : MediaKind::photo, std::move(raw), std::move(preview),
                     std::move(video));
}

TEST_F(CardTree, RemovesTheFilesOfAShotInOrderAndReportsEachOne)
{
    const std::vector<MediaItem> items{shot("DSCF0001", base.path("CARD/DCIM/100FUJI/DSCF0001.RAF"),
                                            base.path("CARD/DCIM/100FUJI/DSCF0001.JPG"),
                                            base.path("CARD/DCIM/100FUJI/DSCF0002.MOV"))};
    const QStringList killList = DeleteEngine::killList(items);
    ASSERT_EQ(killList, items[0].fileURLs());
    std::vector<std::pair<qsizetype, qsizetype>> reports;
    QStringList goneAtReport;

    const DeleteResult result =
        DeleteEngine::execute(killList, card(), recordNow(card(), killList), fileManager, [&](qsizetype done, qsizetype total) {
            reports.emplace_back(done, total);
            // done counts finished files from 1, so done - 1 is the one just handled; it must
            // already be off the disk when reported.
            goneAtReport.append(QFile::exists(killList[done - 1]) ? "present" : "gone");
        });

    EXPECT_EQ(result, (DeleteResult{killList, {}}));
    EXPECT_EQ(reports, (std::vector<std::pair<qsizetype, qsizetype>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(goneAtReport, (QStringList{"gone", "gone", "gone"}));
}

TEST_F(CardTree, EmptyKillListDoesNothing)
{
    bool called = false;
    const DeleteResult result = DeleteEngine::execute({}, card(), recordNow(card(), {}), fileManager, [&](qsizetype, qsizetype) { called = true; });
    EXPECT_EQ(result, DeleteResult{});
    EXPECT_FALSE(called);
}

TEST_F(CardTree, ReportsEveryFileOnceAndKeepsGoingPastFailures)
{
    // The same JPEG stands at positions 1 and 3: the first is deleted, the second finds it gone.
    // Repeats are not merged, so five locations give five results.
    const QStringList killList{base.path("Other/keep.JPG"), base.path("CARD/DCIM/100FUJI/DSCF0001.JPG"),
                               base.path("CARD/DCIM/empty"), base.path("CARD/DCIM/100FUJI/DSCF0001.JPG"),
                               base.path("CARD/DCIM/100FUJI/DSCF0001.RAF")};
    std::vector<qsizetype> done;

    const DeleteResult result =
        DeleteEngine::execute(killList, card(), recordNow(card(), killList), fileManager, [&](qsizetype d, qsizetype) { done.push_back(d); });

    EXPECT_EQ(result, (DeleteResult{{killList[1], killList[4]},
                                    {{killList[0], DeleteResult::outsideCardVolume},
                                     {killList[2], DeleteResult::notARegularFile},
                                     {killList[3], DeleteResult::fileNotFound}}}));
    EXPECT_EQ(done, (std::vector<qsizetype>{1, 2, 3, 4, 5}));
    // A second run over the same list finds the removed files gone.
    const DeleteResult again = DeleteEngine::execute({killList[1], killList[4]}, card(), recordNow(card(), killList), fileManager);
    EXPECT_EQ(again, (DeleteResult{{}, {{killList[1], DeleteResult::fileNotFound}, {killList[4], DeleteResult::fileNotFound}}}));
}

// Refuses to remove one path the way a file system without permission would.
class RefusingFileManager : public LocalFileManager {
public:
    explicit RefusingFileManager(QString refused) : m_refused(std::move(refused)) {}
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override
    {
        // A returned string is the failure and becomes the reason in the result; the removal is
        // not attempted. The match is on exact text, so m_refused must be spelled as the engine
        // passes it.
        if (path == m_refused)
            return systemMessage(EACCES);
        return LocalFileManager::removeItem(path, expected);
    }

private:
    QString m_refused;
};

TEST_F(CardTree, RecordsTheSystemsMessageAndRemovesTheNextFile)
{
    const QString raw = base.path("CARD/DCIM/100FUJI/DSCF0001.RAF");
    const QString jpeg = base.path("CARD/DCIM/100FUJI/DSCF0001.JPG");
    RefusingFileManager refusing(raw);

    // The refused file comes first, so the JPEG goes only if the run carries on after the failure.
    const DeleteResult result = DeleteEngine::execute({raw, jpeg}, card(), recordNow(card(), {raw, jpeg}), refusing);

    EXPECT_EQ(result, (DeleteResult{{jpeg}, {{raw, systemMessage(EACCES)}}}));
    EXPECT_TRUE(QFile::exists(raw));
    EXPECT_FALSE(QFile::exists(jpeg));
}

TEST_F(CardTree, KeepsRejectedTheShotsWithFilesStillOnTheCard)
{
    const auto on = [&](const char* name) { return base.path(QStringLiteral("CARD/DCIM/100FUJI/") + name); };
    // Taken away before the run, so that the shot "already gone" names a file that is not found.
    ASSERT_TRUE(QFile::remove(on("DSCF0002.MOV")));
    base.write("CARD/DCIM/100FUJI/DSCF0004.RAF");
    base.write("CARD/DCIM/100FUJI/DSCF0004.JPG");
    // The ids tell the expected fate. A shot stays rejected while one of its files is refused,
    // outside or not a regular file; "already gone" is dropped because a file not found leaves
    // nothing on the card.
    const std::vector<MediaItem> rejected{
        shot("partly deleted", on("DSCF0001.RAF"), on("DSCF0001.JPG")),
        shot("already gone", std::nullopt, std::nullopt, on("DSCF0002.MOV")),
        shot("points outside", std::nullopt, on("toOther.JPG")),
        shot("deleted", on("DSCF0004.RAF"), on("DSCF0004.JPG")),
        shot("folder", std::nullopt, on("DSCF0003.JPG")),
    };
    // Refusing only the raw leaves the first shot half deleted: its JPEG goes, but the shot must
    // stay among the rejects.
    RefusingFileManager refusing(on("DSCF0001.RAF"));

    const DeleteResult result = DeleteEngine::execute(DeleteEngine::killList(rejected), card(),
                                                      recordNow(card(), DeleteEngine::killList(rejected)), refusing);

    EXPECT_EQ(result.deleted, (QStringList{on("DSCF0001.JPG"), on("DSCF0004.RAF"), on("DSCF0004.JPG")}));
    EXPECT_EQ(DeleteEngine::remainingRejects(rejected, result),
              (QStringList{"partly deleted", "points outside", "folder"}));
}

// Swaps the folder holding the file for a link to a folder elsewhere between the checks and the
// removal, as a process racing the delete could.
class SwappingFileManager : public LocalFileManager {
public:
    SwappingFileManager(QString folder, QString elsewhere) : m_folder(std::move(folder)), m_elsewhere(std::move(elsewhere)) {}
    std::optional<QString> removeItem(const QString& path, const Removal& expected) override
    {
        const QByteArray folder = QFile::encodeName(m_folder);
        // The rename must come first, since symlink() fails on a name that exists. Meant for one
        // removal: on a second call the .moved folder is already there and the swap fails.
        if (::rename(folder.constData(), (folder + ".moved").constData()) != 0
            || ::symlink(QFile::encodeName(m_elsewhere).constData(), folder.constData()) != 0)
            return QStringLiteral("could not swap");
        return LocalFileManager::removeItem(path, expected);
    }

private:
    QString m_folder;
    QString m_elsewhere;
};

TEST_F(CardTree, AFolderSwappedForALinkAfterTheCheckLeadsNowhere)
{
    // Has the same name as the card's file, so a removal that simply followed the swapped path
    // would hit this one.
    const QString victim = base.write("Other/dir/DSCF0001.JPG", "not on the card");
    SwappingFileManager swapping(base.path("CARD/DCIM/100FUJI"), base.path("Other/dir"));
    const QString location = base.path("CARD/DCIM/100FUJI/DSCF0001.JPG");

    const DeleteResult result = DeleteEngine::execute({location}, card(), recordNow(card(), {location}), swapping);

    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures[0].reason, DeleteResult::fileChanged);
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_TRUE(QFile::exists(base.path("CARD/DCIM/100FUJI.moved/DSCF0001.JPG")));
}

TEST_F(CardTree, BytesToReclaimSumsRegularFilesIn64Bits)
{
    // Two sparse files of 3 GiB each: past what 32 bits hold, without writing the bytes.
    const qint64 threeGiB = qint64(3) << 30;
    for (const char* name : {"CARD/DCIM/big1.MOV", "CARD/DCIM/big2.MOV"}) {
        QFile file(base.write(name, {}));
        ASSERT_TRUE(file.resize(threeGiB));
    }
    // Mixed in are a missing file, a folder and a dangling link, which must add nothing and not
    // stop the sum.
    const QStringList killList{base.path("CARD/DCIM/big1.MOV"), base.path("CARD/DCIM/big2.MOV"),
                               base.path("CARD/DCIM/100FUJI/DSCF0001.JPG"), base.path("CARD/DCIM/100FUJI/missing.JPG"),
                               base.path("CARD/DCIM/empty"), base.path("CARD/DCIM/100FUJI/dangling.JPG")};

    // Two files of 3,221,225,472 bytes make 6,442,450,944, above the 4,294,967,296 of 32 bits; the
    // 4 is the length of "jpeg" in DSCF0001.JPG.
    EXPECT_EQ(DeleteEngine::bytesToReclaim(killList, fileManager), 2 * threeGiB + 4);
    EXPECT_EQ(DeleteEngine::bytesToReclaim({}, fileManager), 0);
}

// A name that is not valid UTF-8 has no exact text; read lossily it names another entry, which the
// removal must never reach.
TEST(DeleteEngineNames, ALossyNameNeverLeadsToAnotherFile)
{
    TempCard base;
    // The byte 0xFE occurs in no valid UTF-8, so this folder has a name that text cannot hold
    // exactly. Decoded lossily it becomes U+FFFD, which is the real name of the folder on the next
    // line.
    const QByteArray inBadFolder = base.writeRaw("CARD/DCIM/\xfe/IMG_0001.JPG", "bad folder's");
    const QString inOtherFolder = base.write(QString::fromUtf8("CARD/DCIM/\uFFFD/IMG_0001.JPG"), "other folder's");
    const QString named = base.write(QString::fromUtf8("CARD/DCIM/IMG_\uFFFD.JPG"), "named U+FFFD");
    // The link's own name is plain, so the location is exact text; the bad byte appears only once
    // the link is resolved.
    ASSERT_EQ(::symlink("\xfe", QFile::encodeName(base.path("CARD/DCIM/LINK")).constData()), 0);
    // The second location has a lone surrogate, which has no UTF-8 form. Replaced by U+FFFD it
    // would name the IMG file written above.
    const QStringList killList{base.path("CARD/DCIM/LINK/IMG_0001.JPG"),
                               base.path(QStringLiteral("CARD/DCIM/IMG_") + QChar(0xD800) + QStringLiteral(".JPG"))};
    const TreeSnapshot before(base.root());
    LocalFileManager fileManager;

    const DeleteResult result = DeleteEngine::execute(killList, base.path("CARD"), recordNow(base.path("CARD"), killList), fileManager);

    EXPECT_EQ(result, (DeleteResult{{}, {{killList[0], systemMessage(EILSEQ)}, {killList[1], systemMessage(EILSEQ)}}}));
    EXPECT_EQ(before.vanishedIn(TreeSnapshot(base.root())), QStringList{});
    EXPECT_EQ(::access(inBadFolder.constData(), F_OK), 0);
    EXPECT_TRUE(QFile::exists(inOtherFolder));
    EXPECT_TRUE(QFile::exists(named));
}

// Another file system mounted inside the card, bound into it or bound over one of its files is not
// the card: nothing on it is removed.
TEST(DeleteEngineMounts, RemovesNothingFromAnotherFileSystemInsideTheCard)
{
    TempCard base;
    PrivateMountNamespace mounts;
    // The mounts are made only where isChild() is true. Elsewhere the test skips with the reason,
    // if there is one, or returns without checking anything itself.
    if (!mounts.isChild()) {
        if (!mounts.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(mounts.skipReason());
        return;
    }
    const QString onCard = base.write("CARD/DCIM/100_CAM/IMG_0001.JPG");
    const QString coveredOnCard = base.write("CARD/DCIM/100_CAM/IMG_0004.JPG", "card's own");
    // Files for the mounted volumes are written after the mount; written before, they would lie on
    // the file system underneath, hidden by it.
    ASSERT_TRUE(mounts.mountTmpfs(base.mkdir("CARD/DCIM/MOUNTED")));
    const QString mounted = base.write("CARD/DCIM/MOUNTED/IMG_0002.JPG");
    ASSERT_TRUE(mounts.mountTmpfs(base.mkdir("Other")));
    const QString boundFolderFile = base.write("Other/dir/IMG_0003.JPG");
    const QString boundFile = base.write("Other/IMG_0004.JPG", "other volume's");
    ASSERT_TRUE(mounts.bind(base.path("Other/dir"), base.mkdir("CARD/DCIM/BOUND")));
    // Binding over a file needs an existing one at the target, so the card's own IMG_0004.JPG was
    // written earlier. From here its path shows the other volume's file.
    ASSERT_TRUE(mounts.bind(boundFile, coveredOnCard));
    const QStringList killList{onCard, mounted, base.path("CARD/DCIM/BOUND/IMG_0003.JPG"), coveredOnCard};
    LocalFileManager fileManager;

    const DeleteResult result = DeleteEngine::execute(killList, base.path("CARD"), recordNow(base.path("CARD"), killList), fileManager);

    // All four paths lie below CARD as text, so only the file system they are on can tell the last
    // three apart.
    EXPECT_EQ(result, (DeleteResult{{onCard},
                                    {{killList[1], DeleteResult::outsideCardVolume},
                                     {killList[2], DeleteResult::outsideCardVolume},
                                     {killList[3], DeleteResult::outsideCardVolume}}}));
    for (const QString& kept : {mounted, boundFolderFile, boundFile})
        EXPECT_TRUE(QFile::exists(kept)) << qPrintable(kept);
}

TEST(DeleteEngineKillList, ConcatenatesTheFilesOfEachItemInOrder)
{
    // Nothing is sorted or merged: b stays before a, and /c/b.RAF, named by two items, appears
    // twice.
    const std::vector<MediaItem> items{shot("b", "/c/b.RAF", "/c/b.JPG", "/c/b.MOV"), shot("a", std::nullopt, "/c/a.JPG"),
                                       shot("b", "/c/b.RAF", std::nullopt)};
    EXPECT_EQ(DeleteEngine::killList(items),
              (QStringList{"/c/b.RAF", "/c/b.JPG", "/c/b.MOV", "/c/a.JPG", "/c/b.RAF"}));
    EXPECT_EQ(DeleteEngine::killList({}), QStringList{});
}

}
