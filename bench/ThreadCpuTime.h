#pragma once
// The CPU time the calling thread has used (the database server's share is not in it): what the benchmark servers
// measure a rendering in the process by, a figure the neighbours of a shared machine barely move.

#include <chrono>
#include <ctime>

namespace wq::bench {

inline std::chrono::microseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) +
           std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace wq::bench
