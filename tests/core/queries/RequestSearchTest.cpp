// Query by example on the real server: a placement whose search view is the query-by-example view, filtered by the
// values an in-memory request carries (the query string of a GET, only the form of a POST), with the search-form
// embeds of the template's text shaping text criteria; the rows each case selects, the SQL it builds, the string
// its links carry, and the hostile values of every primitive type. Also the criteria kinds of the columns and the
// visitor's order ids from signed cookies.

#include "tests/support/HostileValues.h"
#include "tests/support/QueryFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/QbERequestCriteria.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/SignedCookies.h"
#include "core/templates/FormTemplateInstance.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Runs a search placement against requests held in memory and checks which products come back.
// Setup makes the placement and three embeds that shape text criteria. A test then builds a
// request with WebVisit, opens the placement with SearchPage and reads the rows with Names.
// Parameter names come from F, optionally followed by an embed id or a date part. The placement
// and embeds are shared by the suite, so a test that alters the placement has to put it back.
class RequestSearchTest : public QueryFixtureTest {
protected:
    static void SetUpTestSuite() {
        QueryFixtureTest::SetUpTestSuite();
        if (!setUpFailure.empty()) {
            return;
        }
        try {
            auto visit = QueryVisit();
            const long searchPage = InsertPage(*visit, "Search page");
            qbeInstance = AddInstance(*visit, searchPage, QueryInstanceTypeTextEmbed, MainText(searchPage), query);
            // Both settings are columns of the placement's row. The first makes it read search
            // values from the request; the second lets those values into the string for links, and
            // one test switches it off for a while.
            Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET searchview = " + N(BuiltInQueryViewQuery) +
                         ", addqxxtolinks = -1 WHERE formtemplateinstanceid = " + N(qbeInstance));
            // The template's text with two search-form embeds of the name column: "=" (property 3 empty) and one
            // that upper-cases and removes blanks.
            auto templateText = visit->Features()->Texts()->GetOrCreateTextByFeatureId(query, 2, "", "");
            templateTextId = templateText->textId();
            // A failed assertion leaves this function at once, so no embeds are attached to a text
            // that does not exist.
            ASSERT_GT(templateTextId, 0);
            // The stock column's search field with an embed of its own, the colour's without settings.
            templateText->SaveTextDirect("<p>&lt;#Embed.17." + N(queryFields.at("Stock")) +
                                         "/[wqEmbedId999999]#&gt; &lt;#Embed.17." + N(queryFields.at("Colour")) +
                                         ":#&gt;</p>");
            equalsEmbed = Embed(templateTextId, {{3, ""}});
            // Upper case, no blanks and the operator =: a request value of w+o+k is decoded to "w
            // o k" and compared as WOK.
            shoutEmbed = Embed(templateTextId, {{1, "1"}, {2, "1"}, {3, "="}});
            // This operator is not in the closed list, so the criterion has to stay with LIKE. Its
            // apostrophe also makes the escaping in Embed necessary.
            likeEmbed = Embed(templateTextId, {{3, "NOT A ' OPERATOR"}});
        } catch (const std::exception& e) {
            setUpFailure = std::string("the search placement was not made: ") + e.what();
        }
    }

    // An embed of the text (major 17 on the name column) with boolean (1, 2) and string (3) properties.
    static long Embed(long textId, const std::vector<std::pair<long, std::string>>& properties) {
        Admin().Exec("INSERT INTO " + Db() + ".textembed(textid, major, minor) VALUES(" + N(textId) + ", 17, " +
                     N(queryFields.at("Name")) + ")");
        // The new row is found as the one with the highest id, so nothing else may insert an embed
        // between these two statements.
        const long embedId = std::stol(Admin().Scalar("SELECT MAX(embedid) FROM " + Db() + ".textembed"));
        for (const auto& [type, value] : properties) {
            // Strings and numbers go into different columns with different value types. A string
            // is escaped and quoted; any other value is put into the statement as it stands, so it
            // must be a number.
            if (type == 3) {
                Admin().Exec("INSERT INTO " + Db() +
                             ".textembedproperty(embedid, propertytype, valuetype, string_value) VALUES(" + N(embedId) +
                             ", 3, 2, '" + Common::SqlEscape(platform::Variant(value)) + "')");
            } else {
                Admin().Exec("INSERT INTO " + Db() +
                             ".textembedproperty(embedid, propertytype, valuetype, integer_value) VALUES(" +
                             N(embedId) + ", " + N(type) + ", 1, " + value + ")");
            }
        }
        return embedId;
    }

    // A web visit of the root site with the request: the query string, and a posted form unless `post` is null.
    static ScopedVisit WebVisit(const std::string& query, const char* post = nullptr,
                                const std::vector<std::pair<std::string, std::string>>& cookies = {}) {
        SiteDatabaseFixture::UseTestInstallation();
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", "localhost");
        context->Request().SetServerVariable("URL", "/sites/" + N(site) + "/default.wq");
        // The query string is set even when a form is posted, which lets a test show that a POST
        // ignores it.
        context->Request().SetQueryString(query);
        // The pointer decides, not its content: null leaves a GET, while an empty string would
        // still be posted as a form.
        if (post) {
            context->Request().PostForm(post);
        }
        for (const auto& [name, value] : cookies) {
            context->Request().AddCookie(name, value);
        }
        // Unlike the visit from QueryVisit, this one is started by a page and so has a request to
        // read. The scripting context must be complete by then, as OnStartPage receives it.
        auto visit = std::make_shared<Visit>();
        visit->SetFeaturesFactory([] { return std::make_shared<InstanceFeatures>(); });
        visit->OnStartPage(context);
        visit->Configure2(site);
        return ScopedVisit(visit);
    }

    // The parameters are empty, so whatever narrows the rows comes from the visit's request. The
    // caller shuts the page down.
    static std::shared_ptr<QueryOutputPage> SearchPage(wq::Visit& visit) {
        return Templates(visit).GetFormTemplate(query)->GetOutputPageWithInstanceId(qbeInstance, "", false);
    }
    // Fetches the page's records and returns the Name column in record order. A null recordset
    // gives an empty list, the same as a search without hits.
    static std::vector<std::string> Names(QueryOutputPage& page) {
        std::vector<std::string> names;
        auto rs = page.GetRecordsRs();
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            names.push_back(Common::GetFieldStr(rs->Fields()["field_" + N(queryFields.at("Name"))]));
        }
        return names;
    }
    // The parameter name uses the id of the query column: column 21 gives Field_21. Tests append
    // _<embed id> or a part such as start_Year_ID. An unknown title throws from at().
    static std::string F(const char* title) { return "Field_" + N(queryFields.at(title)); }
    // The value of a record link: the form id, an underscore and the record id.
    static std::string Category(int index) { return N(categories) + "_" + N(categoryRecords[index]); }

    static inline long qbeInstance = 0, templateTextId = 0, equalsEmbed = 0, shoutEmbed = 0, likeEmbed = 0;
};

// Each case is one request and the product names it must select. A value that makes no usable
// criterion leaves the full list instead of an empty one.
TEST_F(RequestSearchTest, RequestValuesSelectTheRows) {
    struct Case {
        std::string query;
        std::vector<std::string> names;
    };
    // The result without any criterion, in the order the query returns it, which is by name.
    const std::vector<std::string> all = {"Kettle", "Rake", "Spade", "Trowel", "Wok"};
    // For two conditions on Name, e alone would match Kettle, Rake, Spade and Trowel; t then
    // leaves Kettle and Trowel. The three date ranges meet without overlap: up to the end of 2025,
    // January and February 2026, and from March 2026. Together they return each of the five
    // products once.
    const Case cases[] = {
        {"", all},
        // text: LIKE by default, "=" through an embed whose operator is empty
        {F("Name") + "=a", {"Rake", "Spade"}},
        {F("Name") + "_" + N(equalsEmbed) + "=a", {}},
        {F("Name") + "_" + N(equalsEmbed) + "=Wok", {"Wok"}},
        // an operator outside the seven leaves LIKE
        {F("Name") + "_" + N(likeEmbed) + "=ok", {"Wok"}},
        // upper case and no blanks
        {F("Name") + "_" + N(shoutEmbed) + "=w+o+k", {"Wok"}},
        // Field_<id>9 is another field; an embed id past 32 bits names no embed
        {F("Name") + "9=Wok", all},
        {F("Name") + "_99999999999=Wok", all},
        // two parameters of one column are two conditions
        {F("Name") + "=e&" + F("Name") + "_0=t", {"Kettle", "Trowel"}},
        // whole numbers joined and cleaned: "12,x,5" keeps 12; nothing numeric, no criterion
        {F("Stock") + "=12&" + F("Stock") + "=x&" + F("Stock") + "=5", {"Spade"}},
        {F("Stock") + "=x", all},
        {F("Price") + "=7.50", {"Rake"}},
        {F("Price") + "=seven", all},
        // record links
        {F("Category") + "=" + Category(1), {"Kettle", "Wok"}},
        {F("Category") + "=abc", all},
        // a date range of start fields alone; a year the request cannot make sets no bound
        {F("Added") + "start_Year_ID=2026&" + F("Added") + "start_Month_ID=3&" + F("Added") + "start_Day_ID=1",
         {"Spade", "Trowel"}},
        {F("Added") + "finish_Year_ID=2025&" + F("Added") + "finish_Month_ID=12&" + F("Added") + "finish_Day_ID=31",
         {"Kettle"}},
        {F("Added") + "start_Year_ID=2026&" + F("Added") + "start_Month_ID=1&" + F("Added") + "start_Day_ID=1&" +
             F("Added") + "finish_Year_ID=2026&" + F("Added") + "finish_Month_ID=2&" + F("Added") + "finish_Day_ID=28",
         {"Rake", "Wok"}},
        {F("Added") + "start_Year_ID=5&" + F("Added") + "start_Month_ID=1&" + F("Added") + "start_Day_ID=1", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The request is fixed when the visit is made, so each case needs its own visit and page.
        auto visit = WebVisit(c.query);
        auto page = SearchPage(*visit);
        ASSERT_NE(page, nullptr);
        // The order is compared as well, not only the set of names.
        EXPECT_THAT(Names(*page), ElementsAreArray(c.names));
        page->ShutDown();
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
}

// One request mixes a text with an embed, a text with an apostrophe, an owner and a start date.
// The test follows it into the SQL conditions and into the string for links, where the date parts
// do not appear.
TEST_F(RequestSearchTest, ConditionsAndTheStringForLinks) {
    auto visit =
        WebVisit(F("Name") + "_" + N(shoutEmbed) + "=w+ok&" + F("Name") + "=it%27s&" + F("Owner") + "=x&" + F("Added") +
                 "start_Year_ID=2026&" + F("Added") + "start_Month_ID=3&" + F("Added") + "start_Day_ID=1");
    auto page = SearchPage(*visit);
    {
        // one embed read for the one criterion with an embed
        StatementLog log(Admin());
        // Builds the conditions without fetching records. It is called while the log is open, so
        // the reads of embeds and template text are counted.
        page->EnsureQueryParts();
        EXPECT_EQ(log.Containing("FROM textembedproperty").size(), 1u);
        // the template text, read once however many text criteria look for their embed
        EXPECT_EQ(log.Containing("t.subfeatureid = 2").size(), 1u);
    }
    const std::string where = page->GetQueryPart(0, 2);
    // The request names the query column, but the condition is on the form's own field, under an
    // alias made from the id of the query's table.
    const std::string name = "t" + N(queryTable) + ".field_" + N(productName);
    // The value w+ok arrives as "w ok"; the embed removes the blank and raises the case, and its
    // operator replaces LIKE.
    EXPECT_THAT(where, HasSubstr(name + " = 'WOK'"));
    // This parameter has no embed, so it keeps LIKE with a wildcard on both sides, and its
    // apostrophe is doubled for SQL.
    EXPECT_THAT(where, HasSubstr(name + " LIKE '%it''s%'"));
    // The parts 2026, 3 and 1 become midnight of that day, and >= keeps the day itself in the
    // range.
    EXPECT_THAT(where, HasSubstr(".field_" + N(productAdded) + " >= '2026-03-01 00:00:00' "));
    // the key as the request gave it, the value URL-encoded
    EXPECT_EQ(page->QbEString(), "QbEAction=querytemplate" + N(query) + "&" + F("Name") + "_" + N(shoutEmbed) +
                                     "=w+ok&" + F("Name") + "=it%27s&" + F("Owner") + "=x&");
    page->ShutDown();

    // Without add criteria to links the string stays as the builder starts it.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplateinstance SET addqxxtolinks = 0 WHERE formtemplateinstanceid = " + N(qbeInstance));
    auto again = WebVisit(F("Name") + "=it%27s");
    auto plain = SearchPage(*again);
    // The criterion still filters, as no product name contains it's; only the string for links
    // leaves it out.
    EXPECT_THAT(Names(*plain), IsEmpty());
    EXPECT_EQ(plain->QbEString(), "QbEAction=querytemplate" + N(query) + "&");
    plain->ShutDown();
    // The placement is shared, so the setting goes back for the tests that look at the string for
    // links.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplateinstance SET addqxxtolinks = -1 WHERE formtemplateinstanceid = " + N(qbeInstance));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The id is taken from the marker in the template's text: 999999 is found although setup inserts
// no embed row with that id. Name has three embed rows, yet it gives 0 because the text does not
// place it.
TEST_F(RequestSearchTest, SearchFieldEmbedsOfTheTemplateText) {
    auto visit = QueryVisit();
    auto page = SearchPage(*visit);
    EXPECT_EQ(page->GetQbEFieldEmbedId(queryFields.at("Stock")), 999999);
    EXPECT_EQ(page->GetQbEFieldEmbedId(queryFields.at("Colour")), 0) << "placed without settings";
    EXPECT_EQ(page->GetQbEFieldEmbedId(queryFields.at("Name")), 0) << "not placed";
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(RequestSearchTest, PostReadsOnlyTheFormAndBackgroundWorkNothing) {
    {
        // Query string and form name different products, so the single row shows which of them was
        // read.
        auto visit = WebVisit(F("Name") + "=Rake", (F("Name") + "=Wok").c_str());
        auto page = SearchPage(*visit);
        EXPECT_THAT(Names(*page), ElementsAre("Wok"));
        page->ShutDown();
    }
    {
        // The form has no search field at all, and the page still must not fall back to the query
        // string.
        auto visit = WebVisit(F("Name") + "=Rake", "other=1");
        auto page = SearchPage(*visit);
        EXPECT_EQ(Names(*page).size(), 5u) << "the query string of a POST is not read";
        page->ShutDown();
    }
    // a visit that no page started reads no request
    auto visit = QueryVisit();
    auto page = SearchPage(*visit);
    EXPECT_EQ(Names(*page).size(), 5u);
    // Without a request there are no cookies either, so the list of order ids is empty.
    EXPECT_EQ(page->GetCookieOrderIdList(), "");
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Sends each hostile value to each listed column, once by GET and once by POST. A visit that is
// still running after the rows were read shows that the resulting SQL was accepted.
TEST_F(RequestSearchTest, HostileValuesOfEveryTypeReachSqlOnlyEscaped) {
    const char* columns[] = {"Name", "Stock", "Price", "Added", "Category", "Owner", "Colour"};
    for (const char* column : columns) {
        for (const std::string& value : HostileValues()) {
            for (bool post : {false, true}) {
                SCOPED_TRACE(std::string(column) + (post ? " POST " : " GET ") + Common::UrlEncode(value));
                // Encoding keeps the value in one piece: a raw & or = would split it into other
                // parameters before it reached the criterion.
                const std::string pair = F(column) + "=" + Common::UrlEncode(value);
                auto visit = post ? WebVisit("", pair.c_str()) : WebVisit(pair);
                auto page = SearchPage(*visit);
                const auto names = Names(*page);
                EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
                // These two values stay real text criteria that match no product. Rows here would
                // mean that the condition was dropped or changed its meaning.
                if (std::string_view(column) == "Name" && (value == "'" || value == "<")) {
                    EXPECT_THAT(names, IsEmpty());
                }
                // the string for links holds the value only encoded
                const std::string qbe = page->QbEString();
                EXPECT_EQ(qbe.find_first_of("'\"\\<>\r\n"), std::string::npos) << qbe;
                // The set of characters above ends at its terminating zero, so a NUL byte has to
                // be looked for separately.
                EXPECT_EQ(qbe.find('\0'), std::string::npos);
                page->ShutDown();
            }
        }
    }
}

// Needs no database. The primitive type sets the first operator, and later ones are accepted only
// if they match an entry of the list exactly.
TEST(QbERequestCriteriaTest, OperatorsComeFromTheClosedList) {
    QbERequestCriteria text;
    text.Configure(DataFeedStringPrimitive);
    EXPECT_EQ(text.Operator(), "LIKE");
    QbERequestCriteria number;
    number.Configure(DataFeedLongPrimitive);
    EXPECT_EQ(number.Operator(), "=");
    for (const char* op : {"=", "<>", ">", "<", "<=", ">=", "LIKE"}) {
        number.Operator(op);
        EXPECT_EQ(number.Operator(), op);
    }
    for (const char* op : {"like", "= 1 OR 1 =", "REGEXP", "", " =", "!="}) {
        SCOPED_TRACE(op);
        // Setting < first gives a known state, so a refused operator is seen to leave the earlier
        // one in place. Lower case, a leading blank and an empty string are refused too.
        number.Operator("<");
        number.Operator(op);
        EXPECT_EQ(number.Operator(), "<");
    }
    number.Values({"1", "2"});
    // Positions count from 0, so this replaces the 2. Position 5 lies past the end, and setting it
    // neither grows the list nor changes it.
    number.SetValue(1, "3");
    number.SetValue(5, "9");
    EXPECT_THAT(number.Values(), ElementsAre("1", "3"));
}

// Of these four columns only the date has criteria value types and a literal type. The date and
// the record link may be saved in a cookie, the text and the number may not.
TEST_F(RequestSearchTest, ColumnsTellTheirCriteriaKinds) {
    auto visit = QueryVisit();
    struct Case {
        const char* title;
        const char* valueTypes;
        long literal;
        bool cookie;
    };
    const Case cases[] = {
        {"Name", "", 0, false},
        {"Stock", "", 0, false},
        {"Added", "0,1,6,7", 5, true},
        {"Category", "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The column is asked directly through the templates, so no page or request takes part.
        auto column = Templates(*visit).GetFirstDetailField(queryFields.at(c.title));
        EXPECT_EQ(column->GetCriteriaValueTypeStr(), c.valueTypes);
        EXPECT_EQ(column->GetLiteralValueType(), c.literal);
        EXPECT_EQ(column->CanSaveInCookie(), c.cookie);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Covers how a link value is parsed, how it is turned into the text of its record, and how an
// embed's properties are read through its marker.
TEST_F(RequestSearchTest, RecordLinkValuesAndEmbedOptions) {
    auto visit = QueryVisit();
    struct Case {
        const char* value;
        bool parsed;
        long form, record;
    };
    // A lone form number is accepted with record 0, but form 0 is refused even with a record
    // behind it. A third part makes the whole value invalid; it is not cut back to 1_2.
    const Case cases[] = {
        {"12_5", true, 12, 5}, {"7", true, 7, 0}, {"0_5", false, 0, 0},
        {"abc", false, 0, 0},  {"", false, 0, 0}, {"1_2_3", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto ids = FormTemplateField::ParseRecordLinkValue(c.value);
        ASSERT_EQ(ids.has_value(), c.parsed);
        // The numbers are compared only for values that parse, so the zeros in the refused cases
        // just fill the row.
        if (ids) {
            EXPECT_EQ(ids->first, c.form);
            EXPECT_EQ(ids->second, c.record);
        }
    }
    auto column = Templates(*visit).GetFirstDetailField(queryFields.at("Category"));
    EXPECT_EQ(column->GetRecordLinkText(Category(0)), "Tools");
    EXPECT_EQ(column->GetRecordLinkText(N(categories)), "") << "a lone number names no record";
    EXPECT_EQ(column->GetRecordLinkText("0_5"), "");
    EXPECT_EQ(column->GetRecordLinkText("abc"), "");

    // The embed's properties with the options behind its marker over them; without a marker the options alone.
    auto name = Templates(*visit).GetFirstDetailField(queryFields.at("Name"));
    // Setup gave this embed the properties 1, 2 and 3, so property 1 must be present and property
    // 3 must hold its operator. The keys are looked up as long values.
    auto marked = name->GetEmbedPropertyDict("[wqEmbedId" + N(shoutEmbed) + "]");
    EXPECT_TRUE(marked->Exists(platform::Variant(1L)));
    EXPECT_EQ(platform::CStr(marked->Item(platform::Variant(3L))), "=");
    auto unmarked = name->GetEmbedPropertyDict("");
    // Property 1 comes only with the embed's marker, so it must not be there without one.
    EXPECT_FALSE(unmarked->Exists(platform::Variant(1L)));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Each cookie but two breaks one rule, and the final list must hold just the order ids of those
// two.
TEST_F(RequestSearchTest, OnlySignedOrderCookiesOfTheSiteCount) {
    const std::string own = N(site) + "-";
    auto sign = [](const std::string& name, const std::string& value) { return SignedCookies::Sign(name, value); };
    // The character is overwritten after signing, so the cookie no longer holds what Sign returned
    // for it.
    std::string tampered = sign(own + "3-orderid", "44");
    tampered[0] = '9';
    // Only 1 and 8 pass. Cookie 2 has no signature, 4 is properly signed but belongs to another
    // site, and 5 and 6 hold ids that are not positive. Cookie 7 carries a signature made for the
    // name of cookie 1, which shows that the name is part of what is signed. The last has no
    // number in its name.
    std::vector<std::pair<std::string, std::string>> cookies = {
        {own + "1-orderid", sign(own + "1-orderid", "42")},
        {own + "2-orderid", "43"},
        {own + "3-orderid", tampered},
        {N(site + 1) + "-4-orderid", sign(N(site + 1) + "-4-orderid", "45")},
        {own + "5-orderid", sign(own + "5-orderid", "-7")},
        {own + "6-orderid", sign(own + "6-orderid", "0")},
        {own + "7-orderid", sign(own + "1-orderid", "46")},
        {own + "8-orderid", sign(own + "8-orderid", "47")},
        {own + "x-orderid", sign(own + "x-orderid", "48")},
    };
    // These values are properly signed for their cookie, so only the check of the value itself can
    // keep them out of the list.
    for (const std::string& value : HostileValues()) {
        cookies.emplace_back(own + "9-orderid", sign(own + "9-orderid", value));
    }
    auto visit = WebVisit("", nullptr, cookies);
    auto page = SearchPage(*visit);
    // The ids are joined by commas in the order of their cookies.
    EXPECT_EQ(page->GetCookieOrderIdList(), "42,47");
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
