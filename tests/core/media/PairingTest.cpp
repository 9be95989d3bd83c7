/*
 * Checks how a flat list of paths becomes shots: a RAW and a preview of the same folder and stem
 * join, while clips and surplus files become items of their own. Each case gives the paths and the
 * items expected from them, and expectItems() compares the two in order, so the order of the
 * output is checked too. The paths need not exist, since pairing goes by names alone.
 */
#include "media/Pairing.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
    QString id;
    MediaKind kind;
    // At most one file per role; an absent value means the item has no such file.
    std::optional<QString> raw, preview, video;
};

void expectItems(const std::vector<MediaItem>& items, const std::vector<Expected>& expected)
{
    // The sizes have to match before the loop indexes both lists. The assertion leaves just this
    // helper, and the calling test goes on.
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(qPrintable(expected[i].id));
        EXPECT_EQ(items[i].id(), expected[i].id);
        EXPECT_EQ(items[i].kind(), expected[i].kind);
        EXPECT_EQ(items[i].rawURL(), expected[i].raw);
        EXPECT_EQ(items[i].previewURL(), expected[i].preview);
        EXPECT_EQ(items[i].videoURL(), expected[i].video);
        // Pairing does not open the files, so it cannot know a capture date.
        EXPECT_FALSE(items[i].captureDate().has_value());
    }
}

const auto none = std::nullopt;

}

TEST(Pairing, WorkedExample)
{
    const QString d = "/card/DCIM/100_CAM/";
    // The JPG takes the place beside the CR3, so the HIF, a second preview, becomes an item marked
    // dup1. The MOV stays apart from the JPG of its stem, and the XMP gives no item.
    const auto items = Pairing::pair({d + "IMG_0001.CR3", d + "IMG_0001.JPG", d + "IMG_0001.HIF", d + "IMG_0002.MOV",
                                      d + "IMG_0002.JPG", d + "IMG_0003.XMP"});
    expectItems(items, {
                           {"100_CAM/IMG_0001", MediaKind::photo, d + "IMG_0001.CR3", d + "IMG_0001.JPG", none},
                           {"100_CAM/IMG_0001.HIF#dup1", MediaKind::photo, none, d + "IMG_0001.HIF", none},
                           {"100_CAM/IMG_0002", MediaKind::photo, none, d + "IMG_0002.JPG", none},
                           {"100_CAM/IMG_0002.MOV#video", MediaKind::video, none, none, d + "IMG_0002.MOV"},
                       });
}

TEST(Pairing, GroupingTable)
{
    struct Case {
        const char* name;
        QStringList files;
        std::vector<Expected> expected;
    };
    // Keys use the last folder and the stem in upper case, so /c/D/A.HIF and /c/X/D/a.hif share
    // D/A and become dup1 and dup2. The count starts again for the TIF, which is dup1. Clips have
    // the extension in their key, which is why a.mov and A.MOV collide and one item remains.
    const std::vector<Case> cases{
        {"case is ignored and the id is upper case",
         {"/c/DCIM/100_cam/img_0001.jpg", "/c/DCIM/100_cam/IMG_0001.CR3"},
         {{"100_CAM/IMG_0001", MediaKind::photo, "/c/DCIM/100_cam/IMG_0001.CR3", "/c/DCIM/100_cam/img_0001.jpg", none}}},
        {"same stem in two folders gives two items",
         {"/c/DCIM/100_CAM/A.JPG", "/c/DCIM/101_CAM/A.JPG"},
         {{"100_CAM/A", MediaKind::photo, none, "/c/DCIM/100_CAM/A.JPG", none},
          {"101_CAM/A", MediaKind::photo, none, "/c/DCIM/101_CAM/A.JPG", none}}},
        {"only the immediate folder counts",
         {"/c/DCIM/100_CAM/A.CR3", "/c/DCIM/X/100_CAM/A.JPG"},
         {{"100_CAM/A", MediaKind::photo, "/c/DCIM/100_CAM/A.CR3", "/c/DCIM/X/100_CAM/A.JPG", none}}},
        {"duplicates are numbered per extension",
         {"/c/D/A.JPG", "/c/D/A.HIF", "/c/D/A.TIF", "/c/X/D/a.hif"},
         {{"D/A", MediaKind::photo, none, "/c/D/A.JPG", none},
          {"D/A.HIF#dup1", MediaKind::photo, none, "/c/D/A.HIF", none},
          {"D/A.HIF#dup2", MediaKind::photo, none, "/c/X/D/a.hif", none},
          {"D/A.TIF#dup1", MediaKind::photo, none, "/c/D/A.TIF", none}}},
        {"second RAW never joins the first RAW's preview",
         {"/c/D/A.CR3", "/c/D/A.RAF", "/c/D/A.JPG"},
         {{"D/A", MediaKind::photo, "/c/D/A.CR3", "/c/D/A.JPG", none},
          {"D/A.RAF#dup1", MediaKind::photo, "/c/D/A.RAF", none, none}}},
        {"a video stays apart from the still of its stem",
         {"/c/D/A.MP4", "/c/D/A.JPG"},
         {{"D/A", MediaKind::photo, none, "/c/D/A.JPG", none},
          {"D/A.MP4#video", MediaKind::video, none, none, "/c/D/A.MP4"}}},
        {"a later video with the same key replaces the earlier",
         {"/c/D/a.mov", "/c/D/A.MOV"},
         {{"D/A.MOV#video", MediaKind::video, none, none, "/c/D/A.MOV"}}},
        {"file directly in DCIM",
         {"/c/DCIM/X.JPG"},
         {{"DCIM/X", MediaKind::photo, none, "/c/DCIM/X.JPG", none}}},
        {"non-media files produce nothing",
         {"/c/D/README", "/c/D/A.XMP", "/c/D/A.PNG", "/c/D/A.jpe"},
         {}},
        {"empty input", {}, {}},
    };
    for (const Case& c : cases) {
        // Names the row in any failure, which would otherwise point into the shared helper.
        SCOPED_TRACE(c.name);
        expectItems(Pairing::pair(c.files), c.expected);
    }
}
