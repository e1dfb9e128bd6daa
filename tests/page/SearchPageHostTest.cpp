// The site search page through the host on the set-up's root site, with the texts and settings the installation
// gives it: a word posted from the satellite box of a text page gives the header, the results and the pager, the
// pager's link the next page; and the hostile values, embed-tag syntax among them, in every parameter the page
// reads (the phrase, "advanced", "startpoint", the four parts, a tree's "stc<n>" and "NoScript") reach the page
// only encoded, and no tag of them is expanded.

#include "tests/page/RootSiteHostFixture.h"

#include "tests/support/HostileValues.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "platform/asp/HttpEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr long kSatelliteSearchComponent = 3200;

class SearchPageHostTest : public RootSiteHostTest {
protected:
    void SetUp() override {
        RootSiteHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartRootSite());
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        auto features = visit->Features();
        search = features->InsertFeature2(SearchComponent, "Find", 0, 0, false);
        box = features->InsertFeature2(kSatelliteSearchComponent, "Box", 0, 0, false);
        page = features->InsertFeature2(SecurePageComponent, "Welcome", 0, 0, false);
        for (const char* name : {"Heron one", "Heron two", "Heron three"}) {
            ASSERT_GT(features->InsertFeature2(SecurePageComponent, name, 0, 0, false), 0);
        }
        ASSERT_GT(search * box * page, 0) << SiteDatabaseFixture::ErrorReports();
        auto boxFeature = features->GetFeature(box);
        boxFeature->SetSetting("TargetFeatureId", "integer", platform::Variant(static_cast<int>(search)));
        boxFeature->UpdateSettings();
        auto searchFeature = features->GetFeature(search);
        searchFeature->SetSetting("ResultsPerPage", "integer", platform::Variant(1));
        searchFeature->UpdateSettings();
        const auto text = features->Texts()->GetOrCreateTextByFeatureId(page, 0, "", "");
        ASSERT_EQ(text->UpdateCurrentText2("<p>Look:</p><#Embed.0." + std::to_string(box) + "#>", 0), "Updated");
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    std::string Path(long featureId, const std::string& file, const std::string& query = "") const {
        return "/" + std::to_string(featureId) + "/" + file + (query.empty() ? "" : "?" + query);
    }
    // The page's own address, by its component's file.
    std::string PagePath(long featureId) const {
        return Path(featureId,
                    SiteDatabaseFixture::Admin().Scalar("SELECT componentfile FROM wq_" + site +
                                                        ".feature WHERE featureid = " + std::to_string(featureId)));
    }
    HttpResult Post(const std::string& path, const std::string& body) {
        std::vector<std::string> headers = RootHost();
        headers.push_back("Content-Type: application/x-www-form-urlencoded");
        HttpClient client;
        return client.Fetch(HttpRequest(Url(path), "POST", headers, body));
    }

    long search = 0, box = 0, page = 0;
};

TEST_F(SearchPageHostTest, AWordFromTheSatelliteBoxGivesTheResultsAndThePager) {
    const HttpResult welcome = Get(PagePath(page), RootHost());
    ASSERT_EQ(welcome.status, 200) << welcome.body << SiteDatabaseFixture::ErrorReports();
    const std::string action = "../" + std::to_string(search) + "/search.wq";
    EXPECT_THAT(welcome.body, AllOf(HasSubstr("<form id=\"SatSearch" + std::to_string(box) + "\" action=\"" + action +
                                              "\" style=\"margin: 0px;\" method=\"post\">"),
                                    HasSubstr("name=\"searchstring\""), HasSubstr("name=\"action\" value=\"search\"")));

    const HttpResult results = Post(Path(search, "search.wq"), "action=search&14=1&searchstring=heron");
    ASSERT_EQ(results.status, 200) << results.body << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(results.body, AllOf(HasSubstr("You searched for heron</td>"), HasSubstr("Results 1 - 1 of 3</td>"),
                                    HasSubstr(">Heron one</a>"), HasSubstr("<form id=\"SearchForm\""),
                                    HasSubstr("value=\"heron\" size=\"20\"")));
    const std::string next =
        "../" + std::to_string(search) + "/?searchstring=heron&amp;action=search&amp;14=1&amp;startpoint=1";
    EXPECT_THAT(results.body, HasSubstr("<a href=\"" + next + "\">2</a>"));
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM wq_" + site + ".searchlog"), "1");

    // the pager's link, as the browser resolves it against the page's address, gives the next page
    const HttpResult second = Get(Path(search, "", "searchstring=heron&action=search&14=1&startpoint=1"), RootHost());
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_THAT(second.body, AllOf(HasSubstr("Results 2 - 2 of 3</td>"), HasSubstr(">Heron two</a>")));
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM wq_" + site + ".searchlog"), "1");
}

TEST_F(SearchPageHostTest, HostileValuesInEveryParameterReachThePageOnlyEncoded) {
    std::vector<std::string> values = test::HostileValues();
    for (const char* tag : {"<#Embed.10.1#>", "&lt;#Embed.10.1#&gt;", "_#Embed.10.1#_"}) {
        values.emplace_back(tag);
    }
    for (const std::string& value : values) {
        SCOPED_TRACE("[" + value + "]");
        // marked, so that the value can be told from the page's own markup
        const std::string marked = "zq" + value + "zq";
        const std::string v = platform::asp::URLEncode(marked);
        const auto check = [&](const HttpResult& result) {
            EXPECT_EQ(result.status, 200) << result.body;
            EXPECT_THAT(result.body, HasSubstr("</body>"));
            if (value.find_first_of("<\"") != std::string::npos) {
                EXPECT_THAT(result.body, Not(HasSubstr(marked)));
            }
            EXPECT_THAT(result.body, Not(HasSubstr("zqFindzq"))); // no tag of the value expanded
        };
        for (const std::string& query :
             {"searchstring=" + v, "searchstring=heron&startpoint=" + v, "advanced=" + v + "&searchstring=heron",
              "searchstring=heron&stc1=" + v, "searchstring=heron&NoScript=" + v + "&" + v + "=1"}) {
            SCOPED_TRACE(query);
            check(Get(Path(search, "search.wq", query), RootHost()));
        }
        for (const char* part : {"allwords", "exactphrase", "anywords", "withoutwords"}) {
            SCOPED_TRACE(part);
            check(Post(Path(search, "search.wq"),
                       "action=search&advanced=1&allwords=heron&" + std::string(part) + "=" + v + "&stc2=" + v));
        }
        check(Post(Path(search, "search.wq"), "action=search&searchstring=" + v + "&startpoint=" + v));
    }
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), Not(HasSubstr("Search")));
}

} // namespace
} // namespace wq::host::testing
