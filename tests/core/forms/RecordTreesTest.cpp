// Record trees on the real server: the walk to the top of a tree of texts and of whole numbers, the tree document
// with its fields and dates, keys holding both quote kinds, loops and self-parents ending, and hostile keys reaching
// SQL only escaped or as numbers.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

// The tree as "treeid(child child ...)".
std::string Shape(const platform::XmlNodePtr& record) {
    std::string text = record->getAttribute("treeid").value_or("?");
    std::string children;
    for (auto child = record->firstChild(); child; child = child->nextSibling()) {
        if (child->nodeName() == "Record") {
            children += (children.empty() ? "" : " ") + Shape(child);
        }
    }
    return children.empty() ? text : text + "(" + children + ")";
}

class RecordTreesTest : public FormFixtureTest {
protected:
    void SetUp() override {
        FormFixtureTest::SetUp();
        if (form_ != 0) {
            return;
        }
        auto visit = FormVisit();
        form_ = InsertForm(*visit, "Tree of texts");
        key_ = AddField(*visit, form_, "text", "Key");
        parent_ = AddField(*visit, form_, "text", "Parent");
        when_ = AddField(*visit, form_, "date", "When");
        const std::string quotes = "q'\"x";
        for (const auto& [key, parent] : std::vector<std::pair<std::string, std::string>>{{"top", ""},
                                                                                          {"a", "top"},
                                                                                          {"b", "top"},
                                                                                          {"it's", "a"},
                                                                                          {quotes, "it's"},
                                                                                          {"c", quotes},
                                                                                          {"l1", "l2"},
                                                                                          {"l2", "l1"},
                                                                                          {"self", "self"}}) {
            records_[key] = AddRecord(*visit, form_, {{key_, key}, {parent_, parent}});
        }
        Admin().Exec("UPDATE " + Table(form_) + " SET field_" + N(when_) +
                     " = '2026-03-04 05:06:07' WHERE replyid = " + N(records_["a"]));
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    static void TearDownTestSuite() {
        form_ = 0;
        records_.clear();
        FormFixtureTest::TearDownTestSuite();
    }
    static inline long form_ = 0, key_ = 0, parent_ = 0, when_ = 0;
    static inline std::map<std::string, long> records_;
};

TEST_F(RecordTreesTest, TheWalkEndsAtTheTopOrWhereTheChainLoops) {
    auto visit = FormVisit();
    auto forms = Forms(*visit);
    struct Case {
        std::string start, top;
    } const cases[] = {
        {"c", "top"},           {"it's", "top"}, {"top", "top"},
        {"missing", "missing"}, {"l1", "l2"}, // l1 -> l2 -> l1: the walk stops before the key met again
        {"self", "self"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(forms->GetTreeRootVal(form_, key_, parent_, 1, c.start), c.top);
        EXPECT_EQ(forms->GetTreeRootVal(form_, key_, parent_, 7, c.start), c.top) << "any kind but 0 is texts";
    }

    // Whole numbers keyed by record id: the top records hold 0, for which no record exists.
    const long numbers = InsertForm(*visit, "Tree of numbers");
    const long up = AddField(*visit, numbers, "integer", "Parent");
    const long r1 = AddRecord(*visit, numbers, {{up, "0"}});
    const long r2 = AddRecord(*visit, numbers, {{up, N(r1)}});
    const long r3 = AddRecord(*visit, numbers, {{up, N(r2)}});
    EXPECT_EQ(forms->GetTreeRootVal(numbers, 0, up, 0, N(r3)), "0");
    EXPECT_EQ(Shape(forms->GetTreeDom(numbers, 0, up, 0, "0", "")->documentElement()),
              "0(" + N(r1) + "(" + N(r2) + "(" + N(r3) + ")))");

    // Hostile keys: escaped for texts, no statement at all for whole numbers that are none.
    const std::vector<std::string>& hostile = HostileValues();
    for (const std::string& value : hostile) {
        SCOPED_TRACE(value);
        EXPECT_EQ(forms->GetTreeRootVal(form_, key_, parent_, 1, value), value);
        StatementLog log(Admin());
        EXPECT_EQ(forms->GetTreeRootVal(numbers, 0, up, 0, value), value);
        auto doc = forms->GetTreeDom(numbers, 0, up, 0, value, "");
        EXPECT_EQ(doc->documentElement()->getAttribute("recordid"), "-1");
        if (value != "-1") {
            EXPECT_EQ(log.Containing("FROM form_" + N(numbers)).size(), 0u);
        }
    }

    // Refused before any statement: no form, a field of another form, a field without a column.
    const long id = AddField(*visit, numbers, "recordid", "Id");
    const std::function<void()> refused[] = {
        [&] { forms->GetTreeRootVal(99999, 0, 0, 0, "1"); },
        [&] { forms->GetTreeRootVal(numbers, key_, up, 1, "1"); },
        [&] { forms->GetTreeDom(numbers, 0, id, 0, "1", ""); },
        [&] { forms->GetTreeDom(form_, -3, parent_, 1, "top", ""); },
    };
    for (const auto& call : refused) {
        EXPECT_EQ(ErrorNumberOf(call), 5);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(RecordTreesTest, TheDocumentHoldsEachRecordOnceWithItsFields) {
    auto visit = FormVisit();
    auto forms = Forms(*visit);
    const std::string quotes = "q'\"x";
    EXPECT_EQ(Shape(forms->GetTreeDom(form_, key_, parent_, 1, "top", "")->documentElement()),
              "top(a(it's(" + quotes + "(c))) b)");
    // A root no record has: recordid -1, with the records whose parent it is below.
    auto missing = forms->GetTreeDom(form_, key_, parent_, 1, "", "")->documentElement();
    EXPECT_EQ(missing->getAttribute("recordid"), "-1");
    EXPECT_EQ(Shape(missing), "(top(a(it's(" + quotes + "(c))) b))");
    // Loops end: each record once, the one met again left out.
    EXPECT_EQ(Shape(forms->GetTreeDom(form_, key_, parent_, 1, "l1", "")->documentElement()), "l1(l2)");
    EXPECT_EQ(Shape(forms->GetTreeDom(form_, key_, parent_, 1, "self", "")->documentElement()), "self");

    // Fields in the order asked, dates in the SQL form whatever the format; a last id without alias, junk ids left
    // out.
    auto doc = forms->GetTreeDom(form_, key_, parent_, 1, "a",
                                 N(when_) + ",date," + N(key_) + ",key,x1; DROP TABLE form,bad," + N(parent_), "dd.mm");
    auto root = doc->documentElement();
    EXPECT_EQ(root->getAttribute("recordid"), N(records_["a"]));
    std::vector<std::string> fields;
    for (auto child = root->firstChild(); child; child = child->nextSibling()) {
        if (child->nodeName() == "Field") {
            fields.push_back(child->getAttribute("fieldid").value_or("") + "|" +
                             child->getAttribute("alias").value_or("") + "|" + child->text());
        }
    }
    EXPECT_THAT(fields,
                testing::ElementsAre(N(when_) + "|date|2026-03-04 05:06:07", N(key_) + "|key|a", N(parent_) + "||top"));
    auto child = root->selectSingleNode("Record/Field[@alias='date']");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->text(), "1000-01-01 00:00:00");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
