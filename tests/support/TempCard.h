#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder with helpers for building small card trees in tests.
class TempCard {
public:
    TempCard();
    ~TempCard();
    const QString& root() const { return m_root; }
    // Creates the file (and its folders) below the root; returns its absolute path.
    QString write(const QString& relativePath, const QByteArray& bytes = "x");
    QString mkdir(const QString& relativePath);
    // The same for a path given as the bytes the file system stores, which need not be valid UTF-8;
    // returns the absolute path as bytes.
    QByteArray writeRaw(const QByteArray& relativePath, const QByteArray& bytes = "x");
    QString path(const QString& relativePath) const { return m_root + QLatin1Char('/') + relativePath; }

private:
    QTemporaryDir m_dir;
    QString m_root;
};
