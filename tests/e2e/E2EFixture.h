/*
 * Gives each test a fresh desktop before its body runs, and turns what happens on it into gtest
 * results. SetUp builds the desktop, and the other methods go through it to make a card, launch
 * the program and watch the screen or the session files. The waiting methods poll until a
 * condition holds or the time is up, then report the last state they saw. Failures here are
 * recorded without ending the test, so a test body decides itself whether it can go on.
 */
#pragma once

#include "KestrelDesktop.h"
#include "Polling.h"

#include <QDir>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

// The real program on a desktop of its own for one test. Screenshots land in
// <build>/tests/e2e/screenshots/<Suite>.<Test>/; a failing check names the one it saw.
class E2EFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The suite and test name make the folder, as in
        // "SteadyCullE2E.KilledRightAfterTheStreamLosesAtMostItsLastSecond", so two tests never
        // empty or fill each other's screenshots.
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const QString name = QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
        desktop = std::make_unique<KestrelDesktop>(QStringLiteral(KESTREL_BINARY_DIR),
                                                   QStringLiteral(KESTREL_BINARY_DIR "/tests/e2e/screenshots/") + name);
        // Skipping only returns from this SetUp. A derived SetUp that calls it has to check
        // IsSkipped() before it uses the desktop.
        if (const QString problem = desktop->problem(); !problem.isEmpty())
            GTEST_SKIP() << "no X server for the program: " << qPrintable(problem);
    }

    void TearDown() override
    {
        // gtest calls TearDown even when SetUp was skipped or failed, so the desktop may be
        // missing or may have taken no screenshot yet.
        if (HasFailure() && desktop && !desktop->lastScreenshot().isEmpty())
            std::cerr << "last screenshot: " << qPrintable(desktop->lastScreenshot()) << "\n";
    }

    // A sample card of the first `shots` shots in a folder of the desktop's home.
    QString sampleCard(const QString& name, int shots)
    {
        const QString dir = desktop->home() + QLatin1Char('/') + name;
        QString error;
        // The path is returned even when the card could not be made; the test is then already
        // marked as failed.
        if (!desktop->makeSampleCard(dir, shots, &error))
            ADD_FAILURE() << qPrintable(error);
        return dir;
    }

    std::unique_ptr<KestrelProgram> launch(const QStringList& arguments)
    {
        QString error;
        auto program = desktop->launch(arguments, &error);
        // ADD_FAILURE does not leave the function, so the caller gets null and must check it
        // before using the program.
        if (!program)
            ADD_FAILURE() << qPrintable(error);
        return program;
    }

    // Waits for the screen to satisfy condition; a failure names the screenshot that did not.
    ::testing::AssertionResult screenShows(const KestrelProgram& program, const QString& what,
                                           const std::function<bool(const Screenshot&)>& condition,
                                           int timeoutMilliseconds = 30000)
    {
        bool met = false;
        const Screenshot last = desktop->waitForScreen(program, what, condition, &met, timeoutMilliseconds);
        if (met)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the screen never showed " << qPrintable(what) << " within "
                                             << timeoutMilliseconds / 1000 << " s; lit step "
                                             << (last.litStep() ? std::to_string(*last.litStep()) : std::string("none"))
                                             << ", text \"" << qPrintable(last.text()) << "\"; screenshot: "
                                             << qPrintable(last.path()) << "\nkestrel's log: " << qPrintable(program.errors());
    }

    // Waits for the screen to stop changing (pictures still loading) and answers that screen.
    Screenshot settledScreen(const KestrelProgram& program, const QString& what)
    {
        // The first look is only something to compare with. With looks A, B and C, where B differs
        // from A and C matches B, the wait ends at C and answers it.
        Screenshot previous = desktop->look(program, what);
        bool met = false;
        Screenshot settled = desktop->waitForScreen(program, what, [&](const Screenshot& shot) {
            const bool same = shot.differenceFrom(previous) < 0.0005;
            // Each look is compared with the one just before it, not with the first, so a screen
            // that changed and then came to rest still counts as settled.
            previous = shot;
            return same;
        }, &met, 20000);
        if (!met)
            ADD_FAILURE() << "the screen kept changing; last screenshot: " << qPrintable(settled.path());
        return settled;
    }

    // Waits for the saved cull (read by read()) to satisfy condition.
    template <typename Read, typename Condition>
    ::testing::AssertionResult savedCullBecomes(const QString& what, Read read, Condition condition,
                                                int timeoutMilliseconds = 20000)
    {
        std::optional<SavedCull> last;
        if (pollUntil([&] {
                // Overwritten on every poll, so the failure message below describes the final read
                // and not an earlier one.
                last = read();
                return last && condition(*last);
            }, timeoutMilliseconds))
            return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "the saved cull never became " << qPrintable(what) << "; ";
        if (!last)
            return failure << "no session file in " << qPrintable(desktop->sessionsDir());
        // The rejected IDs are a set without an order; sorting them keeps the message the same
        // from run to run.
        QStringList ids(last->rejectedIDs.begin(), last->rejectedIDs.end());
        ids.sort();
        return failure << "it has rejects {" << qPrintable(ids.join(QStringLiteral(", "))) << "} and cursor "
                       << last->currentIndex << "; last screenshot: " << qPrintable(desktop->lastScreenshot());
    }

    std::unique_ptr<KestrelDesktop> desktop;
};
