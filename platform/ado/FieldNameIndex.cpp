#include "platform/ado/FieldNameIndex.h"

#include <cstring>

namespace wq::platform {

namespace {
constexpr unsigned char Fold(unsigned char c) noexcept {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}
} // namespace

bool FieldNameIndex::EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Length and the first and last two characters: enough to tell the names of one row set apart,
// at a cost that does not grow with the name; the full compare settles the rest.
std::uint32_t FieldNameIndex::Hash(std::string_view name) noexcept {
    const std::size_t n = name.size();
    std::uint32_t h = static_cast<std::uint32_t>(n) * 0x9E3779B1u;
    if (n > 0) {
        auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(Fold(static_cast<unsigned char>(name[i]))); };
        std::uint32_t mix = at(0) | at(n - 1) << 8 | at(n > 1 ? 1 : 0) << 16 | at(n > 1 ? n - 2 : 0) << 24;
        h ^= mix * 0x85EBCA6Bu;
        h ^= h >> 15;
        h *= 0xC2B2AE35u;
        h ^= h >> 13;
    }
    return h;
}

FieldNameIndex::FieldNameIndex(const std::vector<std::string>& names) : names_(names) {
    std::size_t size = 8;
    while (size < names.size() * 2)
        size *= 2;
    slots_.assign(size, Slot{});
    mask_ = static_cast<std::uint32_t>(size - 1);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        std::uint32_t s = Hash(names_[i]) & mask_;
        bool duplicate = false;
        while (slots_[s].position != 0) {
            if (EqualsNoCase(names_[slots_[s].position - 1], names_[i])) {
                duplicate = true; // the first field of a name keeps it
                break;
            }
            s = (s + 1) & mask_;
        }
        if (!duplicate)
            slots_[s].position = static_cast<std::uint32_t>(i + 1);
    }
}

std::optional<std::size_t> FieldNameIndex::Find(std::string_view name) const noexcept {
    if (slots_.empty())
        return std::nullopt;
    std::uint32_t s = Hash(name) & mask_;
    while (slots_[s].position != 0) {
        const std::size_t i = slots_[s].position - 1;
        // Callers mostly spell a name as the query does: try the exact bytes first.
        const std::string& candidate = names_[i];
        if (candidate.size() == name.size() &&
            (std::memcmp(candidate.data(), name.data(), name.size()) == 0 || EqualsNoCase(candidate, name)))
            return i;
        s = (s + 1) & mask_;
    }
    return std::nullopt;
}

} // namespace wq::platform
