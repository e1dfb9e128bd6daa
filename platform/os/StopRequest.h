#pragma once
// The process-wide request to stop: set by the background service when it is asked to end (from its signal
// handler, so Request is async-signal-safe), read by the long runs of the core between their units of work (the
// request files of the queue, the rows of the schedule, the sites of the statistics), which then end at that
// boundary and leave the rest for the next run. Only the service sets it; other programs never see it set.

namespace wq::platform {

class StopRequest {
public:
    // Async-signal-safe.
    static void Request() noexcept;
    static bool Requested() noexcept;
    static void Clear() noexcept;
};

} // namespace wq::platform
