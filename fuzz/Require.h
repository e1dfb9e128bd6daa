#pragma once
// A promise of the code under fuzzing that the input broke: the run stops, and libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace wq::fuzz {

inline void Require(bool kept, std::string_view promise) {
    if (!kept) {
        std::fprintf(stderr, "Broken promise: %.*s\n", static_cast<int>(promise.size()), promise.data());
        std::abort();
    }
}

// The input as text.
inline std::string_view Text(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace wq::fuzz
