// Stored regular expressions (each return type, global or not, invalid and runaway patterns that
// give the input back and are reported, trailing blanks, export and import, copy and delete) and
// the entity replacers.

#include "tests/core/texts/TextsFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include "core/texts/RegularExpressions.h"
#include "core/common/Replacers.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Stores regular expressions as table rows and runs them through the service of a visit, checking
// the text they give back, the error log, and what export, import, copy and delete do to the rows.
// Rows are planted before the visit is opened, except where the service creates them itself.
// Results are checked both through the objects and directly in the table, which tells a changed
// object from a written row. The entity replacers at the end work on plain strings, without a
// site.
class RegularExpressionsTest : public TextsTest {
protected:
    // A pattern passes through a C++ literal and an SQL literal, and each takes one level of
    // backslashes, so four of them before a d reach the table as \d. True is stored as -1 for the
    // global flag. The last argument is the text of a SET clause for columns the insert leaves
    // out.
    static long AddRegEx(const std::string& pattern, long returnType, bool global, long matchCount = 1,
                         const std::string& replace = "", const std::string& more = {}) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".regularexpression(title, pattern, returntype, global, matchcount, "
                     "replacestr) VALUES('t', '" +
                     pattern + "', " + std::to_string(returnType) + ", " + (global ? "-1" : "0") + ", " +
                     std::to_string(matchCount) + ", '" + replace + "')");
        // Takes the highest id as the new row's, which holds as long as ids rise and nothing else
        // inserts in between.
        const long id = std::stol(Admin().Scalar("SELECT MAX(regexid) FROM " + Db() + ".regularexpression"));
        if (!more.empty()) {
            Admin().Exec("UPDATE " + Db() + ".regularexpression SET " + more +
                         " WHERE regexid = " + std::to_string(id));
        }
        return id;
    }
    static std::string Apply(ScopedVisit& visit, long id, const std::string& input) {
        return visit->RegularExpressions()->GetRegEx(id)->Apply(input);
    }
};

TEST_F(RegularExpressionsTest, EachReturnTypeGivesItsResult) {
    struct Case {
        const char* name;
        const char* pattern;
        long returnType;
        bool global;
        long matchCount;
        const char* replace;
        const char* result;
    };
    // The input is "a1b2c3" throughout. Type 0 replaces, so swapping the groups turns "a1" into
    // "1a" and the whole into "1a2b3c". Type 1 joins the matches to "123" and pays no heed to the
    // match count of 1; type 2 stops at the count, so 2 gives "12". Without a match, type 0
    // returns the input but type 1 an empty string. An empty pattern returns the input even with
    // type 1.
    const Case cases[] = {
        {"replace all", "\\\\d", 0, true, 1, "#", "a#b#c#"},
        {"replace the first", "\\\\d", 0, false, 1, "#", "a#b2c3"},
        {"replace with groups", "(\\\\w)(\\\\d)", 0, true, 1, "$2$1", "1a2b3c"},
        {"no match", "x", 0, true, 1, "#", "a1b2c3"},
        {"all matches joined", "\\\\d", 1, true, 1, "", "123"},
        {"first match only without global", "\\\\d", 1, false, 1, "", "1"},
        {"two matches", "\\\\d", 2, true, 2, "", "12"},
        {"one match", "\\\\d", 2, true, 1, "", "1"},
        {"type 3 as 1", "\\\\d", 3, true, 1, "", "123"},
        {"nothing matched", "x", 1, true, 1, "", ""},
        {"empty pattern", "", 1, true, 1, "", "a1b2c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long id = AddRegEx(c.pattern, c.returnType, c.global, c.matchCount, c.replace);
        auto visit = Visit();
        EXPECT_EQ(Apply(visit, id, "a1b2c3"), c.result);
    }
}

TEST_F(RegularExpressionsTest, InvalidAndRunawayPatternsGiveTheInputBackAndAreReported) {
    const long invalid = AddRegEx("(a", 0, true, 1, "x");
    // The nested plus signs let a run of forty letters be split in a huge number of ways. The
    // final "!" keeps the end anchor from matching, so the engine tries one split after another
    // until its match limit stops it.
    const long runaway = AddRegEx("(a+)+$", 1, true);
    auto visit = Visit();
    EXPECT_EQ(Apply(visit, invalid, "aaa"), "aaa");
    const std::string input = std::string(40, 'a') + "!";
    EXPECT_EQ(Apply(visit, runaway, input), input);
    // A failing pattern is reported in the log but does not end the visit.
    EXPECT_FALSE(visit->IsShutDown());
    const std::string reports = ErrorLog();
    EXPECT_THAT(reports, HasSubstr("RegularExpression"));
    EXPECT_THAT(reports, HasSubstr("Apply"));
    EXPECT_THAT(reports, HasSubstr("Error 5017"));
    EXPECT_THAT(reports, HasSubstr("match limit exceeded"));
}

TEST_F(RegularExpressionsTest, ExportAndImportKeepTrailingBlanks) {
    auto visit = Visit();
    auto regExs = visit->RegularExpressions();
    auto created = regExs->CreateRegEx();
    const long id = created->RegExId();
    ASSERT_GT(id, 0);
    // The row exists as soon as the object is created, with a match count of 1 before any data is
    // set.
    EXPECT_EQ(
        Admin().Scalar("SELECT matchcount FROM " + Db() + ".regularexpression WHERE regexid = " + std::to_string(id)),
        "1");
    auto doc = platform::XmlDocument::Create();
    // Pattern and replacement both end in two blanks. The xml:space attribute marks them as
    // significant, so that reading the XML does not drop them.
    ASSERT_TRUE(doc->loadXML("<Root><RegEx RegExId=\"" + std::to_string(id) +
                             "\" IgnoreCase=\"1\" Global=\"1\" Multiline=\"0\" ReturnType=\"0\" MatchCount=\"3\">"
                             "<Title>Tidy</Title><Description>d</Description>"
                             "<Pattern xml:space=\"preserve\">a  </Pattern><Replace xml:space=\"preserve\">b  "
                             "</Replace><TestInput>A  x</TestInput></RegEx></Root>"));
    created->UpdateWithDataEl(doc->documentElement());
    EXPECT_EQ(created->Pattern(), "a  ");
    EXPECT_EQ(created->ReplaceStr(), "b  ");
    // Case is ignored, so "A" and its two blanks match "a  " and are replaced by "b  ", which
    // gives "xb  y". Had the blanks been lost, the result would have a different number of them.
    EXPECT_EQ(Apply(visit, id, "xA  y"), "xb  y");

    auto exported = regExs->GetRegExExportDom(id);
    ASSERT_NE(exported, nullptr);
    const std::string xml = exported->xml();
    // The export leaves the id out, while the data document of the same expression carries it.
    EXPECT_THAT(xml, Not(HasSubstr("RegExId")));
    EXPECT_THAT(xml, HasSubstr("<Pattern xml:space=\"preserve\">a  </Pattern>"));
    EXPECT_THAT(xml, HasSubstr("IgnoreCase=\"1\" Global=\"1\" Multiline=\"0\" ReturnType=\"0\" MatchCount=\"3\""));
    EXPECT_THAT(regExs->GetRegEx(id)->GetDataDom()->xml(), HasSubstr("RegExId=\"" + std::to_string(id) + "\""));
    EXPECT_EQ(regExs->GetRegExExportDom(id + 1000), nullptr);

    // An element of another id changes nothing.
    auto other = platform::XmlDocument::Create();
    ASSERT_TRUE(other->loadXML("<Root><RegEx RegExId=\"" + std::to_string(id + 1) +
                               "\" IgnoreCase=\"0\" Global=\"0\" Multiline=\"0\" ReturnType=\"1\" MatchCount=\"1\">"
                               "<Pattern>z</Pattern></RegEx></Root>"));
    // The import is given the root element and looks for the entry with its own id. An entry for
    // another id is passed over without an error.
    regExs->GetRegEx(id)->UpdateWithDataEl(other->documentElement());
    EXPECT_EQ(regExs->GetRegEx(id)->Pattern(), "a  ");
}

TEST_F(RegularExpressionsTest, AnImportWithAMissingOrBadAttributeWritesNothing) {
    const long id = AddRegEx("keep", 0, false);
    auto visit = Visit();
    // In turn: IgnoreCase missing, IgnoreCase not a number, ReturnType not a number, MatchCount
    // missing. Each raises error 13.
    for (const char* attributes : {"Global=\"1\" Multiline=\"0\" ReturnType=\"0\" MatchCount=\"1\"",
                                   "IgnoreCase=\"yes\" Global=\"1\" Multiline=\"0\" ReturnType=\"0\" MatchCount=\"1\"",
                                   "IgnoreCase=\"1\" Global=\"1\" Multiline=\"0\" ReturnType=\"x\" MatchCount=\"1\"",
                                   "IgnoreCase=\"1\" Global=\"1\" Multiline=\"0\" ReturnType=\"0\""}) {
        SCOPED_TRACE(attributes);
        auto doc = platform::XmlDocument::Create();
        ASSERT_TRUE(doc->loadXML("<Root><RegEx RegExId=\"" + std::to_string(id) + "\" " + attributes +
                                 "><Pattern>new</Pattern></RegEx></Root>"));
        EXPECT_EQ(
            ErrorNumberOf([&] { visit->RegularExpressions()->GetRegEx(id)->UpdateWithDataEl(doc->documentElement()); }),
            13);
        // Read from the table and not from the object, since the point is that the row stays as it
        // was.
        EXPECT_EQ(
            Admin().Scalar("SELECT pattern FROM " + Db() + ".regularexpression WHERE regexid = " + std::to_string(id)),
            "keep");
    }
}

TEST_F(RegularExpressionsTest, CopiesAndDeletes) {
    // The stored length counts the trailing blanks, so "p  " has length 3. The helper's insert
    // does not set this column, hence the extra clause.
    const long id = AddRegEx("p  ", 1, true, 1, "", "patternlen = 3, description = 'd'");
    auto visit = Visit();
    auto copy = visit->RegularExpressions()->GetRegEx(id)->Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->RegExId(), id);
    EXPECT_EQ(copy->Pattern(), "p  ");
    EXPECT_EQ(copy->Title(), "t");
    copy->Delete();
    EXPECT_EQ(Count("regularexpression"), 1);
    // GetRegEx returns an object even for an unknown id; the missing row shows when Copy gives
    // null.
    EXPECT_EQ(visit->RegularExpressions()->GetRegEx(id + 1000)->Copy(), nullptr);
}

TEST(ReplacersTest, EntitiesAreWrittenAndReadBack) {
    Replacer_TextToHtmlEnts toHtml;
    Replacer_HtmlEntsToText toText;
    EXPECT_EQ(toHtml.ProcessText("plain text"), "plain text");
    // The no-break space U+00A0 is written unchanged and not as an entity, unlike the other
    // special characters here.
    EXPECT_EQ(toHtml.ProcessText("a<b & \"c\" 'd' \u00A9\u2122\u20AC\u00FF\u00A0x"),
              "a&lt;b &amp; &quot;c&quot; &apos;d&apos; &copy;&trade;&euro;&yuml;\u00A0x");
    EXPECT_EQ(toHtml.ProcessText("\u00E9t\u00E9"), "&eacute;t&eacute;");
    struct Case {
        const char* html;
        const char* text;
    };
    // Decimal references are decoded, so 65 gives "A", but 0, 65536, the surrogate 55296 and the
    // hexadecimal form stay as text. Entity names are case-sensitive: Eacute and eacute give
    // different letters, and EACUTE is left alone. The apos entity is left as it stands too,
    // although the other direction writes it.
    const Case cases[] = {
        {"x&#65;y", "xAy"},
        {"&#0;&#65536;&#x41;&#55296;", "&#0;&#65536;&#x41;&#55296;"},
        {"&nbsp;&lt;&gt;&amp;&quot;", "\u00A0<>&\""},
        {"&apos;&unknown;&Eacute;&eacute;&EACUTE;", "&apos;&unknown;\u00C9\u00E9&EACUTE;"},
        {"\u00E9 &copy; \u00E9", "\u00E9 \u00A9 \u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(toText.ProcessText(c.html), c.text);
    }
}

} // namespace
} // namespace wq::test
