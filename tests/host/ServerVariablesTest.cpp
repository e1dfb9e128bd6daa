// The server variables made when they are read: a look-up of one variable answers as the collection made whole
// answers (every name, in its order, without regard to case, repeated headers joined, an unknown name Empty), and
// a collection listed, copied or changed holds them all.

#include "host/ServerVariables.h"

#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::host::testing {
namespace {

using ::testing::ElementsAre;

// Five headers but four distinct variables: "X-Seen" and "x_seen" both become HTTP_X_SEEN, which
// is how the tests below reach the joining of repeated headers. The order of the headers matters
// too, since ALL_HTTP and ALL_RAW are compared as whole strings.
RequestFacts Facts() {
    RequestFacts facts;
    facts.method = "GET";
    // The version is ten times the HTTP version: 10 is expected back as "HTTP/1.0" in
    // SERVER_PROTOCOL.
    facts.version = 10;
    facts.headers = {{"Host", "shop.test:8080"},
                     {"X-Seen", "one"},
                     {"x_seen", "two"},
                     {"Content-Type", "text/x"},
                     {"Accept", "*/*"}};
    facts.remoteAddress = "10.0.0.9";
    facts.remotePort = 5000;
    facts.localAddress = "10.0.0.1";
    facts.localPort = 8080;
    facts.secure = true;
    return facts;
}

// The last two numbers come back as CONTENT_LENGTH ("12") and INSTANCE_ID ("3"); the path is
// expected in both URL and SCRIPT_NAME.
const ServerVariables::Script kScript{"/5/page.wq", "/w/sites/1/5/page.wq", "a=1", 12, 3};

TEST(ServerVariablesTest, ALookUpAnswersAsTheWholeCollection) {
    // Must not be listed, counted or copied before the look-ups below: that would make every
    // variable and leave nothing lazy to compare.
    const platform::asp::RequestCollection lazy = ServerVariables::Build(Facts(), kScript);
    platform::asp::RequestCollection whole = ServerVariables::Build(Facts(), kScript);
    const std::vector<std::string> names = whole.Names(); // makes every variable
    EXPECT_THAT(names, ElementsAre("REQUEST_METHOD", "QUERY_STRING", "URL", "SCRIPT_NAME", "PATH_INFO",
                                   "PATH_TRANSLATED", "SERVER_NAME", "SERVER_PORT", "SERVER_PORT_SECURE", "HTTPS",
                                   "SERVER_PROTOCOL", "SERVER_SOFTWARE", "GATEWAY_INTERFACE", "INSTANCE_ID",
                                   "REMOTE_ADDR", "REMOTE_HOST", "REMOTE_PORT", "LOCAL_ADDR", "CONTENT_TYPE",
                                   "CONTENT_LENGTH", "AUTH_TYPE", "AUTH_USER", "LOGON_USER", "REMOTE_USER", "HTTP_HOST",
                                   "HTTP_X_SEEN", "HTTP_CONTENT_TYPE", "HTTP_ACCEPT", "ALL_HTTP", "ALL_RAW"));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lazy.Item(name), whole.Item(name));
        std::string lower = name;
        for (char& c : lower) {
            // The cast to unsigned char keeps std::tolower defined where char is signed and
            // negative.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(lazy.Item(lower), whole.Item(name));
        EXPECT_TRUE(lazy.Exists(lower));
    }
    // Literal values as well, because the loop above would also pass if both collections were
    // wrong in the same way.
    const std::pair<const char*, const char*> values[] = {
        {"SERVER_NAME", "shop.test"},
        {"SERVER_PORT", "8080"},
        {"SERVER_PORT_SECURE", "1"},
        {"HTTPS", "on"},
        {"SERVER_PROTOCOL", "HTTP/1.0"},
        {"INSTANCE_ID", "3"},
        {"REMOTE_PORT", "5000"},
        {"CONTENT_TYPE", "text/x"},
        {"CONTENT_LENGTH", "12"},
        {"HTTP_X_SEEN", "one, two"},
        {"ALL_HTTP", "HTTP_HOST:shop.test:8080\nHTTP_X_SEEN:one\nHTTP_X_SEEN:two\nHTTP_CONTENT_TYPE:text/x\n"
                     "HTTP_ACCEPT:*/*\n"},
        {"ALL_RAW", "Host: shop.test:8080\r\nX-Seen: one\r\nx_seen: two\r\nContent-Type: text/x\r\nAccept: */*\r\n"},
    };
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::CStr(lazy.Item(name)), value);
    }
    // Values keeps the repeated header's parts separate, where Item gives them joined as "one,
    // two".
    EXPECT_THAT(whole.Values("http_x_seen"), ElementsAre("one", "two"));
    // "HTTP_X-SEEN" is unknown although the header is X-Seen: the hyphen becomes an underscore in
    // the variable's name, not in the name asked for.
    for (const char* unknown : {"HTTP_", "HTTP_MISSING", "NOPE", "", "HTTP_X-SEEN"}) {
        SCOPED_TRACE(unknown);
        EXPECT_TRUE(lazy.Item(unknown).IsEmpty());
        EXPECT_FALSE(lazy.Exists(unknown));
    }
}

TEST(ServerVariablesTest, ACopyChangedHoldsEveryVariableAndLeavesTheOriginal) {
    const platform::asp::RequestCollection original = ServerVariables::Build(Facts(), kScript);
    platform::asp::RequestCollection transferred = original; // as a transfer makes the variables of its script
    transferred.Set("URL", "/other.wq");
    // 24 fixed variables, 4 HTTP_ ones from the five headers, and ALL_HTTP and ALL_RAW; replacing
    // URL adds none.
    EXPECT_EQ(transferred.Count(), 30U);
    EXPECT_EQ(platform::CStr(transferred.Item("URL")), "/other.wq");
    // SCRIPT_NAME began with the same text as URL, so this shows that Set changes only the
    // variable named.
    EXPECT_EQ(platform::CStr(transferred.Item("SCRIPT_NAME")), "/5/page.wq");
    EXPECT_EQ(platform::CStr(original.Item("URL")), "/5/page.wq");
    EXPECT_EQ(original.Count(), 30U);
}

} // namespace
} // namespace wq::host::testing
