/*
 * Mounts memory file systems through the namespace helper and fills them with sample cards. Flags
 * record what mountMediaFolder set up, so the destructor undoes just that.
 */
#include "CardMounts.h"

#include "SampleCard.h"

#include <QDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString mediaFolder = QStringLiteral("/run/media");

QString userName()
{
    const passwd* pw = getpwuid(getuid());
    return pw ? QString::fromUtf8(pw->pw_name) : QString::number(getuid());
}

}

CardMounts::~CardMounts()
{
    // Unmounting comes first, because a folder that is still a mount point cannot be removed.
    if (m_mountedMediaFolder)
        m_mounts.unmount(mediaFolder);
    if (m_madeMediaFolder)
        QDir().rmdir(mediaFolder);
}

bool CardMounts::mountMediaFolder()
{
    // Must be looked up before mkpath creates the folder, or one that already existed would be
    // taken for our own and removed at the end.
    m_madeMediaFolder = !QDir(mediaFolder).exists();
    if (!QDir().mkpath(mediaFolder))
        return false;
    m_mountedMediaFolder = m_mounts.mountTmpfs(mediaFolder);
    return m_mountedMediaFolder;
}

QString CardMounts::mediaMountPoint(const QString& label) const
{
    const QString point = mediaFolder + QLatin1Char('/') + userName() + QLatin1Char('/') + label;
    QDir().mkpath(point);
    return point;
}

bool CardMounts::mountSampleCard(const QString& point, quint32 seed)
{
    if (!m_mounts.mountTmpfs(point))
        return false;
    QString error;
    const bool written = SampleCard::write(point, SampleCardOptions{6, 0.02, seed}, &error);
    EXPECT_TRUE(written) << error.toStdString();
    return written;
}
