#pragma once

#include <QString>

// Runs the current test where the kernel holds the test to file permissions. Tests run as root,
// whose CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH read every folder whatever its mode. Holding
// those, the test runs a second time in a child process started through setpriv with both taken
// out of its capability bounding set: a folder of mode 000 then really cannot be listed there,
// refused by the kernel's own check. Without them (an ordinary user) the test simply runs here.
// In the parent the child's outcome becomes the test's. Use:
//
//     PermissionsHold permissions;
//     if (!permissions.runsHere()) {
//         if (!permissions.skipReason().isEmpty())
//             GTEST_SKIP() << qPrintable(permissions.skipReason());
//         return;
//     }
//     ... chmod and check
class PermissionsHold {
public:
    PermissionsHold();

    bool runsHere() const { return m_here; }
    const QString& skipReason() const { return m_skipReason; }

private:
    bool m_here = false;
    QString m_skipReason;
};
