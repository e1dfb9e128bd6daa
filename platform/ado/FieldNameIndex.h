#pragma once
// Case-insensitive lookup of a field's position by its name, built once per record set so that
// reading a field by name costs a few compares and no allocation (the lookup is inline: it runs
// for every field read). When two fields share a name (a join without aliases) the first one
// wins, as in ADO. Case folding covers ASCII letters; other characters of a name compare exactly.

#include "platform/automation/Ascii.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

class FieldNameIndex {
public:
    FieldNameIndex() = default;
    explicit FieldNameIndex(const std::vector<std::string>& names);

    // The heap bytes the index holds (HeapBytes.h).
    std::size_t HeapBytes() const noexcept;

    std::optional<std::size_t> Find(std::string_view name) const noexcept {
        if (slots_.empty())
            return std::nullopt;
        std::uint32_t s = Hash(name) & mask_;
        while (slots_[s].position != 0) {
            const std::size_t i = slots_[s].position - 1;
            const std::string& candidate = names_[i];
            // Callers nearly always spell a name as the statement does: the byte compare settles
            // that at once, the case-insensitive one the rest.
            if (candidate.size() == name.size() &&
                (std::memcmp(candidate.data(), name.data(), name.size()) == 0 || ascii::EqualsNoCase(candidate, name)))
                return i;
            s = (s + 1) & mask_;
        }
        return std::nullopt;
    }

private:
    // Length and the first and last two characters: enough to tell the names of one row set
    // apart, at a cost that does not grow with the name; the full compare settles the rest.
    static std::uint32_t Hash(std::string_view name) noexcept {
        const std::size_t n = name.size();
        std::uint32_t h = static_cast<std::uint32_t>(n) * 0x9E3779B1u;
        if (n > 0) {
            auto at = [&](std::size_t i) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(ascii::Lower(name[i])));
            };
            const std::uint32_t mix = at(0) | at(n - 1) << 8 | at(n > 1 ? 1 : 0) << 16 | at(n > 1 ? n - 2 : 0) << 24;
            h ^= mix * 0x85EBCA6Bu;
            h ^= h >> 15;
            h *= 0xC2B2AE35u;
            h ^= h >> 13;
        }
        return h;
    }

    struct Slot {
        std::uint32_t position = 0; // 0 = empty, else field position + 1
    };
    std::vector<std::string> names_;
    std::vector<Slot> slots_; // open addressing, size a power of two
    std::uint32_t mask_ = 0;
};

} // namespace wq::platform
