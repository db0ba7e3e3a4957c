#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace ts {

// Starts a thread that takes no signals, so that a signal sent to the
// process reaches the thread that started it: there its handlers run, and
// the signals it holds while it names a temporary file stay held. (A helper
// thread taking a stop signal could end the program between a temporary
// file's creation and its entry in the table that removes it.)
template <class Work>
std::thread SignalFreeThread(Work&& work) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        std::thread t(std::forward<Work>(work));
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return t;
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        throw;
    }
}

}  // namespace ts
