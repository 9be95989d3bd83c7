#include "shell/QuitSignals.h"

#include "TestApplication.h"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new TestApplicationEnvironment);

// Counts the signals that reach the disposition QuitSignals found in place.
volatile std::sig_atomic_t earlierHandlerCalls = 0;
extern "C" void earlierHandler(int) { earlierHandlerCalls = earlierHandlerCalls + 1; }

// Installs earlierHandler (or ignores the signal) for the test's length, and puts back what was there.
class EarlierDisposition {
public:
    EarlierDisposition(int signalNumber, bool ignore)
        : m_signal(signalNumber)
    {
        struct sigaction action {};
        action.sa_handler = ignore ? SIG_IGN : earlierHandler;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, &m_saved);
    }
    ~EarlierDisposition() { sigaction(m_signal, &m_saved, nullptr); }

private:
    int m_signal;
    struct sigaction m_saved {};
};

struct Caught {
    const char* name;
    int signalNumber;
};

void PrintTo(const Caught& caught, std::ostream* os) { *os << caught.name; }

class QuitSignalsTest : public ::testing::TestWithParam<Caught> {};

// One request on the interface thread, however many signals come; after it, and once the object
// is gone, the signal reaches what was there before.
TEST_P(QuitSignalsTest, SignalBecomesOneRequestAndThenActsAsBefore)
{
    const int signalNumber = GetParam().signalNumber;
    const EarlierDisposition earlier(signalNumber, false);
    earlierHandlerCalls = 0;
    {
        QuitSignals quit;
        ASSERT_TRUE(quit.problem().isEmpty()) << quit.problem().toStdString();
        QSignalSpy requests(&quit, &QuitSignals::quitRequested);
        ASSERT_EQ(std::raise(signalNumber), 0);
        ASSERT_EQ(std::raise(signalNumber), 0);
        ASSERT_TRUE(waitUntil([&] { return requests.count() > 0; }));
        EXPECT_EQ(requests.count(), 1);
        EXPECT_EQ(requests.first().first().toInt(), signalNumber);
        EXPECT_EQ(earlierHandlerCalls, 0);
        // The request is made: a further signal goes where it went before.
        ASSERT_EQ(std::raise(signalNumber), 0);
        EXPECT_EQ(earlierHandlerCalls, 1);
        EXPECT_EQ(requests.count(), 1);
    }
    ASSERT_EQ(std::raise(signalNumber), 0);
    EXPECT_EQ(earlierHandlerCalls, 2);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalsTest,
                         ::testing::Values(Caught{"SIGTERM", SIGTERM}, Caught{"SIGINT", SIGINT}, Caught{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<Caught>& info) { return std::string(info.param.name); });

// Started under nohup, or with the signal ignored by whoever started it: it stays ignored.
TEST(QuitSignalsIgnored, SignalIgnoredBeforeStaysIgnored)
{
    const EarlierDisposition earlier(SIGHUP, true);
    QuitSignals quit;
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// Once the object is gone the signals are not caught any more, and a new one catches them afresh.
TEST(QuitSignalsLifetime, ASecondObjectCatchesAfresh)
{
    const EarlierDisposition earlier(SIGTERM, false);
    { QuitSignals first; }
    QuitSignals second;
    QSignalSpy requests(&second, &QuitSignals::quitRequested);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return requests.count() == 1; }));
}

}
