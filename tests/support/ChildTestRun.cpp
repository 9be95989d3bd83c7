/*
 * Starts the running test again through a launcher and judges the child by its exit status and its
 * printed result. The test's full name serves twice: as the filter given to the child and as the
 * text looked for in its output.
 */
#include "ChildTestRun.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

QString ChildTestRun::currentTestName()
{
    // Null outside a running test, so call this only from within one.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
}

ChildTestRun::Outcome ChildTestRun::run(const QString& launcher, const QStringList& launcherArguments,
                                        const char* variable)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString name = currentTestName();
    // The link is resolved here because inside the launcher /proc/self/exe would name the
    // launcher.
    child.start(launcher, launcherArguments + QStringList{QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                                          QStringLiteral("--gtest_filter=") + name});
    Outcome outcome;
    // Also false when the launcher cannot be started; finished and passed then stay false.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        outcome.output = QString::fromLocal8Bit(child.readAll());
        return outcome;
    }
    outcome.finished = true;
    outcome.output = QString::fromLocal8Bit(child.readAll());
    // A filter that matched nothing also exits 0: the test must have run and passed there.
    outcome.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                     outcome.output.contains(QLatin1String("[       OK ] ") + name);
    return outcome;
}
