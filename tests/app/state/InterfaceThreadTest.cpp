// Work posted to the interface thread: run there, or let go of when the application ends first.
#include "state/InterfaceThread.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

TEST(InterfaceThreadTest, WorkPostedFromAnotherThreadRunsOnTheInterfaceThread)
{
    int argc = 1;
    char name[] = "InterfaceThreadTest";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::thread::id ranOn;
    std::thread poster([&] { InterfaceThread::post([&] { ranOn = std::this_thread::get_id(); }); });
    poster.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// Posts work holding a result and ends the application before it runs: exits 0 once the result is gone.
[[noreturn]] void postAndQuit()
{
    std::weak_ptr<int> held;
    {
        int argc = 1;
        char name[] = "InterfaceThreadTest";
        char* argv[] = {name, nullptr};
        const QCoreApplication application(argc, argv);
        auto result = std::make_shared<int>(1);
        held = result;
        InterfaceThread::post([result] {});
    }
    _exit(held.expired() ? 0 : 1);
}

// A program that ends while a result is still queued (a scan finishing as the program quits) would
// otherwise keep what the result holds for good.
TEST(InterfaceThreadDeathTest, WorkNeverRunIsLetGoOfWithTheApplication)
{
    EXPECT_EXIT(postAndQuit(), testing::ExitedWithCode(0), "");
}

}
