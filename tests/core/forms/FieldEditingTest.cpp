// Field editing on the real server: the order of the fields from a list of ids, saving a field from its document
// (the row, the record-table columns by SHOW COLUMNS, the type change), the documents refused before anything is
// stored.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

// Each test builds its own form through a visit, drives the form object and then checks the
// outcome through the separate Admin() queries, so what counts is what the database holds and not
// what the form object remembers. The case tables run top to bottom against the same form. In the
// ordering and saving tests, each case starts from the state the case before left behind, so
// reordering or removing one changes what the later ones must expect. The refusal test instead
// compares every case with one snapshot taken at the start. Each test ends by checking that the
// visit was not shut down, printing the error reports if it was.
class FieldEditingTest : public FormFixtureTest {};

TEST_F(FieldEditingTest, TheListedFieldsTakeThePositionsInListOrder) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Ordered");
    const long a = AddField(*visit, form, "text", "A");
    const long b = AddField(*visit, form, "text", "B");
    const long c = AddField(*visit, form, "text", "C");
    const long d = AddField(*visit, form, "text", "D");
    const long foreign = AddField(*visit, InsertForm(*visit, "Other"), "text", "Foreign");
    auto ordered = Forms(*visit)->GetForm(form);
    // Sorted by formfieldid, so the texts come in creation order A, B, C, D whatever the sequences
    // are; only the digit after the prompt moves.
    const auto sequences = [&] {
        return Admin().Rows("SELECT CONCAT(prompt, sequence) FROM " + Db() + ".formfield WHERE featureid = " + N(form) +
                            " ORDER BY formfieldid");
    };
    // Nine lies outside the positions these short lists can give, so a field that was left alone
    // stays recognisable: D remains D9 until a list names it.
    Admin().Exec("UPDATE " + Db() + ".formfield SET sequence = 9 WHERE featureid = " + N(form));
    // Fields that are not listed keep their old sequence, so two fields may share a number. In the
    // first case the empty entry between the commas uses up no position: C gets 1, A gets 2 and B
    // gets 3. In the last case only the leading number of the entry counts, so D becomes 1 and the
    // rest of the text reaches no other row.
    struct Case {
        std::string list;
        std::vector<std::string> after;
    } const cases[] = {
        {N(c) + ", " + N(a) + ",," + N(b), {"A2", "B3", "C1", "D9"}},
        {N(b) + "," + N(foreign) + "," + N(a), {"A2", "B1", "C1", "D9"}}, // another form's field takes no position
        {N(a) + "," + N(a) + "," + N(d), {"A2", "B1", "C1", "D3"}},       // a field named twice takes the later
        {"", {"A2", "B1", "C1", "D3"}},
        {"0", {"A2", "B1", "C1", "D3"}},
        {"   ", {"A2", "B1", "C1", "D3"}},
        {"abc", {"A2", "B1", "C1", "D3"}},
        {N(d) + ") OR (1=1", {"A2", "B1", "C1", "D1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.list);
        ordered->ResequenceFields(k.list);
        EXPECT_EQ(sequences(), k.after);
    }
    // The foreign field stood second in one of the lists; had it been written, it would now hold
    // 2.
    EXPECT_THAT(Admin().Rows("SELECT sequence FROM " + Db() + ".formfield WHERE formfieldid = " + N(foreign)),
                ElementsAre("1"));
    {
        // Equal sequences alone would not show whether rows were rewritten with the same values;
        // the log shows that a list without a usable id sends no UPDATE at all.
        StatementLog log(Admin());
        ordered->ResequenceFields("x");
        EXPECT_EQ(log.Count("UPDATE"), 0u);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FieldEditingTest, AFieldDocumentIsCheckedWholeBeforeAnythingIsStored) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Checked");
    const long own = AddField(*visit, form, "text", "Own");
    const long foreign = AddField(*visit, InsertForm(*visit, "Elsewhere"), "text", "Foreign");
    auto checked = Forms(*visit)->GetForm(form);
    // The default child is a valid prompt, so a case that passes only attributes can be refused
    // for those attributes alone.
    const auto document = [](const std::string& attributes, const std::string& children = "<Prompt>P</Prompt>") {
        return "<Field " + attributes + ">" + children + "</Field>";
    };
    // Accepted spellings of the three flags, so a case built on this text differs from a valid
    // document only by what it adds, by its missing prompt or by its field id.
    const std::string good = "Type=\"text\" ModeratorOnly=\"False\" RestrictToOwnedRecords=\"-1\" Indexed=\"1\"";
    // Reads the fields of all forms, so a row inserted or changed under the other form would show
    // up too.
    const std::string rows = "SELECT CONCAT(formfieldid, type, prompt, moderatoronly, restricttoownedrecords, "
                             "targetformfeatureid) FROM " +
                             Db() + ".formfield ORDER BY formfieldid";
    const auto before = Admin().Rows(rows);
    // Counts the columns of the whole schema, which reveals a record-table column added or dropped
    // before the refusal.
    const auto columns =
        Admin().Rows("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = '" + Db() + "'");
    struct Case {
        const char* what;
        long fieldId;
        std::string xml;
        int error; // 0: returns 0
    } const cases[] = {
        {"malformed", 0, "<Field Type=", 0},
        {"no Field element", 0, "<Other " + good + "><Prompt>P</Prompt></Other>", 5},
        {"Type missing", 0, document("ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"0\""), 5},
        {"unknown type", 0,
         document("Type=\"undefined\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"0\""), 5},
        {"junk type", 0,
         document("Type=\"text'; DROP TABLE form;\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"0\""),
         5},
        {"ModeratorOnly missing", 0, document("Type=\"text\" RestrictToOwnedRecords=\"0\" Indexed=\"0\""), 5},
        {"ModeratorOnly junk", 0,
         document("Type=\"text\" ModeratorOnly=\"maybe\" RestrictToOwnedRecords=\"0\" Indexed=\"0\""), 5},
        {"RestrictToOwnedRecords missing", 0, document("Type=\"text\" ModeratorOnly=\"0\" Indexed=\"0\""), 5},
        {"RestrictToOwnedRecords junk", 0,
         document("Type=\"text\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"\" Indexed=\"0\""), 5},
        {"Indexed missing", 0, document("Type=\"text\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\""), 5},
        {"Indexed junk", 0, document("Type=\"text\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"one\""),
         5},
        {"Prompt missing", 0, document(good, ""), 5},
        {"target junk", 0, document(good + " TargetFormFeatureId=\"x\""), 5},
        {"target negative", 0, document(good + " TargetFormFeatureId=\"-1\""), 5},
        {"target of 30 digits", 0, document(good + " TargetFormFeatureId=\"123456789012345678901234567890\""), 5},
        {"target no form", 0, document(good + " TargetFormFeatureId=\"99999\""), 5},
        {"a field of another form", foreign, document(good), 5},
        {"no field", 99999, document(good), 5},
        {"an existing field, Indexed junk", own,
         document("Type=\"memo\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"\""), 5},
        {"an existing field, unknown type", own,
         document("Type=\"longtext\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"0\""), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Text that does not parse as XML is answered with the return value 0, while a well-formed
        // document with wrong content raises error 5.
        if (c.error == 0) {
            EXPECT_EQ(checked->SaveFieldXml(c.fieldId, c.xml), 0);
        } else {
            EXPECT_EQ(ErrorNumberOf([&] { checked->SaveFieldXml(c.fieldId, c.xml); }), c.error);
        }
        // Compared inside the loop so that a stray write is reported under the case that made it.
        EXPECT_EQ(Admin().Rows(rows), before);
    }
    EXPECT_EQ(Admin().Rows("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = '" + Db() + "'"),
              columns);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FieldEditingTest, ASavedFieldIsStoredWithItsTypeColumnsAndIndex) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Stored");
    auto stored = Forms(*visit)->GetForm(form);
    // CONCAT_WS skips NULL values, so a NULL in one of these columns would shorten the text and
    // fail the comparison.
    const auto row = [](long id) {
        return Admin().Scalar("SELECT CONCAT_WS('|', featureid, type, prompt, moderatoronly, restricttoownedrecords, "
                              "targetformfeatureid, sequence, indexed) FROM " +
                              Db() + ".formfield WHERE formfieldid = " + N(id));
    };
    // "Field|Type|Null|Key|Default|Extra" of the field's columns, the id written as <id>.
    const auto columns = [&](long id) {
        std::vector<std::string> shown;
        // The backslash makes the underscore literal in LIKE, and the trailing percent sign also
        // finds companion columns such as the _targetformid one of a link field.
        for (const std::string& column :
             Admin().Rows("SHOW COLUMNS FROM " + Db() + ".form_" + N(form) + " LIKE 'field\\_" + N(id) + "%'")) {
            // Cuts the prefix with the real id: for id 12, "field_12_targetformid|int(11)" becomes
            // "<id>_targetformid|int(11)", so the expected texts need no ids.
            shown.push_back("<id>" + column.substr(("field_" + N(id)).size()));
        }
        return shown;
    };
    const auto document = [](const std::string& attributes, const std::string& prompt) {
        return "<Field " + attributes + "><Prompt>" + prompt + "</Prompt></Field>";
    };
    // A new field takes the highest position plus one (5 gives 6, then 7), while saving an
    // existing field keeps its 7. True flags are stored as -1, an empty prompt becomes "Prompt",
    // and Indexed="2" counts as false. When the link field turns into a memo, its target goes back
    // to 0 and its _targetformid column disappears.
    struct Case {
        const char* what;
        bool existing; // saves the field of the case before
        std::string xml;
        std::string row; // with <form> and <target>
        std::vector<std::string> columns;
    } const cases[] = {
        {"the first field of a form",
         false,
         document("Type=\"text\" ModeratorOnly=\"False\" RestrictToOwnedRecords=\"0\" Indexed=\"0\"", "Name"),
         "<form>|text|Name|0|0|0|1|0",
         {"<id>|varchar(255)|NO|||"}},
        {"an empty prompt, indexed, after position 5",
         false,
         document("Type=\"integer\" ModeratorOnly=\"1\" RestrictToOwnedRecords=\"True\" Indexed=\"1\"", ""),
         "<form>|integer|Prompt|-1|-1|0|6|-1",
         {"<id>|int(11)|NO|MUL|0|"}},
        {"a link field with its target",
         false,
         document("Type=\"formlink\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"2\" "
                  "TargetFormFeatureId=\"" +
                      N(target) + "\"",
                  "Customer &lt;&amp;&gt;"),
         "<form>|formlink|Customer <&>|0|0|<target>|7|0",
         {"<id>|int(11)|NO||0|", "<id>_targetformid|int(11)|NO|MUL|0|"}},
        {"the link field becomes a memo field",
         true,
         document("Type=\"memo\" ModeratorOnly=\"TRUE\" RestrictToOwnedRecords=\"0.0\" Indexed=\"1\"", "Notes"),
         "<form>|memo|Notes|-1|0|0|7|-1",
         {"<id>|longtext|NO|MUL|''|"}},
        {"the memo field keeps its type, loses its index",
         true,
         document("Type=\"memo\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"-1\" Indexed=\"0\"", ""),
         "<form>|memo|Prompt|0|-1|0|7|0",
         {"<id>|longtext|NO||''|"}},
    };
    long last = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is picked by the words in its label, so rewording that label would skip this
        // step and the new field would get position 2 instead of 6.
        if (std::string(c.what).find("position 5") != std::string::npos) {
            Admin().Exec("UPDATE " + Db() + ".formfield SET sequence = 5 WHERE featureid = " + N(form));
        }
        // Id 0 asks for a new field; any other id saves over that field and must come back
        // unchanged.
        const long id = stored->SaveFieldXml(c.existing ? last : 0, c.xml);
        // Stops the test here, because the queries below and the next case build on this id.
        ASSERT_GT(id, 0);
        if (c.existing) {
            EXPECT_EQ(id, last);
        }
        last = id;
        std::string expected = c.row;
        // Every expected row must begin with this placeholder, since replace throws when find
        // returns npos; <target> appears only in the link case and is therefore tested first.
        expected.replace(expected.find("<form>"), 6, N(form));
        if (const auto at = expected.find("<target>"); at != std::string::npos) {
            expected.replace(at, 8, N(target));
        }
        EXPECT_EQ(row(id), expected);
        EXPECT_EQ(columns(id), c.columns);
    }
    // A refused document leaves the stored field as it is.
    const std::string before = row(last);
    // The document also asks for another type, prompt and index, so a partial save before the bad
    // flag is noticed would show in the row or in the columns.
    EXPECT_EQ(ErrorNumberOf([&] {
                  stored->SaveFieldXml(
                      last, document("Type=\"text\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"x\" Indexed=\"1\"",
                                     "Changed"));
              }),
              5);
    EXPECT_EQ(row(last), before);
    EXPECT_EQ(columns(last), std::vector<std::string>{"<id>|longtext|NO||''|"});
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
