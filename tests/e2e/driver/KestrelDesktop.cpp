/*
 * Sets up the surroundings the program runs in and reads back what it leaves there. The
 * constructor prepares the home and the screenshot folder, problem() tells whether home and X
 * server are usable, and launch() points a program at both through its environment. Screenshots
 * pass through look(), which numbers them; waitForScreen() repeats it and tidies up after itself.
 * Saved culls are read straight from the session files under the home, so they can be checked
 * after the program has ended.
 */
#include "KestrelDesktop.h"

#include "Polling.h"

#include "delete/FileManager.h"
#include "media/CardScanner.h"
#include "metadata/ExifReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

KestrelDesktop::KestrelDesktop(QString buildDir, QString screenshotDir)
    : m_buildDir(std::move(buildDir))
    , m_screenshotDir(std::move(screenshotDir))
{
    // Emptied first, so that what lies there after a run comes from that run alone.
    QDir(m_screenshotDir).removeRecursively();
    QDir().mkpath(m_screenshotDir);
    for (const char* folder : {"config", "data", "runtime"})
        QDir(m_home.path()).mkpath(QString::fromLatin1(folder));
    // The XDG rules want the runtime folder open to its owner only.
    QFile::setPermissions(m_home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString KestrelDesktop::problem() const
{
    // The home comes first, since an X server is of no use without folders for the program.
    if (!m_home.isValid())
        return QStringLiteral("no temporary home: ") + m_home.errorString();
    if (m_server.display().isEmpty())
        return m_server.error();
    return {};
}

QString KestrelDesktop::sessionsDir() const { return m_home.path() + QStringLiteral("/data/Kestrel/sessions"); }

std::optional<SavedCull> KestrelDesktop::savedCullOfFolder(const QString& folder) const
{
    // The session file is named after the canonical path, so a folder given through a symbolic
    // link still leads to the same file.
    return SavedCull::read(sessionsDir() + QLatin1Char('/') + SavedCull::fileName(QFileInfo(folder).canonicalFilePath()));
}

std::optional<SavedCull> KestrelDesktop::onlySavedCull() const
{
    const QStringList files = QDir(sessionsDir()).entryList({QStringLiteral("*.json")}, QDir::Files);
    if (files.size() != 1)
        return std::nullopt;
    return SavedCull::read(sessionsDir() + QLatin1Char('/') + files.first());
}

std::unique_ptr<KestrelProgram> KestrelDesktop::launch(const QStringList& arguments, QString* error)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this, and with xcb forced below, the program could open its window on the
    // developer's own Wayland session instead of the test's X server.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path() + QStringLiteral("/runtime"));
    // One log for each launch, kestrel-1.log and then kestrel-2.log, so a restarted program does
    // not mix its output with the earlier one's.
    const QString log = m_screenshotDir + QStringLiteral("/kestrel-%1.log").arg(++m_launched);
    auto program = std::make_unique<KestrelProgram>(m_buildDir + QStringLiteral("/app/kestrel"), environment, log);
    if (!program->start(arguments)) {
        *error = program->error() + QStringLiteral(" (log: %1)").arg(log);
        return nullptr;
    }
    return program;
}

Screenshot KestrelDesktop::look(const KestrelProgram& program, const QString& what)
{
    // Padded to three digits so the files sort in the order taken: a third look at "culling"
    // becomes 003-culling.png.
    const QString path = m_screenshotDir + QStringLiteral("/%1-%2.png").arg(++m_taken, 3, 10, QLatin1Char('0')).arg(what);
    // Set before the capture, so it names the latest attempt even if that attempt yields no
    // picture.
    m_lastScreenshot = path;
    return Screenshot::capture(display(), program.window(), path);
}

Screenshot KestrelDesktop::waitForScreen(const KestrelProgram& program, const QString& what,
                                         const std::function<bool(const Screenshot&)>& condition, bool* met,
                                         int timeoutMilliseconds)
{
    Screenshot last;
    QStringList discarded;
    *met = pollUntil([&] {
        // The previous look failed the condition if the poll comes round again. Its number is not
        // reused, so a wait leaves gaps in the numbering.
        if (!last.isNull())
            discarded.append(last.path());
        last = look(program, what);
        return !last.isNull() && condition(last);
    }, timeoutMilliseconds);
    // Only the last look of a wait is worth keeping.
    for (const QString& path : std::as_const(discarded)) {
        QFile::remove(path);
        // The text file beside a picture shares its base name, as 007-culling.txt does with
        // 007-culling.png, and goes with it.
        QFile::remove(QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".txt"));
    }
    return last;
}

bool KestrelDesktop::makeSampleCard(const QString& dir, int shots, QString* error) const
{
    QProcess maker;
    maker.setProcessChannelMode(QProcess::MergedChannels);
    maker.start(m_buildDir + QStringLiteral("/tools/make-sample-card"), {dir, QStringLiteral("--shots"), QString::number(shots)});
    // Not starting, taking over two minutes, crashing and a non-zero exit status all count as
    // failure.
    if (!maker.waitForFinished(120000) || maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0) {
        *error = QStringLiteral("make-sample-card failed: ") + QString::fromLocal8Bit(maker.readAll()) + maker.errorString();
        return false;
    }
    return true;
}

std::vector<MediaItem> KestrelDesktop::shotsOf(const QString& card)
{
    const ExifReader reader;
    return CardScanner::scanBlocking(QFileInfo(card).canonicalFilePath(), reader, FileManager::defaultManager()).items;
}
