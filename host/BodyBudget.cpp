/*
 * Counts the bytes that the shares hold under one mutex and queues the waits that do not fit,
 * first come, first served. Shares keep the State alive through a shared pointer and add to or
 * take from its counter as they grow, shrink and go. Whatever frees bytes or changes the queue
 * collects the waits that now fit while it holds the lock, and calls their callbacks only after it
 * has let go.
 */
#include "host/BodyBudget.h"

#include <utility>
#include <vector>

namespace wq::host {

struct BodyBudget::State {
    using Grants = std::vector<std::pair<std::function<void(Share)>, std::uint64_t>>;
    struct Waiter {
        Ticket ticket;
        std::uint64_t bytes;
        std::function<void(Share)> granted;
    };

    explicit State(std::uint64_t total) : total(total) {}

    // Takes the shares of the waits at the front that fit now; the caller hands them over once the lock is gone.
    Grants TakeFittingWaits() {
        Grants grants;
        // Looks at the front alone: with 70 of 100 bytes used and waits of 50 and 10, neither is
        // taken, though the 10 would fit, because the 50 came first.
        while (!waiters.empty() && used + waiters.front().bytes <= total) {
            used += waiters.front().bytes;
            grants.emplace_back(std::move(waiters.front().granted), waiters.front().bytes);
            waiters.pop_front();
        }
        return grants;
    }
    // To be called without the mutex: a callback that drops its share comes back through GiveBack,
    // which locks the same non-recursive mutex. The bytes are already counted in `used` by then.
    static void Grant(const std::shared_ptr<State>& state, Grants grants) {
        for (auto& [granted, bytes] : grants) {
            granted(Share(state, bytes));
        }
    }
    // Gives `bytes` back and grants the waits that fit then.
    static void GiveBack(const std::shared_ptr<State>& state, std::uint64_t bytes) {
        State::Grants grants;
        {
            const std::lock_guard lock(state->mutex);
            state->used -= bytes;
            grants = state->TakeFittingWaits();
        }
        Grant(state, std::move(grants));
    }

    const std::uint64_t total;
    std::mutex mutex;
    std::uint64_t used = 0;
    std::deque<Waiter> waiters;
    Ticket nextTicket = 1;
};

BodyBudget::Share::Share(Share&& other) noexcept
    : state_(std::move(other.state_)), bytes_(std::exchange(other.bytes_, 0)) {}

BodyBudget::Share& BodyBudget::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = std::move(other.state_);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

BodyBudget::Share::~Share() {
    Release();
}

void BodyBudget::Share::Release() {
    // A share that was moved from or already released has no state, so a second release gives
    // nothing back twice.
    if (state_) {
        State::GiveBack(state_, std::exchange(bytes_, 0));
        state_.reset();
    }
}

bool BodyBudget::Share::Resize(std::uint64_t bytes) {
    if (!state_) {
        return bytes == 0;
    }
    // Shrinking from 100 to 40 gives 60 back, and may run the callbacks of other waits on this
    // thread before it returns.
    if (bytes < bytes_) {
        State::GiveBack(state_, bytes_ - bytes);
        bytes_ = bytes;
        return true;
    }
    const std::lock_guard lock(state_->mutex);
    // `bytes` is at least `bytes_` here, so the difference cannot wrap. With 90 of 100 used,
    // growing from 20 to 35 asks for 15 more and is refused.
    if (state_->used + (bytes - bytes_) > state_->total) {
        return false;
    }
    state_->used += bytes - bytes_;
    bytes_ = bytes;
    return true;
}

BodyBudget::BodyBudget(std::uint64_t totalBytes) : state_(std::make_shared<State>(totalBytes)) {}

std::uint64_t BodyBudget::Total() const noexcept {
    return state_->total;
}

std::uint64_t BodyBudget::Used() const {
    const std::lock_guard lock(state_->mutex);
    return state_->used;
}

std::optional<BodyBudget::Share> BodyBudget::TryTake(std::uint64_t bytes) {
    const std::lock_guard lock(state_->mutex);
    if (!state_->waiters.empty() || state_->used + bytes > state_->total) {
        return std::nullopt;
    }
    state_->used += bytes;
    return Share(state_, bytes);
}

BodyBudget::Ticket BodyBudget::Wait(std::uint64_t bytes, std::function<void(Share)> granted) {
    State::Grants grants;
    Ticket ticket = 0;
    {
        const std::lock_guard lock(state_->mutex);
        ticket = state_->nextTicket++;
        // Even a wait that fits at once goes through the queue, so its callback may run before
        // Wait has returned the ticket.
        state_->waiters.push_back({ticket, bytes, std::move(granted)});
        grants = state_->TakeFittingWaits();
    }
    State::Grant(state_, std::move(grants));
    return ticket;
}

// Tickets are searched one by one; one that was granted, cancelled before or never given out is
// not found and gives false.
bool BodyBudget::Cancel(Ticket ticket) {
    State::Grants grants;
    bool waiting = false;
    {
        const std::lock_guard lock(state_->mutex);
        for (auto it = state_->waiters.begin(); it != state_->waiters.end(); ++it) {
            if (it->ticket == ticket) {
                state_->waiters.erase(it);
                waiting = true;
                break;
            }
        }
        // the wait gone may have been the one the others queued behind
        grants = state_->TakeFittingWaits();
    }
    State::Grant(state_, std::move(grants));
    return waiting;
}

} // namespace wq::host
