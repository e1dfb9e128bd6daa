// Hostile request values on the pages that place a query instance, served by the host as wqhost serves the set-up's
// root site: the list page (a list view of 25 records, 20 a page, with its pager) and the CSV page, made through the
// managers a user's pages go through (tests/browser/ViewPages.h). Every parameter these pages read (the start-point
// key, "download", "9", "searchstring", "advanced" with the word fields, "14", "Field_<title column>") and the rest
// of the query string (which the pager's links carry on) is tried with each hostile value: the answer is never a
// server error, and a value that markup or a header line would take literally comes back only encoded.

#include "tests/page/RootSiteHostFixture.h"

#include "tests/browser/ViewPages.h"
#include "tests/support/HostileValues.h"

#include "platform/asp/HttpEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;

// Characters that HTML, an attribute, a script string or a header line would take for syntax.
bool NeedsEncoding(const std::string& value) {
    return value.find_first_of(std::string("<>\"'\r\n\0", 7)) != std::string::npos;
}

class QueryPageHostileTest : public RootSiteHostTest {};

TEST_F(QueryPageHostileTest, EveryParameterOfTheListAndCsvPagesEncodesOrRefusesHostileValues) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    test::view::ViewPages pages;
    std::string listPath, csvPath;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        ASSERT_NO_THROW(pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(25)))
            << SiteDatabaseFixture::ErrorReports();
        listPath = test::view::PagePath(*visit, pages.listPage);
        csvPath = test::view::PagePath(*visit, pages.csvPage);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    const HttpResult plain = Get(listPath, RootHost());
    ASSERT_EQ(plain.status, 200) << plain.body;
    ASSERT_THAT(plain.body, ::testing::HasSubstr("Item 01"));

    const std::string startPoint =
        "startpointt" + std::to_string(pages.query) + "i" + std::to_string(pages.listInstance);
    const std::string qbe = "Field_" + std::to_string(pages.titleColumn);
    // The parameter, what goes with it to make the page read it, and the page.
    struct Parameter {
        std::string name, with, path;
    };
    const std::vector<Parameter> parameters = {
        {startPoint, "", listPath},
        {"download", "", csvPath},
        {"9", "", csvPath},
        {"download", "", listPath},
        {"searchstring", "", listPath},
        {"searchstring", "14=1", listPath},
        {"advanced", "", listPath},
        {"allwords", "advanced=1", listPath},
        {"anywords", "advanced=1", listPath},
        {"withoutwords", "advanced=1", listPath},
        {"exactphrase", "advanced=1", listPath},
        {"14", "searchstring=Item", listPath},
        {qbe, "", listPath},
        // the rest of the query string, which the pager's links carry on
        {"other", startPoint + "=20", listPath},
    };
    for (const Parameter& parameter : parameters) {
        for (const std::string& value : test::HostileValues()) {
            // The value alone, and between two markers so that its way into the page can be followed.
            const std::string marked = "Zq" + value + "Zq";
            for (const bool isMarked : {false, true}) {
                const std::string& sent = isMarked ? marked : value;
                SCOPED_TRACE(parameter.name + " (" + parameter.path + ") = " + platform::asp::URLEncode(sent));
                const std::string query = (parameter.with.empty() ? "" : parameter.with + "&") +
                                          platform::asp::URLEncode(parameter.name) + "=" +
                                          platform::asp::URLEncode(sent);
                const HttpResult answer = Get(parameter.path + "?" + query, RootHost());
                ASSERT_TRUE(answer.error.empty()) << answer.error;
                EXPECT_GE(answer.status, 200);
                EXPECT_LT(answer.status, 500) << answer.body;
                // The pager's links carry the other parameters on, encoded.
                if (isMarked && parameter.name == "other") {
                    EXPECT_THAT(answer.body, ::testing::HasSubstr("other=Zq"));
                }
                if (!isMarked || !NeedsEncoding(value)) {
                    continue;
                }
                EXPECT_THAT(answer.body, ::testing::Not(::testing::HasSubstr(marked)));
                for (const auto& [header, text] : answer.headers) {
                    EXPECT_THAT(header, ::testing::Not(::testing::HasSubstr("zq")));
                    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(marked))) << header;
                }
            }
        }
    }
    // A hostile value as a parameter's name, carried on by the pager's links.
    for (const std::string& value : test::HostileValues()) {
        const std::string marked = "Zq" + value + "Zq";
        SCOPED_TRACE("the name " + platform::asp::URLEncode(marked));
        const HttpResult answer = Get(listPath + "?" + platform::asp::URLEncode(marked) + "=1", RootHost());
        EXPECT_EQ(answer.status, 200);
        if (NeedsEncoding(value)) {
            EXPECT_THAT(answer.body, ::testing::Not(::testing::HasSubstr(marked)));
        }
    }
    // The pages go on as before.
    const HttpResult after = Get(listPath, RootHost());
    EXPECT_EQ(after.status, 200);
    EXPECT_THAT(after.body, ::testing::HasSubstr("Item 01"));
    EXPECT_THAT(errors->Reports(), ::testing::Not(::testing::Contains(::testing::HasSubstr("RunPage"))));
}

} // namespace
} // namespace wq::host::testing
