#pragma once
// gzip compression of answers: when a client accepts it, for which content types, and the compression itself.

#include <string>
#include <string_view>

namespace wq::host {

class Gzip {
public:
    // Whether an Accept-Encoding header accepts gzip (an entry "gzip" or "*" without q=0).
    static bool Accepted(std::string_view acceptEncoding);
    // Whether a content type is text worth compressing: text/*, and the JavaScript, JSON, XML and SVG types.
    static bool Compressible(std::string_view contentType);
    // The gzip form of `data`.
    static std::string Compress(std::string_view data);
};

} // namespace wq::host
