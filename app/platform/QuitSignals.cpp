#include "QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> Handled = { SIGTERM, SIGHUP, SIGINT };

int g_pipe[2] = { -1, -1 };
// The first signal has come; set in the handler itself, so that the second one is known even
// when the event loop is held up.
volatile std::sig_atomic_t g_received = 0;
struct sigaction g_previous[Handled.size()];
bool g_installed[Handled.size()] = {};

extern "C" void onQuitSignal(int signal)
{
    if (g_received != 0) {
        // The end the first signal began takes too long for whoever sent this one.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        // Delivered as soon as the handler returns and the signal is no longer blocked.
        raise(signal);
        return;
    }
    g_received = signal;
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("QuitSignals: no pipe for the signals; they end the program at once");
        return;
    }
    g_received = 0;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : Handled)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Handled.size(); ++i) {
        struct sigaction current = {};
        sigaction(Handled[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            continue;
        g_installed[i] = sigaction(Handled[i], &action, &g_previous[i]) == 0;
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (size_t i = 0; i < Handled.size(); ++i) {
        if (g_installed[i])
            sigaction(Handled[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    delete m_notifier;
    m_notifier = nullptr;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitSignals::readPipe()
{
    char bytes[16];
    ssize_t n;
    while ((n = read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            emit received(static_cast<unsigned char>(bytes[i]));
    }
}
