#include "delete/FileManager.h"
#include "QtPrinters.h"
#include "TempCard.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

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
        link("card/DCIM/dangling", "../../nowhere/x.JPG");
    }

    void link(const QString& at, const QString& target)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(base.path(at)).constData()), 0);
    }

    TempCard base;
    QString file;
    LocalFileManager fileManager;
};

struct ResolveCase {
    const char* path; // below the base folder
    const char* resolved;
    bool exists;
};

class LocalFileManagerResolve : public LocalFileManagerTree, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(LocalFileManagerResolve, FollowsLinksAndCarriesOnLexicallyPastTheMissingPart)
{
    const FileManager::ResolveOutcome outcome = fileManager.resolve(base.path(GetParam().path));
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
    link("card/loop", "loop");
    EXPECT_EQ(fileManager.resolve(base.path("card/loop")).error, systemMessage(ELOOP));
    EXPECT_EQ(fileManager.resolve("card/DCIM/a.JPG").error, systemMessage(EINVAL));
    EXPECT_EQ(fileManager.resolve(file + QChar(u'\0')).error, systemMessage(EINVAL));
    EXPECT_FALSE(fileManager.resolve(file + QChar(u'\0')).resolution);
    // No exact bytes for a text with a lone surrogate, no exact text for a link to a name that is
    // not UTF-8: either would stand for another entry.
    EXPECT_EQ(fileManager.resolve(file + QChar(0xD800)).error, systemMessage(EILSEQ));
    ASSERT_EQ(::symlink("\xff", QFile::encodeName(base.path("card/toBadName")).constData()), 0);
    base.writeRaw("card/\xff");
    EXPECT_EQ(fileManager.resolve(base.path("card/toBadName")).error, systemMessage(EILSEQ));
    EXPECT_EQ(fileManager.removeItem(file + QChar(0xD800)), systemMessage(EILSEQ));
}

TEST_F(LocalFileManagerTree, RemovesOneEntryAndNeverALinkTarget)
{
    EXPECT_EQ(fileManager.removeItem(base.path("card/DCIM/toFile")), std::nullopt);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(fileManager.removeItem(file), std::nullopt);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(fileManager.removeItem(file), systemMessage(ENOENT));
}

TEST_F(LocalFileManagerTree, RefusesFoldersAndPathsThatAreNotResolved)
{
    const QString inElsewhere = base.path("elsewhere/a.JPG");
    EXPECT_EQ(fileManager.removeItem(base.path("card/out/a.JPG")), systemMessage(ENOTDIR));
    EXPECT_EQ(fileManager.removeItem(base.path("card/DCIM/../../elsewhere/a.JPG")), systemMessage(EINVAL));
    EXPECT_EQ(fileManager.removeItem("elsewhere/a.JPG"), systemMessage(EINVAL));
    EXPECT_TRUE(QFile::exists(inElsewhere));
    EXPECT_TRUE(fileManager.removeItem(base.path("card/DCIM/folder")).has_value());
    EXPECT_TRUE(fileManager.isDirectory(base.path("card/DCIM/folder")));
    EXPECT_EQ(fileManager.removeItem("/"), systemMessage(EISDIR));
}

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
