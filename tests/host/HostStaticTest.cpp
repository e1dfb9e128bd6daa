// Static files over real HTTP: validators and 304, single byte ranges (206, 416), HEAD, gzip for text when the
// client accepts it and the server compresses, and large files sent in pieces.

#include "tests/host/HostFixture.h"

#include "host/HttpDate.h"

#include <zlib.h>

#include <ctime>

namespace wq::host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Before each test the fixture writes three files into the site's folder: ten bytes of digits, a
// repetitive HTML page and a binary of about 3 MB. It keeps the last two in memory as page and
// big, so answers can be compared byte for byte. Each test starts the host, then sends requests
// whose headers choose between a full, partial, compressed or empty answer. Gunzip turns a
// compressed body back into text for the comparison with page.
std::string Gunzip(const std::string& data) {
    z_stream stream{};
    // 15 is the largest window; adding 16 makes zlib expect a gzip header and trailer instead of
    // its own format.
    inflateInit2(&stream, 15 + 16);
    // The whole text is inflated in one call, so the room must suffice at once: 20 times the input
    // plus 1 KB. Text that shrank further than that would come out cut short.
    std::string out(data.size() * 20 + 1024, '\0');
    // The cast only satisfies zlib's type; inflate does not write to its input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

class HostStaticTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        root.Put("wwwroot/sites/4711/ten.txt", "0123456789");
        // The lines differ only in their number and come to 94890 bytes.
        for (int i = 0; i < 2000; ++i) {
            page += "<p>line " + std::to_string(i) + " of a page that compresses well</p>\n";
        }
        root.Put("wwwroot/sites/4711/page.html", page);
        // The odd 17 bytes keep the size off any round piece size, so the last piece is a short
        // one.
        big.resize(3 * 1024 * 1024 + 17);
        for (std::size_t i = 0; i < big.size(); ++i) {
            // Steps of 7 through 26 letters (a, h, o, v, c and so on) repeat only after 26 bytes,
            // so a lost or swapped piece of a power-of-two size shows up in the comparison.
            big[i] = static_cast<char>('a' + (i * 7) % 26);
        }
        root.Put("wwwroot/sites/4711/big.bin", big);
    }
    std::string page;
    std::string big;
};

TEST_F(HostStaticTest, ValidatorsAnswerNotModified) {
    StartHost();
    const auto first = Get("/ten.txt");
    ASSERT_EQ(first.status, 200);
    // The tag keeps its quotes, so it can be put into the request headers below as it is.
    const std::string etag = first.Header("etag");
    EXPECT_THAT(etag, MatchesRegex("\"[0-9a-f]+-[0-9a-f]+\""));
    const std::string modified = first.Header("last-modified");
    EXPECT_THAT(modified, HasSubstr(" GMT"));
    EXPECT_EQ(first.Header("accept-ranges"), "bytes");

    struct Case {
        std::vector<std::string> headers;
        long status;
    };
    // If-None-Match compares weakly, so W/ before the tag still matches. The date a year back is
    // older than the file just written, and a date that cannot be parsed is ignored; both give the
    // full file.
    const Case cases[] = {
        {{"If-None-Match: " + etag}, 304},
        {{"If-None-Match: \"other\", W/" + etag}, 304},
        {{"If-None-Match: \"other\""}, 200},
        {{"If-Modified-Since: " + modified}, 304},
        {{"If-Modified-Since: " + HttpDate::Format(std::time(nullptr) - 365 * 86400)}, 200},
        {{"If-None-Match: \"other\"", "If-Modified-Since: " + modified}, 200}, // the tag decides
        {{"If-Modified-Since: yesterday"}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers.back());
        const auto result = Get("/ten.txt", c.headers);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.status == 304 ? "" : "0123456789");
    }
}

TEST_F(HostStaticTest, ASingleRangeIsAnsweredPartially) {
    StartHost();
    const std::string etag = Get("/ten.txt").Header("etag");
    struct Case {
        std::vector<std::string> headers;
        long status;
        const char* body;
        const char* contentRange;
    };
    // Both ends of a range are included, so 2-5 is four bytes. In a file of ten, -3 means the last
    // three and starts at 7, an end of 100 is cut to 9, and a start of 10 is past the last byte,
    // hence 416. An unknown unit or an outdated If-Range tag gives the whole file.
    const Case cases[] = {
        {{"Range: bytes=2-5"}, 206, "2345", "bytes 2-5/10"},
        {{"Range: bytes=7-"}, 206, "789", "bytes 7-9/10"},
        {{"Range: bytes=-3"}, 206, "789", "bytes 7-9/10"},
        {{"Range: bytes=5-100"}, 206, "56789", "bytes 5-9/10"},
        {{"Range: bytes=10-"}, 416, "", "bytes */10"},
        {{"Range: bytes=0-1,4-5"}, 200, "0123456789", ""}, // several parts: the whole file
        {{"Range: lines=1-2"}, 200, "0123456789", ""},
        {{"Range: bytes=2-5", "If-Range: " + etag}, 206, "2345", "bytes 2-5/10"},
        {{"Range: bytes=2-5", "If-Range: \"old\""}, 200, "0123456789", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers.front() + (c.headers.size() > 1 ? " + " + c.headers.back() : ""));
        const auto result = Get("/ten.txt", c.headers);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.Header("content-range"), c.contentRange);
    }
    // A range of a file sent in pieces.
    const auto part = Get("/big.bin", {"Range: bytes=1000000-1000009"});
    EXPECT_EQ(part.status, 206);
    // 1000000 to 1000009, both included, is ten bytes.
    EXPECT_EQ(part.body, big.substr(1000000, 10));
}

TEST_F(HostStaticTest, HeadGivesTheHeadAlone) {
    StartHost();
    // One client for all the requests, so that reuse of its connection can be checked.
    HttpClient client;
    const auto head = client.Fetch({Url("/ten.txt"), "HEAD"});
    EXPECT_EQ(head.status, 200);
    // The length a GET would have, though no body follows.
    EXPECT_EQ(head.Header("content-length"), "10");
    EXPECT_EQ(head.Header("content-type"), "text/plain");
    EXPECT_EQ(head.body, "");
    // The connection is in step for the next request.
    EXPECT_EQ(client.Fetch({Url("/ten.txt")}).body, "0123456789");
    // The GET went over the connection of the HEAD. Body bytes sent after the HEAD would have been
    // read as the start of this answer.
    EXPECT_EQ(client.NewConnections(), 0);
    EXPECT_EQ(client.Fetch({Url("/ten.txt"), "POST"}).status, 405);
}

TEST_F(HostStaticTest, TextIsCompressedWhenTheClientAcceptsItAndTheServerCompresses) {
    HostConfig config = DefaultConfig();
    config.servers[0].doStaticCompression = true;
    StartHost(config);
    const auto compressed = Get("/page.html", {"Accept-Encoding: deflate, gzip;q=0.8"});
    EXPECT_EQ(compressed.status, 200);
    EXPECT_EQ(compressed.Header("content-encoding"), "gzip");
    // Tells caches to keep the compressed and the plain copy apart.
    EXPECT_EQ(compressed.Header("vary"), "Accept-Encoding");
    EXPECT_LT(compressed.body.size(), page.size() / 4);
    EXPECT_EQ(Gunzip(compressed.body), page);
    // Its own tag, which validates the compressed copy.
    EXPECT_NE(compressed.Header("etag"), Get("/page.html").Header("etag"));
    EXPECT_EQ(Get("/page.html", {"Accept-Encoding: gzip", "If-None-Match: " + compressed.Header("etag")}).status, 304);

    // A quality of 0 refuses gzip, even though it is named.
    EXPECT_EQ(Get("/page.html", {"Accept-Encoding: gzip;q=0"}).Header("content-encoding"), "");
    EXPECT_EQ(Get("/page.html").Header("content-encoding"), "");
    EXPECT_EQ(Get("/big.bin", {"Accept-Encoding: gzip"}).Header("content-encoding"), ""); // not text
    // A range counts bytes of the plain file, so the answer is uncompressed even when gzip is
    // accepted.
    EXPECT_EQ(Get("/page.html", {"Accept-Encoding: gzip", "Range: bytes=0-9"}).body, page.substr(0, 10));

    // The source gets the new configuration first, then Reload makes the running host take it; the
    // next request already follows it.
    config.servers[0].doStaticCompression = false;
    source->Set(config);
    host->Reload();
    EXPECT_EQ(Get("/page.html", {"Accept-Encoding: gzip"}).Header("content-encoding"), "");
}

TEST_F(HostStaticTest, ALargeFileArrivesWhole) {
    StartHost();
    HttpClient client;
    const auto result = client.Fetch({Url("/big.bin")});
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.Header("content-length"), std::to_string(big.size()));
    // Compared as a bool, so that a mismatch does not print 3 MB twice.
    EXPECT_TRUE(result.body == big);
    EXPECT_EQ(client.Fetch({Url("/ten.txt")}).body, "0123456789");
    EXPECT_EQ(client.NewConnections(), 0);
}

} // namespace
} // namespace wq::host::testing
