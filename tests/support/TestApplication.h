#pragma once

#include <functional>
#include <gtest/gtest.h>

class QCoreApplication;

// The one application object of a test process, created on first use (offscreen, no windows).
QCoreApplication& testApplication();

// Runs the event loop until the condition holds or the time is up; answers whether it holds.
bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 20000);

// For suites whose every test needs the application: testing::AddGlobalTestEnvironment(new TestApplicationEnvironment).
class TestApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override { testApplication(); }
};
