#pragma once

#include "ChildProcess.h"

#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

// The built kestrel program on an X display, driven the way a user drives it: key presses sent
// through the X server (xdotool) to its focused window.
class KestrelProgram {
public:
    // environment: the program's whole environment (DISPLAY and the XDG folders set by the caller);
    // its standard error goes to logPath.
    KestrelProgram(QString executable, QProcessEnvironment environment, QString logPath);
    ~KestrelProgram();
    KestrelProgram(const KestrelProgram&) = delete;
    KestrelProgram& operator=(const KestrelProgram&) = delete;

    // Starts it with these arguments and waits until its window is drawn, mapped and focused.
    // Answers false with error() set when that does not happen in time.
    bool start(const QStringList& arguments = {});
    const QString& error() const { return m_error; }
    // Where the window lies on the screen.
    QRect window() const { return m_window; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // Gives the keyboard to the program's newest window besides the main one (a dialog it opened),
    // or back to the main window when there is none: without a window manager nobody else does.
    bool focusTopWindow();
    // Sends key presses in order, named as xdotool names them ("Return", "x", "Right", "ctrl+q"),
    // each taking delayMilliseconds from one press to the next.
    bool press(const QStringList& keys, int delayMilliseconds = 60);
    // Puts a key down and leaves it there (the X server repeats it as a held key) until keyUp.
    bool keyDown(const QString& key);
    bool keyUp(const QString& key);
    // Waits for the program to end on its own; answers whether it ended, with status 0, in time.
    bool waitForExit(int timeoutMilliseconds);
    // Waits for the program to end, however it ends; answers whether it did in time.
    bool waitForEnd(int timeoutMilliseconds);
    // Sends the program a signal, as the system or a user's kill does.
    void sendSignal(int signalNumber);
    // Ends the program the hard way, as a crash or a power cut would.
    void killHard();
    // What the program wrote to standard error so far.
    QString errors() const;
    const QString& logPath() const { return m_logPath; }

private:
    bool run(const QStringList& xdotoolArguments, QString* output = nullptr);

    QString m_executable;
    QProcessEnvironment m_environment;
    ChildProcess m_process;
    QString m_windowId;
    QRect m_window;
    QString m_logPath;
    QString m_error;
};
