#include "state/FolderCard.h"

#include "TempCard.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// The folder a photographer names on the command line, and the card Kestrel takes it for.
struct Row {
    const char* name;
    const char* given;    // below the temporary root
    const char* expected; // below the temporary root; "" for the root itself
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.given; }

class FolderCardTest : public ::testing::TestWithParam<Row> {};

TEST_P(FolderCardTest, TheCardOfAGivenFolder)
{
    TempCard tree;
    tree.mkdir("CARD/DCIM/100CANON");
    tree.mkdir("LOWER/dcim/100CANON");
    tree.mkdir("MIXED/Dcim");
    tree.mkdir("BACKUP/DCIM/DCIM/100CANON");
    tree.mkdir("PHOTOS/DCIMX");
    const QString root = QFileInfo(tree.root()).canonicalFilePath();
    const Row& row = GetParam();

    const std::optional<CardInfo> card = FolderCard::cardFor(root + "/" + row.given);
    ASSERT_TRUE(card);
    const QString expected = QString(row.expected).isEmpty() ? root : root + "/" + row.expected;
    EXPECT_EQ(card->volumeURL.toStdString(), expected.toStdString());
    EXPECT_EQ(card->volumeUUID, card->volumeURL);
    EXPECT_EQ(card->name.toStdString(), QFileInfo(expected).fileName().toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderCardTest,
    ::testing::Values(Row{"TheCardItself", "CARD", "CARD"},
                      Row{"ItsDCIMFolder", "CARD/DCIM", "CARD"},
                      Row{"ItsDCIMFolderWithATrailingSlash", "CARD/DCIM/", "CARD"},
                      Row{"ALowerCaseDCIM", "LOWER/dcim", "LOWER"},
                      Row{"AMixedCaseDCIM", "MIXED/Dcim", "MIXED"},
                      // A folder of that name holding a DCIM of its own is a card copied into it.
                      Row{"ADCIMHoldingADCIM", "BACKUP/DCIM", "BACKUP/DCIM"},
                      Row{"AFolderBelowDCIM", "CARD/DCIM/100CANON", "CARD/DCIM/100CANON"},
                      Row{"ANameThatOnlyBeginsWithDCIM", "PHOTOS/DCIMX", "PHOTOS/DCIMX"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(FolderCard, NothingForAPathThatIsNotAFolder)
{
    TempCard tree;
    tree.write("CARD/DCIM/IMG_0001.JPG");
    EXPECT_FALSE(FolderCard::cardFor(tree.path("CARD/DCIM/IMG_0001.JPG")));
    EXPECT_FALSE(FolderCard::cardFor(tree.path("GONE/DCIM")));
}

}
