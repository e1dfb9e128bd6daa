// The navigation document: the level statement for each set of flags (as the server received it),
// the `Link` writer's attributes and children in their order for each detail type, and the
// builder's levels, fly-out rule, parent details, permission test, include path and site-map
// values on the fixture tree.
#include "tests/core/features/NavigationFixture.h"

#include "tests/support/StatementLog.h"

#include "core/feeds/DataFeeds.h"
#include "core/forms/wqForms.h"
#include "core/styles/Permissions.h"
#include "core/templates/FormTemplates.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Checks the navigation tree's XML from three sides: the SQL text sent to read one level, the Link
// element written from a filled set of values, and whole documents built from the fixture's rows.
// The tree tests change rows through Admin(), ask the visit's Navigation() for a document and
// compare Outline's list of names, where leading spaces show the depth. Link attributes such as
// Target or HasChildren are then read from the same document by feature id. Dom2 fixes the builder
// arguments that the tree tests do not vary. A closing look at IsShutDown() in many tests shows
// that the visit outlived the work.
class NavigationDocumentTest : public NavigationTest {
protected:
    // The defaults give the plain case: fly-out rule applied, no parent heading, no include path.
    // The target of an include path can be named by link id or by feature id, and a test passes
    // one of them.
    static platform::XmlDocumentPtr Dom2(wq::Visit& visit, long parentId, long levels, User* user,
                                         const std::string& permission, bool ignoreFlyouts = false,
                                         bool parentDetails = false, std::string_view includeLinkId = {},
                                         long includeFeatureId = 0) {
        // The argument order differs from the helper's own: the feature id goes in the middle of
        // the call and the link id comes last.
        return visit.Navigation()->GetSiteDom2(parentId, levels, user, permission, ignoreFlyouts, includeFeatureId,
                                               false, false, parentDetails, false, false, false, true, "", "",
                                               ExtraNavDetailTypeNone, "", includeLinkId);
    }
};

// The statements are compared as whole strings, so spacing counts, including the space before the
// comma after f.featureid. The list ends with a comma and a space because the target expression
// follows it directly.
constexpr const char* kFields =
    "n.navigationid, n.parentid, n.flyoutlevels > 0 AS flyouts, n.override, n.overridedecider, f.featureid , "
    "f.featurename, f.componentid, f.navigationstyle, f.section, f.standalone, f.inlinechildnav, ";
// This is the address by feature id, for example '../34/' for feature 34. It serves as the ELSE
// branch of the target's CASE and also stands alone where no CASE is needed.
constexpr const char* kById = "CONCAT('../', CAST(f.featureid AS CHAR(11)), '/') ";
constexpr const char* kFrom = "FROM navigation n INNER JOIN feature f ON f.featureid = n.featureid ";
// These joins are expected only when a permission name is given and the user is not a webmaster.
// Their order is part of the comparison.
constexpr const char* kPermissionJoins =
    "INNER JOIN cachegrantpermission cgp ON f.permissioncacheid = cgp.cacheid "
    "INNER JOIN grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid "
    "INNER JOIN permission p ON gp.permissionid = p.permissionid ";

// Calls the level query once per combination of flags and compares the statement with one put
// together from shared pieces, so a change to a common clause is made in one place and the flags'
// own effects stay visible in the table.
TEST_F(NavigationDocumentTest, TheLevelStatementForEachSetOfFlags) {
    auto visit = Visit();
    auto member = UserOf(*visit, memberId);
    auto webmaster = UserOf(*visit, webmasterId);
    // The branch order matters: a dead link gets an empty target even if it also has a direct URL,
    // because CASE stops at the first match.
    const std::string plainTarget = "CASE WHEN f.deadlink THEN '' WHEN n.directurl <> '' THEN CONCAT('../', "
                                    "n.directurl) ELSE " +
                                    std::string(kById) + "END AS target ";
    // One statement can read several parents, so sorting by parent first keeps each parent's
    // children together in menu order.
    const std::string tail = "ORDER BY n.parentid, n.sequence";
    // Returning dead links and returning hidden pages each concern one of these conditions. The
    // case without a user asks for both, so the whole piece is absent from its statement.
    const std::string filters = "AND f.deadlink = 0 AND f.hidden = 0 ";
    const std::string where = "WHERE n.parentid IN(5,6) ";
    const std::string plain = "SELECT DISTINCT " + std::string(kFields) + plainTarget + kFrom + where + filters + tail;
    // The members stand in the order of the call's arguments, with the expected statement last.
    // The user pointer is borrowed from the holders above and is null for a visit without a user.
    struct Case {
        const char* name;
        User* user;
        const char* permission;
        bool withChildren, deadLinkTargets, returnDeadLinks, returnHidden;
        const char* additional;
        ExtraNavDetailTypeEnum type;
        bool homeAsRoot, resolve;
        std::string expected;
    };
    // Group lists show the permission rule: no user gives IN(0), and a member with the extra
    // groups "9," gives 0, the member's own group and 9, without the trailing comma. A webmaster
    // gets the plain statement although a permission and a group are passed. Asking for children
    // swaps DISTINCT for GROUP BY, as MAX(n2.featureid) needs one group per node. Resolving direct
    // URLs removes their branch; if dead links also keep their targets and home is not the root,
    // no branch is left and the CASE disappears.
    const Case cases[] = {
        {"no permission name", member.get(), "", false, false, false, false, "", ExtraNavDetailTypeNone, false, false,
         plain},
        {"webmaster", webmaster.get(), "View Page", false, false, false, false, "4", ExtraNavDetailTypeNone, false,
         false, plain},
        {"member with children and a trailing comma in the extra groups", member.get(), "View Page", true, false, false,
         false, "9,", ExtraNavDetailTypeNone, false, false,
         "SELECT " + std::string(kFields) + plainTarget + ", MAX(n2.featureid) IS NOT NULL AS haschildren " + kFrom +
             kPermissionJoins + "LEFT JOIN navigation n2 ON n.navigationid = n2.parentid " + where +
             "AND gp.deny = 0 AND gp.groupid IN(0," + Id(members) + ",9) AND p.permissionname = 'View Page' " +
             filters + "GROUP BY n.navigationid " + tail},
        {"no user", nullptr, "View Page", false, false, true, true, "", ExtraNavDetailTypeNone, false, false,
         "SELECT DISTINCT " + std::string(kFields) + plainTarget + kFrom + kPermissionJoins + where +
             "AND gp.deny = 0 AND gp.groupid IN(0) AND p.permissionname = 'View Page' " + tail},
        {"layout manager", member.get(), "", false, false, false, false, "", ExtraNavDetailTypeLayoutManager, false,
         false,
         "SELECT DISTINCT " + std::string(kFields) + plainTarget +
             ", f.deadlink, f.redirecturl <> '' AS redirect, CASE WHEN f.componentid IN(400, 500) THEN f.blankcontent "
             "ELSE 0 END AS blankcontent, c.allowcopy, c.allowcopywithoutdata, c.mandatory , COALESCE(dnt.text, '') "
             "AS designnotes " +
             kFrom +
             "INNER JOIN wq_wendquill.component c ON f.componentid = c.componentid LEFT JOIN text dnt ON f.featureid "
             "= dnt.featureid AND dnt.subfeatureid = 502 " +
             where + filters + tail},
        {"site map", member.get(), "", false, false, false, false, "", ExtraNavDetailTypeXmlSiteMap, false, false,
         "SELECT DISTINCT " + std::string(kFields) + plainTarget +
             ", n.xmlmappriority, n.xmlmapchangefreq, CASE WHEN n.xmlmaplastmod = 0 THEN CAST(f.lastupdated AS "
             "CHAR(20)) WHEN n.xmlmaplastmod = 1 THEN n.xmlmaplastmodspec ELSE '' END AS xmlmaplastmod, "
             "n.xmlmapignore " +
             kFrom + where + filters + tail},
        {"section children", member.get(), "", false, false, false, false, "", ExtraNavDetailTypeSectionChildNav, false,
         false,
         "SELECT DISTINCT " + std::string(kFields) + plainTarget + ", COALESCE(at.text, '') AS abstract " + kFrom +
             "LEFT JOIN text at ON f.featureid = at.featureid AND f.abstracttextid = at.textid " + where + filters +
             tail},
        {"home as root", member.get(), "", false, false, false, false, "", ExtraNavDetailTypeNone, true, false,
         "SELECT DISTINCT " + std::string(kFields) + "CASE WHEN f.deadlink THEN '' WHEN f.featureid = " + Id(t) +
             " THEN '../' WHEN n.directurl <> '' THEN CONCAT('../', n.directurl) ELSE " + kById + "END AS target " +
             kFrom + where + filters + tail},
        {"resolved direct URLs with cases", member.get(), "", false, false, false, false, "", ExtraNavDetailTypeNone,
         true, true,
         "SELECT DISTINCT " + std::string(kFields) + "CASE WHEN f.deadlink THEN '' WHEN f.featureid = " + Id(t) +
             " THEN '../' ELSE " + kById + "END AS target " + kFrom + where + filters + tail},
        {"resolved direct URLs without cases", member.get(), "", false, true, false, false, "", ExtraNavDetailTypeNone,
         false, true,
         "SELECT DISTINCT " + std::string(kFields) + kById + "AS target " + kFrom + where + filters + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)member->AllUserGroups(); // memberships read before the log starts
        (void)webmaster->IsWebmaster();
        // Reading memberships runs statements of its own on first use, so both users are warmed up
        // before this point. The log is made anew for each case and holds nothing from the one
        // before.
        StatementLog log(Admin());
        auto rs = visit->Navigation()->GetNavigationLevelRs("5,6", c.user, c.permission, c.withChildren,
                                                            c.deadLinkTargets, c.returnDeadLinks, c.returnHidden,
                                                            c.additional, c.type, c.homeAsRoot, c.resolve);
        ASSERT_TRUE(rs);
        // A single expected element also demands that the level was read with exactly one such
        // statement; a second query on the same join would fail here.
        EXPECT_THAT(log.Containing("FROM navigation n INNER JOIN feature f ON f.featureid = n.featureid"),
                    ElementsAre(c.expected));
    }
    EXPECT_FALSE(visit->IsShutDown());
}

// Fills nearly every value once and changes only the detail type, so a difference between the
// outputs comes from that type alone.
TEST_F(NavigationDocumentTest, LinkElementsCarryTheirAttributesInOrderForEachDetailType) {
    auto visit = Visit();
    auto document = platform::XmlDocument::Create();
    // Redirect, the two copy flags, blank content and the change frequency stay unset here, which
    // lets the expected texts show what is written for them: "0" for the flags and "weekly" for
    // the frequency.
    NavLinkValues values;
    values.section = true;
    values.navigationId = 12;
    values.featureId = 34;
    values.componentId = 500;
    values.navigationStyle = "big";
    values.target = "../34/";
    // The ampersand tells the two ways of writing the name apart: it stays raw inside CDATA and
    // becomes an entity in the Text element.
    values.text = "Tom & Jerry";
    values.linkId = "_12o0";
    values.hasChildren = true;
    values.selected = true;
    values.newWindow = true;
    // Only the layout manager's output has a deadlink attribute; the other types leave this flag
    // out even though it is set.
    values.deadLink = true;
    values.flyouts = true;
    values.inlineChildNav = true;
    values.mandatory = true;
    values.siteMapPriority = 0.8;
    // The site map keeps the date alone, so this value comes out as 2026-03-04.
    values.lastModified = "2026-03-04 05:06:07";
    values.designNotes = "notes";
    values.abstractText = "about";
    // The prefix stops at the opening quote of Section and the later check resumes at its closing
    // quote, so the value between them is left open.
    const std::string head = R"(<Link LinkId="_12o0" Section=")";
    struct Case {
        ExtraNavDetailTypeEnum type;
        std::string expectedTail;
    };
    // The common flags are written as "-1" and the attributes added by a detail type as "1" or
    // "0". Position counts too: inlinechildnav comes before flyouts without details but closes the
    // list for the layout manager, while the site map and the section children carry neither.
    const Case cases[] = {
        {ExtraNavDetailTypeNone,
         R"( HasChildren="-1" Selected="-1" NewWin="-1" inlinechildnav="1" flyouts="1"><![CDATA[Tom & Jerry]]></Link>)"},
        {ExtraNavDetailTypeLayoutManager,
         R"( HasChildren="-1" Selected="-1" NewWin="-1" deadlink="1" flyouts="1" redirect="0" allowcopy="0" )"
         R"(allowcopywithoutdata="0" mandatory="1" blankcontent="0" inlinechildnav="1"><![CDATA[Tom & Jerry]]>)"
         R"(<DesignNotes>notes</DesignNotes></Link>)"},
        {ExtraNavDetailTypeXmlSiteMap,
         R"( HasChildren="-1" Selected="-1" NewWin="-1" xmlmappriority="0.8" xmlmaplastmod="2026-03-04" )"
         R"(xmlmapchangefreq="weekly" xmlmapignore="0"><![CDATA[Tom & Jerry]]></Link>)"},
        {ExtraNavDetailTypeSectionChildNav,
         R"( HasChildren="-1" Selected="-1" NewWin="-1"><Text>Tom &amp; Jerry</Text><Abstract>about</Abstract></Link>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        values.extraDetailType = c.type;
        const std::string xml = visit->Navigation()->CreateLinkElement(*document, values)->xml();
        EXPECT_THAT(xml, ::testing::StartsWith(head));
        // The text starts with the quote that closes Section and runs to the end tag, so an added,
        // missing or moved attribute anywhere after Section fails the case.
        EXPECT_THAT(xml, HasSubstr(R"(" NavigationId="12" FeatureId="34" ComponentId="500" NavigationStyle="big" )"
                                   R"(Target="../34/")" +
                                   c.expectedTail));
    }
    // Only set flags are written without details; a relative last modification is read as one.
    values = NavLinkValues{};
    values.linkId = "x";
    // Target is written even when empty, and an empty name still gives an empty CDATA section.
    // With no flag set, nothing stands between the two.
    EXPECT_THAT(visit->Navigation()->CreateLinkElement(*document, values)->xml(),
                HasSubstr(R"(Target=""><![CDATA[]]></Link>)"));
    values.extraDetailType = ExtraNavDetailTypeXmlSiteMap;
    values.lastModified = "Now Minus 1 Days";
    values.changeFrequency = "daily";
    const auto link = visit->Navigation()->CreateLinkElement(*document, values);
    // The expected day comes from the shared date helper, as a fixed date would be wrong on the
    // next day.
    EXPECT_EQ(link->getAttribute("xmlmaplastmod"), Common::GetRelativeSqlDate("Now Minus 1 Days", false));
    // A frequency that is given replaces the "weekly" seen above.
    EXPECT_EQ(link->getAttribute("xmlmapchangefreq"), "daily");
}

// Follows the same small tree while the level count, the rule switch and the rows change, so each
// outline differs from an earlier one for a single known reason.
TEST_F(NavigationDocumentTest, LevelsAndTheFlyoutRule) {
    auto visit = Visit();
    auto member = UserOf(*visit, memberId);
    EXPECT_THAT(Outline(Dom2(*visit, 0, 1, member.get(), "View Page")), ElementsAre("S1", "S2", "T"));
    // Sections with fly-outs are not opened unless the rules are ignored.
    EXPECT_THAT(Outline(Dom2(*visit, 0, 2, member.get(), "View Page")), ElementsAre("S1", "S2", "T"));
    // The call differs from the one before only in the switch. A and C now appear, but S2 shows no
    // children: its E and F are not open to the member and D is a dead link.
    EXPECT_THAT(Outline(Dom2(*visit, 0, 2, member.get(), "View Page", true)), ElementsAre("S1", " A", " C", "S2", "T"));
    // The layout's at-least-two-levels opens the first level's inline sections, and those without fly-outs;
    // it lists dead links (D, without a target).
    Admin().Exec("UPDATE " + Db() + ".feature SET inlinechildnav = -1 WHERE featureid = " + Id(s1));
    // S1 and S2 are opened for different reasons: S1 keeps its fly-outs and relies on the inline
    // flag, while S2 has the flag untouched and opens because its fly-out levels are now 0.
    Admin().Exec("UPDATE " + Db() + ".navigation SET flyoutlevels = 0 WHERE navigationid = " + Id(s2Nav));
    // One level is asked for, and the last argument raises that to at least two. The "p=1" is a
    // query string to be added to the targets.
    auto layout = visit->Navigation()->GetLayoutSiteDom(0, 1, member.get(), "View Page", nullptr, "p=1", "", 0, true);
    EXPECT_THAT(Outline(layout), ElementsAre("S1", " A", " C", "S2", " D", "T"));
    ASSERT_TRUE(layout);
    // The added query string must not turn the empty target of a dead link into "?p=1", which
    // would make it a link again.
    EXPECT_EQ(layout->selectSingleNode("//Link[@FeatureId='" + Id(d) + "']")->getAttribute("Target"), "");
    EXPECT_EQ(layout->selectSingleNode("//Link[@FeatureId='" + Id(a) + "']")->getAttribute("Target"),
              "../" + Id(a) + "/?p=1");
    // Outside the "/sites/" address form the home page is the site's root.
    EXPECT_EQ(layout->selectSingleNode("//Link[@FeatureId='" + Id(t) + "']")->getAttribute("Target"), "../?p=1");
    // A link id spells out the path from the top, one "_" + navigation id + "o0" per step. With
    // ids 12 for S1 and 15 for A, the id of A would be "_12o0_15o0".
    EXPECT_EQ(layout->selectSingleNode("//Link[@FeatureId='" + Id(a) + "']")->getAttribute("LinkId"),
              "_" + Id(s1Nav) + "o0_" + Id(aNav) + "o0");
    EXPECT_EQ(layout->selectSingleNode("//Link[@FeatureId='" + Id(s1) + "']")->getAttribute("HasChildren"), "-1");
    EXPECT_FALSE(visit->IsShutDown());
}

// Parent details put the parent itself at the head of the document, which makes the parent subject
// to the permission test before its children are listed.
TEST_F(NavigationDocumentTest, ParentDetailsAndThePermissionTest) {
    auto visit = Visit();
    auto member = UserOf(*visit, memberId);
    // A parent the member may not view gives the root alone; one he may view heads the document.
    auto refused = Dom2(*visit, eNav, 1, member.get(), "View Page", false, true);
    ASSERT_TRUE(refused);
    // A refusal is not a missing document: callers get a root element with an empty link id and no
    // children, hence the check for a document first.
    EXPECT_EQ(refused->documentElement()->xml(), R"(<Navigation LinkId=""/>)");
    EXPECT_THAT(Outline(Dom2(*visit, s1Nav, 1, member.get(), "View Page", false, true)), ElementsAre("S1", " A", " C"));
    // Parent id 0 has no navigation row, so the site's own feature supplies the heading and the
    // top level moves one step inwards.
    EXPECT_THAT(Outline(Dom2(*visit, 0, 1, member.get(), "View Page", false, true)),
                ElementsAre("Site", " S1", " S2", " T"));
    // An empty permission name lists without a test: E and F (but not the dead link D).
    EXPECT_THAT(Outline(Dom2(*visit, s2Nav, 1, member.get(), "")), ElementsAre("E", "F"));
    EXPECT_FALSE(visit->IsShutDown());
}

// The site page starts without a permission set, so the test on the parent can only succeed if a
// set is made during the build.
TEST_F(NavigationDocumentTest, AParentPageWithoutAPermissionSetGetsOneBuiltFirst) {
    const long ownerGroup = AddGroup("owner", true);
    const long ownerId = AddUser("owner", {ownerGroup});
    // Zero stands for no set. It is written before the visit is opened, so the visit cannot have
    // read the earlier value.
    Admin().Exec("UPDATE " + Db() + ".feature SET permissioncacheid = 0 WHERE featureid = " + Id(site));
    auto visit = Visit();
    auto component = visit->Components()->GetComponent(SiteComponent);
    const long templateId = visit->Permissions()->CreateTemplate(kSite, *component);
    // The template must be attached to the site feature before the first document is asked for,
    // since the set is built from it at that moment.
    visit->Templates()->SetFeatureTemplate_WithSiteId(kSite, site, SiteComponent, templateId, SettingType::Permissions);
    // The installed security document grants "View Page" to visitors and owners: the owner sees the
    // site page (and none of the pages granted to members and staff only), a member nothing.
    auto owner = UserOf(*visit, ownerId);
    EXPECT_THAT(Outline(Dom2(*visit, 0, 1, owner.get(), "View Page", false, true)), ElementsAre("Site"));
    // The new set's id was stored on the feature, so the member's build below starts with a set
    // already in place.
    EXPECT_NE(FeatureColumn(site, "permissioncacheid"), "0");
    auto member = UserOf(*visit, memberId);
    // An empty list matches the root alone, the same answer as for any parent the user may not
    // view.
    EXPECT_THAT(Outline(Dom2(*visit, 0, 1, member.get(), "View Page", false, true)), ElementsAre());
    EXPECT_FALSE(visit->IsShutDown()) << ErrorLog();
}

// Lets the build fail deep inside one node's override and follows the failure outwards: no
// document, one report, and a visit that can still be used.
TEST_F(NavigationDocumentTest, ABuilderFailureIsReportedOnceAndGivesNoDocument) {
    // The node's override places a view of a query whose only table is of no known kind, so the query's SQL
    // cannot be built.
    Admin().Exec("UPDATE " + Db() + ".navigation SET override = '<#Embed.12.7:q#>' WHERE navigationid = " + Id(s1Nav));
    auto visit = Visit();
    // The rows below need these tables, so they are created before the inserts.
    visit->Features()->FormTemplates()->CreateTables(kSite);
    visit->Features()->Forms()->CreateTables(kSite);
    visit->Features()->DataFeeds()->CreateTables(kSite, FormTemplateComponent);
    // The 7 is the instance named in the override and leads to template 900; the query rows below
    // carry 900 as their query id.
    Admin().Exec("INSERT INTO " + Db() +
                 ".formtemplateinstance(formtemplateinstanceid, formtemplateid) VALUES(7, 900)");
    Admin().Exec("INSERT INTO " + Db() + ".querytablegroup(groupid, queryid, sequence) VALUES(70, 900, 1)");
    // Type 99 is the unknown kind on which the SQL building stops. The rest of the chain is filled
    // in so that the failure comes from this value.
    Admin().Exec(
        "INSERT INTO " + Db() +
        ".querytable(querytableid, tablegroupid, queryid, type, srcid, sequence) VALUES(71, 70, 900, 99, 1, 1)");
    Admin().Exec("INSERT INTO " + Db() + ".formtemplatefield(formtemplatefieldid, featureid, title, sequence) " +
                 "VALUES(72, 900, 'Broken', 1)");
    // Ties the query's one field, 72, to a column of table 71, so that the query has something to
    // select.
    Admin().Exec("INSERT INTO " + Db() + ".queryfieldsrc(querytableid, srcfieldid, queryfieldid, subtype) " +
                 "VALUES(71, 1, 72, 0)");
    auto member = UserOf(*visit, memberId);
    EXPECT_EQ(visit->Navigation()->GetLayoutSiteDom(0, 1, member.get(), "View Page", nullptr, "", "", 0, false),
              nullptr);
    const std::string log = ErrorLog();
    EXPECT_THAT(log, HasSubstr("which has no table in SQL"));
    // The first and the last position of the marker differ as soon as it occurs twice, as it would
    // if an outer level reported the same failure again.
    EXPECT_EQ(log.find("Error Occurred"), log.rfind("Error Occurred")) << "reported once";
    EXPECT_FALSE(visit->IsShutDown());
}

// The limit stays at one level throughout, so whatever appears deeper comes from the include
// target. S1 opens although it has fly-outs, and S2 stays closed because it is not on the path.
TEST_F(NavigationDocumentTest, AnIncludeFeatureOpensItsPathBeyondTheLevelLimit) {
    auto visit = Visit();
    auto member = UserOf(*visit, memberId);
    // Below the first level only the path to C opens; C's own children would open only when asked.
    EXPECT_THAT(Outline(Dom2(*visit, 0, 1, member.get(), "View Page", false, false, {}, c)),
                ElementsAre("S1", " A", " C", "S2", "T"));
    // The same path is named by C's navigation id in the link argument and must give the same
    // outline as the feature id.
    EXPECT_THAT(Outline(Dom2(*visit, 0, 1, member.get(), "View Page", false, false, Id(cNav))),
                ElementsAre("S1", " A", " C", "S2", "T"));
    // A feature outside the document's top opens nothing.
    EXPECT_THAT(Outline(Dom2(*visit, s2Nav, 1, member.get(), "", false, false, {}, c)), ElementsAre("E", "F"));
    EXPECT_FALSE(visit->IsShutDown());
}

// Gives two nodes different stored values, one with defaults to fill in and one with values of its
// own, and reads them back from a single site-map document.
TEST_F(NavigationDocumentTest, SiteMapNodesCarryTheirValues) {
    // Mode 1 takes the date from xmlmaplastmodspec instead of the feature's last update. The empty
    // frequency is there to bring out the default.
    Admin().Exec("UPDATE " + Db() +
                 ".navigation SET xmlmapchangefreq = '', xmlmappriority = 0.25, xmlmaplastmod = 1, "
                 "xmlmaplastmodspec = '2025-02-03' WHERE navigationid = " +
                 Id(s1Nav));
    // The ignore flag is stored as -1 but is expected as "1" in the document.
    Admin().Exec("UPDATE " + Db() +
                 ".navigation SET xmlmapchangefreq = 'daily', xmlmapignore = -1, xmlmaplastmod = 7 "
                 "WHERE navigationid = " +
                 Id(tNav));
    auto visit = Visit();
    // There is no user and the permission name is empty, so the nodes are listed without a
    // permission test.
    auto document = visit->Navigation()->GetSiteDom3(0, 1, nullptr, "", true, 0, false, false, false, false, false,
                                                     false, false, "", "", ExtraNavDetailTypeXmlSiteMap, "", "", true);
    ASSERT_TRUE(document);
    const auto s1Link = document->selectSingleNode("//Link[@FeatureId='" + Id(s1) + "']");
    EXPECT_EQ(s1Link->getAttribute("xmlmapchangefreq"), "weekly");
    EXPECT_EQ(s1Link->getAttribute("xmlmappriority"), "0.25");
    EXPECT_EQ(s1Link->getAttribute("xmlmaplastmod"), "2025-02-03");
    EXPECT_EQ(s1Link->getAttribute("Target"), "../" + Id(s1) + "/");
    const auto tLink = document->selectSingleNode("//Link[@FeatureId='" + Id(t) + "']");
    EXPECT_EQ(tLink->getAttribute("xmlmapchangefreq"), "daily");
    EXPECT_EQ(tLink->getAttribute("xmlmapignore"), "1");
    // T is the home page, so its target is the site's root and not its feature address.
    EXPECT_EQ(tLink->getAttribute("Target"), "../");
}

// A has an abstract and no direct URL, C the reverse, so each node shows one value filled and the
// other at its default.
TEST_F(NavigationDocumentTest, SectionChildrenCarryTheirNamesAndAbstractsAsElements) {
    Admin().Exec("INSERT INTO " + Db() + ".text(featureid, text, subfeatureid) VALUES(" + Id(a) + ", 'About A', 1)");
    // The newest text row is found by its highest id, so this must run directly after the insert
    // above.
    Admin().Exec("UPDATE " + Db() + ".feature SET abstracttextid = (SELECT MAX(textid) FROM " + Db() +
                 ".text) WHERE featureid = " + Id(a));
    Admin().Exec("UPDATE " + Db() + ".navigation SET directurl = 'see-c' WHERE navigationid = " + Id(cNav));
    auto visit = Visit();
    auto member = UserOf(*visit, memberId);
    auto section = FeatureOf(*visit, s1);
    auto document = visit->Navigation()->GetSectionChildNavDom(*section, member.get(), "View Page", "", "x=1");
    ASSERT_TRUE(document);
    // The section itself is not part of the document; its children form the first level.
    EXPECT_THAT(Outline(document), ElementsAre("A", "C"));
    const auto aLink = document->selectSingleNode("//Link[@FeatureId='" + Id(a) + "']");
    EXPECT_EQ(aLink->selectSingleNode("Text")->text(), "A");
    EXPECT_EQ(aLink->selectSingleNode("Abstract")->text(), "About A");
    EXPECT_EQ(aLink->getAttribute("Target"), "../" + Id(a) + "/?x=1");
    // Unresolved, a node's direct URL is its target.
    const auto cLink = document->selectSingleNode("//Link[@FeatureId='" + Id(c) + "']");
    // The Abstract element is present even without a text, because the query turns the missing row
    // into an empty string. Readers can select it without a check.
    EXPECT_EQ(cLink->selectSingleNode("Abstract")->text(), "");
    // The query string follows the direct URL with no slash between, unlike the feature address of
    // A, which ends in one.
    EXPECT_EQ(cLink->getAttribute("Target"), "../see-c?x=1");
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
