#include "screens/common/CardActionsBar.h"

#include "AppPhasePrinter.h"
#include "FakeApplications.h"
#include "PrivateBus.h"
#include "QtPrinters.h"
#include "ScreenFixture.h"
#include "WidgetTestApplication.h"
#include "screens/RootView.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

QAbstractButton* buttonTitled(QWidget& root, const QString& title)
{
    // Hidden buttons do not match, so a null result means that the user is not offered the action.
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == title)
            return button;
    return nullptr;
}

class CardActionsBarTest : public ::testing::Test, public ScreenFixture {
public:
    // A state on the private bus's disk service, showing the screens.
    void start()
    {
        // The connection is opened when the ejector asks for it. Qt returns the existing
        // connection for a name already in use, so a new UUID each time makes sure of a new one to
        // this test's bus.
        setCardEjector(std::make_shared<CardEjector>(
            [this] { return QDBusConnection::connectToBus(bus.address(), QUuid::createUuid().toString()); }));
        state = makeState();
        root = std::make_unique<RootView>(*state);
        root->resize(1000, 700);
        root->show();
    }

    // The sample card as a mounted volume on the stand-in's device.
    void mount()
    {
        CardInfo mounted{card().volumeURL, "3A5F-1C2B", "EOS_DIGITAL"};
        mounted.device = PrivateBus::cardDevice;
        volumes().set({mounted});
    }

    FakeApplications applications;
    PrivateBus bus;
    std::unique_ptr<AppState> state;
    std::unique_ptr<RootView> root;
};

TEST_F(CardActionsBarTest, TheSummaryOffersTheInstalledLibraryProgramsAndStartsOneOnTheCard)
{
    applications.install("org.darktable.darktable.desktop");
    start();
    ASSERT_TRUE(cull(*state));
    // Reports a finished deletion with two empty lists, which brings up the summary without
    // deleting a file.
    state->deleteFinished({}, {}, 8);
    ASSERT_TRUE(state->phase().is(AppPhase::Case::summary));
    // A folder card is not ejected, and digiKam is not installed.
    // The buttons show with the event loop's next pass, as a button laid out into a shown screen does.
    EXPECT_TRUE(waitUntil([&] { return visibleButtons(*root->currentScreen()) == QStringList{"Done", "Open in darktable"}; }))
        << visibleButtons(*root->currentScreen()).join(" | ").toStdString();
    buttonTitled(*root, "Open in darktable")->click();
    // The program is handed the DCIM folder, not the top of the card.
    EXPECT_EQ(applications.received("org.darktable.darktable.desktop"), QStringList{card().volumeURL + "/DCIM"});
}

TEST_F(CardActionsBarTest, EjectAsksTheDiskServiceAndTheCardLeavesLikeAnyOther)
{
    ASSERT_TRUE(bus.startDiskService());
    start();
    mount();
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::cardReady(false); })) << state->phase().description().toStdString();
    QAbstractButton* eject = buttonTitled(*root, "Eject");
    ASSERT_NE(eject, nullptr);
    eject->click();
    ASSERT_TRUE(waitUntil([&] { return visibleTexts(*root).contains("The card can be removed."); }))
        << visibleTexts(*root).join(" | ").toStdString();
    // Ejecting takes two requests to different objects: unmounting the block device, then powering
    // off the drive that holds it.
    EXPECT_TRUE(bus.diskServiceCalls().contains("Unmount /org/freedesktop/UDisks2/block_devices/sdz1"));
    EXPECT_TRUE(bus.diskServiceCalls().contains("PowerOff /org/freedesktop/UDisks2/drives/Card_Reader"));
    // The system unmounted it: the watcher no longer lists it.
    volumes().set({});
    EXPECT_TRUE(waitUntil([&] { return state->phase() == AppPhase::waitingForCard(); })) << state->phase().description().toStdString();
    EXPECT_EQ(buttonTitled(*root, "Eject"), nullptr);
}

TEST_F(CardActionsBarTest, ABusyCardSaysSoAndStays)
{
    ASSERT_TRUE(bus.startDiskService({"--busy"}));
    start();
    mount();
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppPhase::cardReady(false); })) << state->phase().description().toStdString();
    buttonTitled(*root, "Eject")->click();
    ASSERT_TRUE(waitUntil([&] { return visibleTexts(*root).contains("The card is still in use by another program."); }))
        << visibleTexts(*root).join(" | ").toStdString();
    // A failed eject must leave the card selected and the button enabled, so that the user can try
    // again after closing the other program.
    EXPECT_EQ(state->phase(), AppPhase::cardReady(false));
    ASSERT_NE(buttonTitled(*root, "Eject"), nullptr);
    EXPECT_TRUE(buttonTitled(*root, "Eject")->isEnabled());
}

TEST_F(CardActionsBarTest, AFolderCardIsNotOfferedForEjecting)
{
    start();
    state->offerFolderCard(card());
    // Waits for the ready phase first; before that, a missing button would prove nothing about
    // folder cards.
    ASSERT_TRUE(waitUntil([&] { return state->phase().is(AppPhase::Case::cardReady); }));
    EXPECT_EQ(buttonTitled(*root, "Eject"), nullptr);
}

}
