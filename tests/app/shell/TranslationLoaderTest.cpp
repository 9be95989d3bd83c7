/*
 * Checks that a translation loader changes the language of what is built while it lives, and only
 * that. Each test makes a loader for a fixed locale, then builds a screen or a window and reads
 * its texts. The order matters: the loader has to exist before the widgets whose text is checked,
 * and English returns once it is destroyed.
 */
#include "shell/TranslationLoader.h"

#include "QtPrinters.h"
#include "ScreenFixture.h"
#include "WidgetTestApplication.h"
#include "screens/card/CardScreen.h"
#include "screens/review/ByteCountText.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

// Registered before main runs; GoogleTest takes ownership of the object.
const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

class TranslationLoaderTest : public ::testing::Test, public ScreenFixture {
public:
    void SetUp() override { widgetTestApplication(); }

    // The loader is made first, so the window finds the translations while it builds its menus,
    // and it is destroyed on return, after the window and the state. The titles keep their
    // ampersands, because each language picks its own access keys.
    QStringList menuTitles(const QLocale& locale)
    {
        const TranslationLoader translations(locale);
        const std::unique_ptr<AppState> state = makeState();
        MainWindow window(*state, QStringLiteral("1.2.3"));
        QStringList titles;
        for (QAction* top : window.menuBar()->actions())
            titles.append(top->text());
        return titles;
    }
};

// The card screen, the menus and Qt's own buttons in the language of the locale, with its catalogue
// found beside the executable; a language without a catalogue shows the English source.
TEST_F(TranslationLoaderTest, TheLocalesLanguageShowsOnScreen)
{
    struct Row {
        const char* locale;
        bool translatesKestrel;
        const char* headline;
        QStringList menus;
        const char* qtCancel;
    };
    const QStringList english{"&File", "&Edit", "&Cull", "&Help"};
    // Austrian German has to fall back on the German catalogue. British English and the C locale
    // load none and show the source text.
    const Row rows[] = {
        {"de_DE", true, "SD-Karte einlegen", {"&Datei", "&Bearbeiten", "&Sichten", "&Hilfe"}, "Abbrechen"},
        {"de_AT", true, "SD-Karte einlegen", {"&Datei", "&Bearbeiten", "&Sichten", "&Hilfe"}, "Abbrechen"},
        {"en_GB", false, "Insert an SD card", english, "Cancel"},
        {"C", false, "Insert an SD card", english, "Cancel"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        {
            // The braces around this part end this loader before menuTitles() makes its own, so
            // two are never active at once.
            const TranslationLoader translations{QLocale(QString::fromLatin1(row.locale))};
            EXPECT_EQ(translations.translatesKestrel(), row.translatesKestrel);
            const std::unique_ptr<AppState> state = makeState();
            CardScreen screen(*state);
            screen.resize(1000, 700);
            screen.show();
            EXPECT_TRUE(visibleTexts(screen).contains(QString::fromUtf8(row.headline))) << visibleTexts(screen).join(" | ").toStdString();
            // Asks for a text of Qt's own, which comes from Qt's catalogue and not from Kestrel's.
            EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(row.qtCancel));
        }
        EXPECT_EQ(menuTitles(QLocale(QString::fromLatin1(row.locale))), row.menus);
    }
}

// Gone with the loader: what is built after it is English again.
TEST_F(TranslationLoaderTest, EndingTheLoaderRestoresEnglish)
{
    // Index 2 is the third menu, Cull. The loader is already gone when the call returns.
    EXPECT_EQ(menuTitles(QLocale(QStringLiteral("de_DE"))).value(2), "&Sichten");
    const std::unique_ptr<AppState> state = makeState();
    MainWindow window(*state, QStringLiteral("1.2.3"));
    EXPECT_EQ(window.menuBar()->actions().value(2)->text(), "&Cull");
}

// German counts bytes with its own singular and plural; English, without a catalogue, stays as it was.
TEST_F(TranslationLoaderTest, ByteCountsInGerman)
{
    const TranslationLoader translations{QLocale(QStringLiteral("de_DE"))};
    // Without the catalogue the texts below would be English and say nothing about German.
    ASSERT_TRUE(translations.translatesKestrel());
    // Zero is shown in KB; the singular is for exactly 1, and 999 still counts in bytes.
    EXPECT_EQ(ByteCountText::fileStyle(0), "0 KB");
    EXPECT_EQ(ByteCountText::fileStyle(1), "1 Byte");
    EXPECT_EQ(ByteCountText::fileStyle(2), "2 Bytes");
    EXPECT_EQ(ByteCountText::fileStyle(999), "999 Bytes");
}

}
