/*
 * Builds the hash table that Find probes: a name starts at its hashed slot and moves on to the
 * next free one, unless an equal name already sits on the way.
 */
#include "platform/ado/FieldNameIndex.h"

#include "platform/ado/HeapBytes.h"

namespace wq::platform {

FieldNameIndex::FieldNameIndex(const std::vector<std::string>& names) : names_(names) {
    std::size_t size = 8;
    // At least two slots per name keep some slot empty, which is what ends the probe loops; 5
    // names give 16 slots.
    while (size < names.size() * 2)
        size *= 2;
    slots_.assign(size, Slot{});
    mask_ = static_cast<std::uint32_t>(size - 1);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        std::uint32_t s = Hash(names_[i]) & mask_;
        bool duplicate = false;
        while (slots_[s].position != 0) {
            if (ascii::EqualsNoCase(names_[slots_[s].position - 1], names_[i])) {
                duplicate = true; // the first field of a name keeps it
                break;
            }
            s = (s + 1) & mask_;
        }
        if (!duplicate)
            slots_[s].position = static_cast<std::uint32_t>(i + 1);
    }
}

std::size_t FieldNameIndex::HeapBytes() const noexcept {
    std::size_t bytes = VectorHeapBytes(names_) + VectorHeapBytes(slots_);
    for (const std::string& name : names_)
        bytes += StringHeapBytes(name);
    return bytes;
}

} // namespace wq::platform
