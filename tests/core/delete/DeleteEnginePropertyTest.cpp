/*
 * Grows random folder trees from fixed seeds, runs the delete over random kill lists and checks
 * each outcome against a prediction made from the kernel's own path resolution. RandomTree
 * supplies the tree, the volume spelling and the locations; expect() predicts what one location
 * must do in the tree as it stands at that moment. Because removals change what later locations
 * mean, runOnce() makes the later predictions from the progress callback, just before the engine
 * takes the next location. Snapshots before and after then show that the predicted entries, and no
 * others, are gone.
 */
#include "delete/DeleteEngine.h"
#include "RecordNow.h"
#include "QtPrinters.h"
#include "TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned seedCount = 200;
// The second run meets a tree the first may already have thinned, so its lists can also name files
// that are gone.
constexpr int runsPerTree = 2;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The kernel's resolution of path; none with errno set when it has none.
std::optional<QString> realPath(const QString& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(native(path).constData(), buffer))
        return std::nullopt;
    return QFile::decodeName(buffer);
}

// Follows links, so a link to a regular file counts as one.
bool isRegular(const QString& path)
{
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Looks at the entry itself without following it: a dangling link exists, and a removed link is
// seen as gone even while its target stays.
bool entryExists(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

// A card, a sibling volume whose name begins with the card's name and a folder of other files,
// filled at random with folders, files and links that point anywhere among them or nowhere.
class RandomTree {
public:
    // The base is made canonical because realPath() returns link-free paths, which are compared
    // with it by prefix.
    explicit RandomTree(std::mt19937& random)
        : m_random(random)
        , m_base(QDir(m_dir.path()).canonicalPath())
    {
        for (const char* volume : {"CARD", "CARD 2", "Other"}) {
            const QString root = m_base + '/' + volume;
            QDir().mkpath(root);
            m_folders.append(root);
        }
        const int folders = pick(3, 10);
        for (int i = 0; i < folders; ++i) {
            const QString folder = anyOf(m_folders) + "/d" + QString::number(i);
            QDir().mkpath(folder);
            m_folders.append(folder);
        }
        const int files = pick(8, 30);
        for (int i = 0; i < files; ++i) {
            const QString file = (chance(3) ? anyOf(m_folders) : anyOf(filtered(m_folders, card()))) + "/f" + QString::number(i) + (chance(2) ? ".JPG" : ".RAF");
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly))
                ADD_FAILURE() << "cannot write " << qPrintable(file);
            QByteArray bytes(pick(0, 64), '\0');
            for (char& byte : bytes)
                byte = char(pick(0, 255));
            out.write(bytes);
            m_files.append(file);
        }
        const int links = pick(4, 16);
        for (int i = 0; i < links; ++i)
            addLink(i);
        m_cardFolders = filtered(m_folders, card());
    }

    const QString& base() const { return m_base; }
    QString card() const { return m_base + "/CARD"; }

    QString expectedVolume()
    {
        switch (pick(0, 2)) {
        case 0: return card();
        case 1: return card() + '/';
        default: {
            // Down into a card folder and back up again.
            const QString& from = anyOf(m_cardFolders);
            // One ".." for each folder below the card: CARD/d1/d4 leaves "/d1/d4", two slashes, so
            // "/../.." leads back to CARD. The card itself adds none.
            return from + QString("/..").repeated(from.mid(card().size()).count('/'));
        }
        }
    }

    QStringList killList()
    {
        QStringList list;
        const int length = pick(0, 40);
        for (int i = 0; i < length; ++i)
            list.append(location());
        return list;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(int oneIn) { return pick(1, oneIn) == 1; }
    // The list must not be empty: the range would then be 0 to -1. The reference points into the
    // list.
    const QString& anyOf(const QStringList& list) { return list[pick(0, int(list.size()) - 1)]; }

    // The slash in the test keeps "CARD 2" from passing as something below CARD.
    static QStringList filtered(const QStringList& paths, const QString& under)
    {
        QStringList out;
        for (const QString& path : paths)
            if (path == under || path.startsWith(under + '/'))
                out.append(path);
        return out;
    }

    void addLink(int i)
    {
        const QString folder = chance(4) ? anyOf(m_folders) : anyOf(filtered(m_folders, card()));
        const QString at = folder + "/l" + QString::number(i) + ".JPG";
        QString target;
        switch (pick(0, 5)) {
        case 0: target = anyOf(m_files); break;
        case 1: target = anyOf(m_folders); break;
        // A link to an earlier link makes a chain; the first link has none to point at and takes a
        // file.
        case 2: target = m_links.isEmpty() ? anyOf(m_files) : anyOf(m_links); break;
        case 3: target = anyOf(m_folders) + "/missing.JPG"; break;
        case 4: target = at; break; // a loop
        default: target = relativeTo(folder, anyOf(m_files)); break;
        }
        if (chance(3) && target.startsWith('/'))
            target = relativeTo(folder, target);
        if (::symlink(native(target).constData(), native(at).constData()) == 0) {
            m_links.append(at);
            // isDir() follows the link, so dangling links, loops and links to files stay out of
            // this list.
            if (QFileInfo(at).isDir())
                m_folderLinks.append(at);
        }
    }

    // target spelled from folder through "..": up to the base, then down again.
    QString relativeTo(const QString& folder, const QString& target) const
    {
        // A folder at base/CARD/d1 leaves "/CARD/d1", depth 2, so a target base/Other/f3.RAF
        // becomes "../../Other/f3.RAF". Both paths must lie below the base.
        const int depth = int(folder.mid(m_base.size()).count('/'));
        return QString("../").repeated(depth) + target.mid(m_base.size() + 1);
    }

    QString anyEntry()
    {
        if (chance(2)) {
            const QStringList onCard = filtered(m_files + m_links, card());
            if (!onCard.isEmpty())
                return anyOf(onCard);
        }
        switch (pick(0, 5)) {
        case 0:
        case 1: return anyOf(m_files);
        case 2: return anyOf(m_links);
        case 3: return anyOf(m_folders);
        case 4: return anyOf(m_folders) + "/missing.JPG";
        // A name drawn from the whole tree may or may not exist in the linked folder, so this
        // gives both hits and misses.
        default: return m_folderLinks.isEmpty() ? anyOf(m_files) : anyOf(m_folderLinks) + '/' + childName();
        }
    }

    QString childName()
    {
        const QString& any = chance(2) ? anyOf(m_files) : anyOf(m_links);
        return any.mid(any.lastIndexOf('/') + 1);
    }

    // Some entry, spelled in one of the ways a kill list could name it.
    QString location()
    {
        const QString entry = anyEntry();
        switch (pick(0, 9)) {
        case 0: {
            // Up from a card folder by "..", then down to the entry, which may be on another volume.
            const QString& from = anyOf(m_cardFolders);
            return from + '/' + relativeTo(from, entry);
        }
        case 1: return entry + '/';
        case 2: return entry + (chance(2) ? "/." : "/..");
        case 3: return entry.mid(m_base.size() + 1); // relative
        case 4: {
            // Through a folder that does not exist and back out of it.
            const qsizetype slash = entry.lastIndexOf('/');
            // Tidied as text this would name the entry again, but the kernel fails at the missing
            // folder.
            return entry.left(slash) + "/nothing/.." + entry.mid(slash);
        }
        case 5: return QString(entry).replace(m_base + "/CARD/", m_base + "/CARD//./");
        // A C string would end at the NUL and name the entry itself; expect() wants such a
        // location refused.
        case 6: return chance(3) ? card() : entry + QChar(u'\0') + "/../x";
        default: return entry;
        }
    }

    std::mt19937& m_random;
    QTemporaryDir m_dir;
    // Initialised from m_dir, so it must stay declared after it.
    QString m_base;
    QStringList m_folders;
    QStringList m_cardFolders;
    QStringList m_files;
    QStringList m_links;
    QStringList m_folderLinks;
};

// What a removal of location must do, judged with the kernel's own path resolution.
struct Expectation {
    bool removes = false;
    QString entry; // what goes when it removes
    // Kept also when nothing is to be removed, so that runOnce() can check the failure reason
    // against it.
    std::optional<QString> real;
    bool leadsNowhere = false; // the kernel meets a missing or non-folder component
};

// Holds for the tree as it is at the call. cardPrefix must end in a slash, which rules out both
// the card's root and "CARD 2".
Expectation expect(const QString& location, const QString& cardPrefix)
{
    Expectation e;
    if (!location.startsWith('/') || location.contains(QChar(u'\0')))
        return e;
    e.real = realPath(location);
    // errno still belongs to the failed realpath() here and must be read before another system
    // call can change it.
    e.leadsNowhere = !e.real && (errno == ENOENT || errno == ENOTDIR);
    const qsizetype slash = location.lastIndexOf('/');
    const QString name = location.mid(slash + 1);
    if (!e.real || !e.real->startsWith(cardPrefix) || !isRegular(*e.real) || name.isEmpty() || name == "."
        || name == "..")
        return e;
    // Only the folder is resolved, not the last name: removing a link takes the link and leaves
    // its target. With the slash at 0 the folder is the root, as left(0) would be empty.
    const std::optional<QString> folder = realPath(slash == 0 ? QStringLiteral("/") : location.left(slash));
    if (!folder)
        return e;
    e.entry = *folder + '/' + name;
    // The target being on the card is not enough. A link in a folder outside may lead back in, and
    // then the entry itself lies elsewhere.
    e.removes = e.entry.startsWith(cardPrefix);
    return e;
}

struct Tally {
    int trees = 0;
    int killLists = 0;
    int locations = 0;
    // Counts by "deleted" or by failure reason, over the runs of the whole test.
    QMap<QString, int> outcomes;
};

void runOnce(RandomTree& tree, Tally& tally)
{
    const QString cardPrefix = tree.card() + '/';
    const QStringList killList = tree.killList();
    const QString volume = tree.expectedVolume();

    // Only the first prediction can be made now; the callback fills in the others as the run goes.
    std::vector<Expectation> expected(size_t(killList.size()));
    if (!killList.isEmpty())
        expected[0] = expect(killList[0], cardPrefix);
    bool stepsInOrder = true;
    const TreeSnapshot before(tree.base());
    LocalFileManager fileManager;

    const DeleteResult result =
        DeleteEngine::execute(killList, volume, recordNow(volume, killList), fileManager, [&](qsizetype done, qsizetype total) {
            // Also guards the indexing below, which needs done between 1 and the list's size.
            // After one bad step the callback does nothing more and the assertion after the run
            // reports it.
            stepsInOrder = stepsInOrder && total == killList.size() && done >= 1 && done <= total;
            if (!stepsInOrder)
                return;
            const Expectation& step = expected[size_t(done - 1)];
            if (step.removes) {
                EXPECT_FALSE(entryExists(step.entry)) << "not removed: " << qPrintable(step.entry);
            }
            // This step's removal is done, so the next location is judged in the tree it will
            // meet. After the last step there is no next slot.
            if (done < total)
                expected[size_t(done)] = expect(killList[done], cardPrefix);
        });
    ASSERT_TRUE(stepsInOrder);

    // Every location is in exactly one list, in kill-list order, and in the one the kernel's view predicts.
    qsizetype d = 0;
    qsizetype f = 0;
    QStringList removedEntries;
    for (qsizetype i = 0; i < killList.size(); ++i) {
        const Expectation& e = expected[size_t(i)];
        if (e.removes) {
            // Stops before reading past the end when the engine put the location in the other
            // list.
            ASSERT_LT(d, result.deleted.size()) << "missing from deleted: " << qPrintable(killList[i]);
            EXPECT_EQ(result.deleted[d++], killList[i]);
            removedEntries.append(e.entry);
            ++tally.outcomes["deleted"];
            continue;
        }
        ASSERT_LT(f, result.failures.size()) << "missing from failures: " << qPrintable(killList[i]);
        const DeleteResult::Failure& failure = result.failures[f++];
        EXPECT_EQ(failure.url, killList[i]);
        ++tally.outcomes[failure.reason];
        // "file not found" lets the shot go from the rejects, so it must mean the kernel finds nothing.
        if (failure.reason == DeleteResult::fileNotFound) {
            EXPECT_FALSE(e.real) << qPrintable(killList[i]) << " -> " << qPrintable(e.real.value_or(""));
        }
        if (e.leadsNowhere) {
            // A path can end nowhere and still head off the card, like a dangling link to another
            // volume, so either reason will do.
            EXPECT_TRUE(failure.reason == DeleteResult::fileNotFound || failure.reason == DeleteResult::outsideCardVolume)
                << qPrintable(killList[i]) << ": " << qPrintable(failure.reason);
        }
        if (failure.reason == DeleteResult::notARegularFile) {
            EXPECT_TRUE(e.real && (!isRegular(*e.real) || killList[i].endsWith('.'))) << qPrintable(killList[i]);
        }
    }
    EXPECT_EQ(d, result.deleted.size());
    EXPECT_EQ(f, result.failures.size());
    tally.locations += int(killList.size());
    ++tally.killLists;

    // Exactly the predicted entries are gone, all of them on the card; nothing else changed anywhere.
    const TreeSnapshot after(tree.base());
    QStringList vanished = before.vanishedIn(after);
    for (const QString& path : vanished)
        EXPECT_TRUE(path.startsWith(cardPrefix)) << "removed outside the card: " << qPrintable(path);
    EXPECT_EQ(before.changedIn(after), QStringList{});
    removedEntries.sort();
    removedEntries.removeDuplicates();
    vanished.sort();
    EXPECT_EQ(vanished, removedEntries);
}

TEST(DeleteEngineProperty, RandomTreesLoseOnlyCardEntriesAndEveryLocationIsAccounted)
{
    Tally tally;
    for (unsigned seed = 1; seed <= seedCount; ++seed) {
        // A failure names its seed, and the seed alone decides the random draws of the tree and
        // its kill lists.
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        RandomTree tree(random);
        ++tally.trees;
        for (int run = 0; run < runsPerTree; ++run)
            runOnce(tree, tally);
        if (HasFailure())
            break; // the first failing seed says it all
    }
    RecordProperty("trees", tally.trees);
    RecordProperty("killLists", tally.killLists);
    RecordProperty("locations", tally.locations);
    for (auto it = tally.outcomes.cbegin(); it != tally.outcomes.cend(); ++it)
        RecordProperty(it.key().toStdString(), it.value());
    // The generator reaches every outcome; a generator gone blind would prove nothing.
    for (const QString& outcome : {QStringLiteral("deleted"), QString(DeleteResult::outsideCardVolume),
                                   QString(DeleteResult::fileNotFound), QString(DeleteResult::notARegularFile)})
        EXPECT_GT(tally.outcomes.value(outcome), 0) << qPrintable(outcome);
}

}
