// Stop words on the real server: a form whose text field holds one stop word per record, removed from simple and
// advanced search phrases as whole words in any case, once per stop-word row; the operator OR and quoted phrases of
// advanced searches survive; stop words holding pattern characters match only as themselves.
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class FormStopWordsTest : public FormFixtureTest {
protected:
    // A stop-word form with a record for each word; the text field's id.
    static long StopWords(wq::Visit& visit, const std::string& title, const std::vector<std::string>& words) {
        const long form = InsertForm(visit, title);
        const long word = AddField(visit, form, "text", "Word");
        for (const std::string& w : words) {
            AddRecord(visit, form, {{word, w}});
        }
        return word;
    }
};

TEST_F(FormStopWordsTest, StopWordsLeaveTheSearchPhrase) {
    auto visit = FormVisit();
    const long words = StopWords(*visit, "Stop words", {"the", "a", "or", "c++", "a.b", "(x", "50%", "o_o"});
    const long memo = AddField(*visit, InsertForm(*visit, "Memo words"), "memo", "Word");
    auto forms = Forms(*visit);
    struct Case {
        long field;
        std::string phrase;
        bool advanced;
        std::string result;
    } const cases[] = {
        {words, "the big a dog", false, "big dog"},
        {words, "The big A dog", false, "big dog"},
        {words, "\"big dog\" the film OR book", true, "film OR book \"big dog\""},
        {words, "cats or dogs Or fish OR birds", true, "cats dogs Or fish OR birds"},
        {words, "cats OR dogs Or fish", true, "cats OR dogs fish"},
        {words, "the cat the hat", false, "cat the hat"}, // one removal per stop-word row
        {words, "  the  ", false, ""},
        {words, "", false, ""},
        {words, "ORANGE OR lemon", false, "ORANGE  lemon"}, // OR goes as a word only
        {words, "\"the\" end", false, "end"},               // a simple search drops the quotes
        {words, "learn c++ now", false, "learn now"},
        {words, "learn cxx now", false, "learn cxx now"},
        {words, "a.b aXb", false, "aXb"},
        {words, "aXb", false, "aXb"},
        {words, "(x y", false, "y"},
        {words, "50% off", false, "off"},
        {words, "5000 off", false, "5000 off"},
        {words, "o_o oxo", false, "oxo"},
        {memo, "the \"big\" OR ORANGE", false, "the big  ORANGE"}, // no text field: only the first step
        {987654, " the dog ", true, "the dog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase + (c.advanced ? " (advanced)" : ""));
        EXPECT_EQ(forms->RemoveStopWords(c.field, c.phrase, c.advanced), c.result);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormStopWordsTest, HostilePhrasesReachSqlEscaped) {
    auto visit = FormVisit();
    const long words = StopWords(*visit, "Hostile stop words", {"it's", "back\\slash", "semi;colon"});
    auto forms = Forms(*visit);
    StatementLog log(Admin());
    EXPECT_EQ(forms->RemoveStopWords(words, "it's here", false), "here");
    EXPECT_EQ(forms->RemoveStopWords(words, "a back\\slash b", false), "a b");
    EXPECT_EQ(forms->RemoveStopWords(words, "x' OR '1'='1 semi;colon", true), "x' OR '1'='1");
    EXPECT_EQ(forms->RemoveStopWords(words, std::string("nul\0byte", 8), false), std::string("nul\0byte", 8));
    EXPECT_EQ(forms->RemoveStopWords(words, "a\nb\rc", true), "a\nb\rc");
    const auto statements = log.Statements("SELECT field_");
    EXPECT_EQ(statements.size(), 5u);
    EXPECT_THAT(statements, Each(HasSubstr(" IN(")));
    EXPECT_THAT(log.Containing("'it's"), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
