/*
 * Finds out whether file permissions bind the current test. If they do, m_here is set; if not,
 * setpriv is probed and the test is run again in a child without the overriding capabilities,
 * whose failure becomes this test's failure. When the probe fails, m_skipReason says why.
 */
#include "PermissionsHold.h"

#include "ChildTestRun.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <linux/capability.h>

namespace {

constexpr char childVariable[] = "KESTREL_PERMISSIONS_HOLD";

// Does this process pass over file permissions? From its effective capabilities.
bool overridesPermissions()
{
    // When the capabilities cannot be read or parsed, the answer is true, so the test is not taken
    // to be bound by permissions.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("CapEff:"))
            continue;
        bool ok = false;
        const quint64 effective = line.mid(7).trimmed().toULongLong(&ok, 16);
        // The constants are bit numbers, 1 and 2, so the mask is 0x6; either bit is enough.
        const quint64 overriding = (quint64(1) << CAP_DAC_OVERRIDE) | (quint64(1) << CAP_DAC_READ_SEARCH);
        return !ok || (effective & overriding) != 0;
    }
    return true;
}

const QStringList& setprivArguments()
{
    // At exec, root regains capabilities from the bounding and inheritable sets, so both are cut.
    static const QStringList arguments{QStringLiteral("--inh-caps=-all"),
                                       QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                                       QStringLiteral("--")};
    return arguments;
}

}

PermissionsHold::PermissionsHold()
{
    if (!overridesPermissions()) {
        m_here = true;
        return;
    }
    // Already in the child: starting another could repeat without end.
    if (qEnvironmentVariableIsSet(childVariable)) {
        ADD_FAILURE() << "setpriv left the capabilities that pass over file permissions";
        return;
    }
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // A trial with a trivial command separates an unusable setpriv from a failing test.
    probe.start(QStringLiteral("setpriv"), setprivArguments() + QStringList{QStringLiteral("true")});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        // UnknownError is also QProcess's value when no error occurred; setpriv's own output then
        // gives the reason.
        m_skipReason = QStringLiteral("cannot drop the capabilities that pass over file permissions (setpriv): ")
                     + (probe.error() == QProcess::UnknownError ? QString::fromLocal8Bit(probe.readAll()).trimmed()
                                                                 : probe.errorString());
        return;
    }
    const ChildTestRun::Outcome child = ChildTestRun::run(QStringLiteral("setpriv"), setprivArguments(), childVariable);
    if (!child.finished)
        ADD_FAILURE() << "without CAP_DAC_OVERRIDE the test did not finish within 2 minutes:\n" << child.output.toStdString();
    else if (!child.passed)
        ADD_FAILURE() << "without CAP_DAC_OVERRIDE the test did not pass:\n" << child.output.toStdString();
}
