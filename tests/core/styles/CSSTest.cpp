// The database style sheets: attribute edits and what they refuse, building a sheet and its files,
// resets along sheet and tag dependencies, inheritance precedence, sources' own values only, a
// feature's style as a source, cycles, inherited values that follow their source, deleted tags,
// and the dependants of a feature's named tag found through the navigation tree.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"

#include "core/styles/CSS.h"
#include "core/styles/CSSTag.h"
#include "core/styles/CSSs.h"
#include "core/styles/style.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The code under test goes through a visit's Style() model, while Rows and Flag read the tables
// through Admin(). The asserts therefore see what reached the database, not what a CSS or CSSTag
// object remembers.
class CSSTest : public FeatureTreeTest {
protected:
    // The base set-up has to come first. Emptying the dependency tables lets tests compare
    // whole-table counts, such as the zero expected of tagdependancy after a tag is deleted.
    void SetUp() override {
        FeatureTreeTest::SetUp();
        for (const char* table : {"css", "cssdependancy", "tagdependancy"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
    }
    static std::string Id(long id) { return std::to_string(id); }
    static std::string Attributes(const std::string& pairs) { return "<style><tag>" + pairs + "</tag></style>"; }
    // Neither name nor value is escaped here, so the caller passes text that is already valid
    // inside an XML attribute. The refusal cases rely on this: "&lt;" becomes a plain tag start
    // only when the document is parsed.
    static std::string Attribute(const std::string& name, const std::string& value) {
        return "<attribute name=\"" + name + "\" value=\"" + value + "\"/>";
    }
    // name=value[*] (* for an inherited row) of the tag's rows, by name.
    static std::vector<std::string> Rows(long tagId) {
        // Own and inherited rows both come back, so a name stored twice would show up as two
        // entries. The ordering is what allows ElementsAre to compare by position.
        return Admin().Rows("SELECT CONCAT(name, '=', value, IF(inherited <> 0, '*', '')) FROM " + Db() +
                            ".attribute WHERE tagid = " + Id(tagId) + " ORDER BY name, inherited");
    }
    // The flag comes back as text: "-1" for built, "0" for reset.
    static std::string Flag(const std::string& table, const std::string& key, long id) {
        return Admin().Scalar("SELECT cachebuilt FROM " + Db() + "." + table + " WHERE " + key + " = " + Id(id));
    }
    // A sheet with one tag of own values; {sheet, tag}.
    static std::pair<std::shared_ptr<CSS>, std::shared_ptr<CSSTag>> Sheet(wq::Visit& visit, const std::string& tagName,
                                                                          const std::string& pairs) {
        // Each call makes a new sheet, so tags from two calls always lie in different sheets and a
        // dependency between them crosses sheets.
        auto sheet = visit.Style()->CSSs()->CreateCss();
        // An update without any attribute makes no tag, so it is skipped for empty pairs, and
        // GetTag below creates the bare tag instead.
        if (!pairs.empty()) {
            sheet->UpdateTagXml(tagName, Attributes(pairs));
        }
        return {sheet, sheet->GetTag(tagName, true)};
    }
};

TEST_F(CSSTest, AttributeEditsAndRefusals) {
    auto visit = Visit();
    auto sheet = visit->Style()->CSSs()->CreateCss();
    // Asking for an unknown tag without creating it yields an object with id 0, not a null
    // pointer.
    EXPECT_EQ(sheet->GetTag(".ft-7", false)->TagId(), 0);
    // The call that makes the tag returns true. The later edit of the existing tag returns false,
    // although it adds one row and removes another.
    EXPECT_TRUE(sheet->UpdateTagXml(".ft-7", Attributes(Attribute("color", "red") + Attribute("width", "5px"))));
    const long tagId = sheet->GetTag(".ft-7", true)->TagId();
    EXPECT_EQ(Count("tag WHERE cssid = " + Id(sheet->CssId())), 1);
    // One edit with three outcomes: color keeps its value, the empty width deletes its row, and
    // background is added with its reference. The data URL holds a semicolon, so a semicolon must
    // stay allowed in a value even though one in a name is refused.
    EXPECT_FALSE(sheet->UpdateTagXml(
        ".ft-7", Attributes(Attribute("color", "red") + Attribute("width", "") +
                            "<attribute name=\"background\" value=\"url(data:image/png;base64,AA==)\" "
                            "reference=\"-1\"/>")));
    EXPECT_THAT(Rows(tagId), ElementsAre("background=url(data:image/png;base64,AA==)", "color=red"));
    EXPECT_EQ(Admin().Scalar("SELECT reference FROM " + Db() + ".attribute WHERE name = 'background'"), "-1");
    EXPECT_EQ(Admin().Scalar("SELECT reference FROM " + Db() + ".attribute WHERE name = 'color'"), "0");
    // Text that does not parse, or holds no attribute, changes nothing and makes no tag.
    EXPECT_FALSE(sheet->UpdateTagXml(".other", "<style><tag>"));
    EXPECT_FALSE(sheet->UpdateTagXml(".other", "<style><tag/></style>"));
    EXPECT_EQ(Count("tag"), 1);

    struct Case {
        const char* what;
        std::string tag;
        std::string xml;
    };
    // Every entry must raise and leave the rows as they were. The last one fixes the order of
    // work: color=blue is valid and comes first, so it would be stored if elements were written
    // before the whole document had been checked.
    const std::vector<Case> refused = {
        {"a brace in a value", ".ft-7", Attributes(Attribute("color", "red}body{color:blue"))},
        {"a tag start in a value", ".ft-7", Attributes(Attribute("color", "&lt;/style&gt;&lt;script&gt;"))},
        {"a semicolon in a name", ".ft-7", Attributes(Attribute("color;x", "red"))},
        {"a control character in a name", ".ft-7", Attributes(Attribute("co&#10;lor", "red"))},
        {"a brace in a new tag's name", ".a{b", Attributes(Attribute("color", "red"))},
        {"a good element before a bad one", ".ft-7",
         Attributes(Attribute("color", "blue") + Attribute("width", "1px{"))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorNumberOf([&] { sheet->UpdateTagXml(c.tag, c.xml); }), ErrorNumber::InvalidProcedureCall);
        EXPECT_THAT(Rows(tagId), ElementsAre("background=url(data:image/png;base64,AA==)", "color=red"));
        // The unchanged count matters most for ".a{b", where the tag does not exist yet and must
        // not be created before its name is refused.
        EXPECT_EQ(Count("tag"), 1);
    }
    // CreateTag checks the name itself, so the rule also holds for callers that do not come
    // through UpdateTagXml.
    EXPECT_EQ(ErrorNumberOf([&] { sheet->CreateTag("x}y"); }), ErrorNumber::InvalidProcedureCall);
    // A child combinator stays allowed.
    EXPECT_GT(sheet->CreateTag(".LOnav > li")->TagId(), 0);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(CSSTest, BuildingASheetBuildsItsTagsWritesItsFilesAndSetsTheFlag) {
    auto visit = Visit();
    auto [sheet, base] = Sheet(*visit, ".base", Attribute("color", "red") + Attribute("font-size", "12px"));
    auto heir = sheet->GetTag(".heir", true);
    // The arguments are the source tag, its place in the inheritance sequence, and a flag that is
    // 0 to take all of the source's values or -1 to take just its own.
    heir->AddTagDependency(base->TagId(), 1, 0);
    // The heir now has a color of its own, which must hide the red of .base; font-size is left to
    // be inherited.
    sheet->UpdateTagXml(".heir", Attributes(Attribute("color", "blue")));
    sheet->BuildCache("css");
    const std::string file = "css" + Id(sheet->CssId()) + "ie.css";
    // The file holds effective values: .heir is written with its own blue and the 12px taken from
    // .base. Line ends are CRLF, and the comparison covers the whole file.
    EXPECT_EQ(FileContents(GFolder() / file), ".base{\r\ncolor:red;font-size:12px;}\r\n"
                                              ".heir{\r\ncolor:blue;font-size:12px;}\r\n");
    EXPECT_FALSE(std::filesystem::exists(GFolder() / ("css" + Id(sheet->CssId()) + "email.css")));
    EXPECT_EQ(Flag("css", "cssid", sheet->CssId()), "-1");
    // Building the sheet sets the flag of its tags as well as its own.
    EXPECT_EQ(Flag("tag", "tagid", heir->TagId()), "-1");
    // The inherited 12px is stored as a row of the heir itself, marked as inherited. The red of
    // .base gets no row, because the heir has its own color.
    EXPECT_THAT(Rows(heir->TagId()), ElementsAre("color=blue", "font-size=12px*"));
    // A built sheet writes nothing.
    std::filesystem::remove(GFolder() / file);
    // The file was removed just before, so its absence afterwards shows that the build stopped at
    // the flag and wrote nothing.
    visit->Style()->CSSs()->GetCss(sheet->CssId())->BuildCache("");
    EXPECT_FALSE(std::filesystem::exists(GFolder() / file));
    // The export documents.
    EXPECT_EQ(heir->GetExportTagDom(false)->documentElement()->xml(),
              "<style><tag><attribute name=\"color\" value=\"blue\"/></tag></style>");
    // With true the export also holds inherited values; with false, above, it held the tag's own
    // color alone.
    EXPECT_THAT(heir->GetExportTagDom(true)->xml(), HasSubstr("<attribute name=\"font-size\" value=\"12px\"/>"));
    // A tag without attributes still exports a well-formed document with an empty tag element.
    EXPECT_EQ(sheet->CreateTag(".empty")->GetExportTagDom(true)->documentElement()->xml(), "<style><tag/></style>");
}

TEST_F(CSSTest, PrecedenceAndTheSourcesOwnValues) {
    auto visit = Visit();
    auto [sheet, first] = Sheet(*visit, ".first", Attribute("color", "red") + Attribute("font-size", "10px"));
    // Only the tag is needed here; its sheet is reached by id when required, so the pair's first
    // half is dropped.
    auto second = Sheet(*visit, ".second", Attribute("font-size", "20px")).second;
    auto tag = Sheet(*visit, ".tag", Attribute("color", "green")).second;
    tag->AddTagDependency(first->TagId(), 1, 0);
    // Both sources offer font-size. The one with the higher sequence wins, so 20px at sequence 2
    // replaces 10px at sequence 1.
    tag->AddTagDependency(second->TagId(), 2, 0);
    tag->BuildCache();
    // The tag's own green beats the red of .first whatever the sequence, so font-size is the
    // single inherited row.
    EXPECT_THAT(Rows(tag->TagId()), ElementsAre("color=green", "font-size=20px*"));

    // A source whose only border is inherited offers nothing when only its own values count.
    auto grand = Sheet(*visit, ".grand", Attribute("border", "1px")).second;
    auto middle = Sheet(*visit, ".middle", Attribute("margin", "0")).second;
    // .middle now has margin of its own and can get border only from .grand, which lets the two
    // dependants below tell the two kinds of value apart.
    middle->AddTagDependency(grand->TagId(), 1, 0);
    auto own = Sheet(*visit, ".own", "").second;
    // With -1 the dependant takes nothing that .middle has itself inherited, so border must not
    // arrive.
    own->AddTagDependency(middle->TagId(), 1, -1);
    auto all = Sheet(*visit, ".all", "").second;
    all->AddTagDependency(middle->TagId(), 1, 0);
    // .middle is never built directly. Its border row exists only if building a dependant builds
    // the source before copying from it.
    own->BuildCache();
    all->BuildCache();
    EXPECT_THAT(Rows(own->TagId()), ElementsAre("margin=0*"));
    // Border travels two steps, from .grand to .middle to .all, while margin travels one.
    EXPECT_THAT(Rows(all->TagId()), ElementsAre("border=1px*", "margin=0*"));
    EXPECT_EQ(Flag("tag", "tagid", middle->TagId()), "-1"); // the source was built first

    // The editing documents: effective values as defaults, or own over inherited.
    const auto inherited = tag->GetInheritedAttributeDict();
    // The dictionary shows what the sources offer and ignores the tag's own value: color is red
    // here although the tag itself holds green.
    EXPECT_EQ(platform::CStr(*inherited->Lookup("color")), "red");
    EXPECT_EQ(platform::CStr(*inherited->Lookup("font-size")), "20px");
    // False counts the tag's own color; true adds the inherited font-size, which makes two.
    EXPECT_EQ(tag->GetAttributeDict(false)->Count(), 1);
    EXPECT_EQ(tag->GetAttributeDict(true)->Count(), 2);
}

TEST_F(CSSTest, AFeaturesStyleIsASource) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    // The style is stored on the login feature rather than in a sheet, so the dependency below has
    // to name its source by feature and tag name instead of by a tag id.
    visit->Style()->UpdateTagXml2(login, LoginComponent,
                                  "<style><tag name=\".LOpage\"><attribute name=\"color\" value=\"teal\"/>"
                                  "<attribute name=\"margin\" value=\"3px\"/></tag></style>");
    // Margin is set on the dependant as well, so the feature's 3px has an own value to lose
    // against.
    auto [sheet, tag] = Sheet(*visit, ".ft-3", Attribute("margin", "0"));
    tag->AddFeatureTagDependency(login, ".LOpage", 1);
    tag->BuildCache();
    const std::vector<std::string> rows = Rows(tag->TagId());
    // The superset match leaves room for other inherited rows; just the two values set up here are
    // required.
    EXPECT_THAT(rows, ::testing::IsSupersetOf({"color=teal*", "margin=0"}));
    EXPECT_THAT(rows, ::testing::Not(::testing::Contains("margin=3px*")));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(CSSTest, CyclesAreRefusedAndStoredOnesEnd) {
    auto visit = Visit();
    auto [sheet, a] = Sheet(*visit, ".a", Attribute("color", "red"));
    auto b = Sheet(*visit, ".b", Attribute("width", "1px")).second;
    auto c = Sheet(*visit, ".c", Attribute("height", "2px")).second;
    b->AddTagDependency(a->TagId(), 1, 0);
    c->AddTagDependency(b->TagId(), 1, 0);
    // Two rows exist now: b depends on a, and c depends on b. Each call that follows must leave
    // that number unchanged without raising.
    const long rows = Count("tagdependancy");
    a->AddTagDependency(c->TagId(), 1, 0); // c inherits from a through b
    // A tag may not be its own source either, and on the next line neither may id 0.
    a->AddTagDependency(a->TagId(), 1, 0);
    a->AddTagDependency(0, 1, 0);
    // The check also guards changes to an existing dependency: c already inherits from b, so b
    // cannot take c as its source.
    b->UpdateTagDependency(c->TagId(), 1);
    b->UpdateTagDependency(b->TagId(), 1);
    EXPECT_EQ(Count("tagdependancy"), rows);
    // In this table tagid is the source and dependanttagid the inheritor. The one row with a as
    // source is b's, so the refused updates did not replace it.
    EXPECT_EQ(Count("tagdependancy WHERE tagid = " + Id(a->TagId())), 1);
    // A cycle written straight into the table still builds and resets.
    Admin().Exec("INSERT INTO " + Db() + ".tagdependancy(tagid, dependanttagid, inheritsequence) VALUES(" +
                 Id(c->TagId()) + ", " + Id(a->TagId()) + ", 1)");
    // Only the sheet of a is built, but its sources are followed: a needs c, c needs b, and b
    // needs a, which is already under way. The build has to notice this or it would never end.
    sheet->BuildCache("");
    // Tag c was built along the way and received both width from b and the color that b takes from
    // a.
    EXPECT_THAT(Rows(c->TagId()), ElementsAre("color=red*", "height=2px", "width=1px*"));
    EXPECT_EQ(Flag("css", "cssid", sheet->CssId()), "-1");
    sheet->UpdateTagXml(".a", Attributes(Attribute("color", "blue")));
    // The reset runs round the same loop and must end too, having dropped the inherited rows of
    // all three tags.
    EXPECT_EQ(Count("attribute WHERE inherited <> 0"), 0);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(CSSTest, ResetsFollowSheetAndTagDependencies) {
    auto visit = Visit();
    auto [sheet, source] = Sheet(*visit, ".src", Attribute("color", "red"));
    // This sheet is tied to the first through a tag dependency alone, and the third sheet below
    // through a cssdependancy row alone, so each path of the reset is tested separately.
    auto [other, heir] = Sheet(*visit, ".heir", Attribute("width", "1px"));
    heir->AddTagDependency(source->TagId(), 1, 0);
    auto [third, plain] = Sheet(*visit, ".plain", Attribute("width", "2px"));
    Admin().Exec("INSERT INTO " + Db() + ".cssdependancy(cssid, dependantcssid) VALUES(" + Id(sheet->CssId()) + ", " +
                 Id(third->CssId()) + ")");
    // The list holds pointers to the three shared pointers, so BuildCache runs on the very objects
    // the test goes on using.
    for (auto* s : {&sheet, &other, &third}) {
        (*s)->BuildCache("");
    }
    EXPECT_THAT(Rows(heir->TagId()), ElementsAre("color=red*", "width=1px"));

    // The source changes: the dependent sheet's tag carries the new value after the next build.
    sheet->UpdateTagXml(".src", Attributes(Attribute("color", "blue")));
    // The reset goes from the source tag to its inheritor and on to the inheritor's sheet. Without
    // that last step the sheet would count as built and its file would keep the old color.
    EXPECT_EQ(Flag("css", "cssid", other->CssId()), "0");
    EXPECT_EQ(Flag("tag", "tagid", heir->TagId()), "0");
    // The inherited row goes at the reset itself, not at the next build, so until then the tag has
    // just its own values.
    EXPECT_THAT(Rows(heir->TagId()), ElementsAre("width=1px"));
    EXPECT_EQ(Flag("css", "cssid", third->CssId()), "0"); // a dependent sheet, with its tags
    EXPECT_EQ(Flag("tag", "tagid", plain->TagId()), "0");
    auto fresh = visit->Style()->CSSs()->GetCss(other->CssId());
    fresh->BuildCache("");
    EXPECT_THAT(Rows(heir->TagId()), ElementsAre("color=blue*", "width=1px"));
    // The file has to be written again too; correct rows alone would not show that.
    EXPECT_THAT(FileContents(GFolder() / ("css" + Id(other->CssId()) + "ie.css")), HasSubstr("color:blue;"));

    // A sheet reset with its tags drops their inherited rows; without, the sheet flag only.
    fresh->ResetCache(false);
    // The tag keeps its built flag because the reset was asked for without tags.
    EXPECT_EQ(Flag("tag", "tagid", heir->TagId()), "-1");
    // Build again so that the reset with tags starts from a built sheet; one that is not built
    // would be left alone.
    fresh->BuildCache("");
    visit->Style()->CSSs()->GetCss(other->CssId())->ResetCache(true);
    EXPECT_THAT(Rows(heir->TagId()), ElementsAre("width=1px"));
    // A sheet that is not built is left alone, and its dependants are not visited.
    visit->Style()->CSSs()->GetCss(third->CssId())->BuildCache("");
    // This sheet was reset by the color edit and has not been built since, so the call has nothing
    // to do. The third sheet keeps its flag although a cssdependancy row links the two.
    visit->Style()->CSSs()->GetCss(sheet->CssId())->ResetCache(true);
    EXPECT_EQ(Flag("css", "cssid", third->CssId()), "-1");

    // Deleting a tag takes its values out of its inheritors.
    auto refreshed = visit->Style()->CSSs()->GetCss(other->CssId());
    // Both sheets are built again before the deletion, so the heir has an inherited color to lose.
    refreshed->BuildCache("");
    sheet = visit->Style()->CSSs()->GetCss(sheet->CssId());
    sheet->BuildCache("");
    EXPECT_THAT(Rows(heir->TagId()), ElementsAre("color=blue*", "width=1px"));
    sheet->DeleteTag(".src");
    EXPECT_THAT(Rows(heir->TagId()), ElementsAre("width=1px"));
    // Deleting the source also removes the dependency row that pointed to it, so no inheritor is
    // left with a source that does not exist.
    EXPECT_EQ(Count("tagdependancy"), 0);
    EXPECT_EQ(Count("tag WHERE name = '.src'"), 0);
    // Clearing a tag's attributes resets it first.
    refreshed = visit->Style()->CSSs()->GetCss(other->CssId());
    refreshed->BuildCache("");
    refreshed->ClearTagAttributes(".heir");
    // The width was the tag's own value and the last row left, so clearing removes own values and
    // does not stop at inherited ones.
    EXPECT_THAT(Rows(heir->TagId()), IsEmpty());
    EXPECT_EQ(Flag("css", "cssid", other->CssId()), "0");
}

TEST_F(CSSTest, DependantsOfAFeaturesTagAreFoundThroughTheTree) {
    // Navigation nodes 101 and 1012: only the whole entry ",101," counts as below 101.
    const long x = AddFeature(SectionComponent), under = AddFeature(SecurePageComponent);
    const long y = AddFeature(SectionComponent), elsewhere = AddFeature(SecurePageComponent);
    Admin().Exec("INSERT INTO " + Db() + ".navigation(navigationid, featureid, parentid, ancestors) VALUES(101, " +
                 Id(x) + ", 0, ',0,101,'), (1014, " + Id(under) + ", 101, ',0,101,1014,'), (1012, " + Id(y) +
                 ", 0, ',0,1012,'), (1013, " + Id(elsewhere) + ", 1012, ',0,1012,1013,')");
    auto visit = Visit();
    auto sheets = visit->Style()->CSSs();
    std::vector<std::shared_ptr<CSSTag>> tags;
    // The order here fixes the positions in the flag lists below: under, elsewhere, x, site.
    for (const long feature : {under, elsewhere, x, site}) {
        auto tag = Sheet(*visit, ".t" + Id(feature), Attribute("width", "1px")).second;
        tag->AddFeatureTagDependency(feature, "h1", 1);
        // The built flag is written directly instead of building the tag, so a later "0" can only
        // come from a reset.
        Admin().Exec("UPDATE " + Db() + ".tag SET cachebuilt = -1 WHERE tagid = " + Id(tag->TagId()));
        tags.push_back(tag);
    }
    auto flags = [&] {
        std::vector<std::string> built;
        for (const auto& tag : tags) {
            built.push_back(Flag("tag", "tagid", tag->TagId()));
        }
        return built;
    };
    sheets->ResetFeatureTagDependants(x, SecurePageComponent, "h1");
    // Only the tag on the feature below x is reset. The tag on x itself stays built because x is a
    // section, not a secure page.
    EXPECT_THAT(flags(), ElementsAre("0", "-1", "-1", "-1"));
    // No tag depends on h2, so nothing changes.
    sheets->ResetFeatureTagDependants(x, SecurePageComponent, "h2");
    // Nothing matches here either: the feature below y is a secure page, and no tag depends on y
    // itself.
    sheets->ResetFeatureTagDependants(y, SectionComponent, "h1");
    EXPECT_THAT(flags(), ElementsAre("0", "-1", "-1", "-1"));
    // The site feature: every feature of the component.
    sheets->ResetFeatureTagDependants(site, SecurePageComponent, "h1");
    // The tag on the other secure page now falls too, wherever it lies in the tree, while those on
    // x and on the site feature stay built.
    EXPECT_THAT(flags(), ElementsAre("0", "0", "-1", "-1"));
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
