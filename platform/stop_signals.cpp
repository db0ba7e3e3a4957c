#include "platform/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "platform/file_beside.h"

namespace ts {

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_signal = 0;
StopAction g_action = nullptr;
pid_t g_group = 0;

void OnStopSignal(int sig) {
    g_signal = sig;
    if (g_pipe[1] >= 0) {
        const char b = 1;
        const ssize_t ignored = write(g_pipe[1], &b, 1);
        (void)ignored;
    }
}

}  // namespace

void InstallStopSignals() {
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a blocked write or wait returns, and sees the signal.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
}

int StopSignalFd() {
    return g_pipe[0];
}

void SetStopAction(StopAction action) {
    g_action = action;
}

void SetStopGroup(pid_t group) {
    g_group = group;
}

void StopIfSignalled() {
    const int sig = g_signal;
    if (sig == 0)
        return;
    if (g_group > 0)
        kill(-g_group, SIGTERM);
    // A save being written goes with the program: its target stays as it was.
    RemoveHeldTemporaries();
    if (g_action)
        g_action(sig);
    std::_Exit(128 + sig);
}

}  // namespace ts
