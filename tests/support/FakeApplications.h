#pragma once

#include "TestApplication.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

// Application folders of the test's own, holding the entries a test writes: the programs found
// are those and no others.
class FakeApplications {
public:
    FakeApplications()
        : m_home(m_dir.filePath("home")), m_system(m_dir.filePath("system"))
    {
        QDir().mkpath(m_home + "/applications");
        QDir().mkpath(m_system + "/applications");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_system));
    }
    ~FakeApplications()
    {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
    }

    // An entry whose program is a script that writes each argument it gets on a line of its own to
    // argumentsFile(id). The script's folder has a space and the card a quote: no shell may see them.
    void install(const QString& id, const QString& extraArguments = {}, bool inHome = false)
    {
        const QString scripts = m_dir.filePath("my programs");
        QDir().mkpath(scripts);
        const QString script = scripts + "/" + id + ".sh";
        QFile program(script);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                          .arg(argumentsFile(id))
                          .toUtf8());
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry((inHome ? m_home : m_system) + "/applications/" + id);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QString("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" %3 %U\n").arg(id, script, extraArguments).toUtf8());
    }

    QString argumentsFile(const QString& id) const { return m_dir.filePath(id + ".arguments"); }

    // The arguments the program got, once it has run.
    std::optional<QStringList> received(const QString& id) const
    {
        QFile file(argumentsFile(id));
        if (!waitUntil([&] { return file.exists(); }) || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QString cardPath() const { return m_dir.filePath("EOS_DIGITAL 'A'"); }

private:
    QTemporaryDir m_dir;
    QString m_home;
    QString m_system;
};
