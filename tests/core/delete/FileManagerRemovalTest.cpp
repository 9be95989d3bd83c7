/*
 * Runs the local file manager against real files and links in a temporary folder, covering path
 * resolution, guarded removal, and the kind and size of entries. The fixture builds a small card
 * beside a folder that is not part of it. A removal carries the card's root path, the identity of
 * its volume and the identity of the file, taken by expecting() at the moment of the call;
 * removeItem must refuse when what it finds differs. Tests that change the tree therefore take the
 * removal first and change things afterwards.
 */
#include "delete/FileManager.h"
#include "delete/DeleteResult.h"
#include "QtPrinters.h"
#include "TempCard.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Takes the text from the system, so the expectations do not depend on how a platform or locale
// words an error.
QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

class LocalFileManagerTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = base.write("card/DCIM/a.JPG", "bytes");
        base.mkdir("card/DCIM/folder");
        base.write("elsewhere/a.JPG", "elsewhere");
        link("card/DCIM/toFile", "a.JPG");
        link("card/linkedDCIM", "DCIM");
        link("card/out", base.path("elsewhere"));
        // Read from card/DCIM, the two steps up lead to the base folder, so the target is
        // nowhere/x.JPG below it, which does not exist.
        link("card/DCIM/dangling", "../../nowhere/x.JPG");
    }

    // The target is stored as given: a relative one is read from the folder that holds the link,
    // not from the base folder. A failed assertion leaves just this helper, not the function that
    // called it.
    void link(const QString& at, const QString& target)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(base.path(at)).constData()), 0);
    }

    // A removal of path expecting it as it is now, on the card at base/card.
    FileManager::Removal expecting(const QString& path) const
    {
        // An identity that cannot be read becomes a default one, so call this while the entry
        // still exists if the removal is meant to match.
        return {base.path("card"), fileManager.volumeIdentity(base.path("card")).value_or(VolumeIdentity{}),
                fileManager.fileIdentity(path).value_or(FileIdentity{})};
    }

    TempCard base;
    QString file;
    LocalFileManager fileManager;
};

struct ResolveCase {
    const char* path; // below the base folder
    const char* resolved;
    // False once the walk has passed something missing or used a file as a folder, even if the
    // resulting path names a real entry. In card/DCIM/missing/../../../elsewhere/a.JPG the three
    // steps up cancel missing, DCIM and card, giving elsewhere/a.JPG, which is there but still
    // counts as not existing.
    bool exists;
};

class LocalFileManagerResolve : public LocalFileManagerTree, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(LocalFileManagerResolve, FollowsLinksAndCarriesOnLexicallyPastTheMissingPart)
{
    const FileManager::ResolveOutcome outcome = fileManager.resolve(base.path(GetParam().path));
    // Stops before the dereference below and shows the error that resolve gave instead.
    ASSERT_TRUE(outcome.resolution) << qPrintable(outcome.error);
    EXPECT_EQ(*outcome.resolution,
              (FileManager::Resolution{base.path(GetParam().resolved), GetParam().exists}));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LocalFileManagerResolve,
    ::testing::Values(ResolveCase{"card/DCIM/a.JPG", "card/DCIM/a.JPG", true},
                      ResolveCase{"card//DCIM/./folder/", "card/DCIM/folder", true},
                      ResolveCase{"card/DCIM/toFile", "card/DCIM/a.JPG", true},
                      ResolveCase{"card/linkedDCIM/a.JPG", "card/DCIM/a.JPG", true},
                      // ".." after a link leaves from where the link leads, as in the kernel.
                      ResolveCase{"card/out/../card/DCIM/a.JPG", "card/DCIM/a.JPG", true},
                      ResolveCase{"card/DCIM/dangling", "nowhere/x.JPG", false},
                      ResolveCase{"card/DCIM/missing/../../../elsewhere/a.JPG", "elsewhere/a.JPG", false},
                      ResolveCase{"card/DCIM/a.JPG/", "card/DCIM/a.JPG", false},
                      ResolveCase{"card/DCIM/a.JPG/..", "card/DCIM", false}));

TEST_F(LocalFileManagerTree, ResolveRefusesWhatItCannotWalk)
{
    // The link names itself, so following it never ends.
    link("card/loop", "loop");
    EXPECT_EQ(fileManager.resolve(base.path("card/loop")).error, systemMessage(ELOOP));
    EXPECT_EQ(fileManager.resolve("card/DCIM/a.JPG").error, systemMessage(EINVAL));
    // A C string ends at the null character, so passing this on unchecked would name the real
    // a.JPG.
    EXPECT_EQ(fileManager.resolve(file + QChar(u'\0')).error, systemMessage(EINVAL));
    EXPECT_FALSE(fileManager.resolve(file + QChar(u'\0')).resolution);
    // No exact bytes for a text with a lone surrogate, no exact text for a link to a name that is
    // not UTF-8: either would stand for another entry.
    EXPECT_EQ(fileManager.resolve(file + QChar(0xD800)).error, systemMessage(EILSEQ));
    // Made with raw bytes, since the fixture's link() takes a QString and could not carry this
    // one.
    ASSERT_EQ(::symlink("\xff", QFile::encodeName(base.path("card/toBadName")).constData()), 0);
    // The target exists, so the error comes from its name; a missing target would still resolve,
    // as the dangling link does.
    base.writeRaw("card/\xff");
    EXPECT_EQ(fileManager.resolve(base.path("card/toBadName")).error, systemMessage(EILSEQ));
    EXPECT_EQ(fileManager.removeItem(file + QChar(0xD800), expecting(file)), systemMessage(EILSEQ));
}

TEST_F(LocalFileManagerTree, RemovesOneEntryAndNeverALinkTarget)
{
    const QString link = base.path("card/DCIM/toFile");
    EXPECT_EQ(fileManager.removeItem(link, expecting(link)), std::nullopt);
    EXPECT_TRUE(QFile::exists(file));
    // Taken while the file exists and used twice: the second call must fail because the file is
    // gone, not because the identity is a default one.
    const FileManager::Removal removal = expecting(file);
    EXPECT_EQ(fileManager.removeItem(file, removal), std::nullopt);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(fileManager.removeItem(file, removal), systemMessage(ENOENT));
}

TEST_F(LocalFileManagerTree, RefusesFoldersAndPathsThatAreNotResolved)
{
    const QString inElsewhere = base.path("elsewhere/a.JPG");
    // This identity matches elsewhere/a.JPG, so the refusals of the paths that lead to that file
    // cannot come from a wrong file identity.
    const FileManager::Removal removal = expecting(inElsewhere);
    // A link on the way is refused as a changed path, whatever it leads to.
    EXPECT_EQ(fileManager.removeItem(base.path("card/out/a.JPG"), removal), DeleteResult::fileChanged);
    EXPECT_EQ(fileManager.removeItem(base.path("card/DCIM/../../elsewhere/a.JPG"), removal), systemMessage(EINVAL));
    EXPECT_EQ(fileManager.removeItem("elsewhere/a.JPG", removal), systemMessage(EINVAL));
    // The path is fully resolved and the identity is right, but the file lies beside the card
    // folder and not below it.
    EXPECT_EQ(fileManager.removeItem(inElsewhere, removal), DeleteResult::outsideCardVolume);
    EXPECT_TRUE(QFile::exists(inElsewhere));
    const QString folder = base.path("card/DCIM/folder");
    EXPECT_TRUE(fileManager.removeItem(folder, expecting(folder)).has_value());
    EXPECT_TRUE(fileManager.isDirectory(folder));
    // The root folder is refused as a folder, ahead of the answer that it is outside the card.
    EXPECT_EQ(fileManager.removeItem("/", removal), systemMessage(EISDIR));
}

// The entry must be the one the card's read found, on the card it read: anything else stays.
TEST_F(LocalFileManagerTree, RemovesOnlyTheRecordedFileOnTheRecordedCard)
{
    struct Case {
        const char* what;
        // Changes one field by one, so a refusal can be traced to that field alone.
        std::function<void(FileManager::Removal&)> change;
        QString reason;
    };
    const std::vector<Case> cases{
        {"another root", [](FileManager::Removal& r) { ++r.volume.rootInode; }, QString(DeleteResult::notTheCard)},
        {"another mount", [](FileManager::Removal& r) { ++r.volume.mountID; }, QString(DeleteResult::notTheCard)},
        {"another inode", [](FileManager::Removal& r) { ++r.file.inode; }, QString(DeleteResult::fileChanged)},
        {"another size", [](FileManager::Removal& r) { ++r.file.size; }, QString(DeleteResult::fileChanged)},
        {"another time", [](FileManager::Removal& r) { ++r.file.modifiedNanoseconds; }, QString(DeleteResult::fileChanged)},
    };
    for (const Case& c : cases) {
        // Built anew for each case, or the changes would add up and hide which field was checked.
        FileManager::Removal removal = expecting(file);
        c.change(removal);
        EXPECT_EQ(fileManager.removeItem(file, removal), c.reason) << c.what;
        EXPECT_TRUE(QFile::exists(file)) << c.what;
    }
    // Same name, same size, another file renamed into its place.
    const FileManager::Removal removal = expecting(file);
    // Five bytes, like the original, so the size cannot give the swap away. The rename puts this
    // file's inode under the old name.
    const QString other = base.write("card/DCIM/b.JPG", "BYTES");
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(fileManager.removeItem(file, removal), DeleteResult::fileChanged);
    EXPECT_TRUE(QFile::exists(file));
}

// A dangling link counts as missing. A size exists for regular files, while a folder or a missing
// target gives no value, which keeps them distinct from an empty file of size 0.
TEST_F(LocalFileManagerTree, KindAndSizeFollowLinks)
{
    EXPECT_EQ(fileManager.kindOf(base.path("card/DCIM/toFile")), FileManager::Kind::regularFile);
    EXPECT_EQ(fileManager.kindOf(base.path("card/linkedDCIM")), FileManager::Kind::directory);
    EXPECT_EQ(fileManager.kindOf(base.path("card/DCIM/dangling")), FileManager::Kind::missing);
    EXPECT_EQ(fileManager.fileSize(base.path("card/DCIM/toFile")), 5);
    EXPECT_EQ(fileManager.fileSize(base.path("card/DCIM/folder")), std::nullopt);
    EXPECT_EQ(fileManager.fileSize(base.path("card/DCIM/dangling")), std::nullopt);
}

}
