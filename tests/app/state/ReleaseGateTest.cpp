// Which presses of a key act, for the sequences of presses and releases a keyboard, an X server
// and the program itself produce.
#include "state/ReleaseGate.h"
#include "TestApplication.h"

#include <QKeyEvent>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Step {
    bool press;
    // Zero stands for an event that carries no time; see the last row of the table below and the
    // test of timeOf.
    quint64 time;
    bool autoRepeat = false;
};

Step press(quint64 time, bool autoRepeat = false) { return Step{true, time, autoRepeat}; }
Step release(quint64 time, bool autoRepeat = false) { return Step{false, time, autoRepeat}; }

// One letter per press: 'A' it acted, '-' it did not.
std::string run(ReleaseGate& gate, const std::vector<Step>& steps)
{
    // Releases add no letter, so the string is as long as the number of presses and not of steps.
    std::string acted;
    for (const Step& step : steps) {
        if (step.press)
            acted += gate.pressed(step.time, step.autoRepeat) ? 'A' : '-';
        else
            gate.released(step.time, step.autoRepeat);
    }
    return acted;
}

TEST(ReleaseGate, APressActsOnlyAfterARealRelease)
{
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::string acted;
    };
    // A press acts if a real release came before it, and it uses that release up: after release
    // 100, the press at 300 acts and those at 800, 840 and 880 do not. A release and press with
    // the same non-zero time count as a repeat, so 800 and 800 give '-' while 380 and 600 give
    // 'A'. Times of zero are exempt from that comparison, or two presses made by the program would
    // both be refused.
    const std::vector<Row> rows{
        {"a press with no release before it", {press(100)}, "-"},
        {"a tap, then another", {release(100), press(300), release(380), press(600)}, "AA"},
        {"held: presses with no flag and no release between",
         {release(100), press(300), press(800), press(840), press(880)}, "A---"},
        {"held: repeats the window system flags", {release(100), press(300), release(800, true), press(800, true),
                                                    release(840, true), press(840, true)},
         "A--"},
        {"held: a repeat whose flag came late, its halves stamped alike",
         {release(100), press(300), release(800), press(800), release(840), press(840)}, "A--"},
        {"a flagged release after a real one: the key is down again", {release(100), release(150, true), press(200)},
         "-"},
        {"a late repeat, then the key let go and pressed again",
         {release(800), press(800), release(1200), press(1500)}, "-A"},
        {"made by the program: no times to compare", {release(0), press(0), release(0), press(0)}, "AA"},
        {"a flagged press after a release", {release(100), press(200, true)}, "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a new gate, which starts closed; a release left over from the row before
        // would let a first press act.
        ReleaseGate gate;
        EXPECT_EQ(run(gate, row.steps), row.acted);
    }
}

TEST(ReleaseGate, ClosingForgetsAnEarlierRelease)
{
    ReleaseGate gate;
    gate.released(100, false);
    EXPECT_TRUE(gate.isOpen());
    gate.close();
    // Without the close, the release at 100 would let the press at 300 act. The gate is not shut
    // for good: the release at 400 opens it again for the press at 600.
    EXPECT_EQ(run(gate, {press(300), release(400), press(600)}), "-A");
}

TEST(ReleaseGate, OnlyTheWindowSystemsEventsCarryATime)
{
    // Key events belong to an input device, which the application owns and frees.
    testApplication();
    // This constructor takes native scan code, virtual key and modifiers. The second event below
    // has none of them, and that is the difference under test, as both are given the same
    // timestamp.
    QKeyEvent fromX11(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, 0, "\r");
    fromX11.setTimestamp(123456);
    EXPECT_EQ(ReleaseGate::timeOf(fromX11), 123456u);
    QKeyEvent made(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    made.setTimestamp(123456);
    // The timestamp that was set is ignored and zero comes back, the value for which the gate
    // compares no times.
    EXPECT_EQ(ReleaseGate::timeOf(made), 0u);
}

}
