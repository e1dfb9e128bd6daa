// The request values of an external lookup and its cache record finder on real records of the root site: the
// query-string text of each kind of form field (texts, option values in their sequence, ids, user names, percent-
// encoding), and the finder's statements and matches (no criteria, texts, cleaned id lists, user names through the
// security table, a parent's links), hostile values escaped and operators outside the closed list refused before any
// statement.

#include "core/feeds/ELookupCacheRecordFinder.h"
#include "core/feeds/ExternalLookupFFParam.h"
#include "core/feeds/SequencedString.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqFormRecord.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class LookupValuesTest : public FormFixtureTest {
protected:
    // Each inner list is one AddValues call, and the text is read only after the last of them. A
    // new parameter object is used every time, so no values carry over between cases.
    static std::string Text(wq::Visit& visit, long formFieldId, const std::vector<std::vector<std::string>>& calls,
                            std::string_view name = "q") {
        ExternalLookupFFParam param;
        param.Configure(&visit, formFieldId);
        for (const auto& values : calls) {
            param.AddValues("=", values);
        }
        return param.GetRequestText(name);
    }
};

TEST_F(LookupValuesTest, RequestTextsByTheKindOfTheFormField) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Lookup values");
    const long text = AddField(*visit, form, "text", "Title");
    const long number = AddField(*visit, form, "integer", "Count");
    const long option = AddField(*visit, form, "ddloption", "Colour");
    const long owner = AddField(*visit, form, "username", "Owner");
    // The statements below are built with these ids, so a field that could not be made has to end
    // the test here.
    ASSERT_TRUE(text > 0 && number > 0 && option > 0 && owner > 0) << SiteDatabaseFixture::ErrorReports();
    // The option with the higher sequence is inserted first, so the order of insertion and the
    // order by sequence differ.
    Admin().Exec("INSERT INTO " + Db() + ".formfieldoption(formfieldid, value, sequence) VALUES(" + N(option) +
                 ", 'Blue & Green', 2), (" + N(option) + ", 'Red', 1)");
    // Descending order puts 'Blue & Green' at index 0 and 'Red' at index 1. The option row passes
    // them in that order and expects Red first, which proves that the sequence decides and not the
    // order given.
    const auto optionIds =
        Admin().Rows("SELECT formfieldoptionid FROM " + Db() + ".formfieldoption WHERE formfieldid = " + N(option) +
                     " ORDER BY sequence DESC");
    ASSERT_EQ(optionIds.size(), 2u);
    struct Case {
        const char* what;
        long field;
        std::vector<std::vector<std::string>> calls;
        std::string name, text;
    };
    // Kinds of field differ in how they read their input. A text field sends each value, even an
    // empty one. A number field takes the ids from the first value only: "3,4" gives two pairs,
    // {"3", "4"} gives just n=3, and "abc" holds no id, so not even the name is sent. Each pair
    // starts with "&", ready to be appended to a query.
    const Case cases[] = {
        {"two calls, in order", text, {{"a"}, {"b"}}, "q", "&q=a&q=b"},
        {"blank and ampersand encoded", text, {{"a b&c"}}, "my name", "&my%20name=a%20b%26c"},
        {"an empty text value is sent", text, {{""}}, "q", "&q="},
        {"several values of one call", text, {{"x", "y"}}, "q", "&q=x&q=y"},
        {"option values in their sequence",
         option,
         {{optionIds[0] + "," + optionIds[1]}},
         "c",
         "&c=Red&c=Blue%20%26%20Green"},
        {"a number field's ids as they are", number, {{"3,4"}}, "n", "&n=3&n=4"},
        {"only the first value of a number field", number, {{"3", "4"}}, "n", "&n=3"},
        {"a number field without ids sends nothing", number, {{"abc"}}, "n", ""},
        {"a user field sends the name", owner, {{"j smith"}}, "u", "&u=j%20smith"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text(*visit, c.field, c.calls, c.name), c.text);
    }
    // Every hostile value reaches the URL percent-encoded: nothing but unreserved characters and escapes.
    for (const auto& hostile : HostileValues()) {
        SCOPED_TRACE(hostile);
        const std::string sent = Text(*visit, text, {{std::string(hostile)}});
        // Ends the test when the prefix is missing, since the next check cuts off exactly these
        // three characters.
        ASSERT_TRUE(sent.starts_with("&q="));
        // The percent sign is in the list because escapes begin with it. An empty value leaves
        // nothing to search and passes.
        EXPECT_EQ(
            sent.substr(3).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~%"),
            std::string::npos)
            << sent;
    }
    SequencedString value;
    value.Sequence(3);
    value.Value("third");
    EXPECT_EQ(value.Sequence(), 3);
    EXPECT_EQ(value.Value(), "third");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(LookupValuesTest, TheFinderMatchesRecordsByTheirValues) {
    auto visit = FormVisit();
    auto name = Forms(*visit)->GetField2(targetName);
    ELookupCacheRecordFinder finder;
    finder.Configure(visit.get(), target);
    // Without criteria the statement has no WHERE part and so selects every record of the form.
    EXPECT_EQ(finder.FindStatement(nullptr, 0), "SELECT f.replyid FROM form_" + N(target) + " f ;");
    EXPECT_TRUE(finder.RecordsExist(nullptr, 0)); // no criteria: any record

    finder.AddCriterion(*name, "=", "Grace");
    auto found = finder.FindRecord(nullptr, 0);
    // FindRecord gives null when nothing matches, so this has to hold before the record is read.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->replyId(), targetRecords[1]);
    // Criteria stay in the finder until they are cleared; "Grace" would otherwise still apply to
    // the next search.
    finder.Clear();
    // An empty text is a real condition. If it were dropped, the search would have no criteria and
    // would find a record, as it did above.
    finder.AddCriterion(*name, "=", "");
    EXPECT_FALSE(finder.RecordsExist(nullptr, 0)); // an empty text compares with the empty text
    finder.Clear();
    for (const auto& hostile : HostileValues()) {
        SCOPED_TRACE(hostile);
        // A criterion left from the round before could keep the result empty by itself and hide a
        // value that matches.
        finder.Clear();
        finder.AddCriterion(*name, "=", hostile);
        // A value that broke out of its quotes and widened the condition could find the fixture's
        // records, so finding none is what is wanted.
        EXPECT_FALSE(finder.RecordsExist(nullptr, 0));
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    // An operator outside the closed list is refused before any statement.
    finder.Clear();
    {
        StatementLog log(Admin());
        // Error 5 is the automation error for an invalid argument. It is raised while the
        // criterion is added, so a search with this operator cannot be started.
        EXPECT_EQ(ErrorNumberOf([&] { finder.AddCriterion(*name, "= 1 OR 1 =", "Ada"); }), 5);
        // The refused criterion leaves nothing behind: the statement is the one of an empty
        // finder. FindStatement only builds the text, which is why the log stays empty.
        EXPECT_EQ(finder.FindStatement(nullptr, 0), "SELECT f.replyid FROM form_" + N(target) + " f ;");
        EXPECT_THAT(log.Containing("form_" + N(target)), IsEmpty());
    }
}

TEST_F(LookupValuesTest, NumberUserAndParentCriteria) {
    auto visit = FormVisit();
    const long books = InsertForm(*visit, "Finder books");
    const long count = AddField(*visit, books, "integer", "Copies");
    const long owner = AddField(*visit, books, "username", "Owner");
    const long editor = AddField(*visit, books, "updatedby", "Editor");
    const long shelves = InsertForm(*visit, "Finder shelves");
    // The link field has to know which form it points to, so the books form is set on it before it
    // is stored.
    const long holds =
        AddField(*visit, shelves, "multiformlink", "Holds", [&](wqFormField& f) { f.SetTargetFormFeatureId(books); });
    ASSERT_TRUE(count > 0 && owner > 0 && editor > 0 && holds > 0) << SiteDatabaseFixture::ErrorReports();
    Admin().Exec("INSERT INTO " + Db() + ".security(username) VALUES('jsmith')");
    // The row was inserted just before, so it has the highest user id.
    const long jsmith = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    // The first book belongs to jsmith, and the second is only edited by jsmith below. A finder
    // that mixed up the two user columns would return the wrong book.
    const long first = AddRecord(*visit, books, {{count, "7"}}, jsmith);
    const long second = AddRecord(*visit, books, {{count, "9"}});
    Admin().Exec("UPDATE " + Table(books) + " SET updatedby = " + N(jsmith) + " WHERE replyid = " + N(second));
    const long shelf = AddRecord(*visit, shelves);
    ASSERT_TRUE(first > 0 && second > 0 && shelf > 0) << SiteDatabaseFixture::ErrorReports();
    // The shelf holds the second book only, which leaves the first one to show that the parent
    // narrows the search.
    Admin().Exec("INSERT INTO " + Db() +
                 ".formlink(formfieldid, srcrecordid, objrecordid, objformid, sequence) "
                 "VALUES(" +
                 N(holds) + ", " + N(shelf) + ", " + N(second) + ", " + N(books) + ", 1)");
    auto forms = Forms(*visit);
    auto countField = forms->GetField2(count);
    auto ownerField = forms->GetField2(owner);
    auto editorField = forms->GetField2(editor);
    auto holdsField = forms->GetField2(holds);

    ELookupCacheRecordFinder finder;
    finder.Configure(visit.get(), books);
    // Turns "no record" into 0, which is not the id of any record made here, so both outcomes can
    // be compared as numbers.
    const auto foundId = [&](wqFormField* parent, long parentId) {
        auto record = finder.FindRecord(parent, parentId);
        return record ? record->replyId() : 0;
    };
    // A number-like field compares the cleaned id list; one without ids adds nothing.
    finder.AddCriteria(*countField, "=", {"9, x"});
    // The list "9, x" is reduced to 9 before it enters the statement.
    EXPECT_EQ(foundId(nullptr, 0), second);
    EXPECT_THAT(finder.FindStatement(nullptr, 0), HasSubstr("9"));
    EXPECT_THAT(finder.FindStatement(nullptr, 0), Not(HasSubstr("x")));
    finder.Clear();
    // A list without any id drops the criterion, and the search then matches any record. Text
    // fields differ here, as an empty text remains a condition.
    finder.AddCriteria(*countField, "=", {"none"});
    EXPECT_EQ(finder.FindStatement(nullptr, 0), "SELECT f.replyid FROM form_" + N(books) + " f ;");
    // User fields compare user names through the security table; a clear starts the aliases again.
    finder.Clear();
    finder.AddCriterion(*ownerField, "=", "jsmith");
    EXPECT_EQ(foundId(nullptr, 0), first);
    EXPECT_THAT(finder.FindStatement(nullptr, 0), HasSubstr("INNER JOIN security st1 ON f.userid = st1.userid"));
    finder.Clear();
    finder.AddCriterion(*editorField, "=", "jsmith");
    // The alias is st1 again after the clear, although the search before it used that name too.
    EXPECT_THAT(finder.FindStatement(nullptr, 0), HasSubstr("INNER JOIN security st1 ON f.updatedby = st1.userid"));
    EXPECT_EQ(foundId(nullptr, 0), second);
    // A parent's links narrow the search; a parent record id of 0 ignores the parent field.
    finder.Clear();
    // The parent alone is enough to narrow the search, without any criterion.
    EXPECT_EQ(foundId(holdsField.get(), shelf), second);
    // Only the first book has 7 copies and it is not on the shelf, so criterion and parent
    // together find nothing. With a parent id of 0 the same criterion finds it.
    finder.AddCriteria(*countField, "=", {"7"});
    EXPECT_EQ(foundId(holdsField.get(), shelf), 0);
    EXPECT_EQ(foundId(holdsField.get(), 0), first);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
