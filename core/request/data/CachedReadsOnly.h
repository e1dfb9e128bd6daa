#pragma once
// A try at answering on a thread that must never wait on the database server (the host's I/O thread answering a
// page from the page cache). While a guard lives on a thread, the DB objects of that thread answer only what the
// query cache holds: opening a connection, and so every statement the cache cannot answer (a read it does not
// hold or holds expired, a write, a transaction), is refused before anything reaches the server. A refusal marks
// the thread's try refused and the statement fails with kRefusedNumber; the reports and logs of the visit write
// nothing while a guard lives (a report refuses the try too, so that the run that follows makes it once).
//
// The refused state is the thread's, not the error's: code that catches the error cannot hide it, and whoever
// made the guard asks Refused() at the end and, when it is set, drops everything the try made and runs the request
// the usual way. What would show once the try answers (the page hit handed to its writer) waits in the guard
// (Defer) and happens at Commit, or never. One guard per thread at a time.

#include <functional>
#include <vector>

namespace wq {

class CachedReadsOnly {
public:
    // The error a refused statement raises (where its member raises at all).
    static constexpr long kRefusedNumber = 3760;

    CachedReadsOnly();
    CachedReadsOnly(const CachedReadsOnly&) = delete;
    CachedReadsOnly& operator=(const CachedReadsOnly&) = delete;
    // Ends the try; what waits for Commit is dropped.
    ~CachedReadsOnly();

    // Whether something of the try was refused.
    bool Refused() const noexcept { return refused_; }
    // Ends the try and runs what waited for it (in order), unless it was refused. Effects that fail are passed over.
    void Commit();

    // Whether a guard lives on this thread.
    static bool Active() noexcept;
    // Marks the try of this thread refused: true when a guard lives on it (the caller then does nothing), false
    // otherwise (nothing marked).
    static bool Refuse() noexcept;
    // Whether a guard lives on this thread and its try was refused.
    static bool RefusedNow() noexcept;
    // Refuses (when a guard lives) and raises kRefusedNumber.
    [[noreturn]] static void RaiseRefused();
    // With a guard on this thread: keeps the effect for its Commit, true. Without one: false (the caller acts now).
    static bool Defer(std::function<void()> effect);

private:
    bool refused_ = false;
    bool ended_ = false;
    std::vector<std::function<void()>> deferred_;
};

} // namespace wq
