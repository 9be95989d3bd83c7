/*
 * Each caught signal travels from the handler through a non-blocking pipe to the socket notifier,
 * which runs received() from the event loop, and from there out as quitRequested. The constructor
 * opens the pipe before it installs a handler, and the destructor puts the old dispositions back
 * before it closes the pipe.
 */
#include "shell/QuitSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end, read inside the handler: a lock-free atomic is safe to read there.
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void writeSignalNumber(int signalNumber)
{
    // write() may change errno, and the interrupted code may be about to read its own value.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request; this one may go.
    [[maybe_unused]] const ssize_t written = ::write(handlerPipe.load(), &byte, 1);
    errno = savedErrno;
}

}

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    int ends[2];
    // Non-blocking on both ends: the handler must not hang on a full pipe, and the reading loop in
    // received() ends when the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_problem = QStringLiteral("no pipe for the quit signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    handlerPipe.store(m_writeEnd);
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::received);

    for (size_t i = 0; i < caught.size(); ++i) {
        // Asked first without changing anything, so that an ignored signal is never caught even
        // briefly.
        struct sigaction current {};
        if (::sigaction(caught[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = writeSignalNumber;
        sigemptyset(&action.sa_mask);
        // Calls the handler interrupts go on: the handler only queues the request.
        action.sa_flags = SA_RESTART;
        m_installed[i] = ::sigaction(caught[i], &action, &m_previous[i]) == 0;
    }
}

QuitSignals::~QuitSignals()
{
    restoreDispositions();
    if (m_readEnd < 0)
        return;
    handlerPipe.store(-1);
    ::close(m_readEnd);
    ::close(m_writeEnd);
}

void QuitSignals::restoreDispositions()
{
    for (size_t i = 0; i < caught.size(); ++i) {
        if (m_installed[i])
            ::sigaction(caught[i], &m_previous[i], nullptr);
        // Cleared so that the destructor, coming after a request, does not restore a second time
        // over a disposition set since.
        m_installed[i] = false;
    }
}

void QuitSignals::received()
{
    unsigned char byte = 0;
    int first = 0;
    // Emptied completely, or the notifier would fire again; with 2 and then 15 waiting, first
    // stays 2.
    while (::read(m_readEnd, &byte, 1) == 1) {
        if (first == 0)
            first = byte;
    }
    if (first == 0 || m_requested)
        return;
    m_requested = true;
    restoreDispositions();
    emit quitRequested(first);
}
