#pragma once

#include "KestrelProgram.h"
#include "SavedCull.h"
#include "Screenshot.h"
#include "XvfbServer.h"

#include "media/MediaItem.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One user's desktop for the real program: an X server of its own, a home with its own settings
// and data folders (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR), and a folder where every
// screenshot taken is kept, numbered in the order taken, for whoever reads a failure.
class KestrelDesktop {
public:
    // buildDir: the build tree with app/kestrel and tools/make-sample-card in it.
    KestrelDesktop(QString buildDir, QString screenshotDir);

    // Empty when the desktop is usable; otherwise why not.
    QString problem() const;
    const QString& display() const { return m_server.display(); }
    // Takes the X server away under the programs on it.
    void stopDisplay() { m_server.stop(); }
    QString home() const { return m_home.path(); }
    QString sessionsDir() const;
    // The cull saved for a folder offered as a card (its UUID is its canonical path).
    std::optional<SavedCull> savedCullOfFolder(const QString& folder) const;
    // The cull in the one session file there is; none while there is none (or more than one).
    std::optional<SavedCull> onlySavedCull() const;

    // Starts kestrel with these arguments; answers it running, with its window focused, or sets
    // *error and answers null.
    std::unique_ptr<KestrelProgram> launch(const QStringList& arguments, QString* error);

    // A screenshot of program's window, saved as the next numbered file named after what.
    Screenshot look(const KestrelProgram& program, const QString& what);
    // Looks again and again until a screenshot satisfies condition or the time is up; answers the
    // last one taken, whose path() is the one to show when it did not.
    Screenshot waitForScreen(const KestrelProgram& program, const QString& what,
                             const std::function<bool(const Screenshot&)>& condition, bool* met,
                             int timeoutMilliseconds = 30000);
    // The last screenshot's path, for failure messages.
    const QString& lastScreenshot() const { return m_lastScreenshot; }

    // Writes make-sample-card's card of the first `shots` shots into dir; *error says why not.
    bool makeSampleCard(const QString& dir, int shots, QString* error) const;
    // The card's shots in the order Kestrel presents them.
    static std::vector<MediaItem> shotsOf(const QString& card);

private:
    QString m_buildDir;
    QString m_screenshotDir;
    QTemporaryDir m_home;
    XvfbServer m_server;
    int m_taken = 0;
    int m_launched = 0;
    QString m_lastScreenshot;
};
