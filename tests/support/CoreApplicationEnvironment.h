#pragma once

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

// A QCoreApplication for the whole test program, for code whose threads run Qt event loops.
// Register once per program: testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment).
class CoreApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override { m_app = std::make_unique<QCoreApplication>(m_argc, m_argv); }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[8] = "kestrel";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};
