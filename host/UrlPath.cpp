/*
 * Turns the raw path of a request into one normal form, or refuses it with a reason. Escapes are
 * decoded once, before the path is split, so an escaped "/" or ".." acts like a plain one:
 * "/a/%2e%2e/b" gives "/b". Extension works on any path text.
 */
#include "host/UrlPath.h"

#include "platform/automation/Ascii.h"

#include <vector>

namespace wq::host {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<std::string> UrlPath::Decode(std::string_view raw) {
    Refusal refusal = Refusal::Malformed;
    return Decode(raw, refusal);
}

std::optional<std::string> UrlPath::Decode(std::string_view raw, Refusal& refusal) {
    // Set first, so that each plain nullopt below means Malformed; only the length checks change
    // it.
    refusal = Refusal::Malformed;
    if (raw.empty() || raw.front() != '/') {
        return std::nullopt;
    }
    // An escape takes three characters for one byte, so a longer raw text is refused before any
    // decoding.
    if (raw.size() > kMaxLength * 3) {
        refusal = Refusal::TooLong;
        return std::nullopt;
    }
    std::string decoded;
    decoded.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size() || HexValue(raw[i + 1]) < 0 || HexValue(raw[i + 2]) < 0) {
                return std::nullopt;
            }
            c = static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
            i += 2;
        }
        if (c == '\0' || c == '\\') {
            return std::nullopt;
        }
        decoded += c;
    }
    // The segments are views into `decoded`, which must not change from here on.
    std::vector<std::string_view> segments;
    const std::string_view text(decoded);
    std::size_t start = 1;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view segment = text.substr(start, end - start);
        if (segment.size() > kMaxSegment) {
            refusal = Refusal::TooLong;
            return std::nullopt;
        }
        if (segment == "..") {
            // A ".." with nothing left to remove would climb above the root, so the path is
            // refused.
            if (segments.empty()) {
                return std::nullopt;
            }
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    const std::string_view last = text.substr(text.rfind('/') + 1);
    // A path that ends in "/", "." or ".." names a folder and keeps a final slash: "/a/b/.." gives
    // "/a/".
    const bool folder = last.empty() || last == "." || last == "..";
    std::string path;
    for (const std::string_view segment : segments) {
        path += '/';
        path += segment;
    }
    if (path.empty() || folder) {
        path += '/';
    }
    if (path.size() > kMaxLength) {
        refusal = Refusal::TooLong;
        return std::nullopt;
    }
    return path;
}

// Looks only behind the last slash: "/x/Page.TXT" gives ".txt", "/a.b/c" gives an empty string.
std::string UrlPath::Extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : platform::ascii::Lower(name.substr(dot));
}

} // namespace wq::host
