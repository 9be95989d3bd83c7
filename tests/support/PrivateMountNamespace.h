#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Runs the current test a second time in a child process with a private mount namespace of its
// own (`unshare -m --propagation private`), where it may mount file systems that no other process
// sees and that vanish with it. In the parent the child's outcome becomes the test's: its failures
// are reported, and when the system does not allow the namespace or the mounts, skipReason() says
// why (the test then skips with it). The child unmounts what it mounted when the object goes, so
// declare it after the folders it mounts into. Use:
//
//     TempCard card;
//     PrivateMountNamespace mounts;
//     if (!mounts.isChild()) {
//         if (!mounts.skipReason().isEmpty())
//             GTEST_SKIP() << qPrintable(mounts.skipReason());
//         return;
//     }
//     ... mount and check, in the child
class PrivateMountNamespace {
public:
    PrivateMountNamespace();
    ~PrivateMountNamespace();
    PrivateMountNamespace(const PrivateMountNamespace&) = delete;
    PrivateMountNamespace& operator=(const PrivateMountNamespace&) = delete;

    bool isChild() const { return m_child; }
    const QString& skipReason() const { return m_skipReason; }

    // In the child: mounts a fresh tmpfs at dir, or binds source (a folder or a file) at target.
    // A refusal skips the test (the parent then skips too); answers whether the mount is in place.
    bool mountTmpfs(const QString& dir);
    bool bind(const QString& source, const QString& target);
    // Makes the file system mounted at dir read-only, or read-write again ("mount -o remount,ro").
    bool remount(const QString& dir, bool readOnly);
    // Takes away a mount made here, as pulling a card does; answers whether it went.
    bool unmount(const QString& dir);

private:
    bool m_child = false;
    QString m_skipReason;
    QList<QByteArray> m_mounted;
};
