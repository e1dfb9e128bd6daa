// The record renderers on the query tests' root site: the products query as its definitions stand (its columns,
// their types and formats), a page request of its text page, and record elements as the record document writes
// them. The currency embed shows the changed price as the Price column formats currency; the custom view's record
// formatter sends tag 14 of a currency column to it and of any other column to the standard output. The products
// page placing a list view of the query shows a page of its titles in name order, the start point pages on, hostile
// start points reach nothing unencoded, and a longer page sends no more statements; its own custom view shows one
// record a page; its CSV view downloads the records' exact bytes; a cached list shows a record saved after it.

#include "tests/page/PageDoubles.h"
#include "tests/support/QueryFixture.h"
#include "tests/support/StatementLog.h"

#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/PageData.h"
#include "page/text/CurrencyQueryFieldEmbed.h"
#include "page/text/CustomViewTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/regexp/MatchCollection.h"
#include "platform/scripting/Paths.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace wq::page::test {
namespace {

class ViewRecordsTest : public wq::test::QueryFixtureTest {
protected:
    // A web request of the products page.
    struct Request {
        std::shared_ptr<ConsumerDouble> consumer = std::make_shared<ConsumerDouble>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
        WqClass page;
        explicit Request(const std::string& query = {}) {
            auto& request = consumer->context->Request();
            request.SetServerVariable("HTTP_HOST", "localhost");
            request.SetServerVariable("REQUEST_METHOD", "GET");
            request.SetQueryString(query);
            consumer->url = "/" + N(QueryFixtureTest::page) + "/default.wq";
            consumer->fullUrl = "http://localhost:8080" + consumer->url;
            visit->OnStartPage(consumer->context);
            visit->SetFeaturesFactory([] { return std::make_shared<wq::test::InstanceFeatures>(); });
            visit->Configure2(site, QueryFixtureTest::page);
            consumer->visit = visit;
            page.Begin(consumer, nullptr, WqPageConsumerWebPage);
        }
        ~Request() {
            page.ShutDown();
            if (!visit->IsShutDown()) {
                visit->ShutDown();
            }
        }
        std::shared_ptr<QueryOutputPage> OutputPage() {
            return visit->Features()->FormTemplates()->GetFormTemplate(query)->GetOutputPage2();
        }
        platform::Match Tag(const std::string& tag) {
            const platform::MatchCollection matches = page.TextFormatterObject().GetEmbedTags(tag);
            EXPECT_EQ(matches.Count(), 1) << tag;
            return *matches.begin();
        }
    };

    // A record element as the record document writes it: Name and, unless empty, Price with its unformatted amount.
    static platform::XmlDocumentPtr Record(const std::string& price, const std::string& shown) {
        auto document = platform::XmlDocument::Create();
        std::string xml = "<Record><Field FieldId=\"" + N(queryFields.at("Name")) + "\">Spade</Field>";
        if (!price.empty()) {
            xml += "<Field FieldId=\"" + N(queryFields.at("Price")) + "\" unformatted=\"" + price + "\">" + shown +
                   "</Field>";
        }
        EXPECT_TRUE(document->loadXML(xml + "</Record>"));
        return document;
    }
};

class ListPageTest : public ViewRecordsTest {
protected:
    void SetUp() override {
        ViewRecordsTest::SetUp();
        if (listView == 0) {
            auto visit = QueryVisit();
            listView = visit->Features()->InsertFeature2(5900, "Products list", 0, 0, false);
            ASSERT_GT(listView, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
            Admin().Exec("UPDATE " + Db() + ".formtemplateview SET formtemplatefeatureid = " + N(query) +
                         " WHERE formtemplateviewfeatureid = " + N(listView));
            Admin().Exec("INSERT INTO " + Db() +
                         ".formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                         "formtemplatefieldid) VALUES(" +
                         N(listView) + ", " + N(FormTemplateViewTitleField) + ", " + N(queryFields.at("Name")) + ")");
        }
        Admin().Exec(
            "UPDATE " + Db() + ".formtemplateinstance SET view = '" + N(listView) +
            "', pagesize = 2, pagerposition = 2, cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0 WHERE "
            "formtemplateinstanceid = " +
            N(instance));
    }
    static void TearDownTestSuite() {
        listView = 0;
        ViewRecordsTest::TearDownTestSuite();
    }
    static std::string Render(Request& request) {
        EmbedParam param;
        return request.page.TextFormatterObject().FormatWithStandardFormatter(
            0, "<div><#Embed.12." + N(instance) + "#></div>", param);
    }
    static inline long listView = 0;
};

TEST_F(ListPageTest, APageOfTitlesInNameOrderAndTheStartPointPagesOn) {
    struct Case {
        std::string query;
        std::vector<std::string> shown, hidden;
    };
    const std::string key = "startpointt" + N(query) + "i" + N(instance);
    const Case cases[] = {
        {"", {"Kettle", "Rake"}, {"Spade", "Wok"}},
        {key + "=2", {"Spade", "Trowel"}, {"Kettle", "Wok"}},
        {key + "=4", {"Wok"}, {"Kettle", "Trowel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Request request(c.query);
        const std::string html = Render(request);
        EXPECT_THAT(html, ::testing::HasSubstr("<div class=\"basefont"));
        for (const std::string& title : c.shown) {
            EXPECT_THAT(html, ::testing::HasSubstr(title));
        }
        for (const std::string& title : c.hidden) {
            EXPECT_THAT(html, ::testing::Not(::testing::HasSubstr(title)));
        }
        if (c.shown.size() == 2) {
            EXPECT_LT(html.find(c.shown[0]), html.find(c.shown[1]));
        }
        // the records header, and the pager above and below the titles (3 pages)
        EXPECT_THAT(html, ::testing::HasSubstr("<p class=\"RecordsHeader"));
        const auto first = html.find("PagerNumber"), last = html.rfind("PagerNumber");
        ASSERT_NE(first, std::string::npos) << html;
        EXPECT_LT(first, html.find(c.shown[0]));
        EXPECT_GT(last, html.find(c.shown.back()));
    }
}

TEST_F(ListPageTest, HostileStartPointsShowTheFirstPageOrNothingUnsafe) {
    const std::string key = "startpointt" + N(query) + "i" + N(instance);
    for (const char* value : {"%27", "%22", "%5C", "%25", "_", "%3C%2Fscript%3E", "%0D%0A", "%00",
                              "123456789012345678901234567890", "-3", ""}) {
        SCOPED_TRACE(value);
        Request request(key + "=" + value + "&x=%3Cb%3E");
        const std::string html = Render(request);
        EXPECT_THAT(html, ::testing::Not(::testing::HasSubstr("<b>")));
        EXPECT_THAT(html, ::testing::Not(::testing::HasSubstr("</script>")));
        EXPECT_EQ(request.visit->IsShutDown(), false) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

// The statements of a page of titles do not grow with the records it shows: a page of 4 sends what a page of 2
// sends.
TEST_F(ListPageTest, APageOfMoreRecordsSendsNoMoreStatements) {
    std::vector<std::size_t> counts;
    for (const long pageSize : {2, 4}) {
        Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET pagesize = " + N(pageSize) +
                     " WHERE formtemplateinstanceid = " + N(instance));
        {
            Request warm; // the site's first reads (settings, styles) happen once a process
            const std::string html = Render(warm);
        }
        Request request;
        wq::test::StatementLog log(Admin());
        const std::string html = Render(request);
        counts.push_back(log.Statements().size());
        EXPECT_THAT(html, ::testing::HasSubstr(pageSize == 2 ? "Rake" : "Trowel"));
    }
    EXPECT_GT(counts[0], 0u);
    EXPECT_EQ(counts[0], counts[1]);
}

// The query page's own custom view (the instance's view "custom"): the template's record text per record of the
// page, tag 14 of the Price column through the currency embed, the start point paging on.
TEST_F(ListPageTest, TheTemplatesCustomViewShowsOneRecordAPage) {
    {
        auto visit = QueryVisit();
        const auto texts = visit->Features()->Texts();
        const auto record = texts->GetOrCreateTextByFeatureId(query, 1, "", "");
        ASSERT_EQ(record->UpdateCurrentText2("<p><#Embed.14." + N(queryFields.at("Name")) + "#> costs <#Embed.14." +
                                                 N(queryFields.at("Price")) + "/0.10#></p>",
                                             0),
                  "Updated");
    }
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplateinstance SET view = 'custom', pagesize = 1 WHERE "
                 "formtemplateinstanceid = " +
                 N(instance));
    const std::string key = "startpointt" + N(query) + "i" + N(instance);
    struct Case {
        std::string query, shown;
    };
    for (const Case& c : {Case{"", "<p>Kettle costs 27.44</p>"}, Case{key + "=1", "<p>Rake costs 8.25</p>"}}) {
        SCOPED_TRACE(c.query);
        Request request(c.query);
        const std::string html = Render(request);
        EXPECT_THAT(html, ::testing::HasSubstr("<div class=\"basefontcustom"));
        EXPECT_THAT(html, ::testing::HasSubstr(c.shown));
        EXPECT_EQ(html.find("costs"), html.rfind("costs")) << "one record a page";
    }
}

// The query page's CSV view as a download: the view's output is the file's bytes, and the response carries them
// with the CSV content type and file name.
TEST_F(ListPageTest, TheCsvDownloadIsTheExactBytes) {
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplateinstance SET view = 'csv', pagesize = 0 WHERE "
                 "formtemplateinstanceid = " +
                 N(instance));
    const std::string expected = "Kettle,40,24.95,2025-12-24 00:00:00,,,Pans\r\n"
                                 "Rake,0,7.50,2026-01-15 00:00:00,,webmaster,Tools\r\n"
                                 "Spade,12,19.99,2026-03-01 00:00:00,,,Tools\r\n"
                                 "Trowel,7,4.25,2026-03-20 00:00:00,,webmaster,Tools\r\n"
                                 "Wok,5,32.00,2026-02-10 00:00:00,,webmaster,Pans\r\n"
                                 "\r\n";
    for (const char* download : {"download=true", "9=1"}) {
        SCOPED_TRACE(download);
        Request request(download);
        EXPECT_EQ(Render(request), "<div>" + expected + "</div>");
        auto& response = request.consumer->context->Response();
        EXPECT_EQ(response.Output(), expected);
        EXPECT_EQ(response.ContentType(), "text/csv; charset=utf-8");
        EXPECT_THAT(response.Headers(), ::testing::Contains(std::pair<std::string, std::string>(
                                            "content-disposition", "attachment; filename=\"csvexport.csv\"")));
    }
    // without the download the same text is shown in the page, encoded
    Request shown;
    EXPECT_THAT(Render(shown), ::testing::HasSubstr("<pre>Kettle,40,24.95,"));
}

// Through the content-block cache (the output stored with a time to live): a record saved through the forms API shows
// at the next request.
TEST_F(ListPageTest, ACachedListShowsARecordSavedAfterIt) {
    // the generation files, as the set-up makes their folder: the block cache learns of writes through them
    std::filesystem::create_directories(platform::Paths::WQPath() + "/cache/generation");
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplateinstance SET cachettl = 600 WHERE formtemplateinstanceid = " + N(instance));
    {
        Request first;
        EXPECT_THAT(Render(first), ::testing::HasSubstr("Kettle"));
    }
    {
        Request again;
        EXPECT_THAT(Render(again), ::testing::HasSubstr("Kettle"));
    }
    long added = 0;
    {
        auto visit = QueryVisit();
        added = AddRecord(*visit, products,
                          {{productName, "Axe"}, {productStock, "1"}, {productCategory, N(categoryRecords[0])}});
        ASSERT_GT(added, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
    Request next;
    const std::string html = Render(next);
    Admin().Exec("DELETE FROM " + Table(products) + " WHERE replyid = " + N(added));
    EXPECT_THAT(html, ::testing::HasSubstr("Axe"));
    EXPECT_THAT(html, ::testing::Not(::testing::HasSubstr("Rake")));
}

TEST_F(ViewRecordsTest, TheCurrencyEmbedFormatsTheChangedAmountAsThePriceColumn) {
    struct Case {
        std::string options, price, expected;
    };
    const Case cases[] = {
        {"1.12p5", "19.99", "22.48<br />"}, {"0.-10", "19.99", "17.99"},         {"0.10", "1234.5", "1,357.95"},
        {"0.0", "19.99", "19.99 shown"},    {"1", "19.99", "19.99 shown<br />"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Request request;
        const auto outputPage = request.OutputPage();
        CurrencyQueryFieldEmbed embed;
        embed.Configure(request.page, *outputPage,
                        request.Tag("<#Embed.14." + N(queryFields.at("Price")) + "/" + c.options + "#>"));
        const auto document = Record(c.price, c.price + " shown");
        embed.Record(document->documentElement());
        EXPECT_EQ(embed.GetHtml(), c.expected);
        outputPage->ShutDown();
    }
}

TEST_F(ViewRecordsTest, TheRecordFormatterSendsCurrencyColumnsToTheEmbed) {
    Request request;
    const auto outputPage = request.OutputPage();
    const auto feature = request.visit->Features()->GetFeature(query);
    CustomViewTextFormatter formatter;
    formatter.Configure(request.page, *feature, *outputPage);
    const auto document = Record("19.99", "$19.99");
    formatter.SetNextRecord(document->documentElement());
    EmbedParam param;
    const std::string name = N(queryFields.at("Name")), price = N(queryFields.at("Price"));
    EXPECT_EQ(static_cast<ITextFormatter&>(formatter).FormatText(
                  0, "<#Embed.14." + name + "#>|<#Embed.14." + price + "/0.10#>|<#Embed.14.999999#>", param),
              "Spade|21.98|");
    formatter.ShutDown();
    outputPage->ShutDown();
}

} // namespace
} // namespace wq::page::test
