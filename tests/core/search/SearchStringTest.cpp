// The search-phrase parser: the exact conditions of simple phrases, then a table of phrases whose four parts and
// whose condition, run on the server over REGEXP and full-text columns in the three match modes, select what the
// phrase says; hostile phrases and parts run without a statement error and match only their literal text;
// composition from the parts, the relevance sums, and lets that clear the parse.

#include "tests/support/HostileValues.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "core/search/SearchString.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::IsSubsetOf;

// The rows the phrases are tried on: id, title, body (NULL for row 6).
const std::map<int, std::pair<std::string, std::string>>& Rows() {
    // Built on the first call and reused after that. Row 6 has an empty body here but is stored as
    // NULL, a case that a negated word must still find. Row 7 packs characters that mean something
    // to SQL, REGEXP or full-text search.
    static const std::map<int, std::pair<std::string, std::string>> rows = {
        {1, {"Apple harvest", "the big apple pie"}},
        {2, {"Tart recipe", "pear tart with crumble"}},
        {3, {"Mail", "send an e-mail today"}},
        {4, {"Mail again", "send an e mail today"}},
        {5, {"Worms", "apple with worm"}},
        {6, {"Nothing", ""}},
        {7, {"Symbols", "costs $5 | 50% off a+b (c) [d] x_y it's back\\slash ^caret dot.ted </script> \"q\" "
                        "123456789012345678901234567890 %_"}},
    };
    return rows;
}

class SearchStringTest : public SiteDatabaseTest {
protected:
    // The table is built once, and the tests leave it unchanged. Title and body have a full-text
    // index each, because MATCH on one column needs an index on exactly that column.
    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        auto& admin = SiteDatabaseFixture::Admin();
        admin.Exec("CREATE TABLE wq_91001.phrases (id INT PRIMARY KEY, title VARCHAR(255), body TEXT NULL, "
                   "FULLTEXT(title), FULLTEXT(body)) ENGINE=InnoDB");
        for (const auto& [id, row] : Rows()) {
            std::string body = row.second;
            std::string escaped;
            for (const char c : body) {
                // Backslash and quote are escaped for the SQL literal. The titles are put in as
                // they are, so a new title must hold neither.
                escaped += c == '\\' || c == '\'' ? std::string("\\") + c : std::string(1, c);
            }
            admin.Exec("INSERT INTO wq_91001.phrases VALUES (" + std::to_string(id) + ", '" + row.first + "', " +
                       (id == 6 ? std::string("NULL") : "'" + escaped + "'") + ")");
        }
    }

    // A parser over the title ("title") and body ("text") columns.
    static std::shared_ptr<SearchString> Parser(bool fullText, long mode) {
        // The names "title" and "text" are what a phrase such as "title=apple" refers to. The
        // columns carry the alias p, which the query in Select supplies.
        auto parser = std::make_shared<SearchString>();
        parser->AddField("title", "p.title", fullText, 1, "");
        parser->AddField("text", "p.body", fullText, 1, "");
        parser->MatchMode(mode);
        return parser;
    }

    // The ids the condition selects ("" selects nothing, as the callers take it).
    static std::vector<int> Select(const std::string& condition) {
        std::vector<int> ids;
        // An empty condition after WHERE would be a syntax error.
        if (condition.empty()) {
            return ids;
        }
        for (const std::string& id :
             SiteDatabaseFixture::Admin().Rows("SELECT id FROM wq_91001.phrases p WHERE " + condition + " ORDER BY id")) {
            ids.push_back(std::stoi(id));
        }
        return ids;
    }
};

TEST_F(SearchStringTest, SimplePhrasesGiveTheirExactConditions) {
    struct Case {
        bool fullText;
        long mode;
        std::string phrase;
        std::string condition;
    };
    // Mode 0 puts a word boundary on both sides, mode 1 at the start only, mode 2 nowhere.
    // Full-text fields use MATCH in modes 0 and 1 but fall back to REGEXP in mode 2 and for a
    // negated word. Negation also accepts NULL, because NOT REGEXP on NULL alone would drop the
    // row. In "a\b" the backslash becomes four: the SQL literal halves them to two, and REGEXP
    // reads two as one.
    const std::vector<Case> cases = {
        {false, 0, "apple", "((t.text REGEXP '[[:<:]]apple[[:>:]]' ))"},
        {false, 0, "apple OR pie", "((t.text REGEXP '[[:<:]]apple[[:>:]]' ) OR (t.text REGEXP '[[:<:]]pie[[:>:]]' ))"},
        {false, 0, "-pie", "(((t.text IS NULL OR t.text NOT REGEXP '[[:<:]]pie[[:>:]]' )))"},
        {false, 0, "e-mail", "((t.text REGEXP '[[:<:]]e[ -]mail[[:>:]]' ))"},
        {false, 1, "apple", "((t.text REGEXP '[[:<:]]apple'))"},
        {false, 2, "apple", "((t.text REGEXP 'apple' ))"},
        {true, 0, "apple", "((MATCH(t.text) AGAINST ('apple' IN BOOLEAN MODE)))"},
        {true, 1, "apple", "((MATCH(t.text) AGAINST ('apple*' IN BOOLEAN MODE)))"},
        {true, 2, "apple", "((t.text REGEXP 'apple' ))"},
        {true, 0, "e-mail", "((MATCH(t.text) AGAINST ('(\"e mail\" \"e-mail\")' IN BOOLEAN MODE)))"},
        {true, 1, "e-mail", "((MATCH(t.text) AGAINST ('(\"e mail\" \"e-mail\")' IN BOOLEAN MODE)))"},
        {true, 0, "-pie", "(((t.text IS NULL OR t.text NOT REGEXP '[[:<:]]pie[[:>:]]' )))"},
        // Operators of the full-text syntax stand for themselves: such a word is a quoted phrase.
        {true, 1, "a+b", "((MATCH(t.text) AGAINST ('\"a+b\"' IN BOOLEAN MODE)))"},
        {true, 0, "x@y", "((MATCH(t.text) AGAINST ('\"x@y\"' IN BOOLEAN MODE)))"},
        {true, 1, "%", "((MATCH(t.text) AGAINST ('\"%\"' IN BOOLEAN MODE)))"},
        // REGEXP metacharacters stand for themselves too.
        {false, 2, "$5|", "((t.text REGEXP '[$]5[|]' ))"},
        {false, 2, "it's", "((t.text REGEXP 'it''s' ))"},
        {false, 2, "a\\b", "((t.text REGEXP 'a\\\\\\\\b' ))"},
        {false, 0, "OR", ""},
        {false, 0, "", ""},
        {false, 0, "\"\" | OR", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase + " mode " + std::to_string(c.mode) + (c.fullText ? " full-text" : ""));
        SearchString parser;
        parser.AddField("text", "t.text", c.fullText, 0, "");
        parser.MatchMode(c.mode);
        parser.SetSearchString(c.phrase);
        // The conditions are compared as text and not run, so t.text needs no table.
        EXPECT_EQ(parser.Parse(), c.condition);
    }
    // Without a field nothing is searched.
    SearchString bare;
    bare.SetSearchString("apple");
    // With no field to search, the phrase is still split into words but gives no condition.
    EXPECT_EQ(bare.Parse(), "");
    EXPECT_EQ(bare.AllWords(), "apple");
}

TEST_F(SearchStringTest, PhrasesSplitIntoTheirPartsAndSelectWhatTheySay) {
    struct Case {
        std::string phrase;
        std::string exact, any, all, without;
        std::vector<int> rows; // REGEXP columns, whole words
        bool fullTextSame = true; // full-text columns find the same rows
    };
    // A hyphen inside a word makes a two-word phrase, so "e-mail" finds rows 3 and 4. There is
    // room for one exact phrase and one OR group: a second quoted phrase joins the all-words as
    // "pear-tart", a second group as "apple | pear". In the third case row 1 has the phrase and
    // "pie" but no "worm"; adding "crumble" leaves no row. Field names are case-sensitive, so
    // "Title=apple" does not search the title. A hyphen standing alone negates nothing.
    const std::vector<Case> cases = {
        {"apple", "", "", "apple", "", {1, 5}},
        {"APPLE", "", "", "APPLE", "", {1, 5}},
        {"\"big apple\" pie OR tart -worm", "big apple", "pie tart", "", "worm", {1}},
        {"\"big apple\" pie OR tart -worm crumble", "big apple", "pie tart", "crumble", "worm", {}},
        {"e-mail", "e mail", "", "", "", {3, 4}},
        {"\"big apple\" \"pear tart\"", "big apple", "", "pear-tart", "", {}},
        {"title=apple", "", "", "title=apple", "", {1}},
        {"Title=apple", "", "", "Title=apple", "", {}, false}, // the full-text parser splits at "="
        {"text=apple", "", "", "text=apple", "", {1, 5}},
        {"apple | pear", "", "apple pear", "", "", {1, 2, 5}},
        {"-apple", "", "", "", "apple", {2, 3, 4, 6, 7}},
        {"-apple -worm", "", "", "", "apple worm", {2, 3, 4, 6, 7}},
        {"apple - pie", "", "", "apple pie", "", {1}},
        {"pie OR tart apple OR pear", "", "pie tart", "apple | pear", "", {1, 2}},
        {"pie OR tart OR crumble apple", "", "pie tart crumble", "apple", "", {1}},
        {"apple OR \"big apple\"", "big apple", "", "apple", "", {1}},
        {"apple\tpie\nbig", "", "", "apple pie big", "", {1}},
        {"OR", "", "", "", "", {}},
        {"\"\"", "", "", "", "", {}},
        {"  ", "", "", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        auto parser = Parser(false, SearchWordMatchTypeWholeWords);
        parser->SetSearchString(c.phrase);
        const std::string condition = parser->Parse();
        EXPECT_EQ(parser->ExactPhrase(), c.exact);
        EXPECT_EQ(parser->AnyWords(), c.any);
        EXPECT_EQ(parser->AllWords(), c.all);
        EXPECT_EQ(parser->WithoutWords(), c.without);
        // Phrase gives back the text as it was set, not one rebuilt from the parts.
        EXPECT_EQ(parser->Phrase(), c.phrase);
        EXPECT_EQ(Select(condition), c.rows) << condition;
        // Full-text columns find the same rows in whole-word mode (the words are long enough to be indexed).
        if (c.fullTextSame) {
            auto fullText = Parser(true, SearchWordMatchTypeWholeWords);
            fullText->SetSearchString(c.phrase);
            EXPECT_EQ(Select(fullText->Parse()), c.rows) << fullText->Parse();
        }
    }
}

TEST_F(SearchStringTest, TheMatchModesDecideHowMuchOfAWordMatches) {
    struct Case {
        std::string phrase;
        bool fullText;
        long mode;
        std::vector<int> rows;
    };
    // "app" begins "apple", so it matches from mode 1 up; "ppl" lies inside the word and needs
    // mode 2, for which full-text columns use REGEXP. Negation follows the mode too: "-app" in
    // mode 1 drops rows 1 and 5 but keeps row 6, whose body is NULL.
    const std::vector<Case> cases = {
        {"app", false, 0, {}},          {"app", false, 1, {1, 5}},       {"app", false, 2, {1, 5}},
        {"ppl", false, 1, {}},          {"ppl", false, 2, {1, 5}},       {"app", true, 0, {}},
        {"app", true, 1, {1, 5}},       {"ppl", true, 2, {1, 5}},        {"e-ma", false, 1, {3, 4}},
        {"-app", false, 1, {2, 3, 4, 6, 7}}, {"-ppl", true, 2, {2, 3, 4, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase + " mode " + std::to_string(c.mode) + (c.fullText ? " full-text" : ""));
        auto parser = Parser(c.fullText, c.mode);
        parser->SetSearchString(c.phrase);
        EXPECT_EQ(Select(parser->Parse()), c.rows) << parser->Parse();
    }
}

TEST_F(SearchStringTest, HostilePhrasesAndPartsMatchOnlyTheirLiteralText) {
    std::vector<std::string> values = HostileValues();
    for (const char* more : {"$5", "50%", "x_y", "it's", "back\\slash", "^caret", "dot.ted", "a+b", "(c)", "[d]",
                             "|", "%_", "'; DROP TABLE phrases; --", "' OR '1'='1"}) {
        values.emplace_back(more);
    }
    const auto literal = [](const std::string& value) {
        // What a fragment search for the value should find: the rows holding it as written (the characters the
        // parser drops from REGEXP terms, and quotes, left out).
        std::string term;
        // For example "(c)" is reduced to "c", and a row with a "c" in its title or body counts.
        for (const char c : value) {
            if (std::string_view("()[]+?*\"").find(c) == std::string_view::npos) {
                term += c;
            }
        }
        std::vector<int> ids;
        for (const auto& [id, row] : Rows()) {
            if (row.first.find(term) != std::string::npos || row.second.find(term) != std::string::npos) {
                ids.push_back(id);
            }
        }
        return ids;
    };
    for (const std::string& value : values) {
        SCOPED_TRACE("value [" + value + "]");
        for (const long mode : {0L, 1L, 2L}) {
            for (const bool fullText : {false, true}) {
                auto parser = Parser(fullText, mode);
                parser->SetSearchString(value);
                std::vector<int> found;
                // An exception here would mean that the value ended its literal early or gave an
                // invalid pattern; the condition is printed to tell which.
                ASSERT_NO_THROW(found = Select(parser->Parse())) << parser->Parse();
                auto byParts = Parser(fullText, mode);
                // Without this switch the parts set below would be replaced by those of the
                // phrase, which is empty here. The any-words get the value twice, so that there
                // are alternatives to join. For the parts it is only checked that the condition
                // runs.
                byParts->Advanced(true);
                byParts->AllWords(value);
                byParts->ExactPhrase(value);
                byParts->AnyWords(value + " " + value);
                byParts->WithoutWords(value);
                ASSERT_NO_THROW(Select(byParts->Parse())) << byParts->Parse();
                std::string natural, boolean;
                parser->GetRelevanceExp(natural, boolean);
                // The relevance sums carry the value into SQL as well, so they are run too.
                ASSERT_NO_THROW(SiteDatabaseFixture::Admin().Rows("SELECT " + natural + ", " + boolean +
                                                                  " FROM wq_91001.phrases p"));
                const std::string trimmed = value == "-1" ? "" : value;
                // Blanks, line breaks, quotes, bars and hyphens can split a value into several
                // words or negate it, so its rows need not be those that hold it literally. Such
                // values are run without comparing the rows.
                const bool single = trimmed.find_first_of(" \r\n\"|") == std::string::npos && !trimmed.empty() &&
                                    trimmed.find('-') == std::string::npos;
                // A fragment search over REGEXP must find exactly the rows with the text. The
                // other settings may find fewer, because of word boundaries or words the index
                // leaves out, but no row without the text.
                if (mode == 2 && !fullText && single) {
                    EXPECT_EQ(found, literal(trimmed)) << parser->Parse();
                } else if (single) {
                    EXPECT_THAT(found, IsSubsetOf(literal(trimmed))) << parser->Parse();
                }
            }
        }
    }
    // A value such as the one with DROP TABLE must have stayed text: the seven rows are still
    // there.
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM wq_91001.phrases"), "7");
}

TEST_F(SearchStringTest, AdvancedModeComposesThePhraseFromTheParts) {
    auto parser = Parser(false, SearchWordMatchTypeWholeWords);
    parser->Advanced(true);
    parser->AllWords("  a b ");
    parser->ExactPhrase("c d");
    parser->AnyWords("e f");
    parser->WithoutWords("g");
    // The order is fixed: the exact phrase in quotes, the any-words joined by OR, the all-words,
    // then the excluded words with a hyphen. The outer blanks of "  a b " are gone.
    EXPECT_EQ(parser->Phrase(), "\"c d\" e OR f a b -g");
    EXPECT_EQ(parser->AllWords(), "a b");
    EXPECT_EQ(parser->ExactPhrase(), "c d");
    EXPECT_EQ(parser->AnyWords(), "e f");
    EXPECT_EQ(parser->WithoutWords(), "g");

    parser->AllWords("apple pie");
    parser->ExactPhrase("");
    parser->AnyWords("");
    parser->WithoutWords("worm");
    // Parts set to empty leave no quotes and no stray OR in the phrase.
    EXPECT_EQ(parser->Phrase(), "apple pie -worm");
    EXPECT_EQ(Select(parser->Parse()), std::vector<int>({1}));

    // Without the advanced switch the parts set are replaced by those of the phrase.
    auto plain = Parser(false, SearchWordMatchTypeWholeWords);
    plain->SetSearchString("pear");
    plain->AllWords("apple");
    EXPECT_EQ(plain->AllWords(), "pear");
    EXPECT_EQ(Select(plain->Parse()), std::vector<int>({2}));
}

// One parser is kept through the whole test, so a condition left over from an earlier Parse would
// show as a wrong set of rows.
TEST_F(SearchStringTest, EveryLetClearsTheParseButTheRelevanceGrouping) {
    auto parser = Parser(false, SearchWordMatchTypeWholeWords);
    parser->SetSearchString("app");
    EXPECT_EQ(Select(parser->Parse()), std::vector<int>());
    parser->MatchMode(SearchWordMatchTypeTruncatedWords);
    // The phrase is still "app"; the new mode alone changes the result.
    EXPECT_EQ(Select(parser->Parse()), std::vector<int>({1, 5}));
    parser->SetSearchString("pear");
    EXPECT_EQ(Select(parser->Parse()), std::vector<int>({2}));
    parser->ClearFields();
    EXPECT_EQ(parser->Parse(), "");
    parser->AddField("title", "p.title", false, 0, "");
    // "pear" stands in the body of row 2 but in no title, so a result here would mean that the
    // cleared body field was still searched.
    EXPECT_EQ(Select(parser->Parse()), std::vector<int>());
    parser->Advanced(true);
    parser->AllWords("tart");
    EXPECT_EQ(Select(parser->Parse()), std::vector<int>({2}));
    // The value set here is not kept: it reads back as false, and the match mode stays as it was.
    parser->IgnoreWordFragments(true);
    EXPECT_FALSE(parser->IgnoreWordFragments());
    parser->GroupByRelevanceOnly(true);
    EXPECT_TRUE(parser->GroupByRelevanceOnly());
    EXPECT_EQ(parser->MatchMode(), SearchWordMatchTypeTruncatedWords);
}

TEST_F(SearchStringTest, RelevanceSumsCoverTheFullTextFieldsAndRunOnTheServer) {
    struct Case {
        long mode;
        bool groupByRelevanceOnly;
        std::string phrase;
        std::string natural, boolean;
    };
    // The natural text lists the exact phrase, the all-words and the any-words, and leaves out the
    // excluded ones. In the boolean text the phrase appears with a space and with a hyphen, the OR
    // words stand in brackets, and mode 1 adds a star to plain words but not to quoted ones such
    // as "a+b". The factors 2 and 0.5 are the weights given to AddField. When no word is left to
    // look for, both sums are "0", which still works in a select list.
    const std::vector<Case> cases = {
        {0, false, "apple \"big pie\" -worm pear OR tart",
         "(MATCH(p.title) AGAINST('big pie apple pear tart')) * 2 + (MATCH(p.body) AGAINST('big pie apple pear "
         "tart')) * 0.5 ",
         "(MATCH(p.title) AGAINST('(\"big pie\" \"big-pie\") apple (pear tart)' IN BOOLEAN MODE)) * 2 + "
         "(MATCH(p.body) AGAINST('(\"big pie\" \"big-pie\") apple (pear tart)' IN BOOLEAN MODE)) * 0.5 "},
        {1, true, "apple pear OR tart",
         "(MATCH(p.title) AGAINST('apple pear tart')) * 2 ",
         "(MATCH(p.title) AGAINST('apple* (pear* tart*)' IN BOOLEAN MODE)) * 2 "},
        {1, true, "a+b it's", "(MATCH(p.title) AGAINST('a+b it''s')) * 2 ",
         "(MATCH(p.title) AGAINST('\"a+b\" \"it''s\"' IN BOOLEAN MODE)) * 2 "},
        {0, false, "-worm OR", "0", "0"},
        {0, false, "", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        SearchString parser;
        // When grouping by relevance only, the sums keep the title, added with "Group By", and
        // drop the body. p.id is marked the same way but is not full-text, so it adds to neither
        // sum.
        parser.AddField("", "p.title", true, 2, "Group By");
        parser.AddField("", "p.body", true, 0.5, "");
        parser.AddField("", "p.id", false, 1, "Group By");
        parser.MatchMode(c.mode);
        parser.GroupByRelevanceOnly(c.groupByRelevanceOnly);
        parser.SetSearchString(c.phrase);
        parser.Parse();
        std::string natural, boolean;
        parser.GetRelevanceExp(natural, boolean);
        EXPECT_EQ(natural, c.natural);
        EXPECT_EQ(boolean, c.boolean);
        // The sums are used for sorting by their position in the select list, and a plain "0" must
        // run there too.
        EXPECT_NO_THROW(SiteDatabaseFixture::Admin().Rows("SELECT id, " + natural + ", " + boolean +
                                                          " FROM wq_91001.phrases p ORDER BY 2 DESC, 3 DESC"));
    }
    // Without a full-text field both sums are 0.
    SearchString plain;
    plain.AddField("", "p.title", false, 1, "");
    plain.SetSearchString("apple");
    std::string natural, boolean;
    plain.GetRelevanceExp(natural, boolean);
    EXPECT_EQ(natural + "|" + boolean, "0|0");
}

} // namespace
} // namespace wq::test
