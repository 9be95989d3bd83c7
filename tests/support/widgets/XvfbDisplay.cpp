#include "XvfbDisplay.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kStartTimeoutMs = 15000;

}

bool XvfbDisplay::start(QSize screen)
{
    // Xvfb writes the number of the display it took to this pipe once it accepts clients.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_problem = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    // Everything the child needs is prepared before fork: after it only exec-safe calls are made.
    // The child's copy of the write end, free of O_CLOEXEC; any number other than the original's.
    const int childFd = pipeFds[1] == 100 ? 101 : 100;
    const std::string fdText = std::to_string(childFd);
    const pid_t parent = getpid();
    const std::string screenText = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        m_problem = QStringLiteral("fork failed");
        return false;
    }
    if (pid == 0) {
        // The server ends with the test process however that ends, aborted or killed included; a
        // parent gone before this line was reached is caught by the check after it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        dup2(pipeFds[1], childFd); // dup2 leaves the copy open across exec
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screenText.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    m_pid = pid;

    std::string display;
    pollfd wait{pipeFds[0], POLLIN, 0};
    while (display.find('\n') == std::string::npos) {
        const int ready = poll(&wait, 1, kStartTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[32];
        const ssize_t got = ready > 0 ? read(pipeFds[0], buffer, sizeof buffer) : 0;
        if (got <= 0)
            break;
        display.append(buffer, size_t(got));
    }
    close(pipeFds[0]);
    const auto end = display.find('\n');
    if (end == std::string::npos || end == 0) {
        int status = 0;
        const bool exited = waitpid(m_pid, &status, WNOHANG) == m_pid;
        m_problem = exited && WIFEXITED(status) && WEXITSTATUS(status) == 127
            ? QStringLiteral("Xvfb is not installed")
            : QStringLiteral("Xvfb did not start");
        if (!exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        return false;
    }
    const std::string name = ":" + display.substr(0, end);
    setenv("DISPLAY", name.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}
