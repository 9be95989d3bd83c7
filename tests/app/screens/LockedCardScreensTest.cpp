// A card with its lock switch on, as the system really mounts it: read-only, on a memory file
// system in a private mount namespace, followed by the system's own volume watcher while it is
// remounted read-write and read-only again under the screens.
#include "screens/card/CardScreen.h"
#include "screens/review/ReviewScreen.h"

#include "AppPhasePrinter.h"
#include "CardMounts.h"
#include "PrivateMountNamespace.h"
#include "QtPrinters.h"
#include "TestApplication.h"
#include "TreeSnapshot.h"
#include "WidgetTestApplication.h"
#include "state/AppState.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

using Key = KeyEvent::Key;

const QString lockedLine = "This card is locked. You can cull it, but Kestrel cannot delete from it until you unlock it.";
const QString lockedHint = "The card is locked (read-only).";

AppState::Environment environmentIn(const QString& folder)
{
    AppState::Environment environment;
    environment.sessionDirectory = folder + "/sessions";
    environment.preferences = std::make_shared<Preferences>(folder + "/Kestrel.conf");
    environment.videoOutput = VideoPlayer::Output::Headless;
    return environment;
}

// Return pressed in review as a hand does: let go of first, then down.
bool pressReturn(AppState& state)
{
    state.handleKeyUp(KeyEvent::of(Key::returnKey));
    return state.handleKeyDown(KeyEvent::of(Key::returnKey));
}

TEST(LockedCardScreens, ALockedCardIsCulledButOffersNoDeleteUntilItIsUnlocked)
{
    QTemporaryDir temp;
    PrivateMountNamespace mounts;
    if (!mounts.isChild()) {
        if (!mounts.skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(mounts.skipReason());
        return;
    }
    CardMounts cards(mounts);
    ASSERT_TRUE(cards.mountMediaFolder());
    const QString point = cards.mediaMountPoint("EOS_DIGITAL");
    ASSERT_TRUE(cards.mountSampleCard(point, 1));
    ASSERT_TRUE(mounts.remount(point, true));
    const TreeSnapshot before(point);

    AppState state(environmentIn(temp.path()));
    CardScreen cardScreen(state);
    cardScreen.resize(1000, 700);
    cardScreen.show();
    ReviewScreen review(state);
    review.resize(1000, 700);
    review.show();
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.card() && state.card()->volumeURL == point; }));
    EXPECT_TRUE(state.card()->locked);
    EXPECT_EQ(state.phase(), AppPhase::cardReady(false));
    const QStringList texts = visibleTexts(cardScreen);
    ASSERT_TRUE(texts.contains(lockedLine)) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.indexOf(lockedLine), texts.indexOf("EOS_DIGITAL") + 1) << "right under the card's name";

    // Culled and saved as any card.
    state.startCulling();
    ASSERT_TRUE(waitUntil([&] { return state.phase() == AppPhase::culling(); }));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(state.handleKeyDown(KeyEvent::typed("x")));
    state.finishCulling();
    const CullSession* session = state.session();
    QPushButton* deleteButton = review.deleteButton();
    ASSERT_TRUE(waitUntil([&] { return !deleteButton->text().contains("…"); }));
    EXPECT_FALSE(deleteButton->isEnabled());
    EXPECT_TRUE(visibleTexts(review).contains(lockedHint)) << visibleTexts(review).join(" | ").toStdString();
    EXPECT_FALSE(visibleTexts(review).join(" ").contains("⏎ delete"));
    EXPECT_TRUE(pressReturn(state));
    EXPECT_FALSE(state.confirmingDelete());
    EXPECT_EQ(state.phase(), AppPhase::review());
    state.sessionSaver().flush();
    const std::optional<SessionSnapshot> saved = state.sessionStore()->load(state.card()->volumeUUID);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->rejectedIDs.size(), 2);

    // Unlocked where it is: the same card and cull, and now Delete.
    ASSERT_TRUE(mounts.remount(point, false));
    ASSERT_TRUE(waitUntil([&] { return state.card() && !state.card()->locked; }));
    EXPECT_EQ(state.session(), session);
    EXPECT_EQ(state.phase(), AppPhase::review());
    EXPECT_TRUE(deleteButton->isEnabled());
    EXPECT_FALSE(visibleTexts(review).contains(lockedHint));
    EXPECT_TRUE(visibleTexts(review).join(" ").contains("⏎ delete"));
    EXPECT_TRUE(pressReturn(state));
    EXPECT_TRUE(state.confirmingDelete());

    // Locked again while the confirmation is up: the confirmation goes, and Delete with it.
    ASSERT_TRUE(mounts.remount(point, true));
    ASSERT_TRUE(waitUntil([&] { return state.card() && state.card()->locked; }));
    EXPECT_FALSE(state.confirmingDelete());
    EXPECT_EQ(state.session(), session);
    EXPECT_EQ(state.phase(), AppPhase::review());
    EXPECT_FALSE(deleteButton->isEnabled());
    EXPECT_TRUE(visibleTexts(review).contains(lockedHint));
    EXPECT_TRUE(pressReturn(state));
    EXPECT_FALSE(state.confirmingDelete());
    EXPECT_EQ(before.vanishedIn(TreeSnapshot(point)), QStringList{});
}

}
