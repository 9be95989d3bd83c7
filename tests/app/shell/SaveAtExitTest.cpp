#include "shell/SaveAtExit.h"

#include "TestApplication.h"
#include "state/SessionSaver.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

SessionSnapshot snapshot()
{
    return SessionSnapshot("0000-TEST", QString(64, u'0'), {QStringLiteral("100_CAM/IMG_0001")}, 1,
                           QDateTime::currentDateTimeUtc());
}

// exit() without unwinding, as Qt ends the program when the display goes: the waiting save is
// written while the guard lives, and not after it has gone.
TEST(SaveAtExitTest, ExitWritesTheWaitingSaveWhileTheGuardLives)
{
    testApplication();
    QTemporaryDir temp;
    const auto store = SessionStore::create(temp.path() + "/sessions");
    ASSERT_TRUE(store.has_value());

    EXPECT_EXIT(
        {
            SessionSaver saver;
            const SaveAtExit guard(saver);
            saver.schedule(*store, snapshot());
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_TRUE(store->load("0000-TEST").has_value());

    store->remove("0000-TEST");
    EXPECT_EXIT(
        {
            SessionSaver saver;
            { const SaveAtExit guard(saver); }
            saver.schedule(*store, snapshot());
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_FALSE(store->load("0000-TEST").has_value());
}

}
