/*
 * Turns a file that was already looked up, with its stat data, into a response head plus either
 * bytes in memory or a piece of the file to send. Answer settles the conditional headers first,
 * then the range, then compression, since each step can end the answer or rule out the next. File
 * bytes and gzip output come through two Copies caches, which call back to read or compress only
 * when they hold no current copy. Size and modification time serve both as the cache check and as
 * the source of the ETag.
 */
#include "host/StaticFiles.h"

#include "host/Gzip.h"
#include "host/HttpDate.h"
#include "host/ResponseHead.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"

#include "platform/scripting/UniqueFd.h"
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

namespace wq::host {

namespace {

std::string Hex(std::uint64_t value) {
    // A 64-bit value needs at most 16 hexadecimal digits, so to_chars cannot run out of room here.
    char text[20];
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    return std::string(text, end);
}

std::uint64_t ModifiedNanoseconds(const struct stat& status) {
    return static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000ULL +
           static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
}

// Reads exactly `length` bytes, the size the caller took from the stat data. Reaching the end
// early means that the file has shrunk since, and raises rather than giving fewer bytes than the
// head would announce; bytes added since are left out.
std::string ReadFile(const std::string& path, std::uint64_t length) {
    const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        throw Error(ErrorNumber::InternalError, "wqhost", "The file " + path + " cannot be read.");
    }
    std::string bytes(length, '\0');
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(file.Get(), bytes.data() + done, length - done, static_cast<off_t>(done));
        if (n <= 0) {
            throw Error(ErrorNumber::InternalError, "wqhost", "The file " + path + " changed while it was read.");
        }
        done += static_cast<std::uint64_t>(n);
    }
    return bytes;
}

// Whether an If-None-Match header names the ETag (weak comparison) or is "*".
bool MatchesETag(std::string_view header, const std::string& etag) {
    std::size_t start = 0;
    // Walks the comma-separated list. The last part sets `start` to size + 1, which ends the loop;
    // an empty header gives one empty tag, which matches nothing.
    while (start <= header.size()) {
        std::size_t end = header.find(',', start);
        if (end == std::string_view::npos) {
            end = header.size();
        }
        std::string_view tag = platform::ascii::Trim(header.substr(start, end - start));
        start = end + 1;
        if (tag == "*") {
            return true;
        }
        if (tag.starts_with("W/")) {
            tag.remove_prefix(2);
        }
        if (tag == etag) {
            return true;
        }
    }
    return false;
}

// The whole text must be decimal digits: "12x", "+5", an empty text and a number beyond 64 bits
// all give nullopt, so ParseRange ignores such a header.
std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Size and nanosecond time in hexadecimal, within quotes: 1000 bytes modified one second after the
// epoch give "3e8-3b9aca00".
std::string StaticFiles::ETag(const struct stat& status) {
    return "\"" + Hex(static_cast<std::uint64_t>(status.st_size)) + "-" + Hex(ModifiedNanoseconds(status)) + "\"";
}

// For a size of 1000, "bytes=0-99" gives 0 to 99, "bytes=900-" gives 900 to 999, "bytes=-300"
// gives 700 to 999 and "bytes=900-5000" is cut to 900 to 999. "bytes=1000-" cannot be met and
// gives Range{1, 0}, while "bytes=5-2" is bad syntax and gives nullopt.
std::optional<StaticFiles::Range> StaticFiles::ParseRange(std::string_view header, std::uint64_t size) {
    header = platform::ascii::Trim(header);
    constexpr std::string_view kUnit = "bytes=";
    if (header.size() <= kUnit.size() || !platform::ascii::EqualsNoCase(header.substr(0, kUnit.size()), kUnit)) {
        return std::nullopt;
    }
    const std::string_view spec = platform::ascii::Trim(header.substr(kUnit.size()));
    if (spec.find(',') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view firstText = platform::ascii::Trim(spec.substr(0, dash));
    const std::string_view lastText = platform::ascii::Trim(spec.substr(dash + 1));
    Range range;
    if (firstText.empty()) {
        // The last n bytes.
        const auto suffix = Number(lastText);
        if (!suffix) {
            return std::nullopt;
        }
        if (*suffix == 0 || size == 0) {
            return Range{1, 0};
        }
        range.first = *suffix >= size ? 0 : size - *suffix;
        range.last = size - 1;
        return range;
    }
    const auto first = Number(firstText);
    if (!first) {
        return std::nullopt;
    }
    // An empty file gets 0 here because size - 1 would wrap around; every first position then
    // fails the check against size below.
    std::optional<std::uint64_t> last = size == 0 ? std::optional<std::uint64_t>(0) : std::optional(size - 1);
    if (!lastText.empty()) {
        last = Number(lastText);
        if (!last || *last < *first) {
            return std::nullopt;
        }
    }
    if (*first >= size) {
        return Range{1, 0};
    }
    range.first = *first;
    range.last = std::min(*last, size - 1);
    return range;
}

// The mutex is released while `make` reads or compresses, so a slow file does not hold up other
// look-ups. Two threads may therefore make the same copy; the later one replaces the earlier.
// Callers share the bytes by pointer, so dropping an entry does not disturb an answer still being
// sent.
std::shared_ptr<const std::string> StaticFiles::Copies::Get(const FileLookup::Found& file,
                                                            const std::function<std::string()>& make) {
    const auto current = [&](const Copy& copy) {
        return copy.size == file.status.st_size && copy.modified.tv_sec == file.status.st_mtim.tv_sec &&
               copy.modified.tv_nsec == file.status.st_mtim.tv_nsec;
    };
    {
        const std::lock_guard lock(mutex_);
        if (const auto it = copies_.find(file.path); it != copies_.end() && current(it->second)) {
            return it->second.bytes;
        }
    }
    auto bytes = std::make_shared<const std::string>(make());
    const std::lock_guard lock(mutex_);
    // `copies_`, `order_` and `bytes_` must change together: each path in the map stands once in
    // the list, and `bytes_` is the sum of the sizes kept.
    if (const auto it = copies_.find(file.path); it != copies_.end()) {
        bytes_ -= it->second.bytes->size();
        copies_.erase(it);
        order_.remove(file.path);
    }
    // Drops the copies that were stored first, whether or not they were used lately, until the new
    // one fits.
    while (!order_.empty() && bytes_ + bytes->size() > kCacheBytes) {
        const auto oldest = copies_.find(order_.front());
        bytes_ -= oldest->second.bytes->size();
        copies_.erase(oldest);
        order_.pop_front();
    }
    if (bytes->size() <= kCacheBytes) {
        copies_.emplace(file.path, Copy{file.status.st_size, file.status.st_mtim, bytes});
        order_.push_back(file.path);
        bytes_ += bytes->size();
    }
    return bytes;
}

std::shared_ptr<const std::string> StaticFiles::Contents(const FileLookup::Found& file) {
    // A file above kReadWhole is cut to its first kReadWhole bytes and kept that way under its
    // path. Answer does not pick up such a cut copy, because it reads `whole_` only for files
    // within that limit.
    const auto size = std::min<std::uint64_t>(static_cast<std::uint64_t>(file.status.st_size), kReadWhole);
    return whole_.Get(file, [&] { return ReadFile(file.path, size); });
}

StaticAnswer StaticFiles::Answer(const FileLookup::Found& file, const std::string& contentType,
                                 const RequestFacts& facts, bool compress, bool close, int status) {
    const auto size = static_cast<std::uint64_t>(file.status.st_size);
    const std::string etag = ETag(file.status);
    // The compressed form is another representation: its own tag.
    const std::string gzipTag = etag.substr(0, etag.size() - 1) + "-gz\"";
    const std::time_t modified = file.status.st_mtim.tv_sec;
    const bool head = facts.method == "HEAD";
    StaticAnswer answer;
    answer.status = status;

    // Must be the last step of every path: it writes the head text and returns a copy of the
    // answer, so later changes to either would be lost.
    auto finish = [&](ResponseHead& response) {
        response.AddConnection(close, facts.version == 10);
        answer.head = response.Text();
        return answer;
    };
    const bool gzipWanted = compress && size <= kLargestCompressed && Gzip::Compressible(contentType) &&
                            Gzip::Accepted(facts.Header("Accept-Encoding"));
    // `common` reads this variable by reference when it is called. A 304 thus carries the tag of
    // the form a full answer would have, and the variable is set again once the range is known.
    bool gzip = gzipWanted;
    auto common = [&](ResponseHead& response) {
        response.Add("Last-Modified", HttpDate::Format(modified));
        response.Add("ETag", gzip ? gzipTag : etag);
    };

    if (status == 200) {
        bool notModified = false;
        // If-Modified-Since counts only when there is no If-None-Match. Either tag matches, since
        // the client may hold the plain or the compressed form.
        if (facts.HasHeader("If-None-Match")) {
            const std::string tags = facts.Header("If-None-Match");
            notModified = MatchesETag(tags, etag) || MatchesETag(tags, gzipTag);
        } else if (const auto since = HttpDate::Parse(facts.Header("If-Modified-Since"))) {
            notModified = modified <= *since;
        }
        if (notModified) {
            answer.status = 304;
            ResponseHead response(304);
            common(response);
            return finish(response);
        }
    }

    std::optional<Range> range;
    if (status == 200 && facts.HasHeader("Range") && facts.method == "GET") {
        range = ParseRange(facts.Header("Range"), size);
        if (range && facts.HasHeader("If-Range")) {
            const std::string ifRange(platform::ascii::Trim(facts.Header("If-Range")));
            const auto date = HttpDate::Parse(ifRange);
            // A date holds while the file is no newer than it; anything else must equal the plain
            // ETag exactly. The "-gz" tag fails on purpose, because ranges are cut from the
            // uncompressed bytes.
            if (date ? modified > *date : ifRange != etag) {
                range.reset(); // the client's copy is not this one: the whole file
            }
        }
    }
    if (range && !range->Satisfiable()) {
        answer.status = 416;
        ResponseHead response(416);
        response.Add("Content-Range", "bytes */" + std::to_string(size));
        response.Add("Content-Length", "0");
        common(response);
        return finish(response);
    }

    // A range goes out uncompressed, as its offsets count the plain file's bytes.
    gzip = gzipWanted && !range;
    ResponseHead response(range ? 206 : status);
    answer.status = range ? 206 : status;
    response.Add("Content-Type", contentType);
    response.Add("Accept-Ranges", "bytes");
    // This tests the requested status, so a 206 gets the validators too, while an error page sent
    // as a file does not.
    if (status == 200) {
        common(response);
    }
    if (gzip) {
        auto bytes = compressed_.Get(file, [&] { return Gzip::Compress(ReadFile(file.path, size)); });
        response.Add("Content-Encoding", "gzip");
        response.Add("Vary", "Accept-Encoding");
        response.Add("Content-Length", std::to_string(bytes->size()));
        if (!head) {
            answer.body = std::move(bytes);
        }
        return finish(response);
    }
    // The plain form also depends on Accept-Encoding here, so shared caches must be told even
    // though nothing was compressed.
    if (Gzip::Compressible(contentType) && compress) {
        response.Add("Vary", "Accept-Encoding");
    }
    const std::uint64_t offset = range ? range->first : 0;
    // Both ends are included: 0 to 99 is 100 bytes.
    const std::uint64_t length = range ? range->last - range->first + 1 : size;
    if (range) {
        response.Add("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) +
                                          "/" + std::to_string(size));
    }
    response.Add("Content-Length", std::to_string(length));
    if (!head) {
        if (size <= kReadWhole) {
            auto whole = whole_.Get(file, [&] { return ReadFile(file.path, size); });
            // A full answer shares the cached string; a range gets its own copy of the part.
            answer.body =
                length == size ? std::move(whole) : std::make_shared<const std::string>(whole->substr(offset, length));
        } else {
            answer.inMemory = false;
            answer.path = file.path;
            answer.offset = offset;
            answer.length = length;
        }
    }
    return finish(response);
}

} // namespace wq::host
