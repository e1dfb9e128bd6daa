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

    // Saving and removing a field wait for the type change and the templates' reference clean-up.
    EXPECT_EQ(ErrorNumberOf([&] { ordered->SaveFieldXml(0, "<Field/>"); }), 445);
    EXPECT_EQ(ErrorNumberOf([&] { ordered->RemoveField(a); }), 445);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
