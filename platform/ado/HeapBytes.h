#pragma once
// What objects hold on the heap, counted as the allocator hands the bytes out: each allocation with its header,
// rounded up to the allocator's granule. The measure of what keeping a record set costs (the query cache's size).

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace wq::platform {

// What an allocation of `size` bytes takes: glibc's malloc adds a header of 8 bytes and rounds to 16, 32 at least;
// jemalloc's size classes come to about the same on average.
constexpr std::size_t AllocationBytes(std::size_t size) noexcept {
    return size == 0 ? 0 : std::max<std::size_t>(32, (size + 8 + 15) & ~std::size_t{15});
}

// A string's heap bytes: none while the text is short enough to sit inside the object.
inline std::size_t StringHeapBytes(const std::string& s) noexcept {
    const char* inside = reinterpret_cast<const char*>(&s);
    if (s.data() >= inside && s.data() < inside + sizeof(s)) {
        return 0;
    }
    return AllocationBytes(s.capacity() + 1);
}

// A vector's own buffer (not what its elements hold).
template <class T> std::size_t VectorHeapBytes(const std::vector<T>& v) noexcept {
    return AllocationBytes(v.capacity() * sizeof(T));
}

} // namespace wq::platform
