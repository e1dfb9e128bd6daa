// The OAuth consumer page through a host started in the test process: a user of the owner group logged in through
// the log-on page gets the whole page, its configuration XML (parsed from the page's script variable) naming every
// consumer with hostile values read back equal and every secret empty, and no secret or token anywhere in the
// answer's bytes.

#include "tests/page/PageHostFixture.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/Page.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/HostileValues.h"
#include "tests/support/ScriptVariable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPassword = "Amber-Window-38";
constexpr const char* kMarker = "MARKER-host-secret";

class OAuthConsumerHostTest : public PageHostTest {
protected:
    static void SetUpTestSuite() {
        PageHostTest::SetUpTestSuite();
        logon = SetUpOwnersSite("olive", kPassword, [](wq::Visit& visit) {
            services = visit.Features()->InsertFeature2(OAuthConsumerComponent, "Services", 0, 0, false);
            ASSERT_GT(services, 0) << SiteDatabaseFixture::ErrorReports();
            for (const std::string& value : Values()) {
                auto consumer = visit.Features()->OAuth()->CreateConsumer(services);
                consumer->Name(value);
                consumer->ConsumerKey(value);
                consumer->RequestTokenUrl(value);
                consumer->Secret(std::string(kMarker) + value);
                consumer->Update();
                consumer->CreateToken(1, value, std::string(kMarker) + "-token", std::string(kMarker) + "-tsecret");
            }
        });
    }
    // The hostile values an XML text carries (no NUL, no bare CR).
    static std::vector<std::string> Values() {
        std::vector<std::string> values;
        for (const std::string& value : test::StoredHostileValues()) {
            if (value.find('\0') == std::string::npos && value.find('\r') == std::string::npos) {
                values.push_back(value);
            }
        }
        return values;
    }
    void SetUp() override {
        PageHostTest::SetUp();
        Serve(kPageSite);
    }
    std::string LogIn() { return PageHostTest::LogIn(PathOf(logon), logon, "olive", kPassword); }
    // The text of the script variable g_sConfigXml, its escapes undone.
    static std::string ConfigXml(const std::string& html) { return wq::test::ScriptVariable(html, "g_sConfigXml"); }

    static inline long services = 0;
    static inline long logon = 0;
};

TEST_F(OAuthConsumerHostTest, TheOwnerGetsTheConsumersWithoutAnySecret) {
    const HttpResult result = Fetch(PathOf(services), {LogIn()});
    ASSERT_EQ(result.status, 200) << result.body.substr(0, 500);
    EXPECT_THAT(result.body, HasSubstr("id=\"ConfigTab\""));
    EXPECT_THAT(result.body, HasSubstr("<div id=\"ListBoxDiv\"></div>"));
    EXPECT_THAT(result.body, HasSubstr("</body>"));
    std::string bytes = result.body;
    for (const auto& [name, value] : result.headers) {
        bytes += name + value;
    }
    EXPECT_THAT(bytes, Not(HasSubstr(kMarker)));
    auto document = platform::XmlDocument::Create();
    ASSERT_TRUE(document->loadXML(ConfigXml(result.body)));
    const auto consumers = document->selectNodes("/Response/Config/Consumers/Consumer");
    const auto values = Values();
    ASSERT_EQ(static_cast<std::size_t>(consumers.length()), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto consumer = consumers.item(static_cast<long>(i));
        EXPECT_EQ(consumer->selectSingleNode("Name")->text(), values[i]);
        EXPECT_EQ(consumer->selectSingleNode("ConsumerKey")->text(), values[i]);
        EXPECT_EQ(consumer->selectSingleNode("RequestTokenUrl")->text(), values[i]);
        EXPECT_EQ(consumer->selectSingleNode("Secret")->text(), "");
        EXPECT_EQ(consumer->getAttribute("WindowWidth").value_or(""), "640");
    }
}

} // namespace
} // namespace wq::host::testing
