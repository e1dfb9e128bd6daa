#pragma once
// The memory that the request bodies held before their page runs (urlencoded forms, small bodies, and a chunked body
// until it passes the preload size and goes to its spool file) may take together, process-wide (HOST_BODY_MEMORY_MB). A
// body takes its share before it is received and keeps it until its request has ended, so what the bodies and their
// parsed forms hold never passes the total. A share that does not fit waits, in the order asked: a later body never
// takes memory an earlier one waits for.
//
// Thread-safe: the connections of every I/O thread take and give back shares; a waiting share is granted on the
// thread that gave back the memory it needed (or at once in Wait, when it fits).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace wq::host {

class BodyBudget {
    struct State;

public:
    // What one body holds of the budget; given back when the share goes. An empty share holds nothing.
    class Share {
    public:
        Share() = default;
        Share(Share&& other) noexcept;
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share();

        std::uint64_t Bytes() const noexcept { return bytes_; }
        // Makes the share `bytes` large without waiting (a body whose size shows only as it arrives): false, and
        // the share as it was, when the rest does not fit now. A body already arriving goes before the waits, so
        // that it ends, and gives its share back, sooner. A smaller size gives memory back.
        bool Resize(std::uint64_t bytes);
        void Release();

    private:
        friend class BodyBudget;
        Share(std::shared_ptr<State> state, std::uint64_t bytes) : state_(std::move(state)), bytes_(bytes) {}

        std::shared_ptr<State> state_; // outlives the budget while a request still holds a share
        std::uint64_t bytes_ = 0;
    };
    using Ticket = std::uint64_t;

    explicit BodyBudget(std::uint64_t totalBytes);

    std::uint64_t Total() const noexcept;
    // The bytes the shares hold now.
    std::uint64_t Used() const;
    // The share at once, when it fits and no share waits before it; nullopt otherwise.
    std::optional<Share> TryTake(std::uint64_t bytes);
    // Queues the share: `granted` gets it as soon as it fits behind the earlier waits (called by Wait itself when
    // it fits now). A share larger than the total never fits: the caller refuses such a body instead of waiting.
    Ticket Wait(std::uint64_t bytes, std::function<void(Share)> granted);
    // Takes the wait out of the queue: true when it was still waiting (`granted` is then never called); false when
    // the share was granted already (the caller gets it, or has it, through `granted`).
    bool Cancel(Ticket ticket);

private:
    std::shared_ptr<State> state_;
};

} // namespace wq::host
