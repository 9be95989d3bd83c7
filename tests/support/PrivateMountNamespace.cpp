#include "PrivateMountNamespace.h"

#include "ChildTestRun.h"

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

    const ChildTestRun::Outcome child = ChildTestRun::run(
        QStringLiteral("unshare"),
        {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private")}, childVariable);
    if (!child.finished) {
        ADD_FAILURE() << "in its own mount namespace the test did not finish within 2 minutes:\n"
                      << child.output.toStdString();
        return;
    }
    const QString& output = child.output;
    if (const qsizetype mark = output.indexOf(QLatin1String(refusedMark)); mark >= 0) {
        m_skipReason = QStringLiteral("no mounts allowed in a private mount namespace here: ")
                     + output.mid(mark, output.indexOf(QLatin1Char('\n'), mark) - mark);
        return;
    }
    if (!child.passed)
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

bool PrivateMountNamespace::remount(const QString& dir, bool readOnly)
{
    // The file system itself, as "mount -o remount,ro" does and as a locked card is mounted.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    if (::mount(nullptr, QFile::encodeName(dir).constData(), nullptr, flags, nullptr) != 0)
        return refused(readOnly ? "remount read-only" : "remount read-write", dir);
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
