// Every statement of the upload stand-in's requests failed in turn (tests/support/StatementFaultHarness.h): a post of
// a small file and a progress poll of an upload feature, by a user of the owner group logged in through the log-on
// page, each answer 503 in plain text (or their success), leave no part file, no temporary and no progress file, and
// succeed again without the fault. The receiving page lies in the site's gs folder here, run by the stand-in's runner
// around the page library's.

#include "tests/page/PageHostFixture.h"
#include "tests/page/faults/HostFaultAnswer.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/Page.h"
#include "page/runner/WqPageRunner.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/scripting/Paths.h"
#include "tests/browser/UploadStandIn.h"
#include "tests/support/StatementFaultHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace wq::host::testing {
namespace {

using test::FaultAnswer;
using test::FaultCase;
using test::SiteDatabaseFixture;

constexpr const char* kPassword = "Paper-Harbour-51";
const std::string kBoundary = "----faultBoundary";

class UploadFaultsTest : public PageHostTest {
protected:
    static std::string Id(long id) { return std::to_string(id); }
    static void SetUpTestSuite() {
        PageHostTest::SetUpTestSuite();
        logon = SetUpOwnersSite("owen", kPassword, [](wq::Visit& visit) {
            auto features = visit.Features();
            upload = features->InsertFeature2(UploadComponent, "Files", 0, 0, false);
            ASSERT_GT(upload, 0) << SiteDatabaseFixture::ErrorReports();
            files = platform::Paths::Resolve(features->GetUploadComponentFileFolder(upload)->FolderPath());
            progress = visit.FileManagement()->SecureSiteFolder() + "/uploadprogress";
        });
    }
    void SetUp() override {
        PageHostTest::SetUp();
        WritePage("/gs/upload.wq", std::string(test::kUploadReceivingPageFile.substr(0, 11)));
        auto inner = std::make_shared<page::WqPageRunner>(
            [this](std::string_view description) { errors->Report("RunPage", description); });
        platform::asp::PageRunnerRegistry::Register(std::make_shared<test::UploadStandInRunner>(inner));
        Serve(kPageSite);
        cookies = LogIn();
        ASSERT_THAT(cookies, ::testing::HasSubstr("%2Dusername=owen"));
    }
    std::string LogIn() { return PageHostTest::LogIn(PathOf(logon), logon, "owen", kPassword); }
    HttpResult Post(const std::string& body) {
        HttpClient client;
        return client.Fetch(HttpRequest(
            "http://127.0.0.1:" + std::to_string(port) + "/gs/upload.wq?featureid=" + Id(upload) + "&uploadid=fault01",
            "POST", {cookies, "Content-Type: multipart/form-data; boundary=" + kBoundary}, body));
    }
    // Nothing half-written: the stored file whole or not there, no temporary, no progress file.
    void ExpectWhole(const std::string& content) const {
        for (const auto& entry : std::filesystem::directory_iterator(files)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name, "a.txt");
            std::ifstream in(entry.path(), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
        }
        std::error_code ec;
        EXPECT_TRUE(!std::filesystem::exists(progress, ec) || std::filesystem::is_empty(progress, ec));
    }

    std::string cookies;
    static inline long upload = 0, logon = 0;
    static inline std::string files, progress;
};

TEST_F(UploadFaultsTest, APostOfAFileAndAProgressPoll) {
    const std::string content(150000, 'c'); // two windows
    const std::string body = "--" + kBoundary +
                             "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"a.txt\"\r\nContent-Type: "
                             "text/plain\r\n\r\n" +
                             content + "\r\n--" + kBoundary + "--\r\n";
    FaultCase post;
    post.name = "an upload's post";
    post.prepare = [&] {
        std::filesystem::remove_all(files);
        std::filesystem::create_directories(files);
    };
    post.send = [&] { return AnswerOf(Post(body)); };
    post.success = [](const FaultAnswer& answer) {
        return answer.status == 200 && answer.body ==
                                           "{\"files\":[{\"field\":\"doc\",\"name\":\"a.txt\",\"bytes\":150000}"
                                           "],\"error\":\"\"}"
                   ? std::string()
                   : "status " + std::to_string(answer.status) + " " + answer.body;
    };
    post.whole = [&] { ExpectWhole(content); };
    EXPECT_GT(test::FailEveryStatement(post), 0);

    FaultCase poll;
    poll.name = "an upload's progress poll";
    poll.send = [&] {
        return AnswerOf(Fetch("/gs/upload.wq?featureid=" + Id(upload) + "&uploadid=fault01&progress=1", {cookies}));
    };
    poll.success = [](const FaultAnswer& answer) {
        return answer.status == 200 && answer.body.empty()
                   ? std::string()
                   : "status " + std::to_string(answer.status) + " " + answer.body;
    };
    EXPECT_GT(test::FailEveryStatement(poll), 0);
}

} // namespace
} // namespace wq::host::testing
