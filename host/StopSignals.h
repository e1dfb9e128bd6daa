#pragma once
// SIGINT and SIGTERM taken as requests to stop: blocked from construction on in the constructing thread and every
// thread it starts afterwards, and received only by Wait, so that no thread of the host is interrupted by them.
// SIGPIPE is ignored: a client that went away is a failed write, not the end of the program.

#include <csignal>

namespace wq::host {

class StopSignals {
public:
    StopSignals();
    // Waits for the next SIGINT or SIGTERM and returns its number.
    int Wait() const;

private:
    sigset_t signals_;
};

} // namespace wq::host
