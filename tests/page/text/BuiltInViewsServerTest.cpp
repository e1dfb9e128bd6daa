// The standard formatter's search and criteria texts on the query tests' root site, against the real server: the
// query-by-example criteria name the chosen options and linked categories as the forms manager reads them (hostile
// id lists reach no statement but as cleaned ids), and the visitor's search words, hostile ones included, reach the
// engine's count without a failing statement (once the search parser is built; until then it is skipped). The CSV
// download of the products query through the page is the placed view's real path; it runs once the record document is
// built (until then it is skipped, naming what is missing).

#include "tests/page/PageDoubles.h"
#include "tests/support/QueryFixture.h"

#include "core/common/NotBuilt.h"
#include "core/forms/wqForms.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateView.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "tests/support/StatementLog.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Renderers : StandardTextFormatter {
    using StandardTextFormatter::ApplySearchString;
    using StandardTextFormatter::GetQbeCriteriaText;
};

class BuiltInViewsServerTest : public wq::test::QueryFixtureTest {
protected:
    // A web request of the products page (the form posted when given).
    struct Request {
        std::shared_ptr<ConsumerDouble> consumer = std::make_shared<ConsumerDouble>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
        WqClass page;
        Renderers renderers;
        explicit Request(const std::string& query, const std::string& form = {}) {
            auto& request = consumer->context->Request();
            request.SetServerVariable("HTTP_HOST", "localhost");
            request.SetServerVariable("REQUEST_METHOD", form.empty() ? "GET" : "POST");
            request.SetQueryString(query);
            if (!form.empty()) {
                request.PostForm(form);
            }
            consumer->url = "/" + N(QueryFixtureTest::page) + "/default.wq";
            consumer->fullUrl = "http://localhost:8080" + consumer->url;
            visit->OnStartPage(consumer->context);
            visit->SetFeaturesFactory([] { return std::make_shared<wq::test::InstanceFeatures>(); });
            visit->Configure2(site, QueryFixtureTest::page);
            consumer->visit = visit;
            page.Begin(consumer, nullptr, WqPageConsumerWebPage);
            renderers.Configure(page);
        }
        ~Request() {
            renderers.ShutDown();
            page.ShutDown();
            if (!visit->IsShutDown()) {
                visit->ShutDown();
            }
        }
        std::shared_ptr<formTemplate> Template() { return visit->Features()->FormTemplates()->GetFormTemplate(query); }
    };

    void SetUp() override {
        QueryFixtureTest::SetUp();
        if (red == 0) {
            auto visit = QueryVisit();
            red = visit->Features()->Forms()->CreateFieldOption(productColour, "Red <b>");
            blue = visit->Features()->Forms()->CreateFieldOption(productColour, "Blue");
            ASSERT_GT(red * blue, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
            // a product whose name would split its cell and its record, saved as a visitor's record is
            awkward = AddRecord(*visit, products,
                                {{productName, "Hoe, \"big\"\r\nnew"},
                                 {productStock, "3"},
                                 {productPrice, "1.5"},
                                 {productAdded, "2026-04-01"},
                                 {productColour, N(blue)},
                                 {productCategory, N(categoryRecords[0])}});
            ASSERT_GT(awkward, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
        }
    }
    static void TearDownTestSuite() {
        red = blue = awkward = 0;
        QueryFixtureTest::TearDownTestSuite();
    }
    static inline long red = 0, blue = 0, awkward = 0;
};

TEST_F(BuiltInViewsServerTest, TheCriteriaNameTheChosenOptionsAndCategories) {
    const std::string colour = "Field_" + N(queryFields.at("Colour"));
    const std::string category = "Field_" + N(queryFields.at("Category"));
    struct Case {
        const char* what;
        std::string form;
        std::vector<std::string> lines, absent;
    };
    const Case cases[] = {
        {"options by id and categories by record id",
         colour + "=" + N(red) + "&" + colour + "_2=" + N(blue) + "&" + category + "=" + N(categoryRecords[0]) +
             ",%20" + N(categoryRecords[1]) + "&" + category + "_searchtype=cat",
         {"Colour:&nbsp;" + platform::asp::HTMLEncode("Red <b>, Blue") + "<br />", "Category:&nbsp;Pans, Tools<br />"},
         {}},
        {"a hostile option list is cut to its leading id; a hostile category list is no criterion",
         colour + "=" + N(blue) + ")%20OR%201=1&" + category + "=" + N(categoryRecords[0]) + "%27%20OR%201&" +
             category + "_searchtype=cat",
         {"Colour:&nbsp;Blue<br />"},
         {"Category:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request("", c.form);
        const std::string html = request.renderers.GetQbeCriteriaText(*request.Template());
        EXPECT_THAT(html, ::testing::StartsWith("<p class=\"QueryCriteria"));
        for (const std::string& line : c.lines) {
            EXPECT_THAT(html, HasSubstr(line));
        }
        for (const std::string& line : c.absent) {
            EXPECT_THAT(html, Not(HasSubstr(line)));
        }
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(BuiltInViewsServerTest, HostileSearchWordsReachTheCountOnlyThroughTheEnginesEscaping) {
    for (const char* words : {"Spade", "%27", "%22", "%5C", "%25", "_", "%3C%2Fscript%3E", "%0D%0A", "a%00b",
                              "123456789012345678901234567890", "-1", ""}) {
        SCOPED_TRACE(words);
        for (const std::string advanced : {"", "&advanced=1&allwords="}) {
            Request request("searchstring=" + std::string(words) + advanced + words);
            const auto output = request.Template()->GetOutputPageWithInstanceId(instance, "", false);
            request.renderers.ApplySearchString(*output, 0);
            const long total = output->TotalRecords();
            EXPECT_GE(total, 0);
            // At most every record: the products and the hoe.
            EXPECT_LE(total, static_cast<long>(std::size(kProducts)) + 1);
            EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
            output->ShutDown();
        }
    }
}

TEST_F(BuiltInViewsServerTest, TheCsvViewDownloadsEveryProductOnceAndOtherRequestValuesShowIt) {
    Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET view = 'csv', cachettl = 0, ajaxinitialrecords = -1 " +
                 "WHERE formtemplateinstanceid = " + N(instance));
    const auto render = [](Request& request) {
        EmbedParam param;
        return request.page.TextFormatterObject().FormatWithStandardFormatter(0, "<#Embed.12." + N(instance) + "#>",
                                                                              param);
    };
    // The exact bytes: no title line (the query shows no titles), one line per product in name order with the
    // columns as the CSV document gives them (options and owners by name, dates unformatted), the quoted name, and
    // the empty totals line.
    const auto colour = [](std::string_view id) {
        return id == N(red) ? std::string("Red <b>") : id == N(blue) ? std::string("Blue") : std::string();
    };
    std::vector<Product> sorted(std::begin(kProducts), std::end(kProducts));
    std::sort(sorted.begin(), sorted.end(),
              [](const Product& a, const Product& b) { return std::string_view(a.name) < b.name; });
    std::string expected = "\"Hoe, \"\"big\"\"\r\nnew\",3,1.50,2026-04-01 00:00:00,Blue,,Tools\r\n";
    for (const Product& p : sorted) {
        expected += std::string(p.name) + "," + p.stock + "," + p.price + "," + p.added + " 00:00:00," +
                    colour(p.colour) + "," + (p.owner == 1 ? "webmaster" : "") + "," +
                    (p.category == 0 ? "Tools" : "Pans") + "\r\n";
    }
    expected += "\r\n";
    struct Case {
        std::string query;
        bool download;
    };
    const Case cases[] = {{"download=true", true},        {"9=1", true}, {"download=TRUE", false}, {"9=%3Cx", false},
                          {"download=%0D%0Atrue", false}, {"9=", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Request request(c.query);
        const std::string html = render(request);
        auto& response = request.consumer->context->Response();
        const std::string csv = c.download ? response.Output() : html;
        for (const auto& product : kProducts) {
            EXPECT_THAT(csv, HasSubstr(product.name));
        }
        if (c.download) {
            EXPECT_EQ(response.ContentType(), "text/csv; charset=utf-8");
            EXPECT_EQ(csv, expected);
            EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
        } else {
            EXPECT_THAT(html, ::testing::StartsWith("<pre>"));
            EXPECT_THAT(response.Output(), Not(HasSubstr("Spade")));
        }
    }
}

// The export reads the record document only: more records send no more statements.
TEST_F(BuiltInViewsServerTest, MoreRecordsSendNoMoreStatements) {
    Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET view = 'csv', cachettl = 0, ajaxinitialrecords = -1 " +
                 "WHERE formtemplateinstanceid = " + N(instance));
    const auto render = [] {
        {
            Request warm("download=true"); // the site's first reads (settings, styles) happen once a process
            EmbedParam param;
            warm.page.TextFormatterObject().FormatWithStandardFormatter(0, "<#Embed.12." + N(instance) + "#>", param);
        }
        Request request("download=true");
        EmbedParam param;
        wq::test::StatementLog log(Admin());
        request.page.TextFormatterObject().FormatWithStandardFormatter(0, "<#Embed.12." + N(instance) + "#>", param);
        const std::size_t count = log.Statements().size();
        EXPECT_THAT(request.consumer->context->Response().Output(), HasSubstr("Spade"));
        return count;
    };
    const std::size_t before = render();
    {
        auto visit = QueryVisit();
        for (const char* name : {"Sieve", "Ladle", "Whisk"}) {
            ASSERT_GT(AddRecord(*visit, products, {{productName, name}, {productCategory, N(categoryRecords[1])}}), 0);
        }
    }
    EXPECT_GT(before, 0u);
    EXPECT_EQ(render(), before);
}

// A drop-down view of the products query placed on the page: one option per product of the record document, in
// name order, its text encoded, and no pager (the view is not paged; it shows the instance's page size of records).
TEST_F(BuiltInViewsServerTest, TheDropDownViewListsTheRecordDocumentsTitles) {
    long view = 0;
    {
        auto visit = QueryVisit();
        view = visit->Features()->InsertFeature2(2100, "Products drop-down", 0, 0, false);
        ASSERT_GT(view, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
    Admin().Exec("UPDATE " + Db() + ".formtemplateview SET formtemplatefeatureid = " + N(query) +
                 " WHERE formtemplateviewfeatureid = " + N(view));
    Admin().Exec("INSERT INTO " + Db() +
                 ".formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, formtemplatefieldid) "
                 "VALUES(" +
                 N(view) + ", " + N(FormTemplateViewTitleField) + ", " + N(queryFields.at("Name")) + ")");
    Admin().Exec(
        "UPDATE " + Db() + ".formtemplateinstance SET view = '" + N(view) +
        "', pagesize = 0, cachettl = 0, ajaxinitialrecords = -1 WHERE formtemplateinstanceid = " + N(instance));
    Request request("");
    EmbedParam param;
    const std::string html =
        request.page.TextFormatterObject().FormatWithStandardFormatter(0, "<#Embed.12." + N(instance) + "#>", param);
    EXPECT_THAT(html, ::testing::StartsWith("<select id=\""));
    EXPECT_THAT(html, HasSubstr("onchange=\"location.href = this[this.selectedIndex].value;\">"));
    // every product of the page (the instance's page size 0: all), the awkward name as text
    EXPECT_THAT(html, HasSubstr(">Hoe, &quot;big&quot;\r\nnew</option>"));
    for (const char* name : {"Kettle", "Rake", "Spade", "Trowel", "Wok"}) {
        EXPECT_THAT(html, HasSubstr(std::string(">") + name + "</option>"));
    }
    EXPECT_LT(html.find("Kettle"), html.find("Wok"));
    EXPECT_THAT(html, Not(HasSubstr("Pager")));
    EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::page::test
