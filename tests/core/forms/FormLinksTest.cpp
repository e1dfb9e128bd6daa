// Record links on the real server: the record ids and display texts of link values (of a target form, and of a
// target query through a double of the query engine), the form-link filter levels and the record chosen at each,
// the filtered record lists and their counts (filter field, search text, selected record, record lists, owner
// restriction, order, paging), a record's link options and its links as a multi-form link value, with hostile values
// reaching SQL only escaped or as numbers.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

// The rows of a record list as "replyid:navigationfield".
std::vector<std::string> RowsOf(const std::shared_ptr<platform::Recordset>& rs) {
    // Reading starts at the row the recordset stands on and leaves it at the end, so a recordset
    // can be read here once. A null recordset gives an empty vector, the same as one without rows.
    std::vector<std::string> rows;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        rows.push_back(std::to_string(platform::CLng(rs->Fields()["replyid"].Value())) + ":" +
                       Common::GetFieldStr(rs->Fields()["navigationfield"]));
    }
    return rows;
}

// Takes the display texts alone, for the expectations that turn on order and choice of rows and
// not on the record ids. It uses up the recordset in the same way as RowsOf.
std::vector<std::string> TextsOf(const std::shared_ptr<platform::Recordset>& rs) {
    std::vector<std::string> texts;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        texts.push_back(Common::GetFieldStr(rs->Fields()["navigationfield"]));
    }
    return texts;
}

class FormLinksTest : public FormFixtureTest {
protected:
    // A form with a text field that gives its records' navigation texts and the records of the names; the field's
    // id in `name` and the records' ids in `ids`.
    static long NamedForm(wq::Visit& visit, const std::string& title, const std::vector<std::string>& names, long& name,
                          std::vector<long>& ids) {
        // The records are added while the form has just its name field. Link, rank or code fields
        // that a test adds to the form later are therefore empty in these records until the test
        // fills them with an UPDATE.
        const long form = InsertForm(visit, title);
        name = AddField(visit, form, "text", "Name");
        UseAsNavigationField(visit, form, name);
        // The ids are appended in the order of the names, so ids[i] belongs to names[i]. The
        // vector is not cleared first, so callers pass an empty one.
        for (const std::string& n : names) {
            ids.push_back(AddRecord(visit, form, {{name, n}}));
        }
        return form;
    }
};

// ---------------------------------------------------------------- link values

TEST_F(FormLinksTest, LinkedRecordIdsAreThoseOfTheOneForm) {
    // An item counts when it begins with the form id and an underscore and digits follow. For form
    // 12, "12_5, 13_7,12_9" gives "5,9": the blank after a comma does no harm, and the item of
    // form 13 drops out. Form 2 must not find itself inside "12_5" or "112_6". Reading an id stops
    // at the first character that is no digit, so "12_5' OR '1'='1" leaves just 5.
    struct Case {
        long form;
        std::string value;
        std::string ids;
    } const cases[] = {
        {12, "12_5, 13_7,12_9", "5,9"},
        {14, "12_5, 13_7,12_9", ""},
        {13, "12_5, 13_7,12_9", "7"},
        {2, "12_5,112_6", ""}, // 12_5 and 112_6 are no items of form 2
        {12, "12_50", "50"},
        {12, "", ""},
        {12, "12_", ""},
        {12, "x12_5", ""},
        {12, "12_5' OR '1'='1", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.form) + " " + c.value);
        EXPECT_EQ(wqForms::GetLinkedRecordIds(c.form, c.value), c.ids);
    }
}

// Covers both value shapes: a plain record id for the formlink field and "form_record" items for
// the multiformlink field. The target form holds the records Ada and Grace.
TEST_F(FormLinksTest, ALinkValueExpandsToTheNavigationTextsOfItsRecords) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Orders");
    const long customer =
        AddField(*visit, form, "formlink", "Customer", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long customers =
        AddField(*visit, form, "multiformlink", "Customers", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    auto forms = Forms(*visit);
    const std::string ada = N(targetRecords[0]);
    const std::string grace = N(targetRecords[1]);
    const std::string t = N(target);
    // The texts do not follow the order of the value: Grace's item stands first, yet the result is
    // "Ada, Grace". As soon as one item belongs to the target form, items of other forms are
    // dropped, as with "99_" and Ada's id. Unknown, negative and overlong numbers and SQL text
    // give an empty text and no error.
    struct Case {
        long field;
        std::string value;
        std::string texts;
    } const cases[] = {
        {customer, ada, "Ada"},
        {customer, grace, "Grace"},
        {customers, t + "_" + grace + ", " + t + "_" + ada, "Ada, Grace"},
        {customers, t + "_" + grace + ",99_" + ada, "Grace"},
        {customers, ada + "," + grace, "Ada, Grace"}, // no item of the form: the value as a plain id list
        {customer, "987654", ""},
        {customer, "", ""},
        {customer, "'; DROP TABLE form_" + t + "; --", ""},
        {customer, "-5", ""},
        {customer, "123456789012345678901234567890", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(forms->ExpandRecordLinkValue(c.field, c.value), c.texts);
    }
    // An empty text alone does not tell a record that was not found from a statement that failed,
    // so the state of the visit is checked as well, with the error reports as the failure message.
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The query engine's page as ExpandRecordLinkValue reaches it: the calls it gets and the rows it returns.
struct LinkQueryPage : QueryOutputPage {
    // Each call is logged with its arguments, so the test can check that the fields are set before
    // the criteria and which ids arrive in which position.
    void SetRecordLinkFieldIds(long valueField, long textField) override {
        calls.push_back("fields " + std::to_string(valueField) + " " + std::to_string(textField));
    }
    // The result tells the caller whether the value restricts the query. An empty value returns
    // false, which leads to an empty text without the rows below being used.
    bool AddMultiFormRecordIdCriteria(long valueField, std::string_view value) override {
        calls.push_back("criteria " + std::to_string(valueField) + " " + std::string(value));
        return !value.empty();
    }
    // Returns the same two rows whatever criteria were set; what was asked for is checked through
    // the call log instead. The column name carries the id of the text field, 31, which is how the
    // caller finds the text.
    std::shared_ptr<platform::Recordset> GetRecordsRs() override {
        auto rs = std::make_shared<platform::Recordset>();
        rs->Fields().Append("Field_31", platform::adVarChar, 50);
        rs->Open();
        for (const char* text : {"North", "South"}) {
            rs->AddNew({platform::Variant(text)});
        }
        // After AddNew the cursor stands on the added row, so without this step a reader that runs
        // forward from the current row would miss "North".
        rs->MoveFirst();
        return rs;
    }
    std::vector<std::string> calls;
};

// Hands out one and the same page on each call, so the test can look at the log of the page that
// the code under test has used.
struct LinkQueryTemplate : formTemplate {
    std::shared_ptr<QueryOutputPage> GetOutputPage2() override { return page; }
    std::shared_ptr<LinkQueryPage> page = std::make_shared<LinkQueryPage>();
};

struct LinkQueryTemplates : FormTemplates {
    // Answers any id with the same template and notes the id, so a wrong id shows up in the list
    // and not as a missing template.
    std::shared_ptr<formTemplate> GetFormTemplate(long id) override {
        ids.push_back(id);
        return query;
    }
    std::vector<long> ids;
    std::shared_ptr<LinkQueryTemplate> query = std::make_shared<LinkQueryTemplate>();
};

TEST_F(FormLinksTest, ALinkValueOfATargetQueryExpandsToTheQuerysTextColumn) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Query links");
    // The field has a target query and no target form, which sends the expansion through the query
    // engine. 77 is the query, 30 its value field and 31 its text field; the same numbers return
    // in the expected calls below.
    const long region = AddField(*visit, form, "formlink", "Region", [](wqFormField& f) {
        f.TargetQueryFeatureId(77);
        f.TargetQueryValueFieldId(30);
        f.TargetQueryTextFieldId(31);
    });
    auto templates = std::make_shared<LinkQueryTemplates>();
    FeaturesOf(*visit).templates = templates;
    auto forms = Forms(*visit);
    EXPECT_EQ(forms->ExpandRecordLinkValue(region, "5_1,5_2"), "North, South");
    // Both logs are checked before the next expansion, because a further call on the same doubles
    // could add entries. Exactly one template lookup is expected for one expansion.
    EXPECT_THAT(templates->ids, ElementsAre(77));
    EXPECT_THAT(templates->query->page->calls, ElementsAre("fields 30 31", "criteria 30 5_1,5_2"));
    // A value that restricts the query to nothing reads no rows.
    EXPECT_EQ(forms->ExpandRecordLinkValue(region, ""), "");
    // Through the query engine a target query that does not exist names no record.
    FeaturesOf(*visit).templates = nullptr;
    EXPECT_EQ(forms->ExpandRecordLinkValue(region, "5_1"), "");
}

// ---------------------------------------------------------------- form-link filters

TEST_F(FormLinksTest, TheFilterLevelsOfALinkFieldGiveTheRecordChosenAtEachLevel) {
    // Builds a chain of three forms: cities link to countries and countries to regions. Berlin
    // lies in Germany and Europe, Osaka in Japan and Asia, and Atlantis has no country, so the
    // join from the city upwards breaks at its first step.
    auto visit = FormVisit();
    long regionName = 0, countryName = 0, cityName = 0;
    std::vector<long> regions, countries, cities;
    const long regionForm = NamedForm(*visit, "Regions", {"Europe", "Asia"}, regionName, regions);
    const long countryForm = NamedForm(*visit, "Countries", {"Germany", "Japan"}, countryName, countries);
    const long inRegion = AddField(*visit, countryForm, "formlink", "Region",
                                   [&](wqFormField& f) { f.SetTargetFormFeatureId(regionForm); });
    const long cityForm = NamedForm(*visit, "Cities", {"Berlin", "Osaka", "Atlantis"}, cityName, cities);
    const long inCountry = AddField(*visit, cityForm, "formlink", "Country",
                                    [&](wqFormField& f) { f.SetTargetFormFeatureId(countryForm); });
    // The link columns are written by direct UPDATE because NamedForm added the records before the
    // link fields existed.
    Admin().Exec("UPDATE " + Table(countryForm) + " SET field_" + N(inRegion) + " = " + N(regions[0]) +
                 " WHERE replyid = " + N(countries[0]));
    Admin().Exec("UPDATE " + Table(countryForm) + " SET field_" + N(inRegion) + " = " + N(regions[1]) +
                 " WHERE replyid = " + N(countries[1]));
    Admin().Exec("UPDATE " + Table(cityForm) + " SET field_" + N(inCountry) + " = " + N(countries[0]) +
                 " WHERE replyid = " + N(cities[0]));
    Admin().Exec("UPDATE " + Table(cityForm) + " SET field_" + N(inCountry) + " = " + N(countries[1]) +
                 " WHERE replyid = " + N(cities[1]));
    const long addresses = InsertForm(*visit, "Addresses");
    const long city =
        AddField(*visit, addresses, "formlink", "City", [&](wqFormField& f) { f.SetTargetFormFeatureId(cityForm); });
    // Has the same target form as City but gets no filter levels, so it shows that levels are
    // looked up by the link field and not by the form it points to.
    const long plain =
        AddField(*visit, addresses, "formlink", "Plain", [&](wqFormField& f) { f.SetTargetFormFeatureId(cityForm); });
    // Level 1 narrows the cities by country, level 2 the countries by region.
    Admin().Exec("INSERT INTO " + Db() +
                 ".formlinkfilter(formfieldid, level, filterformfieldid, prompt, defaultoptiontext) VALUES(" + N(city) +
                 ", 1, " + N(inCountry) + ", 'Country', 'any'), (" + N(city) + ", 2, " + N(inRegion) +
                 ", 'Region', 'any')");
    auto forms = Forms(*visit);

    // A level of -1 asks for all levels, any other for that level alone, and the last argument
    // turns the order round. Each row is put together as level, filter field, form that holds the
    // filter field, form the filter field points to, and prompt.
    const auto levels = [&](long field, long level, bool desc) {
        std::vector<std::string> rows;
        for (auto rs = forms->GetFormLinkFilterDetailRs(field, level, desc); !rs->Eof(); rs->MoveNext()) {
            rows.push_back(N(platform::CLng(rs->Fields()["level"].Value())) + " " +
                           N(platform::CLng(rs->Fields()["formfieldid"].Value())) + " " +
                           N(platform::CLng(rs->Fields()["featureid"].Value())) + " " +
                           N(platform::CLng(rs->Fields()["targetformfeatureid"].Value())) + " " +
                           Common::GetFieldStr(rs->Fields()["prompt"]));
        }
        return rows;
    };
    // The filter field of a level sits in the form being narrowed and points to the form one step
    // up: level 1 is the country field of the cities form, level 2 the region field of the
    // countries form.
    const std::string level1 = "1 " + N(inCountry) + " " + N(cityForm) + " " + N(countryForm) + " Country";
    const std::string level2 = "2 " + N(inRegion) + " " + N(countryForm) + " " + N(regionForm) + " Region";
    EXPECT_THAT(levels(city, -1, false), ElementsAre(level1, level2));
    EXPECT_THAT(levels(city, -1, true), ElementsAre(level2, level1));
    EXPECT_THAT(levels(city, 2, false), ElementsAre(level2));
    EXPECT_THAT(levels(plain, -1, false), IsEmpty());

    // The values run from the outermost level inwards, then the selected record, then one empty
    // element. With two levels that makes four: for Berlin the ids of Europe, Germany and Berlin,
    // then "".
    const auto values = [&](long field, long selected) {
        std::vector<std::string> texts;
        for (const platform::Variant& v : forms->GetFormLinkFilterValues(field, selected)) {
            texts.push_back(platform::CStr(v));
        }
        return texts;
    };
    EXPECT_THAT(values(city, cities[0]), ElementsAre(N(regions[0]), N(countries[0]), N(cities[0]), ""));
    EXPECT_THAT(values(city, cities[1]), ElementsAre(N(regions[1]), N(countries[1]), N(cities[1]), ""));
    // A city in no country joins up with nothing; a field without levels gives its two empty elements.
    EXPECT_THAT(values(city, cities[2]), ElementsAre("", "", "", ""));
    // A record id that does not exist gives the same four empty elements as a city without a
    // country, so the number of elements depends on the levels of the field and not on the record
    // found.
    EXPECT_THAT(values(city, 987654), ElementsAre("", "", "", ""));
    // The selected city is not returned here although it exists: without levels both elements stay
    // empty.
    EXPECT_THAT(values(plain, cities[0]), ElementsAre("", ""));

    // Every form with its formlink fields, one row with field 0 for a form without.
    std::set<std::string> links;
    for (auto rs = forms->GetFormLinkFilterRs(); !rs->Eof(); rs->MoveNext()) {
        links.insert(N(platform::CLng(rs->Fields()["featureid"].Value())) + " " +
                     N(platform::CLng(rs->Fields()["formfieldid"].Value())));
    }
    // Single pairs are looked up instead of comparing the whole set, since the list also covers
    // forms that this test did not create. The regions form has no link field and so appears with
    // field 0.
    EXPECT_TRUE(links.count(N(regionForm) + " 0"));
    EXPECT_TRUE(links.count(N(addresses) + " " + N(city)));
    EXPECT_TRUE(links.count(N(addresses) + " " + N(plain)));
    EXPECT_TRUE(links.count(N(cityForm) + " " + N(inCountry)));
    // The cities form has a name field too, but a text field is no link and must not be listed.
    EXPECT_FALSE(links.count(N(cityForm) + " " + N(cityName)));

    // A query field over both link fields counts the fewer levels; one without sources 0.
    Admin().Exec("INSERT INTO " + Db() + ".queryfieldsrc(srcfieldid, queryfieldid) VALUES(" + N(city) + ", 901), (" +
                 N(plain) + ", 902), (" + N(city) + ", 902)");
    // 901 has the city field as its one source and so 2 levels. 902 has a source with 0 levels and
    // one with 2, and the smaller number counts. 903 has no source row at all.
    EXPECT_EQ(forms->GetQueryFieldFilterLevelCount(901), 2);
    EXPECT_EQ(forms->GetQueryFieldFilterLevelCount(902), 0);
    EXPECT_EQ(forms->GetQueryFieldFilterLevelCount(903), 0);
    Admin().Exec("DELETE FROM " + Db() + ".queryfieldsrc WHERE queryfieldid IN (901, 902)");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// ---------------------------------------------------------------- filtered record lists

TEST_F(FormLinksTest, TheFilteredListsNarrowOrderAndPageTheTargetRecords) {
    auto visit = FormVisit();
    long countryName = 0, cityName = 0;
    std::vector<long> countries, cities;
    const long countryForm = NamedForm(*visit, "Lands", {"Germany", "Japan"}, countryName, countries);
    const long cityForm = NamedForm(*visit, "Towns", {"Munich", "Berlin", "Osaka", "Bonn", "Kyoto"}, cityName, cities);
    const long inCountry = AddField(*visit, cityForm, "formlink", "Country",
                                    [&](wqFormField& f) { f.SetTargetFormFeatureId(countryForm); });
    const long rank = AddField(*visit, cityForm, "integer", "Rank");
    const long code = AddField(*visit, cityForm, "text", "Code");
    // In the order Munich, Berlin, Osaka, Bonn, Kyoto. The ranks differ from both the order of
    // creation and the alphabet, so a list in rank order cannot be mistaken for one in text or id
    // order. The code is "C" and the rank, such as C3 for Munich.
    const long ranks[] = {3, 1, 2, 5, 4};
    for (std::size_t i = 0; i < cities.size(); ++i) {
        // Osaka and Kyoto go to Japan, the other three to Germany.
        const long country = i == 2 || i == 4 ? countries[1] : countries[0];
        Admin().Exec("UPDATE " + Table(cityForm) + " SET field_" + N(inCountry) + " = " + N(country) + ", field_" +
                     N(rank) + " = " + N(ranks[i]) + ", field_" + N(code) + " = 'C" + N(ranks[i]) +
                     "' WHERE replyid = " + N(cities[i]));
    }
    const long places = InsertForm(*visit, "Places");
    const long town =
        AddField(*visit, places, "formlink", "Town", [&](wqFormField& f) { f.SetTargetFormFeatureId(cityForm); });
    auto forms = Forms(*visit);
    // This object is changed further down, where its order field and order type are set. The lists
    // read those settings from the object passed in, so the steps of this test depend on their
    // order.
    auto field = forms->GetField2(town);
    const auto r = [&](long index, const std::string& text) { return N(cities[index]) + ":" + text; };

    // By text, then narrowed by the filter field, the search text and the selected record.
    EXPECT_THAT(RowsOf(forms->GetFilterRecordSummaryRs(*field, 0, 0, 0, 0, "", 0)),
                ElementsAre(r(1, "Berlin"), r(3, "Bonn"), r(4, "Kyoto"), r(0, "Munich"), r(2, "Osaka")));
    EXPECT_THAT(RowsOf(forms->GetFilterRecordSummaryRs(*field, inCountry, countries[0], 0, 0, "", 0)),
                ElementsAre(r(1, "Berlin"), r(3, "Bonn"), r(0, "Munich")));
    // The search matches anywhere in the text: "n" is in the middle of Munich and at the end of
    // Berlin, and "onn" below finds Bonn without its first letter.
    EXPECT_THAT(RowsOf(forms->GetFilterRecordSummaryRs(*field, inCountry, countries[0], 0, 0, "n", 0)),
                ElementsAre(r(1, "Berlin"), r(3, "Bonn"), r(0, "Munich")));
    EXPECT_THAT(RowsOf(forms->GetFilterRecordSummaryRs(*field, inCountry, countries[0], 0, 0, "onn", 0)),
                ElementsAre(r(3, "Bonn")));
    // A typed underscore is an underscore, no wildcard.
    EXPECT_THAT(RowsOf(forms->GetFilterRecordSummaryRs(*field, inCountry, countries[0], 0, 0, "B_n", 0)), IsEmpty());
    EXPECT_THAT(RowsOf(forms->GetFilterRecordSummaryRs(*field, 0, 0, 0, 0, "", cities[2])), ElementsAre(r(2, "Osaka")));
    // The selected record does not override the filter. Osaka is in Japan, so together with
    // Germany nothing is left.
    EXPECT_THAT(RowsOf(forms->GetFilterRecordSummaryRs(*field, inCountry, countries[0], 0, 0, "", cities[2])),
                IsEmpty());
    // Paging: a start point and size; a negative start point counts as 0, a size of 0 or less lists all.
    EXPECT_THAT(RowsOf(forms->GetFilterRecordSummaryRs(*field, 0, 0, 2, 1, "", 0)),
                ElementsAre(r(3, "Bonn"), r(4, "Kyoto")));
    EXPECT_THAT(RowsOf(forms->GetFilterRecordSummaryRs(*field, 0, 0, 2, -7, "", 0)),
                ElementsAre(r(1, "Berlin"), r(3, "Bonn")));
    // With a size that is not positive the start point is ignored too: starting at 3 still lists
    // all five.
    EXPECT_EQ(RowsOf(forms->GetFilterRecordSummaryRs(*field, 0, 0, -2, 3, "", 0)).size(), 5u);
    // The text field and the field's order: by the rank, descending; by the code as text, searched in the code.
    EXPECT_THAT(TextsOf(forms->GetFilterRecordSummaryRs3(*field, 0, 0, 0, 0, "", false, code, 0)),
                ElementsAre("C1", "C2", "C3", "C4", "C5"));
    // The search looks in the text field that was passed and not in the navigation text, in which
    // no town has a "4".
    EXPECT_THAT(TextsOf(forms->GetFilterRecordSummaryRs3(*field, 0, 0, 0, 0, "4", false, code, 0)), ElementsAre("C4"));
    field->TargetFormOrderByFieldId(rank);
    field->TargetFormOrderByType("DESC");
    EXPECT_THAT(TextsOf(forms->GetFilterRecordSummaryRs(*field, 0, 0, 0, 0, "", 0)),
                ElementsAre("Bonn", "Kyoto", "Munich", "Osaka", "Berlin"));
    // A random order has no fixed sequence to compare, so just the number of rows is checked.
    field->TargetFormOrderByType("RAND");
    EXPECT_EQ(TextsOf(forms->GetFilterRecordSummaryRs(*field, 0, 0, 0, 0, "", 0)).size(), 5u);
    // An empty order type sorts ascending: ranks 1 to 5 are Berlin, Osaka, Munich, Kyoto, Bonn.
    field->TargetFormOrderByType("");
    EXPECT_THAT(TextsOf(forms->GetFilterRecordSummaryRs(*field, 0, 0, 0, 0, "", 0)),
                ElementsAre("Berlin", "Osaka", "Munich", "Kyoto", "Bonn"));
    // A text or order field of another form names no column of these records: the navigation text stands in.
    field->TargetFormOrderByFieldId(countryName);
    // Were the foreign ids turned into column names, the statement would name columns that the
    // towns table does not have. The result is the plain alphabetical list instead.
    EXPECT_THAT(TextsOf(forms->GetFilterRecordSummaryRs3(*field, 0, 0, 0, 0, "", false, countryName, 0)),
                ElementsAre("Berlin", "Bonn", "Kyoto", "Munich", "Osaka"));
    // A filter field of another form is refused before any statement.
    EXPECT_EQ(ErrorNumberOf([&] { forms->GetFilterRecordSummaryRs(*field, countryName, 1, 0, 0, "", 0); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { forms->GetFilterRecordCount3(*field, countryName, 1, "", false, 0); }), 5);
    // The count is the number of records the list names for the same filter, search text and text field.
    struct Count {
        long filterField, filterRecord;
        std::string search;
        long textField;
        long count;
    } const counts[] = {
        {0, 0, "", 0, 5},
        {inCountry, countries[0], "", 0, 3},
        {inCountry, countries[1], "o", 0, 2},
        {inCountry, countries[0], "Bo", 0, 1},
        {0, 0, "4", code, 1},
        {0, 0, "4", 0, 0},
        {inCountry, 987654, "", 0, 0},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(N(c.filterField) + " " + N(c.filterRecord) + " " + c.search + " " + N(c.textField));
        EXPECT_EQ(forms->GetFilterRecordCount3(*field, c.filterField, c.filterRecord, c.search, false, c.textField),
                  c.count);
        EXPECT_EQ(RowsOf(forms->GetFilterRecordSummaryRs3(*field, c.filterField, c.filterRecord, 0, 0, c.search, false,
                                                          c.textField, 0))
                      .size(),
                  static_cast<std::size_t>(c.count));
    }

    // The listed records, by the field's text field; ids cleaned.
    EXPECT_THAT(TextsOf(forms->GetFormRecordLinkOptionRs2(*field, code, N(cities[4]) + "," + N(cities[0]))),
                ElementsAre("C3", "C4"));
    // Neither part of this list leads to a record of the towns form: "x" is no number, and 1 is
    // not the id of a town.
    EXPECT_THAT(TextsOf(forms->GetFormRecordLinkOptionRs2(*field, 0, "x,1")), IsEmpty());

    // The navigation lists of the form itself.
    EXPECT_THAT(TextsOf(forms->GetNavigationFieldRs(cityForm)),
                ElementsAre("Berlin", "Bonn", "Kyoto", "Munich", "Osaka"));
    // Here the filter value is passed as text, as it is compared with the column of the filter
    // field; in the filtered lists above it is a record id.
    EXPECT_THAT(TextsOf(forms->GetNavigationFieldRs(cityForm, false, inCountry, N(countries[1]))),
                ElementsAre("Kyoto", "Osaka"));
    EXPECT_THAT(TextsOf(forms->GetNavigationFieldRs(cityForm, false, 0, "", cities[3])), ElementsAre("Bonn"));
    // Of the five towns in text order the first two are skipped and two are returned. Berlin and
    // Bonn fall away, Kyoto and Munich remain.
    EXPECT_THAT(TextsOf(forms->GetNavigationFieldRs(cityForm, false, 0, "", 0, 2, 2)), ElementsAre("Kyoto", "Munich"));
    EXPECT_THAT(TextsOf(forms->GetNavigationFieldRs(cityForm, false, 0, "", 0, 0, 0, "o")),
                ElementsAre("Bonn", "Kyoto", "Osaka"));
    // The result is in text order, not in that of the ids passed in: Osaka's id comes first, yet
    // Berlin leads. The blank after the comma is accepted.
    EXPECT_THAT(TextsOf(forms->GetNavigationFieldRsByRecordIds(cityForm, N(cities[2]) + ", " + N(cities[1]))),
                ElementsAre("Berlin", "Osaka"));
    EXPECT_THAT(TextsOf(forms->GetNavigationFieldRsByRecordIds(cityForm, "")), IsEmpty());
    // 0 and an id without a field both fall back to the column of the navigation text, so a caller
    // gets a usable column name in either case.
    EXPECT_EQ(forms->GetTextColumnName(0), "navigationfield");
    EXPECT_EQ(forms->GetTextColumnName(code), "field_" + N(code));
    EXPECT_EQ(forms->GetTextColumnName(987654), "navigationfield");
    EXPECT_EQ(ErrorNumberOf([&] { forms->GetNavigationFieldRs(0); }), 5);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The restriction to a user's own records goes through his group memberships, where a record can
// turn up once per group. The test pins down which calls count such repeats and which do not.
TEST_F(FormLinksTest, OwnedListsNameEachOfTheUsersRecordsOnce) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Owned");
    const long name = AddField(*visit, form, "text", "Name");
    UseAsNavigationField(*visit, form, name);
    // The id is read from the database, since both the owner of the records and the current user
    // must be this same account.
    const long me = std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'webmaster'"));
    AddRecord(*visit, form, {{name, "mine"}}, me);
    AddRecord(*visit, form, {{name, "also mine"}}, me);
    // A record with owner 0 must stay out of the restricted lists and counts but still be part of
    // the unrestricted count of 3 below.
    AddRecord(*visit, form, {{name, "nobody's"}}, 0);
    auto forms = Forms(*visit);
    visit->SetCurrentUser2(me, "192.0.2.9");
    // The webmaster controls the groups below his own and belongs to three: the count takes each of his records
    // once per membership, as it always has; the list names each once.
    ASSERT_NE(visit->CurrentUser()->GroupsUserControls(), "");
    // Read from the table so that the expectation follows the actual memberships: with three of
    // them the two records count as 2 * 3 = 6.
    const long memberships =
        std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".usergroup WHERE userid = " + N(me)));
    EXPECT_EQ(forms->GetFormRecordCount(form, "", 0, "", true), 2 * memberships);
    EXPECT_THAT(TextsOf(forms->GetNavigationFieldRs(form, true)), ElementsAre("also mine", "mine"));
    // Paging works on the list without repeats. Skipping one row must lead to the second record;
    // if repeated rows were skipped, "also mine" would come again.
    EXPECT_THAT(TextsOf(forms->GetNavigationFieldRs(form, true, 0, "", 0, 1, 1)), ElementsAre("mine"));
    // The filtered count of a link field to the form takes each of them once.
    const long holder = InsertForm(*visit, "Holder");
    const long link =
        AddField(*visit, holder, "formlink", "Owned", [&](wqFormField& f) { f.SetTargetFormFeatureId(form); });
    auto field = forms->GetField2(link);
    EXPECT_EQ(forms->GetFilterRecordCount3(*field, 0, 0, "", true, 0), 2);
    EXPECT_EQ(forms->GetFilterRecordCount3(*field, 0, 0, "also", true, 0), 1);
    EXPECT_EQ(forms->GetFilterRecordCount3(*field, 0, 0, "", false, 0), 3);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormLinksTest, TheLinksOfARecordComeInTheirSequenceWithTheOthersAfterWhenAsked) {
    auto visit = FormVisit();
    long name = 0;
    std::vector<long> products;
    const long productForm = NamedForm(*visit, "Products", {"Apple", "Pear", "Plum"}, name, products);
    const long stock = AddField(*visit, productForm, "integer", "Stock");
    // Gives each product its own stock, worked out from its id, so the expected quantity can be
    // written as id * 10 and a quantity taken from the wrong product is noticed.
    Admin().Exec("UPDATE " + Table(productForm) + " SET field_" + N(stock) + " = replyid * 10");
    const long baskets = InsertForm(*visit, "Baskets");
    const long items = AddField(*visit, baskets, "productfamily", "Items",
                                [&](wqFormField& f) { f.SetTargetFormFeatureId(productForm); });
    const long basket = AddRecord(*visit, baskets);
    // Plum is linked first and Apple second, against both the alphabet and the order of the ids,
    // so the sequence column alone explains the expected order. Pear is linked to the next record
    // id and must not count as a link of this basket.
    Admin().Exec("INSERT INTO " + Db() +
                 ".formlink(formfieldid, srcrecordid, objrecordid, objformid, productlinkprice, productlinkdefault, "
                 "sequence) VALUES(" +
                 N(items) + ", " + N(basket) + ", " + N(products[2]) + ", " + N(productForm) + ", 2.50, -1, 1), (" +
                 N(items) + ", " + N(basket) + ", " + N(products[0]) + ", " + N(productForm) + ", 1.25, 0, 2), (" +
                 N(items) + ", " + N(basket + 1) + ", " + N(products[1]) + ", " + N(productForm) + ", 9, 0, 1)");
    auto forms = Forms(*visit);
    // One text per row: name, selected flag (-1 or 0), price and default flag. The quantity is
    // read only when a quantity field was passed; with 0 the column is not touched.
    const auto links = [&](bool unselected, const std::string& ids, long quantity) {
        std::vector<std::string> rows;
        for (auto rs = forms->GetFormLinkRs(items, basket, productForm, unselected, false, ids, quantity); !rs->Eof();
             rs->MoveNext()) {
            rows.push_back(Common::GetFieldStr(rs->Fields()["navigationfield"]) + " " +
                           platform::CStr(rs->Fields()["selected"].Value()) + " " +
                           Common::GetFieldStr(rs->Fields()["productlinkprice"]) + " " +
                           Common::GetFieldStr(rs->Fields()["productlinkdefault"]) +
                           (quantity ? " " + Common::GetFieldStr(rs->Fields()["quantity"]) : ""));
        }
        return rows;
    };
    EXPECT_THAT(links(false, "", 0), ElementsAre("Plum -1 2.50 -1", "Apple -1 1.25 0"));
    EXPECT_THAT(links(true, "", 0), ElementsAre("Plum -1 2.50 -1", "Apple -1 1.25 0", "Pear 0  "));
    // The id list also limits the linked records: Apple is linked to the basket but not listed, so
    // it drops out. Pear has no price and no default flag, which leaves three blanks before its
    // quantity.
    EXPECT_THAT(links(true, N(products[1]) + "," + N(products[2]), stock),
                ElementsAre("Plum -1 2.50 -1 " + N(products[2] * 10), "Pear 0   " + N(products[1] * 10)));
    // The items field belongs to the baskets form and not to the products, so it cannot supply a
    // quantity, and each row shows 0.
    EXPECT_THAT(links(false, "", items), ElementsAre("Plum -1 2.50 -1 0", "Apple -1 1.25 0 0"));

    // The option list of the field: its linked records, then the others, with the field's quantity field.
    auto field = forms->GetField2(items);
    // Set on the object in memory; the option list takes the quantity field from there and not as
    // an argument of its own.
    field->TargetFormQuantityFieldId(stock);
    std::vector<std::string> options;
    for (auto rs = forms->GetFormRecordLinkOptionRs(*field, basket); !rs->Eof(); rs->MoveNext()) {
        options.push_back(Common::GetFieldStr(rs->Fields()["navigationfield"]) + " " +
                          platform::CStr(rs->Fields()["selected"].Value()) + " " +
                          Common::GetFieldStr(rs->Fields()["productlinkprice"]) + " " +
                          Common::GetFieldStr(rs->Fields()["quantity"]));
    }
    EXPECT_THAT(options, ElementsAre("Plum -1 2.50 " + N(products[2] * 10), "Apple -1 1.25 " + N(products[0] * 10),
                                     "Pear 0  " + N(products[1] * 10)));

    // The links as a multi-form link value, in their sequence; items of another form keep their own form.
    const std::string p = N(productForm);
    Admin().Exec("INSERT INTO " + Db() +
                 ".formlink(formfieldid, srcrecordid, objrecordid, objformid, sequence) VALUES(" + N(items) + ", " +
                 N(basket) + ", 7, 4711, 3)");
    // Each item is built from the form stored with the link, not from the target form of the
    // field, so the third item reads 4711_7.
    EXPECT_EQ(forms->GetMultiFormLinkValue(items, basket),
              p + "_" + N(products[2]) + "," + p + "_" + N(products[0]) + ",4711_7");
    // Reads the value back with the function that splits link values: the two product ids return
    // in their sequence, and the item of form 4711 falls away.
    EXPECT_EQ(wqForms::GetLinkedRecordIds(productForm, forms->GetMultiFormLinkValue(items, basket)),
              N(products[2]) + "," + N(products[0]));
    // Pear's link is found under a source record id that was never added as a basket, so the value
    // depends on the link rows alone.
    EXPECT_EQ(forms->GetMultiFormLinkValue(items, basket + 1), p + "_" + N(products[1]));
    EXPECT_EQ(forms->GetMultiFormLinkValue(items, 987654), "");
    EXPECT_EQ(forms->GetMultiFormLinkValue(987654, basket), "");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormLinksTest, HostileValuesReachTheListsOnlyEscapedOrAsNumbers) {
    // Two values are added to the shared ones: one that tries to close a quoted text and one that
    // tries to close a bracketed id list.
    const std::vector<std::string> hostile = StoredHostileValues({"x' OR '1'='1", "1) OR (1=1"});
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Hostile links");
    const long link =
        AddField(*visit, form, "formlink", "Link", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long many =
        AddField(*visit, form, "multiformlink", "Many", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    auto forms = Forms(*visit);
    auto field = forms->GetField2(link);
    // The log is opened after the form and its fields are set up and before the first list is
    // asked for, so that it holds the statements of the loop.
    StatementLog log(Admin());
    for (const std::string& value : hostile) {
        // PrintToString shows control characters and quotes in escaped form, which keeps the trace
        // readable for values that contain them.
        SCOPED_TRACE(::testing::PrintToString(value));
        const auto found = TextsOf(forms->GetFilterRecordSummaryRs(*field, 0, 0, 0, 0, value, 0));
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        // "%" and "_" stand for themselves, which no name holds: only the empty text matches every name.
        EXPECT_EQ(found.size(), value.empty() ? 2u : 0u);
        // The count is built for the same search text and has to agree with the list, so an escape
        // missing in one of the two shows as a difference.
        EXPECT_EQ(forms->GetFilterRecordCount3(*field, 0, 0, value, false, 0), static_cast<long>(found.size()));
        // The value goes in twice, as the filter value and as the search text. The rows of this
        // and the next calls are not looked at; what matters is that the visit survives and which
        // statements reach the log.
        forms->GetNavigationFieldRs(form, false, link, value, 0, 0, 0, value);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        // In these three calls the value stands where a list of record ids is expected, so it must
        // be cut down to numbers instead of being escaped.
        forms->GetNavigationFieldRsByRecordIds(target, value);
        forms->GetFormRecordLinkOptionRs2(*field, 0, value);
        forms->GetFormLinkRs(many, 1, target, true, false, value, 0);
        // The only value that reads as ids is "1) OR (1=1": its first id, 1.
        EXPECT_EQ(forms->ExpandRecordLinkValue(many, value),
                  value == "1) OR (1=1" ? forms->ExpandRecordLinkValue(many, "1") : "");
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // Besides the escaped LIKE texts, the lists' statements hold only numbers, names and SQL punctuation.
    const auto lists = log.Statements("SELECT f.replyid");
    // Needed because the check of each statement at the end would also pass for an empty list, for
    // instance if the statements no longer began as the search text expects.
    EXPECT_THAT(lists, Not(IsEmpty()));
    // Cuts out what lies between the first " LIKE '%" and the last "%' ", since the escaped search
    // text may hold any characters. The 3 skips the closing percent sign, quote and blank.
    // Statements without a LIKE are kept whole.
    std::vector<std::string> withoutTexts;
    for (const std::string& sql : lists) {
        const auto like = sql.find(" LIKE '%");
        const auto end = sql.rfind("%' ");
        withoutTexts.push_back(like == std::string::npos ? sql : sql.substr(0, like) + sql.substr(end + 3));
    }
    // The pattern must fit the whole statement. It has no quote, semicolon or percent sign, so a
    // hostile text that got in outside the LIKE part with one of these makes the match fail.
    EXPECT_THAT(withoutTexts, Each(MatchesRegex("[A-Za-z0-9_ ,.=()*-]*")));
}

} // namespace
} // namespace wq::test
