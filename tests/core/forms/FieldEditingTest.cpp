// Field editing on the real server: the order of the fields from a list of ids, and the members that wait for the
// field type change raising the not-built error.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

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
    const auto sequences = [&] {
        return Admin().Rows("SELECT CONCAT(prompt, sequence) FROM " + Db() + ".formfield WHERE featureid = " + N(form) +
                            " ORDER BY formfieldid");
    };
    Admin().Exec("UPDATE " + Db() + ".formfield SET sequence = 9 WHERE featureid = " + N(form));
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
    EXPECT_THAT(Admin().Rows("SELECT sequence FROM " + Db() + ".formfield WHERE formfieldid = " + N(foreign)),
                ElementsAre("1"));
    {
        StatementLog log(Admin());
        ordered->ResequenceFields("x");
        EXPECT_EQ(log.Count("UPDATE"), 0u);
    }

    // Removing a field waits for the templates' reference clean-up.
    EXPECT_EQ(ErrorNumberOf([&] { ordered->RemoveField(a); }), 445);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FieldEditingTest, AFieldDocumentIsCheckedWholeBeforeAnythingIsStored) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Checked");
    const long own = AddField(*visit, form, "text", "Own");
    const long foreign = AddField(*visit, InsertForm(*visit, "Elsewhere"), "text", "Foreign");
    auto checked = Forms(*visit)->GetForm(form);
    const auto document = [](const std::string& attributes, const std::string& children = "<Prompt>P</Prompt>") {
        return "<Field " + attributes + ">" + children + "</Field>";
    };
    const std::string good = "Type=\"text\" ModeratorOnly=\"False\" RestrictToOwnedRecords=\"-1\" Indexed=\"1\"";
    const std::string rows = "SELECT CONCAT(formfieldid, type, prompt, moderatoronly, restricttoownedrecords, "
                             "targetformfeatureid) FROM " +
                             Db() + ".formfield ORDER BY formfieldid";
    const auto before = Admin().Rows(rows);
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
        // A good document passes its checks and then waits for the type change.
        {"good new", 0, document(good + " TargetFormFeatureId=\"" + N(target) + "\""), 445},
        {"good existing", own,
         document("Type=\"memo\" ModeratorOnly=\"TRUE\" RestrictToOwnedRecords=\"0.0\" Indexed=\"2\"", "<Prompt/>"),
         445},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.error == 0) {
            EXPECT_EQ(checked->SaveFieldXml(c.fieldId, c.xml), 0);
        } else {
            EXPECT_EQ(ErrorNumberOf([&] { checked->SaveFieldXml(c.fieldId, c.xml); }), c.error);
        }
        EXPECT_EQ(Admin().Rows(rows), before);
    }
    EXPECT_EQ(Admin().Rows("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = '" + Db() + "'"),
              columns);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
