// The grid style sheet of a template on the root site: the first grid call makes one sheet with its 15 base tags and
// their dependency rows and stores its id; an output field brings and takes its 12 tags; which tags have a style of
// their own, by kind and by tag name (a field whose id starts like another's is told apart); the grid style
// document; and a template without a row, which gets no sheet.
#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/StatementLog.h"

#include "core/templates/QueryMasterField.h"
#include "core/templates/formTemplate.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The tests call the template's style methods and compare the result with the rows of css, tag and
// tagdependancy, read through Admin(). Tag names are built from the query id, a kind, a field id
// for the cells of one column, and one of the three suffixes for plain text, links and links under
// the mouse. Most expected lists are generated by looping over Suffixes in the order the tags are
// created, because Tags returns them by tag id. Sheets is taken before and after to show whether a
// call added a sheet.
class GridStyleTest : public InstanceFixtureTest {
protected:
    // Gives the id as text, ready to be put into further SQL. It is "0" as long as the template
    // has no sheet.
    static std::string CssIdOf(long queryId) {
        return Admin().Scalar("SELECT cssid FROM " + Db() + ".formtemplate WHERE featureid = " + N(queryId));
    }
    // Each tag of the sheet with its dependencies, as "name <- source seq exclude" ("name" alone without any); a
    // feature's tag reads "<feature>:<name>".
    static std::vector<std::string> Tags(const std::string& cssId, const std::string& like = "%") {
        // The left joins keep tags without a dependency: CONCAT with a NULL part is NULL, which
        // IFNULL turns into nothing after the name. A tag with two dependencies gives two lines.
        // Sorting by tag id and then dependency id makes the result follow the order of creation.
        return Admin().Rows(
            "SELECT CONCAT(t.name, IFNULL(CONCAT(' <- ', IF(td.tagid > 0, s.name, CONCAT(td.featureid, ':', "
            "td.tagname)), ' ', td.inheritsequence, ' ', td.excludeinherited), '')) FROM " +
            Db() + ".tag t LEFT JOIN " + Db() + ".tagdependancy td ON td.dependanttagid = t.tagid LEFT JOIN " + Db() +
            ".tag s ON s.tagid = td.tagid WHERE t.cssid = " + cssId + " AND t.name LIKE '" + like +
            "' ORDER BY t.tagid, td.tagdependancyid");
    }
    // Name and value go in unescaped, so they must not hold quotes or markup.
    static std::string Style(const std::string& name, const std::string& value) {
        return "<style><tag><attribute name=\"" + name + "\" value=\"" + value + "\"/></tag></style>";
    }
    // Counts the sheets of the whole site, not of one template, so only the difference between two
    // calls means something.
    static std::string Sheets() { return Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".css"); }
    // The order matters to the expected lists. Five base kinds times three suffixes give 15 tags,
    // and four cell kinds times three give 12.
    static const std::vector<std::string>& Suffixes() {
        static const std::vector<std::string> suffixes = {"", " A", " A:Hover"};
        return suffixes;
    }
};

TEST_F(GridStyleTest, TheFirstGridCallMakesOneSheetWithItsBaseTags) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Styled");
    ASSERT_EQ(CssIdOf(query), "0");
    const std::string sheets = Sheets();
    // Asking for the name is the call that makes the sheet, so the id is read again only after it.
    const std::string name = visit->Features()->FormTemplates()->GetFormTemplate(query)->CSSName();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    const std::string cssId = CssIdOf(query);
    EXPECT_NE(cssId, "0");
    // The name is the id followed by "css", so sheet 12 is called "12css".
    EXPECT_EQ(name, cssId + "css");
    // The dependency rows as the base tags must have them, per suffix.
    const std::string f = ".ft-" + N(query) + "-";
    std::vector<std::string> expected;
    for (const std::string& s : Suffixes()) {
        // The base font is a tag of the feature and not of this sheet, so it reads with the
        // feature id in front: for query 40 and the suffix " A" this is "40:.basefont A 10 0".
        const std::string font = N(query) + ":.basefont" + s + " 10 0";
        expected.push_back(f + "table" + s);
        expected.push_back(f + "title" + s + " <- " + font);
        expected.push_back(f + "total" + s + " <- " + font);
        expected.push_back(f + "row-1" + s + " <- " + font);
        expected.push_back(f + "row-2" + s + " <- " + font);
        // The second line for the same row-2 tag: it takes the base font at sequence 10 and row-1
        // at 20. It has to follow directly, as Tags keeps the lines of one tag together.
        expected.push_back(f + "row-2" + s + " <- " + f + "row-1" + s + " 20 0");
    }
    EXPECT_THAT(Tags(cssId), ElementsAreArray(expected));
    // Counted separately because the list above has 18 lines, six per suffix, for only 15 tags.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".tag WHERE cssid = " + cssId), "15");
    // Later calls, by this object or another, use the same sheet.
    auto again = visit->Features()->FormTemplates()->GetFormTemplate(query);
    EXPECT_EQ(again->CSSName(), name);
    // A new sheet has its tags but no style in them, so nothing counts as set yet.
    EXPECT_FALSE(again->GridCellStyleIsSet(0, "title"));
    // One more than at the start, after three calls on two objects.
    EXPECT_EQ(Sheets(), N(std::stol(sheets) + 1));
}

TEST_F(GridStyleTest, AnOutputFieldBringsAndTakesItsTwelveTags) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Field styled");
    const long other = InsertQuery(*visit, "Field styled elsewhere");
    auto templates = visit->Features()->FormTemplates();
    auto t = templates->GetFormTemplate(query);
    const long field = t->CreateMasterField()->QueryFieldId();
    ASSERT_GT(field, 0) << SiteDatabaseFixture::ErrorReports();
    // Read after the field is created, because creating it is what gives this template its sheet.
    const std::string cssId = CssIdOf(query);
    // The start of a cell tag, the start of a base tag and the ending with the field id. For query
    // 40 and field 9 the first line expected is "td.ft-40-title-9 <- .ft-40-title 10 0".
    const std::string c = "td.ft-" + N(query) + "-", b = ".ft-" + N(query) + "-", n = "-" + N(field);
    std::vector<std::string> expected;
    for (const std::string& s : Suffixes()) {
        // row-2 has to stay last, since the line added after this loop is the second dependency of
        // that same tag.
        for (const char* kind : {"title", "total", "row-1", "row-2"}) {
            expected.push_back(c + kind + n + s + " <- " + b + kind + s + " 10 0");
        }
        // Unlike the base row-2, whose dependency on row-1 has 0 in the last place, the cell's has
        // -1 there.
        expected.push_back(c + "row-2" + n + s + " <- " + c + "row-1" + n + s + " 20 -1");
    }
    EXPECT_THAT(Tags(cssId, "td.%"), ElementsAreArray(expected));
    // Another template's id removes nothing; the field's own removal takes its 12 tags and leaves the 15.
    templates->GetFormTemplate(other)->DeleteMasterField(field);
    // The 15 base tags and the field's 12 are all still there.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".tag WHERE cssid = " + cssId), "27");
    EXPECT_EQ(
        Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formtemplatefield WHERE formtemplatefieldid = " + N(field)),
        "1");
    // The same id, now given to the template that owns the field.
    t->DeleteMasterField(field);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Tags(cssId, "td.%"), IsEmpty());
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".tag WHERE cssid = " + cssId), "15");
    EXPECT_EQ(
        Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formtemplatefield WHERE formtemplatefieldid = " + N(field)),
        "0");
}

TEST_F(GridStyleTest, WhichTagsHaveAStyleOfTheirOwn) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Set styles");
    auto t = visit->Features()->FormTemplates()->GetFormTemplate(query);
    const long field = t->CreateMasterField()->QueryFieldId();
    const std::string q = N(query), f = N(field);
    // Styles only on the field's row-1 link under the mouse, on a field whose id starts like this one's, and on
    // the base title's links.
    t->UpdateTagXml("td.ft-" + q + "-row-1-" + f + " A:Hover", Style("color", "red"));
    // The added 0 makes a longer id with the same beginning: for field 9 this is the tag of field
    // 90. A search by the beginning of the name alone would wrongly report row-2 of field 9 as
    // set.
    t->UpdateTagXml("td.ft-" + q + "-row-2-" + f + "0", Style("color", "red"));
    t->UpdateTagXml(".ft-" + q + "-title A", Style("color", "blue"));
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    struct Case {
        long field;
        const char* type;
        bool set;
    };
    // Field 0 stands for the base tags. A style on any of the three suffixes is enough, so row-1
    // is set through its A:Hover tag alone. The field's title stays unset although the base title
    // it depends on has a style: only the tag's own style counts, not an inherited one.
    const Case cases[] = {
        {field, "row-1", true}, {field, "row-2", false}, {field, "title", false}, {0, "title", true},
        {0, "row-1", false},    {0, "table", false},     {field, "bogus", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + N(c.field));
        EXPECT_EQ(t->GridCellStyleIsSet(c.field, c.type), c.set);
    }
    struct Named {
        std::string name;
        bool set;
    };
    // The suffix in the name does not narrow the question: only "title A" has a style, yet the
    // plain title and its A:Hover answer true as well. A name with another query id, or without a
    // number where the field id belongs, answers false.
    const Named names[] = {
        {".ft-" + q + "-title", true},
        {".ft-" + q + "-title A:Hover", true},
        {".ft-" + q + "-total", false},
        {"td.ft-" + q + "-row-1-" + f, true},
        {"td.ft-" + q + "-row-1-" + f + " A", true},
        {"td.ft-" + q + "-row-2-" + f, false},
        {".ft-" + N(query + 1) + "-title", false},
        {"td.ft-" + q + "-row-1-x", false},
        {"td.ft-" + q + "-row-1-", false},
        {".ft-" + q + "-table", false},
        {"'; DROP TABLE tag; --", false},
        {"", false},
    };
    for (const Named& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(t->GridCellStyleIsSetByClsName(n.name), n.set);
    }
    // The editors' documents of a tag: its own value exported, and the tag looked up without being made.
    EXPECT_THAT(t->GetExportTagDom2(".ft-" + q + "-title A", 0, false)->documentElement()->xml(),
                ::testing::HasSubstr("blue"));
    EXPECT_TRUE(t->GetEditTagDom2(".ft-" + q + "-title A", 0));
    // No such tag exists; the call must cope with that, and the count that follows shows that it
    // added none.
    t->GetExportTagDom2(".ft-" + q + "-nothing", 0, false);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".tag WHERE name = '.ft-" + q + "-nothing'"), "0");
    // Clearing first leaves only the values sent.
    t->UpdateTagXml(".ft-" + q + "-title A", Style("width", "5px"), true);
    EXPECT_THAT(t->GetExportTagDom2(".ft-" + q + "-title A", 0, false)->documentElement()->xml(),
                ::testing::Not(::testing::HasSubstr("blue")));
    // The colour is gone but the width just sent remains, so the title still counts as set.
    EXPECT_TRUE(t->GridCellStyleIsSet(0, "title"));
    // A type other than the four kinds reads nothing.
    StatementLog log(Admin());
    // "table" is a kind of base tag only. For a field the answer must come from the argument
    // alone, which the empty log confirms.
    EXPECT_FALSE(t->GridCellStyleIsSet(field, "table"));
    EXPECT_THAT(log.Statements(), IsEmpty());
}

TEST_F(GridStyleTest, TheGridStyleDocument) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Documented style");
    auto t = visit->Features()->FormTemplates()->GetFormTemplate(query);
    // The field meant to come second is created first, so it has the lower id. The sequence
    // numbers set below reverse that, which shows that the document follows the sequence and not
    // the ids.
    const long second = t->CreateMasterField()->QueryFieldId();
    const long first = t->CreateMasterField()->QueryFieldId();
    // The ampersand in the title checks that the document escapes it as &amp;.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplatefield SET title = 'Price & tax', sequence = 1 WHERE "
                 "formtemplatefieldid = " +
                 N(first));
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplatefield SET title = 'Name', sequence = 2 WHERE formtemplatefieldid = " + N(second));
    const std::string q = N(query), a = N(first), b = N(second);
    t->UpdateTagXml(".ft-" + q + "-table", Style("border", "0"));
    t->UpdateTagXml("td.ft-" + q + "-total-" + a + " A", Style("color", "red"));
    // Builds the Tag elements of one Style in the order of kinds, marking only setKind with -1. An
    // empty setKind marks none. With prefix ".ft-40-", kind "table" and no field, the name is
    // ".ft-40-table".
    const auto tags = [&](const std::string& prefix, const std::string& field, std::vector<std::string> kinds,
                          const std::string& setKind) {
        std::string out;
        for (const std::string& kind : kinds) {
            out += "<Tag Kind=\"" + kind + "\" Name=\"" + prefix + kind + field + "\" IsSet=\"" +
                   (kind == setKind ? "-1" : "0") + "\"/>";
        }
        return out;
    };
    // No table here: that kind exists only among the base tags.
    const std::vector<std::string> cells = {"title", "total", "row-1", "row-2"};
    // The whole text is compared, so the order of elements and attributes is part of what is
    // checked. The total of the first field is marked although only its link tag has a style.
    EXPECT_EQ(t->GetGridStyleDom()->documentElement()->xml(),
              "<GridStyle><Style FieldId=\"0\" Name=\"Default Style\">" +
                  tags(".ft-" + q + "-", "", {"table", "title", "total", "row-1", "row-2"}, "table") +
                  "</Style><Style FieldId=\"" + a + "\" Name=\"Price &amp; tax\">" +
                  tags("td.ft-" + q + "-", "-" + a, cells, "total") + "</Style><Style FieldId=\"" + b +
                  "\" Name=\"Name\">" + tags("td.ft-" + q + "-", "-" + b, cells, "") + "</Style></GridStyle>");
}

TEST_F(GridStyleTest, ATemplateWithoutARowGetsNoSheet) {
    auto visit = InstanceVisit();
    const std::string sheets = Sheets();
    // GetFormTemplate returns an object even for an id without a row, so the lack of a row shows
    // only in the calls that follow.
    auto t = visit->Features()->FormTemplates()->GetFormTemplate(987652);
    EXPECT_EQ(t->CSSName(), "");
    EXPECT_FALSE(t->GridCellStyleIsSet(0, "title"));
    EXPECT_FALSE(t->GridCellStyleIsSetByClsName(".ft-987652-title"));
    // The calls that only ask answer with empty text or false, while those that need a sheet to
    // work on raise error 5.
    EXPECT_EQ(ErrorNumberOf([&] { t->GetGridStyleDom(); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { t->UpdateTagXml(".ft-987652-title", Style("color", "red")); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { t->CreateFieldCss(1); }), 5);
    // Neither the quiet answers nor the failed calls may leave a sheet behind.
    EXPECT_EQ(Sheets(), sheets);
}

} // namespace
} // namespace wq::test
