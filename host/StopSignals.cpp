/*
 * sigwait needs its signals blocked, so construct this before starting any thread that could
 * otherwise be interrupted by them.
 */
#include "host/StopSignals.h"

#include <pthread.h>

namespace wq::host {

StopSignals::StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int StopSignals::Wait() const {
    int signal = 0;
    sigwait(&signals_, &signal);
    return signal;
}

} // namespace wq::host
