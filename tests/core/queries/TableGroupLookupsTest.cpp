// The lookups of an output page on the real server: the record-link value of the first record (none without a
// record-link field, and then no statement), record-id criteria from parameter texts and multi-form link values, the
// table-group record sets over a union of two groups (record-id columns named in the first group only, "1 = 2" for a
// group whose column has another source, a literal that holds "/<group>:", GROUP BY under totals), and the
// friendly-URL lookup that a prefix not fitting the URL ends before any statement.

#include "tests/core/queries/QueryEngineFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include "core/common/Common.h"
#include "core/queries/FormTemplateField.h"
#include "core/templates/formTemplate.h"
#include "platform/xml/XmlDocument.h"

#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;

// The suite makes its forms and queries once and keeps their ids in static members, and each test
// opens its own visit and its own page over them. The union query has one table of form a in its
// first table group and one of form b in its second, while the single query reads form a alone.
// The tests check the rows or link text that a page gives back, and several also read a
// StatementLog to see which SQL ran. Because the rows are shared, a test that changes a setting of
// a shared query has to put it back.
class TableGroupLookupsTest : public QueryEngineTest {
protected:
    static void SetUpTestSuite() {
        QueryEngineTest::SetUpTestSuite();
        // The base fixture may already have left a failure text. Going on would replace it with a
        // later and less useful error, so nothing more is made.
        if (!setUpFailure.empty()) {
            return;
        }
        try {
            auto visit = InstanceVisit();
            // The number in a title is also the quantity of its record, and the conditions below
            // rely on that: form a holds A1 to A3 with quantities 1 to 3, form b holds B1 and B2
            // with 1 and 2.
            a = MakeProducts(*visit, "Lookup A", 3, "A");
            b = MakeProducts(*visit, "Lookup B", 2, "B");
            aId = AddField(*visit, a.form, "recordid", "Id");
            bId = AddField(*visit, b.form, "recordid", "Id");
            union_ = InsertQuery(*visit, "Lookup union");
            QueryDefinitionRows rows(*visit);
            g1 = rows.TableGroup(union_, 1);
            g2 = rows.TableGroup(union_, 2);
            ta = rows.Table(union_, g1, QuerySrcTableTypeForm, a.form, 1);
            tb = rows.Table(union_, g2, QuerySrcTableTypeForm, b.form, 1);
            value = rows.Field(union_, "Value", 1);
            title = rows.Field(union_, "Title", 2, "sort = 'ASC'");
            // Value is uneven on purpose: in the first group it reads the record-id field of form
            // a, in the second the quantity of form b. Title and Id read the matching field in
            // both groups.
            rows.Source(ta, aId, value);
            rows.Source(ta, a.title, title);
            rows.Source(tb, b.qty, value);
            rows.Source(tb, b.title, title);
            idField = rows.Field(union_, "Id", 3);
            rows.Source(ta, aId, idField);
            rows.Source(tb, bId, idField);
            // The single query has the same kind of columns over form a only, so its record-id
            // column can be tested without a second group adding rows.
            single = MakeQuery(*visit, "Lookup single", a.form);
            singleTitle = Column(*visit, single.id, single.table, a.title, "Title", 1, "sort = 'ASC'");
            singleId = Column(*visit, single.id, single.table, aId, "Id", 2);
        } catch (const std::exception& e) {
            // A throw while the rows are being made is kept as text in setUpFailure, the same
            // member that the check above reads after the base set-up.
            setUpFailure = std::string("the lookup queries were not made: ") + e.what();
        }
    }

    // Reads the recordset from its current row to the end and joins the named columns with a bar,
    // such as "5|17|0". A null recordset gives an empty list, so a test that must tell null from
    // no rows checks the pointer first. The recordset is used up afterwards. No bar is written
    // while the row text is still empty, so an empty first column leaves no leading bar.
    static std::vector<std::string> Rows(platform::Recordset* rs, const std::vector<std::string>& columns) {
        std::vector<std::string> rows;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            std::string row;
            for (const std::string& column : columns) {
                row += (row.empty() ? "" : "|") + Common::GetFieldStr(rs->Fields()[column]);
            }
            rows.push_back(row);
        }
        return rows;
    }
    // The index starts at 0 while the titles start at 1: A(0) is the record id of A1 as text, and
    // B(1) that of B2.
    static std::string A(int n) { return N(a.records[static_cast<std::size_t>(n)]); }
    static std::string B(int n) { return N(b.records[static_cast<std::size_t>(n)]); }

    static inline Products a, b;
    static inline long bId = 0, idField = 0, singleId = 0;
    // The trailing underscore in union_ is needed because union is a C++ keyword.
    static inline long aId = 0, union_ = 0, g1 = 0, g2 = 0, ta = 0, tb = 0, value = 0, title = 0, singleTitle = 0;
    static inline Query single;
};

TEST_F(TableGroupLookupsTest, FirstRecordLinkValueOnlyForARecordLinkPage) {
    auto visit = InstanceVisit();
    auto page = Page(*visit, union_);
    {
        // The log lives in its own block, so that it covers this one call and none of the
        // statements that the second half of the test needs.
        StatementLog log(Admin());
        EXPECT_EQ(page->GetFirstFormAndRecordId(title), "");
        EXPECT_THAT(log.Statements("SELECT"), IsEmpty());
    }
    // Value becomes the record-link column. Title sorts ascending over both groups, so A1 comes
    // first, and its group takes Value from the record-id field of form a. The answer is therefore
    // form a's id, an underscore and the id of A1.
    page->SetRecordLinkFieldIds(value, title);
    EXPECT_EQ(page->GetFirstFormAndRecordId(0), N(a.form) + "_" + A(0));
    EXPECT_EQ(page->GetFirstFormAndRecordId(999), N(a.form) + "_" + A(0)) << "the argument is not read";
    page->ShutDown();
    // Shutting down the page must leave the visit running. A visit that has ended by now points to
    // an error on the way, so the collected reports are printed with the failure.
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(TableGroupLookupsTest, RecordIdCriteriaFromParameterTexts) {
    auto visit = InstanceVisit();
    // The parameter name carries the form id, which is how a text can address the records of one
    // form and be ignored for another.
    const std::string ids = "form_" + N(a.form) + ".replyids=";
    struct Case {
        std::string params;
        bool added;
        std::vector<std::string> titles;
    };
    const std::vector<std::string> all = {"A1", "A2", "A3"};
    // The accepted texts show both ways to name several records: the parameter repeated, and one
    // parameter with a comma list between foreign parameters. The refused ones are another form's
    // ids, a text without the parameter, an empty text, a negative id and a word. Refused means
    // the call returns false and all three titles still show, not that the page becomes empty.
    std::vector<Case> cases = {
        {ids + A(0) + "&" + ids + A(2), true, {"A1", "A3"}},
        {"x=1&" + ids + A(1) + "," + A(2) + "&y=2", true, {"A2", "A3"}},
        {"form_" + N(b.form) + ".replyids=" + B(0), false, all},
        {"x=1", false, all},
        {"", false, all},
        {ids + "-1", false, all},
        {ids + "abc", false, all},
    };
    for (const std::string& hostile : HostileValues()) {
        // The value follows the correct parameter name, so it is the id itself that has to be
        // turned down. An empty value counts too: the name with nothing after the equals sign adds
        // no criteria.
        cases.push_back({ids + hostile, false, all});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // Criteria stay with the page they were added to, so each case starts from a new page.
        // Otherwise the records picked by one case would narrow the next.
        auto page = Page(*visit, single.id);
        EXPECT_EQ(page->AddFormRecordIdCriteriaFromParams(singleId, c.params), c.added);
        EXPECT_THAT(Values(*page, "field_" + N(singleTitle)), ElementsAreArray(c.titles));
        page->ShutDown();
    }
    // A field no group holds adds nothing.
    auto page = Page(*visit, single.id);
    // The title id belongs to the union query, while this page shows the single one. The parameter
    // text is one that singleId accepts, so the field alone causes the refusal.
    EXPECT_FALSE(page->AddFormRecordIdCriteriaFromParams(title, ids + A(0)));

    // Multi-form link values: each group's form takes its own records.
    auto multi = Page(*visit, union_);
    // Each item is a form id and a record id joined by an underscore, and a blank after the comma
    // is allowed. Group one keeps A2 and group two keeps B1, and the ascending title puts them in
    // that order.
    EXPECT_TRUE(multi->AddMultiFormRecordIdCriteria(idField, N(a.form) + "_" + A(1) + ", " + N(b.form) + "_" + B(0)));
    EXPECT_THAT(Values(*multi, "field_" + N(title)), ElementsAre("A2", "B1"));
    multi->ShutDown();
    auto none = Page(*visit, union_);
    // Three kinds of unusable item: form 0, a word without an underscore, and a real form with a
    // record that is no number. With no item left the call returns false.
    EXPECT_FALSE(none->AddMultiFormRecordIdCriteria(idField, "0_1, abc, " + N(a.form) + "_x"));
    none->ShutDown();
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(TableGroupLookupsTest, TableGroupRowsOverAUnion) {
    auto visit = InstanceVisit();
    // These names are built from the query table ids, as the page builds its aliases: table 12
    // would give "t12replyid" for the record id and "t12.field_" plus the field id for a column.
    const std::string idA = "t" + N(ta) + "replyid", idB = "t" + N(tb) + "replyid";
    const std::string qtyA = "t" + N(ta) + ".field_" + N(a.qty), qtyB = "t" + N(tb) + ".field_" + N(b.qty);
    const std::string titleA = "t" + N(ta) + ".field_" + N(a.title);
    // A condition text is cut into items, each opened by a slash, the table group id and a colon.
    // What follows, up to the next opener outside a literal, is the condition of that group.
    const std::string group1 = "/" + N(g1) + ":", group2 = "/" + N(g2) + ":";
    struct Case {
        std::string conditions;
        std::vector<std::string> rows; // tablegroupid|A id|B id
    };
    // In the first case quantity > 1 keeps A2 and A3 and quantity = 2 keeps B2, with 0 in the id
    // column of the other group's table. In the second, cutting inside the quotes would hand "1 =
    // 2" to group two and lose B1. In the third, the doubled quote does not end the literal, so no
    // title of form a equals it, while "1 = 1" lets both rows of form b through.
    const Case cases[] = {
        {group1 + qtyA + " > 1" + group2 + qtyB + " = 2",
         {N(g1) + "|" + A(1) + "|0", N(g1) + "|" + A(2) + "|0", N(g2) + "|0|" + B(1)}},
        // a literal that holds another group's item start belongs to its own group's condition
        {group1 + titleA + " <> '" + group2 + "1 = 2'" + group2 + qtyB + " = 1",
         {N(g1) + "|" + A(0) + "|0", N(g1) + "|" + A(1) + "|0", N(g1) + "|" + A(2) + "|0", N(g2) + "|0|" + B(0)}},
        {group1 + titleA + " = 'it''s " + group2 + "'" + group2 + "1 = 1",
         {N(g2) + "|0|" + B(0), N(g2) + "|0|" + B(1)}},
        // a text with no item for a group is every group's condition
        {"1 = 1",
         {N(g1) + "|" + A(0) + "|0", N(g1) + "|" + A(1) + "|0", N(g1) + "|" + A(2) + "|0", N(g2) + "|0|" + B(0),
          N(g2) + "|0|" + B(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conditions);
        auto page = Page(*visit, union_);
        // The log starts after the page is made, so it holds what the call itself runs.
        StatementLog log(Admin());
        auto rs = page->GetTableGroupRs(c.conditions);
        ASSERT_NE(rs, nullptr) << SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(Rows(rs.get(), {"tablegroupid", idA, idB}), UnorderedElementsAreArray(c.rows));
        const auto statements = log.Containing(" AS tablegroupid");
        // Both groups have to come from one statement. This is an ASSERT because the checks below
        // read statements[0].
        ASSERT_EQ(statements.size(), 1u);
        // the record-id columns are named in the first group only, in querytable order
        EXPECT_THAT(statements[0], HasSubstr(", t" + N(ta) + ".replyid AS " + idA + ", 0 AS " + idB));
        EXPECT_THAT(statements[0], HasSubstr(" UNION "));
        // The second SELECT names no columns, since a UNION matches them by position and takes the
        // names from the first. The 0 must therefore stand in the place of form a's id and form
        // b's id must come after it; swapped, the ids would appear under the wrong table.
        EXPECT_THAT(statements[0], HasSubstr(", 0, t" + N(tb) + ".replyid "));
        // (the FROM walk's one read of a group's tables starts alike but orders by sequence)
        EXPECT_THAT(log.Containing("ORDER BY qt.querytableid"),
                    ElementsAre(StartsWith("SELECT qt.querytableid"), StartsWith("SELECT qt.querytableid")));
        page->ShutDown();
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(TableGroupLookupsTest, MatchRowsOfOneSourceField) {
    auto visit = InstanceVisit();
    struct Case {
        std::string match;
        long record;
        std::vector<std::string> titles;
    };
    // The text is looked for anywhere in the title, so "A" finds all three records and "2" finds
    // A2. A record of -1 sets no limit, while a real id narrows the hits to that record. B1 and B2
    // are never found, although they hold "1", "2" and "B", because the call asks for the title
    // field of form a.
    std::vector<Case> cases = {
        {"2", -1, {"A2"}},
        {"A", -1, {"A1", "A2", "A3"}},
        {"A", a.records[0], {"A1"}},
        // the second group's column reads another field: "1 = 2"
        {"B", -1, {}},
        {"1", -1, {"A1"}},
    };
    for (const std::string& hostile : HostileValues()) {
        // An empty match is left out, because the expectation below, that no title holds the text,
        // does not fit it.
        if (!hostile.empty()) {
            // "%" and "_" are no wildcards: no title holds them.
            cases.push_back({hostile, -1, {}});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(Common::UrlEncode(c.match));
        auto page = Page(*visit, union_);
        auto rs = page->GetTableGroupMatchRs(title, 0, a.title, c.record, c.match);
        ASSERT_NE(rs, nullptr) << SiteDatabaseFixture::ErrorReports();
        // The order is compared too, as the Title column sorts ascending.
        EXPECT_THAT(Rows(rs.get(), {"field_" + N(title)}), ElementsAreArray(c.titles));
        page->ShutDown();
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(TableGroupLookupsTest, TotalsGroupByTheTableGroupAndNoGroupsRunNothing) {
    auto visit = InstanceVisit();
    // The flag is written before the page is made, so that the page works with totals from the
    // start.
    Admin().Exec("UPDATE " + Db() + ".formtemplate SET showtotals = -1 WHERE featureid = " + N(union_));
    auto page = Page(*visit, union_);
    {
        StatementLog log(Admin());
        auto rs = page->GetTableGroupRs("1 = 1");
        ASSERT_NE(rs, nullptr) << SiteDatabaseFixture::ErrorReports();
        const auto statements = log.Containing(" AS tablegroupid");
        ASSERT_EQ(statements.size(), 1u);
        // The GROUP BY must directly follow the condition of a group, inside the UNION, so that
        // each group gives its own totals.
        EXPECT_THAT(statements[0], HasSubstr("1 = 1 GROUP BY tablegroupid"));
        EXPECT_THAT(statements[0], HasSubstr(" UNION "));
    }
    page->ShutDown();
    // The other tests use the same union query and expect plain rows, so the flag goes back to 0.
    Admin().Exec("UPDATE " + Db() + ".formtemplate SET showtotals = 0 WHERE featureid = " + N(union_));

    // This query gets no table groups at all. Both lookups must then return null, which differs
    // from a recordset without rows, and must not send a statement that mentions tablegroupid.
    const long empty = InsertQuery(*visit, "Lookup empty");
    auto none = Page(*visit, empty);
    StatementLog log(Admin());
    EXPECT_EQ(none->GetTableGroupRs("1 = 1"), nullptr);
    EXPECT_EQ(none->GetTableGroupMatchRs(title, 0, a.title, -1, "A"), nullptr);
    EXPECT_THAT(log.Containing("tablegroupid"), IsEmpty());
    none->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(TableGroupLookupsTest, AFriendlyUrlOutsideThePrefixRunsNoStatement) {
    auto visit = InstanceVisit();
    const auto q = MakeQuery(*visit, "Friendly prefix", a.form);
    const long url = Column(*visit, q.id, q.table, a.title, "Url", 1, "prefix = 'shop-', suffix = '.html'");
    auto page = Page(*visit, q.id);
    // the columns and their settings are read once, before the log
    EXPECT_EQ(page->FindDirectUrlRecord(url, "elsewhere", ""), "");
    StatementLog log(Admin());
    // Each path misses a part: the first has no prefix, the second no suffix, the third a dot
    // where the prefix has a hyphen, and the fourth is empty. The last differs in case but also
    // ends in ".htm", so it does not settle whether case matters.
    for (const char* path : {"A1.html", "shop-A1", "shop.A1.html", "", "SHOP-A1.htm"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(page->FindDirectUrlRecord(url, path, ""), "");
    }
    // Here the path fits both prefix and suffix, so the unknown field id alone has to end the
    // lookup.
    EXPECT_EQ(page->FindDirectUrlRecord(url + 1000, "shop-A1.html", ""), "") << "a field of no group";
    EXPECT_THAT(log.Statements("SELECT"), IsEmpty());
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The page whose record document is made here from its records (the column values with the column's link), so that
// the lookup runs its REGEXP on the server and its stylesheet on the document.
struct UrlPage : QueryOutputPage {
    // FindDirectUrlRecord reaches this override when it wants the records as a document, and it
    // has to ask for format mode 1. The document has the shape FormTemplate/Records/Record/Field.
    platform::XmlDocumentPtr GetRecordsDom(std::string_view, long formatMode) override {
        EXPECT_EQ(formatMode, 1);
        auto column = GetFirstTableGroupField(urlField);
        auto document = platform::XmlDocument::Create();
        auto root = document->appendChild(document->createElement("FormTemplate"));
        auto records = root->appendChild(document->createElement("Records"));
        auto rs = GetRecordsRs();
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            auto record = records->appendChild(document->createElement("Record"));
            // This text becomes the query part of the link that is found, so it names the form and
            // the record in the same way as the parameter texts of the criteria test.
            record->setAttribute("ParameterString",
                                 "form_" + std::to_string(formId) + ".replyids=" +
                                     Common::GetFieldStr(rs->Fields()["t" + std::to_string(tableId) + "replyid"]));
            auto field = record->appendChild(document->createElement("Field"));
            field->setAttribute("FormTemplateFieldId", urlField);
            // The link settings are copied from the column, since the target page in the result
            // comes from them.
            field->setAttribute("LinkType", column->LinkType());
            field->setAttribute("LinkTarget", column->LinkTarget());
            field->text(Common::GetFieldStr(rs->Fields()["field_" + std::to_string(urlField)]));
        }
        return document;
    }
    // All three must be set before a lookup. They form the column names and the parameter text,
    // and urlField must be a column of the query, because its settings are read through the
    // returned pointer.
    long urlField = 0, formId = 0, tableId = 0;
};

TEST_F(TableGroupLookupsTest, AFriendlyUrlNamesItsRecordAndNothingWider) {
    auto visit = InstanceVisit();
    const long form = InsertForm(*visit, "Friendly records");
    const long name = AddField(*visit, form, "text", "Name");
    std::map<std::string, long> records;
    // The names are chosen to collide: P10 begins with P1, "abc-def" and "abc def" look alike once
    // the blank is replaced, and the others hold characters with a meaning in a pattern, an SQL
    // literal or a URL.
    for (const char* value : {"abc-def", "abc def", "P1", "P10", "a.b", "it's", "x?y=1"}) {
        records[value] = AddRecord(*visit, form, {{name, value}});
    }
    const auto q = MakeQuery(*visit, "Friendly", form);
    const long target = InsertPage(*visit, "Friendly target");
    const long url = Column(*visit, q.id, q.table, name, "Url", 1,
                            "prefix = 'shop-', charreplacement = '-', linktype = 0, linktarget = '" + N(target) + "'");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Every lookup gets a new page, so no criteria carry over and changed column settings take
    // effect. The result is a string of its own and outlives the page.
    auto find = [&](const std::string& path, const std::string& tail) {
        auto page = std::make_shared<UrlPage>();
        page->Configure(visit.get(), *visit->Features()->FormTemplates()->GetFormTemplate(q.id));
        page->urlField = url;
        page->formId = form;
        page->tableId = q.table;
        const std::string found = page->FindDirectUrlRecord(url, path, tail);
        page->ShutDown();
        return found;
    };
    // The expected link names the target page, the form and one record. A name that was never
    // added makes at() throw instead of giving record 0.
    auto targetOf = [&](const std::string& value) {
        return "../" + N(target) + "/?form_" + N(form) + ".replyids=" + N(records.at(value));
    };
    struct Case {
        std::string path, tail, value; // value "" finds nothing
    };
    // The whole value has to fit, and pattern characters count as themselves: "shop-P" does not
    // find P1, nor do "shop-P." or "shop-[P]1", which would match it as expressions.
    // "shop-abc-def" fits two names, and the expected one is the record that holds the hyphen
    // itself. The tail "a=1" does not show up in the link.
    std::vector<Case> cases = {
        {"shop-P1", "", "P1"},
        {"shop-P10", "", "P10"},
        {"shop-P1", "a=1", "P1"},
        // the replacement stands for itself or for a character the rule replaces
        {"shop-abc-def", "", "abc-def"},
        {"shop-a.b", "", "a.b"},
        {"shop-it-s", "", "it's"},
        {"shop-P", "", ""},
        {"P1", "", ""},
        {"shop-.*", "", ""},
        {"shop-P.", "", ""},
        {"shop-P1|P10", "", ""},
        {"shop-[P]1", "", ""},
        {"shop-x?y=1", "", "x?y=1"},
    };
    for (const std::string& hostile : HostileValues()) {
        cases.push_back({"shop-" + hostile, "", ""});
        // The path is right and only the tail varies, so P1 is expected whatever the tail holds.
        cases.push_back({"shop-P1", hostile, hostile.empty() ? "P1" : "P1"});
        // Added to a full path, the value must spoil the match. The empty one changes nothing, so
        // P1 is still found.
        cases.push_back({"shop-P1" + hostile, "", hostile.empty() ? "P1" : ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(Common::UrlEncode(c.path) + " ? " + Common::UrlEncode(c.tail));
        const std::string found = find(c.path, c.tail);
        EXPECT_EQ(found, c.value.empty() ? std::string() : targetOf(c.value));
        // Checked inside the loop, so that a visit ended by an error is reported with the case
        // that caused it.
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }

    // A prefix whose cleaning drops characters: the URL loses the cleaned prefix it shows, not the stored length.
    Admin().Exec("UPDATE " + Db() + ".formtemplatefield SET prefix = 'my shop/', charreplacement = '' " +
                 "WHERE formtemplatefieldid = " + N(url));
    // With no replacement character the blank is dropped, and the shown prefix "myshop/" has 7
    // characters against 8 stored. Cutting 7 leaves "P1"; cutting 8 would leave "1" and find
    // nothing.
    EXPECT_EQ(find("myshop/P1", ""), targetOf("P1"));
    // The prefix as stored, with its blank, is not what the page shows, so it does not match.
    EXPECT_EQ(find("my shop/P1", ""), "");
}

TEST_F(TableGroupLookupsTest, TheRecordDocumentGivesTheTargetAndTheCsvDocument) {
    auto visit = InstanceVisit();
    const long form = InsertForm(*visit, "Friendly pages");
    const long name = AddField(*visit, form, "text", "Name");
    const long qty = AddField(*visit, form, "integer", "Qty");
    const long spade = AddRecord(*visit, form, {{name, "Spade"}, {qty, "1200"}});
    // Spades begins with Spade, so a lookup that accepted a partial value could return the wrong
    // record.
    AddRecord(*visit, form, {{name, "Spades"}, {qty, "7"}});
    const auto q = MakeQuery(*visit, "Friendly real", form);
    const long target = InsertPage(*visit, "Real target");
    const long url = Column(*visit, q.id, q.table, name, "Url", 1,
                            "prefix = 'shop/', suffix = '.html', linktype = 0, linktarget = '" + N(target) + "'");
    const long amount = Column(*visit, q.id, q.table, qty, "Qty", 2, "formatstring = '0'");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Unlike the test before, this page builds its record document itself, so the link comes from
    // the real document.
    auto page = Page(*visit, q.id);
    const std::string found = page->FindDirectUrlRecord(url, "shop/Spade.html", "");
    EXPECT_THAT(found, ::testing::StartsWith("../" + N(target) + "/?"));
    EXPECT_THAT(found, HasSubstr("replyids=" + N(spade)));
    page->ShutDown();
    auto other = Page(*visit, q.id);
    // "Spad" is the start of both names but the whole of neither, so nothing is found.
    EXPECT_EQ(other->FindDirectUrlRecord(url, "shop/Spad.html", ""), "");
    other->ShutDown();

    // The CSV document formats only the string columns.
    auto csv = Page(*visit, q.id);
    auto document = csv->GetDomForCsv();
    ASSERT_NE(document, nullptr);
    // The quantity has to arrive as the stored digits, 1200, although the column has a format
    // string.
    auto value = document->selectSingleNode("FormTemplate/Records/Record/Field[@FormTemplateFieldId='" + N(amount) +
                                            "' and . = '1200']");
    EXPECT_NE(value, nullptr) << document->xml();
    // The name column is text and is formatted: the prefix and suffix around Spade give
    // "shop/Spade.html".
    EXPECT_NE(document->selectSingleNode("FormTemplate/Records/Record/Field[@FormTemplateFieldId='" + N(url) +
                                         "' and . = 'shop/Spade.html']"),
              nullptr)
        << document->xml();
    csv->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
