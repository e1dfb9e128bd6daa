/*
 * Decides from the request's Accept-Encoding and the answer's content type whether gzip applies,
 * and compresses a whole answer in memory in one step. The three functions share no state.
 */
#include "host/Gzip.h"

#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"

#include <zlib.h>

namespace wq::host {

namespace {

constexpr int kGzipWindowBits = 15 + 16; // the deflate window with a gzip header and trailer

} // namespace

bool Gzip::Accepted(std::string_view acceptEncoding) {
    bool star = false;
    std::size_t start = 0;
    // The last entry sets `start` one past the size, which ends the loop; an empty header gives
    // one empty entry and so false.
    while (start <= acceptEncoding.size()) {
        std::size_t end = acceptEncoding.find(',', start);
        if (end == std::string_view::npos) {
            end = acceptEncoding.size();
        }
        std::string_view entry = platform::ascii::Trim(acceptEncoding.substr(start, end - start));
        start = end + 1;
        std::string_view coding = entry;
        bool refused = false;
        if (const std::size_t semicolon = entry.find(';'); semicolon != std::string_view::npos) {
            coding = platform::ascii::Trim(entry.substr(0, semicolon));
            std::string parameters = platform::ascii::Lower(entry.substr(semicolon + 1));
            std::erase(parameters, ' ');
            // Refused when the parameter consists of nothing but the characters of "q=0.": "q=0"
            // and "q=0.000" are, while "q=0.5" has a 5 and is accepted.
            refused = parameters.starts_with("q=0") && parameters.find_first_not_of("q=0.", 0) == std::string::npos;
        }
        // An entry for gzip itself decides at once, whatever "*" says: "*;q=0, gzip" is accepted
        // and "gzip;q=0, *" is not.
        if (platform::ascii::EqualsNoCase(coding, "gzip")) {
            return !refused;
        }
        if (coding == "*") {
            star = !refused;
        }
    }
    return star;
}

bool Gzip::Compressible(std::string_view contentType) {
    // Parameters are cut off first, so "text/html; charset=utf-8" is judged as "text/html".
    const std::string type =
        platform::ascii::Lower(platform::ascii::Trim(contentType.substr(0, contentType.find(';'))));
    return type.starts_with("text/") || type == "application/javascript" || type == "application/x-javascript" ||
           type == "application/json" || type == "application/xml" || type == "application/xhtml+xml" ||
           type == "application/rss+xml" || type == "image/svg+xml";
}

std::string Gzip::Compress(std::string_view data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw Error(ErrorNumber::InternalError, "wqhost", "zlib could not start a compression.");
    }
    // deflateBound gives the largest size the result can have, so a single deflate call with
    // Z_FINISH has room to finish.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const std::size_t written = stream.total_out;
    // The stream is freed before the result is judged, so the raise below leaks nothing.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw Error(ErrorNumber::InternalError, "wqhost", "zlib could not compress an answer.");
    }
    out.resize(written);
    return out;
}

} // namespace wq::host
