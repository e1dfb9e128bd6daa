// The expanded document of a query page, through the generated stylesheet and a real transform: a column's link
// carries another column's value and an implicit id, a linked record's link carries the record's other columns
// (plain and restricted) with its own id, the sub-query attributes stand on the Record, and hostile record values
// and parameter strings leave only as escaped text and URL-encoded parameters; the document of a caller that only
// reads it is the same, locked, new once a record changed, and its own only where Ajax handlers are signed into it.

#include "tests/support/HostileValues.h"
#include "tests/support/QueryFixture.h"

#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Error.h"
#include "platform/xml/StylesheetCache.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

using ::testing::HasSubstr;

class ExpandedDocumentTest : public QueryFixtureTest {
protected:
    static long RecordIdField(wq::Visit& visit, long formId) {
        static std::map<long, long> made;
        long& field = made[formId];
        if (field == 0)
            field = AddField(visit, formId, "recordid", "Id");
        return field;
    }
};

TEST_F(ExpandedDocumentTest, AColumnLinkCarriesAnotherColumnsValueAndAnImplicitId) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Linked names", products, &group, &table);
    const long id = AddQueryField(*visit, q, group, table, RecordIdField(*visit, products), "Id", 1,
                                  [](QueryMasterField& f) { f.Show(false); });
    const long name = AddQueryField(*visit, q, group, table, productName, "Name", 2, [](QueryMasterField& f) {
        f.Sort("ASC");
        f.LinkType(0);
        f.LinkTarget("42");
        f.AddAllLinkParams(false);
    });
    auto master = Templates(*visit).GetFormTemplate(q)->GetMasterField(name);
    master->AddLinkParam(QueryLinkParamTypeQueryField, id, false);
    master->AddLinkParam(QueryLinkParamImplicitUserId, table, false);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    auto page = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
    page->PageSize(2);
    auto document = page->GetExpandedDom3(0, "");
    const std::string p = N(products);
    auto record = [&](long recordId, const std::string& text, long owner) {
        const std::string params = "form_" + p + ".replyids=" + N(recordId);
        // the record's ids pass into its parameter string unless a column passes them already
        return "<Record ParameterString=\"" + params + "&amp;form_" + p + ".userid=" + N(owner) +
               "\"><Field FieldId=\"" + N(id) + "\" Show=\"0\" Type=\"recordid\">" + N(recordId) +
               "</Field><Field FieldId=\"" + N(name) + "\" Show=\"1\" Type=\"text\"><a href=\"../42/?" + params +
               "&amp;form_" + p + ".userid=" + N(owner) + "\">" + text + "</a></Field></Record>";
    };
    EXPECT_EQ(document->xml(), "<FormTemplate><Records>" + record(productRecords[3], "Kettle", 0) +
                                   record(productRecords[1], "Rake", 1) + "</Records></FormTemplate>\r\n");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExpandedDocumentTest, ALinkedRecordsLinkCarriesTheRecordsColumnsAndItsOwnId) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Linked orders", orders, &group, &table);
    const long id = AddQueryField(*visit, q, group, table, RecordIdField(*visit, orders), "Id", 1);
    const long product = AddQueryField(*visit, q, group, table, orderProduct, "Product", 2, [](QueryMasterField& f) {
        f.LinkType(0);
        f.LinkTarget("43");
        f.AddAllLinkParams(false);
    });
    const long extras = AddQueryField(*visit, q, group, table, orderExtras, "Extras", 3);
    auto master = Templates(*visit).GetFormTemplate(q)->GetMasterField(product);
    master->AddLinkParam(QueryLinkParamTypeQueryField, id, false);
    master->AddLinkParam(QueryLinkParamTypeQueryField, extras, true);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    // The first order links Spade and has the extras Rake and Trowel.
    auto page = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
    page->PageSize(1);
    auto document = page->GetExpandedDom3(0, "");
    const std::string o = N(orders), p = N(products);
    auto link = document->selectSingleNode("FormTemplate/Records/Record/Field[@FieldId='" + N(product) + "']/Embed/a");
    ASSERT_TRUE(link) << document->xml();
    EXPECT_EQ(link->getAttribute("href"), "../43/?form_" + o + ".replyids=" + N(orderRecords[0]) + "&form_" + p +
                                              ".replyids=" + N(productRecords[1]) + "," + N(productRecords[4]) +
                                              "&form_" + p + ".replyids=" + N(productRecords[0]));
    EXPECT_EQ(link->text(), "Spade");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExpandedDocumentTest, HostileValuesLeaveAsTextAndEncodedParameters) {
    auto visit = QueryVisit();
    const long form = InsertForm(*visit, "Hostile");
    const long title = AddField(*visit, form, "text", "Title");
    const long when = AddField(*visit, form, "date", "When");
    const auto values = StoredHostileValues({"<b>bold</b>", "a&b=c", "x']|//*|a['"});
    long sequence = 0;
    // What the record save kept of each value, as the document may show it (no control characters but line ends).
    std::vector<std::string> stored;
    for (const std::string& value : values) {
        const long record = AddRecord(*visit, form, {{title, value}, {when, "2026-01-0" + N(++sequence % 9 + 1)}});
        ASSERT_GT(record, 0);
        std::string kept;
        for (char c : RecordColumn(form, record, "field_" + N(title)))
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\r' || c == '\n')
                kept += c;
        stored.push_back(kept);
    }
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Hostile query", form, &group, &table);
    const long t = AddQueryField(*visit, q, group, table, title, "Title", 1, [&](QueryMasterField& f) {
        f.LinkType(0);
        f.LinkTarget("42");
        f.AddAllLinkParams(false);
    });
    const long w = AddQueryField(*visit, q, group, table, when, "When", 2, [](QueryMasterField& f) { f.Show(false); });
    auto master = Templates(*visit).GetFormTemplate(q)->GetMasterField(t);
    master->AddLinkParam(QueryLinkParamTypeQueryField, w, false);
    master->LinkTitleQueryFieldId(t);
    master->Update();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    auto placed = Templates(*visit).GetFormTemplateInstance(instance);
    for (const std::string& params : HostileValues()) {
        SCOPED_TRACE(params);
        // A hostile parameter string, applied, changes nothing of the output's form.
        auto page = Templates(*visit).GetFormTemplate(q)->GetOutputPageWithInstance2(*placed, params, true);
        page->PageSize(0);
        auto document = page->GetExpandedDom3(0, "");
        ASSERT_TRUE(document);
        const auto links = document->selectNodes("FormTemplate/Records/Record/Field/a");
        ASSERT_EQ(links.length(), static_cast<long>(values.size()));
        // Only the elements the stylesheet writes, and the values back as text.
        EXPECT_EQ(document->selectNodes("//b").length(), 0);
        EXPECT_EQ(document->selectNodes("//script").length(), 0);
        std::vector<std::string> texts;
        for (const auto& link : links) {
            texts.push_back(link->text());
            EXPECT_EQ(link->getAttribute("title"), link->text());
            EXPECT_THAT(*link->getAttribute("href"),
                        ::testing::MatchesRegex(R"(\.\./42/\?f[0-9]+f[0-9]+=2026%2D01%2D0[1-9]\+00%3A00%3A00)"));
        }
        EXPECT_THAT(texts, ::testing::UnorderedElementsAreArray(stored));
        // The output reads back as the same document.
        auto again = platform::XmlDocument::Create();
        EXPECT_TRUE(again->loadXML(document->xml()));
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The document for a caller that only reads: the bytes GetExpandedDom3 gives, in a tree that refuses changes, on the
// transform's first run and when its kept output is lent; in a web request of an Ajax broadcaster the handlers are
// signed into a document of the caller's own, and outside one they are not.
TEST_F(ExpandedDocumentTest, TheDocumentToReadIsTheSameAndLockedUnlessHandlersAreSigned) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Read names", products, &group, &table);
    AddQueryField(*visit, q, group, table, productName, "Name", 1, [](QueryMasterField& f) {
        f.Sort("ASC");
        f.LinkType(0);
        f.LinkTarget("42");
    });
    const long ajax = AddQuery(*visit, "Ajax names", products, &group, &table);
    AddQueryField(*visit, ajax, group, table, productName, "Name", 1, [](QueryMasterField& f) {
        f.Sort("ASC");
        f.LinkType(6);
    });
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    auto output = [&](wq::Visit& in, long query, bool toRead) {
        auto page = Templates(in).GetFormTemplate(query)->GetOutputPage2();
        page->PageSize(3);
        return toRead ? page->GetExpandedDomToRead(0, "") : page->GetExpandedDom3(0, "");
    };
    platform::StylesheetCache::Instance().Clear();
    for (int round = 0; round < 3; ++round) { // transformed, then lent
        SCOPED_TRACE(round);
        auto read = output(*visit, q, true);
        EXPECT_TRUE(read->TreeLocked());
        EXPECT_THROW(read->documentElement()->setAttribute("x", "1"), Error);
        auto own = output(*visit, q, false);
        EXPECT_FALSE(own->TreeLocked());
        EXPECT_EQ(read->xml(), own->xml());
        EXPECT_THAT(read->xml(), HasSubstr("<a href=\"../42/"));
    }
    // A changed record makes another record document: the next reader sees the change, not the output kept before.
    const long form = InsertForm(*visit, "Read items");
    const long title = AddField(*visit, form, "text", "Title");
    const long record = AddRecord(*visit, form, {{title, "Before"}});
    ASSERT_GT(record, 0);
    const long items = AddQuery(*visit, "Read items", form, &group, &table);
    AddQueryField(*visit, items, group, table, title, "Title", 1);
    EXPECT_THAT(output(*visit, items, true)->xml(), HasSubstr(">Before<"));
    Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(title) + " = 'After' WHERE replyid = " + N(record));
    const std::string changed = output(*visit, items, true)->xml();
    EXPECT_THAT(changed, HasSubstr(">After<"));
    EXPECT_THAT(changed, ::testing::Not(HasSubstr("Before")));

    // Outside a web request the Ajax handlers stay unsigned, in a locked document.
    auto unsigned_ = output(*visit, ajax, true);
    EXPECT_TRUE(unsigned_->TreeLocked());
    EXPECT_THAT(unsigned_->xml(), HasSubstr("'); return false;"));

    SiteDatabaseFixture::UseTestInstallation();
    auto context = std::make_shared<platform::asp::FakeScriptingContext>();
    context->Request().SetServerVariable("HTTP_HOST", "localhost");
    context->Request().SetServerVariable("URL", "/sites/" + N(site) + "/default.wq");
    auto webVisit = std::make_shared<wq::Visit>();
    webVisit->SetFeaturesFactory([] { return std::make_shared<InstanceFeatures>(); });
    webVisit->OnStartPage(context);
    webVisit->Configure2(site);
    ScopedVisit web(webVisit);
    auto page = Templates(*web).GetFormTemplate(ajax)->GetOutputPage2();
    page->PageSize(3);
    auto signedDocument = page->GetExpandedDomToRead(0, "");
    EXPECT_FALSE(signedDocument->TreeLocked());
    EXPECT_THAT(signedDocument->xml(),
                ::testing::MatchesRegex(".*wqAjaxTransition\\(event, '[^']*', '[^']+'\\); return false;.*"));
    EXPECT_FALSE(page->AjaxParams().empty());
    EXPECT_FALSE(web->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
