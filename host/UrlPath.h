#pragma once
// The path of a request URL as the host serves it: percent-decoded once and normalised, or refused.

#include <optional>
#include <string>
#include <string_view>

namespace wq::host {

class UrlPath {
public:
    static constexpr std::size_t kMaxSegment = 255; // the longest name a folder can hold
    static constexpr std::size_t kMaxLength = 4096; // the longest path the kernel takes

    // The decoded path of `raw` (the request target up to "?"): every "%" and two hexadecimal digits decoded once,
    // "." segments and empty segments dropped, ".." taking the segment before it away; a trailing "/" is kept.
    // nullopt (the request is refused with 400 and nothing is read) when `raw` does not begin with "/", when a "%"
    // is not followed by two hexadecimal digits, when the path holds a NUL or a backslash (before or after
    // decoding), when a ".." would leave the root, or when a segment or the whole path is longer than the limits.
    static std::optional<std::string> Decode(std::string_view raw);
    // Why a path was refused: not a path as the host takes them, or longer than it takes (the whole, or a segment).
    enum class Refusal { Malformed, TooLong };
    // As Decode, saying in `refusal` why when it gives nullopt.
    static std::optional<std::string> Decode(std::string_view raw, Refusal& refusal);

    // The extension of the last segment with its dot, in lower case ("" when it has none).
    static std::string Extension(std::string_view path);
};

} // namespace wq::host
