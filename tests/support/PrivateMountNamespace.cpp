#include "PrivateMountNamespace.h"

#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace {

constexpr char childVariable[] = "KESTREL_PRIVATE_MOUNT_NAMESPACE";

// How the child tells the parent that it was refused a mount; anything else is the test's outcome.
constexpr char refusedMark[] = "mount refused: ";

QString fullTestName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
}

// A mount the system does not permit skips the test; any other failure is the test's own.
bool refused(const char* what, const QString& where)
{
    const int error = errno;
    ADD_FAILURE() << (error == EPERM || error == EACCES ? refusedMark : "mount failed: ") << what << " at "
                  << qPrintable(where) << ": " << std::strerror(error);
    return false;
}

}

PrivateMountNamespace::PrivateMountNamespace()
{
    if (qEnvironmentVariableIsSet(childVariable)) {
        m_child = true;
        return;
    }
    // The namespace alone first: where it is not allowed the test cannot run at all, and says so.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                            QStringLiteral("private"), QStringLiteral("true")});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        m_skipReason = QStringLiteral("no private mount namespace here (unshare --mount): ")
                     + (probe.error() == QProcess::UnknownError ? QString::fromLocal8Bit(probe.readAll()).trimmed()
                                                                 : probe.errorString());
        return;
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString name = fullTestName();
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), QStringLiteral("--gtest_filter=") + name});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "in its own mount namespace the test did not finish within 2 minutes:\n"
                      << child.readAll().toStdString();
        return;
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (const qsizetype mark = output.indexOf(QLatin1String(refusedMark)); mark >= 0) {
        m_skipReason = QStringLiteral("no mounts allowed in a private mount namespace here: ")
                     + output.mid(mark, output.indexOf(QLatin1Char('\n'), mark) - mark);
        return;
    }
    // A filter that matched nothing also exits 0: the test must have run and passed there.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0
        || !output.contains(QLatin1String("[       OK ] ") + name))
        ADD_FAILURE() << "in its own mount namespace the test did not pass:\n" << output.toStdString();
}

// The mount points are folders of the temporary tree: they can only be removed once free.
PrivateMountNamespace::~PrivateMountNamespace()
{
    for (auto it = m_mounted.crbegin(); it != m_mounted.crend(); ++it)
        ::umount2(it->constData(), MNT_DETACH);
}

bool PrivateMountNamespace::mountTmpfs(const QString& dir)
{
    const QByteArray target = QFile::encodeName(dir);
    if (::mount("kestrel-test", target.constData(), "tmpfs", 0, "size=16m") != 0)
        return refused("tmpfs", dir);
    m_mounted.append(target);
    return true;
}

bool PrivateMountNamespace::bind(const QString& source, const QString& target)
{
    const QByteArray at = QFile::encodeName(target);
    if (::mount(QFile::encodeName(source).constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0)
        return refused("bind mount", target);
    m_mounted.append(at);
    return true;
}

bool PrivateMountNamespace::unmount(const QString& dir)
{
    const QByteArray at = QFile::encodeName(dir);
    if (!m_mounted.contains(at) || ::umount2(at.constData(), MNT_DETACH) != 0)
        return false;
    m_mounted.removeOne(at);
    return true;
}
