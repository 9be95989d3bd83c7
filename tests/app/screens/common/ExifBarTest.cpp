/*
 * Checks the row of shot details along the top of the window: which entries it lists, in which
 * order and colour, and how many fit. Entries are first tested as a plain function of a shot and
 * its metadata. The bar itself reads metadata in the background through a MetadataReading, so the
 * later tests supply readers that block or return fixed values, or let it read a sample file, and
 * wait until meta() is filled. The last test renders the bar and looks for text beyond the
 * navigation's left edge.
 */
#include "screens/common/ExifBar.h"

#include "CullFixture.h"
#include "TestApplication.h"
#include "WidgetTestApplication.h"
#include "screens/ProcessNav.h"
#include "screens/RootView.h"
#include "screens/common/Style.h"

#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

// The path need not exist: the tests that use it hand over the metadata or a reader that looks at
// nothing but the name.
MediaItem item(const QString& name)
{
    const QString path = "/card/DCIM/" + name;
    return MediaItem(path, MediaKind::photo, std::nullopt, path, std::nullopt);
}

QStringList texts(const QList<ExifBar::Entry>& entries)
{
    QStringList row;
    for (const ExifBar::Entry& entry : entries)
        row << entry.text;
    return row;
}

TEST(ExifBarEntries, ShowWhatIsKnownInOrder)
{
    ImageMetadata full;
    full.pixelWidth = 6000;
    full.pixelHeight = 4000;
    full.aperture = 2.8;
    full.exposureTime = 1.0 / 250;
    full.iso = 200;
    full.lensModel = "XF16-55mmF2.8 R LM WR";
    FujiSettings fuji;
    fuji.filmSimulation = "Classic Chrome";
    fuji.dynamicRange = "DR200";
    fuji.whiteBalanceShift = "R+1 B-2";
    fuji.highlightTone = "-0.50";
    fuji.shadowTone = "+1";
    fuji.grain = "Weak/Small";
    fuji.colorChrome = "Weak";
    fuji.colorChromeBlue = "Strong";
    full.fuji = fuji;

    ImageMetadata widthOnly;
    // A width alone cannot make a size such as 6000×4000, so the expected row goes straight from
    // the name to the ISO value.
    widthOnly.pixelWidth = 6000;
    widthOnly.iso = 100;
    ImageMetadata grainOnly;
    grainOnly.fuji = FujiSettings{};
    grainOnly.fuji->grain = "Strong";

    struct Case {
        const char* name;
        std::optional<ImageMetadata> meta;
        QStringList expected;
        int green; // how many entries at the end are green
    };
    const std::vector<Case> cases{
        {"not read yet", std::nullopt, {"IMG_0002.JPG"}, 0},
        {"everything",
         full,
         {"IMG_0002.JPG", "6000×4000", "ƒ/2.8", "1/250s", "ISO 200", "XF16-55mmF2.8 R LM WR", "Classic Chrome", "DR200",
          "WB R+1 B-2", "H-0.50", "S+1", "Grain Weak/Small", "CC Weak", "CCB Strong"},
         8},
        {"width without height", widthOnly, {"IMG_0002.JPG", "ISO 100"}, 0},
        {"Fujifilm with only grain", grainOnly, {"IMG_0002.JPG", "Grain Strong"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ExifBar::Entry> entries = ExifBar::entries(item("IMG_0002.JPG"), c.meta);
        EXPECT_EQ(texts(entries), c.expected);
        EXPECT_TRUE(entries.first().semibold);
        EXPECT_EQ(entries.first().color, Style::primary());
        // The green Fujifilm entries close the row. With everything known there are 14 entries and
        // 8 green ones, so indexes 6 to 13 must be green and 1 to 5 white. Index 0, the name, has
        // its own colour and is checked above.
        for (qsizetype i = 1; i < entries.size(); ++i)
            EXPECT_EQ(entries[i].color, i >= entries.size() - c.green ? Style::green() : Style::white(0.9)) << i;
    }
}

// A reader that keeps one file's read waiting until told.
class HeldReader : public MetadataReading {
public:
    std::optional<ImageMetadata> metadata(const QString& url) const override
    {
        std::unique_lock lock(mutex);
        // The wait gives up the mutex, so while the read of A.JPG is held here, the one for B.JPG
        // can pass.
        cv.wait(lock, [&] { return !url.endsWith(held); });
        ImageMetadata meta;
        // Different ISO values show whose read landed: 100 for A.JPG, 200 for B.JPG.
        meta.iso = url.endsWith("A.JPG") ? 100 : 200;
        return meta;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        // No name used here ends in this text, so the waiting read finds its condition met when it
        // is woken.
        held = "(none)";
        cv.notify_all();
    }
    // Mutable because metadata() is const and still has to lock and wait.
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    QString held = "A.JPG";
};

TEST(ExifBarRead, AReadForAShotLeftBehindNeverLands)
{
    widgetTestApplication();
    auto reader = std::make_shared<HeldReader>();
    // The read of A.JPG is held until release(), far below. If the bar read on the calling thread,
    // the test would hang instead of going on to B.JPG.
    ExifBar bar(item("A.JPG"), reader);
    bar.setItem(item("B.JPG"));
    ASSERT_TRUE(waitUntil([&] { return bar.meta().has_value(); }));
    EXPECT_EQ(bar.meta()->iso, 200);
    EXPECT_EQ(texts(bar.entries()), QStringList({"B.JPG", "ISO 200"}));
    reader->release();
    // A condition that never holds makes the wait run to its limit, which gives the released read
    // time to arrive and do harm.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(bar.meta()->iso, 200);
}

class ExifBarOnCard : public ::testing::Test, public CullFixture {};

TEST_F(ExifBarOnCard, ReadsTheFujifilmSettingsOfARealFile)
{
    widgetTestApplication();
    auto state = makeState();
    const MediaItem shot = state->session()->items()[size_t(indexOf(*state, "IMG_0002.JPG"))];
    // No reader is passed, so the bar uses its own and parses the sample file.
    ExifBar bar(shot);
    ASSERT_TRUE(waitUntil([&] { return bar.meta().has_value(); }));
    const QStringList row = texts(bar.entries());
    EXPECT_TRUE(row.contains("Classic Chrome")) << row.join(" | ").toStdString();
    EXPECT_TRUE(row.contains("WB R+1 B-2")) << row.join(" | ").toStdString();
    EXPECT_TRUE(row.contains("ƒ/4.0")) << row.join(" | ").toStdString();
}

// Every shot's metadata is the same: all fourteen entries, as a Fujifilm camera fills them.
class FullRowReader : public MetadataReading {
public:
    // Five general values and eight Fujifilm ones, with the shot's name in front, make the
    // fourteen entries. The url is ignored, so the row's length does not depend on the sample
    // files.
    std::optional<ImageMetadata> metadata(const QString&) const override
    {
        ImageMetadata meta;
        meta.pixelWidth = 6240;
        meta.pixelHeight = 4160;
        meta.aperture = 2.8;
        meta.exposureTime = 1.0 / 250;
        meta.iso = 3200;
        meta.lensModel = "XF16-55mmF2.8 R LM WR II";
        FujiSettings fuji;
        fuji.filmSimulation = "Classic Negative";
        fuji.dynamicRange = "DR400";
        fuji.whiteBalanceShift = "R+2 B-4";
        fuji.highlightTone = "-1.50";
        fuji.shadowTone = "+2.50";
        fuji.grain = "Strong/Large";
        fuji.colorChrome = "Strong";
        fuji.colorChromeBlue = "Weak";
        meta.fuji = fuji;
        return meta;
    }
};

// The bar at the top of the window, under its step navigation, as the cull screen and the enlarged
// reject show it.
TEST_F(ExifBarOnCard, ItsEntriesStopShortOfTheNavigation)
{
    widgetTestApplication();
    struct Row {
        const char* name;
        int width;
        bool fullRow; // all fourteen entries; else the cull screen's own bar on the sample's Fujifilm shot
        bool leftOff; // entries are left off the end
    };
    const std::vector<Row> rows{
        {"the sample's shot at 1000", 1000, false, true},
        {"a full row at 1000", 1000, true, true},
        {"a full row at 1280", 1280, true, true},
        {"a full row on a wide window", 2600, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = makeState();
        RootView root(*state);
        root.resize(row.width, 800);
        root.show();
        jumpTo(*state, "IMG_0002.JPG");
        // Looked up before a bar of the test's own exists, so this finds the one on the cull
        // screen.
        ExifBar* bar = root.findChild<ExifBar*>();
        std::unique_ptr<ExifBar> own;
        if (row.fullRow) {
            // The bar has two owners, the pointer and its Qt parent. It is declared after root and
            // so destroyed first, which takes it off the parent's child list and avoids a second
            // delete.
            own = std::make_unique<ExifBar>(*state->session()->currentItem(), std::make_shared<FullRowReader>(), &root);
            own->setGeometry(0, 0, root.width(), own->sizeHint().height());
            own->show();
            // A widget added later lies on top, so the navigation is raised again to cover the bar
            // as it does in the window.
            root.processNav()->raise();
            bar = own.get();
        }
        ASSERT_NE(bar, nullptr);
        // Until the read lands, the row holds little but the name and would fit at any of these
        // widths.
        ASSERT_TRUE(waitUntil([&] { return bar->meta().has_value() && bar->meta()->fuji.has_value(); }));
        const QList<ExifBar::Entry> all = bar->entries();
        ASSERT_GE(all.size(), row.fullRow ? 14 : 13) << texts(all).join(" | ").toStdString();

        const QList<ExifBar::Entry> shown = bar->shownEntries();
        if (row.leftOff) {
            // At least one real entry and the closing "…". If nine of fourteen fit, shown holds
            // ten: the first nine unchanged and the mark.
            ASSERT_GE(shown.size(), 2);
            EXPECT_LT(shown.size(), all.size());
            EXPECT_EQ(shown.last().text, "…");
            EXPECT_EQ(shown.mid(0, shown.size() - 1), all.mid(0, shown.size() - 1));
        } else {
            EXPECT_EQ(shown, all);
        }

        // Nothing of the bar's text is painted from the navigation's left edge on.
        QImage shot(bar->size(), QImage::Format_RGB32);
        shot.fill(Qt::black);
        // Renders the bar alone. In a picture of the whole window the navigation would lie over
        // any text that ran beneath it and hide the mistake.
        bar->render(&shot);
        // Converted from the root's coordinates to the bar's own, since the image starts at the
        // bar's left edge.
        const int navLeft = bar->mapFrom(&root, root.processNav()->geometry().topLeft()).x();
        ASSERT_GT(navLeft, 0);
        int litLeft = 0, litRight = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                if (std::max({pixel.red(), pixel.green(), pixel.blue()}) > 40)
                    ++(x < navLeft ? litLeft : litRight);
            }
        }
        // Proves that text was painted at all; an empty image would also have nothing lit on the
        // right.
        EXPECT_GT(litLeft, 0);
        EXPECT_EQ(litRight, 0);
    }
}

}
