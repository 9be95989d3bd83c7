/*
 * Checks how folder grants for cards are asked for, stored, resolved and forgotten. The fixture
 * wires one CardAccess to real preferences in a temporary directory, a file manager that can be
 * told to refuse a folder, and a chooser that gives a preset answer. The tests then drive
 * CardAccess and look at its collaborators afterwards, so side effects on the stored keys are
 * checked as well as the returned values.
 */
#include "cards/CardAccess.h"
#include "CardPrinters.h"
#include "QtPrinters.h"
#include "UnlistableFileManager.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Answers as a user would, and remembers how it was asked.
class AnsweringChooser : public FolderChooser {
public:
    // Without a value the chooser answers like a user who cancelled, which is also its state
    // before a test sets one.
    std::optional<QString> answer;
    QString startDirectory, acceptLabel, message;
    int asked = 0;
    std::optional<QString> chooseFolder(const QString& start, const QString& accept, const QString& text) override
    {
        ++asked;
        startDirectory = start;
        acceptLabel = accept;
        message = text;
        return answer;
    }
};

class CardAccessTest : public ::testing::Test {
public:
    void SetUp() override
    {
        granted = temp.path() + "/granted";
        ASSERT_TRUE(QDir().mkpath(granted));
    }

    // Order matters here: the later members are built from the earlier ones, and the directory,
    // declared first, is removed after everything that uses it has gone.
    QTemporaryDir temp;
    QString granted;
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>(temp.path() + "/Kestrel.conf");
    std::shared_ptr<UnlistableFileManager> files = std::make_shared<UnlistableFileManager>();
    std::shared_ptr<AnsweringChooser> chooser = std::make_shared<AnsweringChooser>();
    CardAccess access{preferences, files, chooser};
};

TEST_F(CardAccessTest, AGrantIsTheChosenFolderUnderTheCardsKey)
{
    access.saveBookmark(granted, "3A5F-1C2B");
    // A second Preferences object on the same file shows that the grant was written out, not just
    // held in the first object.
    EXPECT_EQ(Preferences(preferences->fileName()).stringValue("cardBookmark.3A5F-1C2B"), granted);
    EXPECT_EQ(access.resolveBookmark("3A5F-1C2B"), granted);
    EXPECT_EQ(access.resolveBookmark("OTHER"), std::nullopt);
}

TEST_F(CardAccessTest, AGrantThatNoLongerWorksIsForgotten)
{
    struct Row {
        const char* name;
        std::function<void(CardAccessTest&)> breakIt;
    };
    const std::vector<Row> rows{
        {"folder removed", [](CardAccessTest& t) { QDir(t.granted).removeRecursively(); }},
        {"folder cannot be listed", [](CardAccessTest& t) { t.files->refuse(t.granted); }},
        {"empty entry", [](CardAccessTest& t) { t.preferences->setValue("cardBookmark.U", QString()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one key and one folder, so every round first repairs what the row before
        // broke: the folder is made again, the refusal lifted and the grant saved anew.
        QDir().mkpath(granted);
        files->allow(granted);
        access.saveBookmark(granted, "U");
        row.breakIt(*this);
        EXPECT_EQ(access.resolveBookmark("U"), std::nullopt);
        // Resolving also cleans up: a grant that fails loses its stored key.
        EXPECT_FALSE(preferences->isStored("cardBookmark.U"));
    }
}

TEST_F(CardAccessTest, PromptStartsAtTheMountPointAndNamesTheCard)
{
    chooser->answer = granted;
    EXPECT_EQ(access.promptForAccess("/run/media/anna/EOS_DIGITAL", "EOS_DIGITAL"), granted);
    EXPECT_EQ(chooser->startDirectory, "/run/media/anna/EOS_DIGITAL");
    EXPECT_EQ(chooser->acceptLabel, "Grant Access");
    // The literal is split after \x9C because a hex escape takes every hex digit that follows, and
    // the E of EOS_DIGITAL is one.
    EXPECT_EQ(chooser->message, QString::fromUtf8("Kestrel needs permission to read and delete files on "
                                                  "\xE2\x80\x9C" "EOS_DIGITAL" "\xE2\x80\x9D. Click Grant Access to allow it."));
    chooser->answer.reset();
    EXPECT_EQ(access.promptForAccess("/run/media/anna/EOS_DIGITAL", "EOS_DIGITAL"), std::nullopt);
    // Asking stores nothing; only a grant of a camera card is remembered, by the state.
    EXPECT_FALSE(preferences->isStored("cardBookmark.EOS_DIGITAL"));
}

TEST_F(CardAccessTest, ListingAnEmptyFolderCounts)
{
    EXPECT_TRUE(access.canListDirectory(granted));
    EXPECT_FALSE(access.canListDirectory(temp.path() + "/missing"));
    // The folder still exists at this point, so the refusal alone has to turn the answer to false.
    files->refuse(granted);
    EXPECT_FALSE(access.canListDirectory(granted));
}

}
