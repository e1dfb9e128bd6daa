#pragma once
// What the held-stock reads of a thread counted that can change without a write: a basket holds its lines while its
// expiry lies after the request's second, so it stops holding when that second comes, with no write to bump a
// generation. While a HeldStockWatch lives on a thread, each held-stock read notes the earliest expiry among the
// baskets it counted; an answer made of those reads counts the same baskets until that second, and no longer.
// Nested watches each see the reads made while they live. Per thread; a watch is not shared.

#include "core/shop/ShopSql.h"

#include <string>

namespace wq {

class HeldStockWatch {
public:
    HeldStockWatch() noexcept : outer_(current_) { current_ = this; }
    HeldStockWatch(const HeldStockWatch&) = delete;
    HeldStockWatch& operator=(const HeldStockWatch&) = delete;
    ~HeldStockWatch() {
        current_ = outer_;
        if (outer_) {
            outer_->Take(*this);
        }
    }

    // Called by a held-stock read with the earliest expiry of the baskets it counted, as the literal
    // shopsql::NowLiteral writes ("YYYY-MM-DD HH:MM:SS").
    static void NoteFirstExpiry(const std::string& literal) {
        if (current_) {
            current_->Add(literal);
        }
    }
    // Called by a held-stock read that counted baskets whose earliest expiry it could not read.
    static void NoteUnknownExpiry() noexcept {
        if (current_) {
            current_->unknown_ = true;
        }
    }

    // The earliest expiry noted ("" when none was).
    const std::string& FirstExpiry() const noexcept { return first_; }
    // Whether a read counted baskets of an unknown expiry (an answer of it is known to hold for no time).
    bool Unknown() const noexcept { return unknown_; }

    // Whether reads whose earliest counted expiry is `first` ("" none) count the same baskets at this second: the
    // same rule as the reads' own "b.expires > now".
    static bool StillCounts(const std::string& first) { return first.empty() || shopsql::NowLiteral() < first; }

private:
    void Add(const std::string& literal) {
        if (first_.empty() || literal < first_) {
            first_ = literal;
        }
    }
    void Take(const HeldStockWatch& inner) {
        if (!inner.first_.empty()) {
            Add(inner.first_);
        }
        unknown_ = unknown_ || inner.unknown_;
    }

    static inline thread_local HeldStockWatch* current_ = nullptr;
    HeldStockWatch* outer_;
    std::string first_;
    bool unknown_ = false;
};

} // namespace wq
