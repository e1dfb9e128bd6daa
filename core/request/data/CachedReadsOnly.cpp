/*
 * Keeps one pointer per thread to the guard living there, so the static calls reach it without
 * being handed it. Refusals and deferred effects collect in that guard until Commit runs or drops
 * the effects.
 */
#include "core/request/data/CachedReadsOnly.h"

#include "platform/automation/Error.h"

#include <cassert>

namespace wq {

namespace {

thread_local CachedReadsOnly* current = nullptr;

} // namespace

CachedReadsOnly::CachedReadsOnly() {
    assert(current == nullptr);
    current = this;
}

CachedReadsOnly::~CachedReadsOnly() {
    if (!ended_) {
        current = nullptr;
    }
}

void CachedReadsOnly::Commit() {
    // Set so that the destructor leaves the thread's pointer alone: by then it may belong to a
    // later guard.
    ended_ = true;
    current = nullptr; // the effects run as they would without a guard
    if (refused_) {
        deferred_.clear();
        return;
    }
    for (auto& effect : deferred_) {
        try {
            effect();
        } catch (...) {
            // an effect handles its own failures, as it would have without the guard
        }
    }
    deferred_.clear();
}

bool CachedReadsOnly::Active() noexcept {
    return current != nullptr;
}

bool CachedReadsOnly::Refuse() noexcept {
    if (current == nullptr) {
        return false;
    }
    // Stays set for the rest of the guard's life, so one refusal makes Commit drop effects
    // deferred before or after it.
    current->refused_ = true;
    return true;
}

bool CachedReadsOnly::RefusedNow() noexcept {
    return current != nullptr && current->refused_;
}

void CachedReadsOnly::RaiseRefused() {
    Refuse();
    throw Error(kRefusedNumber, "DB", "The statement needs the database server, which this thread may not wait for.");
}

bool CachedReadsOnly::Defer(std::function<void()> effect) {
    if (current == nullptr) {
        return false;
    }
    current->deferred_.push_back(std::move(effect));
    return true;
}

} // namespace wq
