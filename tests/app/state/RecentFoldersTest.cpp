/*
 * Checks a list of recently used folders against real directories: its order and length, what
 * happens when a folder disappears from disk or the list is cleared, and that a second settings
 * object on the same file sees the same list. Each test works on its own settings file in its own
 * temporary directory. The helper that names a folder also creates it, so mentioning a folder in
 * an expectation brings it back on disk.
 */
#include "state/RecentFolders.h"

#include "QtPrinters.h"
#include "TestApplication.h"
#include "state/Preferences.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecentFoldersTest : public ::testing::Test {
public:
    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(temp.isValid());
        preferences = std::make_unique<Preferences>(temp.filePath("Kestrel.conf"));
    }

    QString folder(const QString& name) const
    {
        // Harmless when the directory is already there, so one name can be passed any number of
        // times.
        QDir(temp.path()).mkpath(name);
        return temp.filePath(name);
    }

    QTemporaryDir temp;
    // Declared after the temporary directory and so destroyed before it, while the file's
    // directory still exists.
    std::unique_ptr<Preferences> preferences;
};

TEST_F(RecentFoldersTest, NewestFirstOnceAndNoMoreThanFive)
{
    RecentFolders recent(*preferences);
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        recent.add(folder(name));
    EXPECT_EQ(recent.folders(), (QStringList{folder("f"), folder("e"), folder("d"), folder("c"), folder("b")}));
    // Adding a folder already listed moves it to the front without a second entry: f e d c b
    // becomes d f e c b, and b is not pushed out.
    recent.add(folder("d"));
    EXPECT_EQ(recent.folders(), (QStringList{folder("d"), folder("f"), folder("e"), folder("c"), folder("b")}));
    // Kept with the preferences: the next start sees them.
    Preferences again(preferences->fileName());
    EXPECT_EQ(RecentFolders(again).folders(), recent.folders());
}

TEST_F(RecentFoldersTest, AFolderThatIsGoneIsLeftOutAndComesBackWithIt)
{
    RecentFolders recent(*preferences);
    recent.add(folder("kept"));
    recent.add(folder("moved"));
    ASSERT_TRUE(QDir(folder("moved")).removeRecursively());
    EXPECT_EQ(recent.folders(), QStringList{folder("kept")});
    // Called for its side effect: the directory exists again, but nothing is added to the list.
    folder("moved");
    EXPECT_EQ(recent.folders(), (QStringList{folder("moved"), folder("kept")}));
}

TEST_F(RecentFoldersTest, ClearForgetsThemAll)
{
    RecentFolders recent(*preferences);
    recent.add(folder("a"));
    recent.clear();
    EXPECT_EQ(recent.folders(), QStringList{});
    EXPECT_FALSE(preferences->isStored(RecentFolders::key));
}

}
