#include "TempCard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TempCard::TempCard()
    : m_root(QFileInfo(m_dir.path()).canonicalFilePath())
{
}

QString TempCard::write(const QString& relativePath, const QByteArray& bytes)
{
    const QString full = path(relativePath);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(full);
    file.write(bytes);
    return full;
}

QString TempCard::mkdir(const QString& relativePath)
{
    const QString full = path(relativePath);
    QDir().mkpath(full);
    return full;
}
