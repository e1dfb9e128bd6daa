// The stand-in of the page receiving an upload feature's posts and progress polls (tests/browser/UploadStandIn.h) on
// the set-up's root site: 404 for anything but an upload feature of the site, 403 without "ShowFiles", 415 for a body
// that is not multipart/form-data; the JSON answer with its strings escaped; every hostile value in "featureid",
// "uploadid", "progress", field names and file names only encoded or refused.

#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/scripting/Paths.h"
#include "tests/browser/UploadStandIn.h"
#include "tests/page/text/TextSiteFixture.h"
#include "tests/support/HostileValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;

// Posts multipart bodies to the upload receiver and checks the status, the JSON text and what is
// left on disk. Part and End write a body by hand, Query writes the address parameters, and Send
// runs them as one request and collects the answer. The suite shares one upload feature and its
// folder, so SetUp empties the folder before each test, and Stored and ProgressEmpty then show
// what a request left behind.
const std::string kBoundary = "----receivingPageBoundary";

// With a file name this is a file part with a content type, without one a plain form field. Names
// are inserted unescaped so that the receiver's parser meets them as they are; a quote in a name
// would therefore end it early.
std::string Part(const std::string& name, const std::optional<std::string>& fileName, const std::string& content) {
    std::string part = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    if (fileName) {
        part += "; filename=\"" + *fileName + "\"\r\nContent-Type: text/plain";
    }
    return part + "\r\n\r\n" + content + "\r\n";
}
// The closing boundary. A body sent without it counts as unfinished, which the last test relies
// on.
std::string End() {
    return "--" + kBoundary + "--\r\n";
}

class UploadReceivingPageTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        upload = visit->Features()->InsertFeature2(UploadComponent, "Files", 0, 0, false);
        Require(upload > 0, "the upload page was not inserted");
        // Both paths are worked out once here; the folder's path is resolved so that the file
        // system calls below can use it.
        files = platform::Paths::Resolve(visit->Features()->GetUploadComponentFileFolder(upload)->FolderPath());
        progress = visit->FileManagement()->SecureSiteFolder() + "/uploadprogress";
    }
    void SetUp() override {
        TextSiteTest::SetUp();
        // Removed and created again, so that the folder exists but is empty whatever an earlier
        // test stored.
        std::filesystem::remove_all(files);
        std::filesystem::create_directories(files);
    }
    struct Answer {
        std::string status, contentType, body;
    };
    // One request of the page: the query, the body (a POST when there is one) and its type, logged in or not.
    static Answer Send(const std::string& query, const std::string& body = {},
                       const std::string& contentType = "multipart/form-data; boundary=" + kBoundary,
                       bool webmaster = true) {
        // The request is opened on the upload feature in every case; the feature that the receiver
        // judges is the one named in the query.
        Request request(upload, query);
        if (webmaster) {
            request.LogInAsWebmaster();
        }
        auto& context = *request.consumer->context;
        // An empty body posts nothing, and the content type is then unused. Progress polls are
        // sent this way.
        if (!body.empty()) {
            context.Request().PostBody(platform::Bytes(body.begin(), body.end()), contentType);
        }
        wq::test::AnswerUploadRequest(context, *request.visit);
        return {context.Response().Status(), context.Response().ContentType(), context.Response().Output()};
    }
    // Both values are URL-encoded, so an ampersand or equals sign in them stays inside its own
    // parameter.
    static std::string Query(const std::string& featureId, const std::string& uploadId = "0123456789abcdef") {
        return "featureid=" + platform::asp::URLEncode(featureId) + "&uploadid=" + platform::asp::URLEncode(uploadId);
    }
    // The names come in directory order, which is unspecified, so an exact comparison is only
    // reliable for a single file.
    static std::vector<std::string> Stored() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(files)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    static bool ProgressEmpty() {
        std::error_code ec;
        // A folder that does not exist counts as empty, as it may not have been created yet.
        return !std::filesystem::exists(progress, ec) || std::filesystem::is_empty(progress, ec);
    }

    static inline long upload = 0;
    static inline std::string files, progress;
};

TEST_F(UploadReceivingPageTest, OnlyAnUploadFeatureOfTheSiteWithShowFilesAndAMultipartBodyIsTaken) {
    // All cases send this same well-formed body, so a refusal can only come from the query, the
    // login or the content type.
    const std::string body = Part("doc", "a.txt", "abc") + End();
    struct Case {
        std::string label, query, contentType;
        bool webmaster;
        std::string status;
    };
    // Each case breaks one condition: the visitor names the right feature with the right type, and
    // the form post comes from the webmaster.
    std::vector<Case> cases = {
        {"no feature id", "uploadid=x", "multipart/form-data; boundary=" + kBoundary, true, "404 Not Found"},
        {"a text page", Query(std::to_string(pageA)), "multipart/form-data; boundary=" + kBoundary, true,
         "404 Not Found"},
        {"a feature of no site", Query("99999999"), "multipart/form-data; boundary=" + kBoundary, true,
         "404 Not Found"},
        {"a visitor", Query(std::to_string(upload)), "multipart/form-data; boundary=" + kBoundary, false,
         "403 Forbidden"},
        {"a form", Query(std::to_string(upload)), "application/x-www-form-urlencoded", true,
         "415 Unsupported Media Type"},
    };
    // Text that is no feature id must end like an unknown id, with 404 and not with an error of
    // its own.
    for (const std::string& hostile : wq::test::HostileValues()) {
        cases.push_back({"feature id " + hostile, Query(hostile), "multipart/form-data; boundary=" + kBoundary, true,
                         "404 Not Found"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Answer answer = Send(c.query, body, c.contentType, c.webmaster);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.contentType, "text/plain");
        // A refused request must leave neither a file nor a progress entry.
        EXPECT_TRUE(Stored().empty());
        EXPECT_TRUE(ProgressEmpty());
    }
    // The same body now goes through, which shows that it was not the cause of the refusals. The 3
    // bytes are "abc".
    const Answer taken = Send(Query(std::to_string(upload)), body);
    EXPECT_EQ(taken.status, "200 OK");
    EXPECT_EQ(taken.contentType, "application/json");
    EXPECT_EQ(taken.body, "{\"files\":[{\"field\":\"doc\",\"name\":\"a.txt\",\"bytes\":3}],\"error\":\"\"}");
    EXPECT_EQ(Stored(), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(ProgressEmpty());
}

TEST_F(UploadReceivingPageTest, TheAnswerEscapesItsStringsAndHostileNamesAreOnlyEncodedOrRefused) {
    EXPECT_EQ(wq::test::JsonString(std::string("q\"b\\c\r\n\x01\x1f\0z</script>", 20)),
              "\"q\\\"b\\\\c\\u000d\\u000a\\u0001\\u001f\\u0000z</script>\"");
    // The file name is cut after its last backslash and loses the control character, leaving
    // "we'ird%_.txt", while the field name keeps its control character in encoded form. The plain
    // field "t" gets no entry in "files".
    const Answer answer = Send(Query(std::to_string(upload)), Part("f\x01\\<x", "C:\\dir\\we'ird\x02%_.txt", "abc") +
                                                                  Part("t", std::nullopt, "v") + End());
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_EQ(answer.body, "{\"files\":[{\"field\":\"f\\u0001\\\\<x\",\"name\":\"we'ird%_.txt\",\"bytes\":3}],"
                           "\"error\":\"\"}");
    for (const std::string& hostile : wq::test::HostileValues()) {
        SCOPED_TRACE(hostile);
        // Emptied in each round, so that the names checked below come from this value alone.
        std::filesystem::remove_all(files);
        std::filesystem::create_directories(files);
        // as a field name, a file name, an upload id and a progress flag
        const std::string name = hostile == "\"" ? "q" : hostile;
        const Answer posted =
            Send(Query(std::to_string(upload), hostile),
                 Part(name, "f" + name + ".txt", "abc") + Part(name + "t", std::nullopt, "v") + End());
        // A value may be accepted or refused with 400, but no other status is allowed, and an
        // accepted one must be stored under a plain name.
        if (posted.status == "200 OK") {
            EXPECT_THAT(posted.body, HasSubstr("\"error\":\"\""));
            for (const std::string& stored : Stored()) {
                // No path separators, characters reserved in Windows file names or line breaks,
                // and no leading dot.
                EXPECT_EQ(stored.find_first_of("/\\<>:\"|?*\r\n"), std::string::npos) << stored;
                EXPECT_FALSE(stored.starts_with("."));
            }
        } else {
            EXPECT_EQ(posted.status, "400 Bad Request");
            EXPECT_THAT(posted.body, HasSubstr("\"files\":["));
        }
        // The length 3 keeps the zero character in the search set. None of the three may appear
        // raw in the JSON.
        EXPECT_EQ(posted.body.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << posted.body;
        EXPECT_TRUE(ProgressEmpty());
        // The poll sends the value both as upload id and as progress flag. With no progress kept,
        // it is answered with 200 and an empty text.
        const Answer polled =
            Send(Query(std::to_string(upload), hostile) + "&progress=" + platform::asp::URLEncode(hostile));
        EXPECT_EQ(polled.status, "200 OK");
        EXPECT_EQ(polled.contentType, "text/plain");
        EXPECT_EQ(polled.body, "");
    }
}

TEST_F(UploadReceivingPageTest, AFailedParseAnswers400WithTheFirstLineOfItsError) {
    const std::string body = Part("doc", "a.txt", "abc");
    // Nine of the ten bytes cut are "abc", its line break and the blank line before it; the tenth
    // is the last letter of the content type. The body thus ends within the part's header, and no
    // closing boundary follows.
    const Answer answer = Send(Query(std::to_string(upload)), body.substr(0, body.size() - 10));
    EXPECT_EQ(answer.status, "400 Bad Request");
    EXPECT_THAT(answer.body, HasSubstr("\"error\":\"PopulateForm(): The body ends inside a part"));
    // The answer carries the error's first line only, so this name must not appear in it.
    EXPECT_EQ(answer.body.find("lByteSub"), std::string::npos);
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(ProgressEmpty());
}

} // namespace
} // namespace wq::page::test
