// Layout zones: type changes and what a first type brings (navigation defaults, one text, one
// image, the zone style), where navigation starts on pages of several levels, the navigation
// document's arguments, settings round trips and their refusals, the editor's style document, the
// fly-out level chain, and the fly-out script of a saved zone written out character by character.
#include "tests/core/layouts/LayoutFixture.h"

#include "core/features/Feature.h"
#include "core/features/Navigation.h"
#include "core/layouts/FlyoutNavClass.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture for the tests below: they write rows straight through Admin(), act through a visit's
// layout manager and then read the tables back. The text creator is a static hook of LayoutZone,
// so it outlives a single test object and has to be set and cleared around each test.
class LayoutZoneTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        // Texts of text zones come from a double that inserts a row and counts it.
        LayoutZone::SetTextCreator([](IUtility*, long featureId) {
            Admin().Exec("INSERT INTO " + Db() + ".text(featureid) VALUES(" + Id(featureId) + ")");
            // The creator has to return the id of the row it just inserted. MAX(textid) gives that
            // as long as ids grow and nothing else inserts in between.
            return std::stol(Admin().Scalar("SELECT MAX(textid) FROM " + Db() + ".text"));
        });
    }
    // An empty creator hands text creation back to the texts manager, which
    // ATextZonesTextComesFromTheTextsManager relies on. Left in place, the lambda would also
    // answer for zones used outside this fixture.
    void TearDown() override { LayoutZone::SetTextCreator({}); }

    // A web visit of the site showing the feature.
    static ScopedVisit WebVisit(long featureId) {
        // The fake request must carry its server variables before OnStartPage receives the
        // context, and Configure2 then names the same site and feature as the URL. The returned
        // ScopedVisit shares ownership, so the visit lives as long as the caller keeps it.
        auto visit = std::make_shared<wq::Visit>();
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", "w.example");
        context->Request().SetServerVariable("URL", "/sites/" + Id(kSite) + "/" + Id(featureId) + "/default.wq");
        context->Request().SetServerVariable("SERVER_NAME", "w.example");
        visit->OnStartPage(context);
        visit->Configure2(kSite, featureId);
        return ScopedVisit(visit);
    }
    // Gives one zone row as a single string. CONCAT_WS leaves out NULL columns but keeps empty
    // ones, so an empty divider shows as two bars in a row while a NULL would shift the later
    // fields. The text and image ids are reduced to 1 or 0 so that expectations don't depend on
    // generated ids.
    static std::string ZoneRow(long zoneId) {
        return Admin().Scalar("SELECT CONCAT_WS('|', zonetype, navdirection, navdivider, navoffset, navdepth, navroot, "
                              "previoustypes, textid > 0, imageid > 0) FROM " +
                              Db() + ".layoutzone WHERE zoneid = " + Id(zoneId));
    }
    // A settings element of (name, value) pairs.
    static platform::XmlDocumentPtr Settings(const std::vector<std::pair<std::string, std::string>>& values) {
        // Gives <settings><setting name="...">value</setting></settings> in the order of the
        // pairs. UpdateSettings takes a raw pointer to the root element, which stays valid in the
        // calls below because the temporary document lives to the end of the full expression.
        auto document = platform::XmlDocument::Create();
        document->loadXML("<settings/>");
        for (const auto& [name, value] : values) {
            auto setting = document->createElement("setting");
            setting->setAttribute("name", name);
            setting->text(value);
            document->documentElement()->appendChild(setting);
        }
        return document;
    }
    static std::string Override(const platform::XmlDocumentPtr& document, const std::string& name) {
        auto node = document->selectSingleNode("//setting[@name='" + name + "']/override");
        return node ? node->text() : "<none>";
    }
};

TEST_F(LayoutZoneTest, FirstTypesBringWhatTheyNeedAndLaterOnesReuseIt) {
    const long element = AddElement(layout, "position = 'Left'");
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    auto zone = manager->GetZoneByZoneNumber(element, 5);
    // Asking for a zone number without a row still gives an object, with id 0 and an empty type.
    // The row, and with it a real id, comes with the first type set below.
    EXPECT_EQ(zone->ZoneId(), 0);
    EXPECT_EQ(zone->zoneType(), "");
    zone->zoneType("nav");
    const long zoneId = zone->ZoneId();
    ASSERT_GT(zoneId, 0);
    // Read as type nav, direction vertical, empty divider, offset 1, depth 1, root 0,
    // previoustypes 1, no text and no image.
    EXPECT_EQ(ZoneRow(zoneId), "nav|vertical||1|1|0|1|0|0");
    // The style tags carry the zone's id in their name and the element as their subowner, so the
    // zone needs its id before they can be written.
    EXPECT_GT(Count("tag WHERE name = '.LOnavlink" + Id(zoneId) + " A:hover' AND subownerid = " + Id(element)), 0);

    // The current type, the same type in other case, an unknown type and the empty string all
    // leave the row as it was.
    for (const char* ignored : {"nav", "Nav", "other", ""}) {
        zone->zoneType(ignored);
    }
    EXPECT_EQ(ZoneRow(zoneId), "nav|vertical||1|1|0|1|0|0");
    // Going to text, then image, then back to text shows that the second switch to text takes up
    // the existing row: the counts below stay at one text and one image. previoustypes has grown
    // from 1 to 7 and keeps the earlier types although the zone now shows text.
    zone->zoneType("text");
    zone->zoneType("image");
    zone->zoneType("text");
    EXPECT_EQ(ZoneRow(zoneId), "text|vertical||1|1|0|7|1|1");
    EXPECT_EQ(Count("text"), 1);
    EXPECT_EQ(Count("image WHERE editpermission = 'Edit Layout' AND featureid = " + Id(layout)), 1);
    // The subquery-free SELECT works because the table holds exactly one text, as the count above
    // has just shown.
    EXPECT_EQ(zone->textId(), std::stol(Admin().Scalar("SELECT textid FROM " + Db() + ".text")));
    EXPECT_GT(Count("tag WHERE name = '.LOimage" + Id(zoneId) + "'"), 0);

    // A top element's first navigation zone is horizontal with a divider and the horizontal style.
    const long top = AddElement(layout, "position = 'Top'");
    auto topZone = manager->GetZoneByZoneNumber(top, 1);
    topZone->zoneType("nav");
    // The divider is itself "&nbsp;|&nbsp;", so the bar in its middle belongs to the value and is
    // not a field separator. The remaining fields are the same defaults as in the left element.
    EXPECT_EQ(ZoneRow(topZone->ZoneId()), "nav|horizontal|&nbsp;|&nbsp;|1|1|0|1|0|0");
}

TEST_F(LayoutZoneTest, AnEmptyTypeOnAZoneWithoutARowWritesNothing) {
    const long element = AddElement(layout, "position = 'Left'");
    auto visit = Visit();
    // Counted before the call, because the fixture's layout may already own tags; the test
    // compares against this number rather than against zero.
    const std::string tags = Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".tag");
    LayoutOf(*visit)->GetZoneByZoneNumber(element, 6)->zoneType("empty");
    EXPECT_EQ(Count("layoutzone"), 0);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".tag"), tags);
}

TEST_F(LayoutZoneTest, ATextZonesTextComesFromTheTextsManager) {
    // Takes away the double that SetUp installed, so the text is made by the real path.
    LayoutZone::SetTextCreator({});
    const long element = AddElement(layout, "position = 'Left'");
    auto visit = Visit();
    auto zone = LayoutOf(*visit)->GetZoneByZoneNumber(element, 2);
    zone->zoneType("text");
    // The expected string ends in "|0||Edit Layout|13": subfeature 0, an empty but not NULL edit
    // permission, the publish permission and text type 13. A NULL edit permission would drop one
    // of the two bars.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', textid, featureid, subfeatureid, editpermission, "
                             "publishpermission, texttype) FROM " +
                             Db() + ".text"),
              Id(zone->textId()) + "|" + Id(layout) + "|0||Edit Layout|13");
}

TEST_F(LayoutZoneTest, StartLevelAndCurrentRootOnPagesOfSeveralLevels) {
    const long pageC = AddFeature(SecurePageComponent, "featurename = 'Page C'");
    // Puts page C at level 3 under page A's navigation entry, which itself lies under the section.
    // The last argument is the chain of parent entries from 0 downwards, enclosed in commas.
    const long pageCNav = AddNavigation(pageC, pageANav, 3, 1, ",0," + Id(sectionNav) + "," + Id(pageANav) + ",");
    (void)pageCNav;
    const long element = AddElement(layout, "position = 'Left'");
    struct Case {
        const char* what;
        long page;
        long root;
        long offset;
        long start;
        long currentRoot;
    };
    // A positive offset counts from the root's level: the section is at level 1, so offset 2
    // starts at level 3. Zero or a negative offset counts from the page's own level: page C is at
    // 3, so -1 starts at 2. The current root is the page's ancestor one level above the start.
    // Where the start would not lie below the root, as for page A with itself as root, both
    // answers are -1.
    const std::vector<Case> cases = {
        {"offset 0 at level 3", pageC, 0, 0, 3, pageANav},
        {"offset -1 at level 3", pageC, 0, -1, 2, sectionNav},
        {"offset -1 above the root", pageA, pageA, -1, -1, -1},
        {"offset 2 below a root at level 1", pageC, section, 2, 3, pageANav},
        {"offset 1 keeps to the root", pageC, section, 1, 2, sectionNav},
        {"offset 0 at level 2 under the section", pageA, section, 0, 2, sectionNav},
        {"a page outside the root", login, section, 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses zone number 1 of the same element, so the row of the case before has to
        // go first.
        Admin().Exec("DELETE FROM " + Db() + ".layoutzone");
        // navroot takes a feature id, while GetCurrentNavRoot answers with a navigation id; that
        // is why the table mixes section with sectionNav.
        AddZone(element, 1, "zonetype = 'nav', navroot = " + Id(c.root) + ", navoffset = " + Id(c.offset));
        auto visit = WebVisit(c.page);
        auto zone = LayoutOf(*visit)->GetZoneByZoneNumber(element, 1);
        EXPECT_EQ(zone->GetNavStartLevel(), c.start);
        EXPECT_EQ(zone->GetCurrentNavRoot(), c.currentRoot);
    }
    // The row of the last case is still in the table. Read through a visit that was not set up by
    // WebVisit for a page, it has neither a start level nor a current root.
    auto background = Visit();
    auto zone = LayoutOf(*background)->GetZoneByZoneNumber(element, 1);
    EXPECT_EQ(zone->GetNavStartLevel(), -1);
    EXPECT_EQ(zone->GetCurrentNavRoot(), -1);
}

TEST_F(LayoutZoneTest, NavigationSettingsRoundTrip) {
    const long element = AddElement(layout, "position = 'Left'");
    // flyoutjs is filled with a marker instead of a script, so the later checks can tell whether
    // an update left the stored script alone or emptied it.
    const long zoneId = AddZone(element, 1,
                                "zonetype = 'nav', navoffset = -3, navdepth = 3, navdirection = 'vertical', "
                                "flyoutjs = 'kept', startfadein = 0.5");
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    auto document = manager->GetZoneByZoneNumber(element, 1)->GetSettingsDom();
    // The one column navoffset is shown as two settings, a choice for the sign and an absolute
    // size: -3 becomes "2" and "3". The update below goes the other way, where "1" with "2" gives
    // 2.
    EXPECT_EQ(Override(document, "NavShowFrom"), "2");
    EXPECT_EQ(Override(document, "NavOffsetAbs"), "3");
    // No root was given when the row was made, and the editor then shows the site as root.
    EXPECT_EQ(Override(document, "NavRoot"), Id(site));
    EXPECT_EQ(Override(document, "StartFadeIn"), "0.5");
    EXPECT_EQ(Override(document, "InlineChildNav"), "False");
    const auto flyout = document->selectNodes("//section[@name='Fly-out Navigation']/setting");
    // Nine direction settings are offered although the zone's depth is only 3. Items count from
    // zero, so item(8) is the one for level 9.
    ASSERT_EQ(flyout.length(), 9);
    EXPECT_EQ(flyout.item(8)->xml(),
              "<setting name=\"flyoutdirection9\" displayname=\"Depth 9 Direction\" type=\"integer\" "
              "editor=\"DropDown\" forceselection=\"1\"><override>0</override><option value=\"0\">Vertical</option>"
              "<option value=\"1\">Horizontal</option></setting>");

    // Timing alone keeps the fly-out script; the offset takes the new sign and size.
    manager->GetZoneByZoneNumber(element, 1)
        ->UpdateSettings(
            Settings({{"StartFadeIn", "1.25"}, {"NavShowFrom", "1"}, {"NavOffsetAbs", "2"}})->documentElement().get());
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', startfadein, navoffset, flyoutjs) FROM " + Db() +
                             ".layoutzone WHERE zoneid = " + Id(zoneId)),
              "1.25|2|kept");
    manager->GetZoneByZoneNumber(element, 1)
        ->UpdateSettings(
            Settings({{"NavShowFrom", "0"}, {"NavOffsetAbs", "5"}, {"NavDivider", "|"}})->documentElement().get());
    // With NavShowFrom "0" the size 5 is dropped and the offset becomes 0. The expected "0|||" is
    // the offset, a separator, the divider "|", another separator and an empty script. A changed
    // offset kept the script in the update before, so it is the new divider that empties it.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', navoffset, navdivider, flyoutjs) FROM " + Db() +
                             ".layoutzone WHERE zoneid = " + Id(zoneId)),
              "0|||");
    // The directions of the fly-out levels go to their own rows and come back.
    std::vector<std::pair<std::string, std::string>> directions;
    // Even levels get "1" (horizontal) and odd ones "0" (vertical), so the checks of levels 4 and
    // 9 below see both values.
    for (long level = 1; level <= 9; ++level) {
        directions.emplace_back("flyoutdirection" + Id(level), level % 2 == 0 ? "1" : "0");
    }
    manager->GetZoneByZoneNumber(element, 1)->UpdateSettings(Settings(directions)->documentElement().get());
    EXPECT_EQ(Count("layoutzonenavlevel WHERE zoneid = " + Id(zoneId)), 9);
    auto saved = manager->GetZoneByZoneNumber(element, 1)->GetSettingsDom();
    EXPECT_EQ(Override(saved, "flyoutdirection4"), "1");
    EXPECT_EQ(Override(saved, "flyoutdirection9"), "0");
    // The dash after the id keeps the pattern from matching a zone whose id merely begins with the
    // same digits.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".tag WHERE name LIKE '.LOFoHolder" + Id(zoneId) + "-%'"),
              "11");
    // A depth-1 zone has no fly-out section.
    Admin().Exec("UPDATE " + Db() + ".layoutzone SET navdepth = 1");
    // The depth was changed by SQL, so the zone is fetched from the manager again rather than
    // reusing an object read earlier.
    EXPECT_EQ(manager->GetZoneByZoneNumber(element, 1)
                  ->GetSettingsDom()
                  ->selectNodes("//section[@name='Fly-out "
                                "Navigation']")
                  .length(),
              0);

    // Refusals change nothing.
    const std::string before = Admin().Scalar("SELECT CONCAT_WS('|', startfadein, navoffset, navdepth, navdivider) "
                                              "FROM " +
                                              Db() + ".layoutzone");
    struct Refusal {
        std::vector<std::pair<std::string, std::string>> values;
        long error;
    };
    // Each case pairs a valid value with one that must be refused, the refused one last so that
    // the trace names it. The valid one must not reach the row either, which means that the values
    // have to be checked before anything is written. Text that doesn't convert raises 13, a type
    // mismatch; a divider of 51 characters raises 5, an invalid argument.
    for (const Refusal& r : {Refusal{{{"NavDepth", "4"}, {"StartFadeIn", "1.5s"}}, 13},
                             Refusal{{{"StartFadeIn", "2"}, {"NavDepth", "x"}}, 13},
                             Refusal{{{"NavDepth", "4"}, {"InlineChildNav", "maybe"}}, 13},
                             Refusal{{{"NavDepth", "4"}, {"flyoutdirection2", "up"}}, 13},
                             Refusal{{{"NavDepth", "4"}, {"NavDivider", std::string(51, 'x')}}, 5}}) {
        SCOPED_TRACE(r.values.back().first);
        EXPECT_EQ(
            ErrorNumberOf([&] {
                manager->GetZoneByZoneNumber(element, 1)->UpdateSettings(Settings(r.values)->documentElement().get());
            }),
            r.error);
        // Compared after every refusal, so a partial write is pinned to the case that caused it.
        EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', startfadein, navoffset, navdepth, navdivider) FROM " + Db() +
                                 ".layoutzone"),
                  before);
    }
}

TEST_F(LayoutZoneTest, ImageSettingsRoundTrip) {
    const long element = AddElement(layout, "position = 'Left'");
    auto visit = Visit();
    auto zone = LayoutOf(*visit)->GetZoneByZoneNumber(element, 3);
    zone->zoneType("image");
    const std::string image = Admin().Scalar("SELECT imageid FROM " + Db() + ".image");
    // Fills the image row behind the zone's back. The settings are then read through a newly
    // fetched zone.
    Admin().Exec("UPDATE " + Db() +
                 ".image SET image = 'a.gif', alt = 'A', href = 'http://x/', title = 'T', "
                 "newwindow = -1");
    auto document = LayoutOf(*visit)->GetZoneByZoneNumber(element, 3)->GetSettingsDom();
    std::vector<std::pair<std::string, std::string>> values;
    // The order matters: values[4] below is NewWin, where the stored -1 has to come out as "True".
    for (const char* name : {"Image", "AltText", "Href", "Title", "NewWin", "StartShowDelay"}) {
        values.emplace_back(name, Override(document, name));
    }
    EXPECT_EQ(values[4].second, "True");
    EXPECT_EQ(Override(document, "NavDepth"), "<none>");
    // Changes two columns between reading and writing back. Without this the final check would
    // pass even if UpdateSettings wrote nothing.
    Admin().Exec("UPDATE " + Db() + ".image SET image = 'b.gif', newwindow = 0");
    LayoutOf(*visit)->GetZoneByZoneNumber(element, 3)->UpdateSettings(Settings(values)->documentElement().get());
    // The image id taken at the start is compared too, which shows that the update fills the
    // existing row instead of making a new image.
    EXPECT_EQ(
        Admin().Scalar("SELECT CONCAT_WS('|', imageid, image, alt, href, title, newwindow) FROM " + Db() + ".image"),
        image + "|a.gif|A|http://x/|T|-1");
}

TEST_F(LayoutZoneTest, StyleDocumentsOfTheEditor) {
    const long element = AddElement(layout, "position = 'Left'");
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    // A zone without a row gets one, and its tags carry the new id.
    auto empty = manager->GetZoneByZoneNumber(element, 4)->GetStyleDom();
    const std::string zone4 = Admin().Scalar("SELECT zoneid FROM " + Db() + ".layoutzone WHERE zone = 4");
    EXPECT_EQ(empty->selectSingleNode("//tag")->getAttribute("name").value_or(""), ".LOzone" + zone4);

    struct Case {
        const char* what;
        const char* direction;
        long depth;
        bool typesKept;
        std::vector<std::string> depths;
    };
    // Tags with a Type attribute stay only in the vertical zones deeper than 1. The fly-out
    // sections number one less than the depth, so depth 3 gives two, and they stop at "Depth 9"
    // where depth 12 would otherwise give eleven.
    const std::vector<Case> cases = {
        {"horizontal, depth 3", "horizontal", 3, false, {"Depth 1", "Depth 2"}},
        {"vertical, depth 1", "vertical", 1, false, {}},
        {"vertical, depth 2", "vertical", 2, true, {"Depth 1"}},
        {"vertical, depth 12",
         "vertical",
         12,
         true,
         {"Depth 1", "Depth 2", "Depth 3", "Depth 4", "Depth 5", "Depth 6", "Depth 7", "Depth 8", "Depth 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Admin().Exec("DELETE FROM " + Db() + ".layoutzone WHERE zone = 1");
        const long zoneId =
            AddZone(element, 1,
                    "zonetype = 'nav', navdirection = '" + std::string(c.direction) + "', navdepth = " + Id(c.depth));
        auto document = manager->GetZoneByZoneNumber(element, 1)->GetStyleDom();
        EXPECT_EQ(document->selectNodes("//tag[@Type]").length() > 0, c.typesKept);
        // The selected link's hover tag must appear exactly once in each case, whatever was left
        // out for the direction or depth.
        EXPECT_EQ(document->selectNodes("//tag[@name='.LOnavlinkselected" + Id(zoneId) + " A:hover']").length(), 1);
        std::vector<std::string> depths;
        // The path is anchored at the root and asks for sections directly inside the fly-out
        // section, so other nested sections don't count as depths.
        const auto sections = document->selectNodes("/style/section[@name='Fly-out Navigation']/section");
        for (long i = 0; i < sections.length(); ++i) {
            depths.push_back(sections.item(i)->getAttribute("name").value_or(""));
        }
        EXPECT_EQ(depths, c.depths);
        // A depth-1 zone has no "Depth 1" section to look in.
        if (!depths.empty()) {
            EXPECT_EQ(document->selectNodes("//section[@name='Depth 1']//tag[@name='.LOFoHolder" + Id(zoneId) + "-01']")
                          .length(),
                      1);
        }
    }
}

TEST_F(LayoutZoneTest, DeeperLevelTagsTakeTheirPlaceInTheChain) {
    const long element = AddElement(layout, "position = 'Left'");
    const long zoneId = AddZone(element, 1, "zonetype = 'nav', navdirection = 'vertical', navdepth = 8");
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    manager->GetZoneByZoneNumber(element, 1)->Update(); // makes the fly-out sheet
    const std::string cssId = Admin().Scalar("SELECT flyoutcssid FROM " + Db() + ".layoutzone");
    // The lookups below build this id into their SQL, so there is no point in going on without a
    // sheet.
    ASSERT_NE(cssId, "0");
    const std::string z = Id(zoneId);
    auto tagId = [&](const std::string& name) {
        return Admin().Scalar("SELECT tagid FROM " + Db() + ".tag WHERE cssid = " + cssId + " AND name = '" + name +
                              "'");
    };
    // Gives the id of the tag that the named tag inherits from first, that is, its direct
    // predecessor in the level chain.
    auto source = [&](const std::string& name) {
        return Admin().Scalar("SELECT tagid FROM " + Db() + ".tagdependancy WHERE dependanttagid = " + tagId(name) +
                              " AND inheritsequence = 1");
    };
    const std::string style = "<style><tag><attribute name=\"width\" value=\"9px\"/></tag></style>";
    auto zone = manager->GetZoneByZoneNumber(element, 1);
    // Level 6 is made while levels 2 to 5 have no tags, so it links to level 1, the nearest lower
    // level that exists.
    zone->UpdateTag(".LOFoNormal-Link" + z + "-06", style);
    EXPECT_EQ(source(".LOFoNormal-Link" + z + "-06"), tagId(".LOFoNormal-Link" + z + "-01"));
    // Level 4 then goes in between: it inherits from level 1, and level 6 has to be moved from
    // level 1 to level 4. Without that move, level 6 would miss changes made at level 4.
    zone->UpdateTag(".LOFoNormal-Link" + z + "-04", style);
    // Only the Link tags were updated, yet the Text and LinkOver tags must have been made and
    // chained in the same way.
    for (const char* kind : {"Text", "Link", "LinkOver"}) {
        SCOPED_TRACE(kind);
        const std::string level4 = ".LOFoNormal-" + std::string(kind) + z + "-04";
        EXPECT_EQ(source(level4), tagId(".LOFoNormal-" + std::string(kind) + z + "-01"));
        EXPECT_EQ(source(".LOFoNormal-" + std::string(kind) + z + "-06"), tagId(level4));
    }
    // Level 0, another zone's id and levels beyond 12 change nothing.
    const std::string tags = Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".tag");
    zone->UpdateTag(".LOFoNormal-Link" + z + "-00", style);
    zone->UpdateTag(".LOFoNormal-Link" + Id(zoneId + 1) + "-03", style);
    zone->UpdateTag(".LOFoNormal-Link" + z + "-13", style);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".tag"), tags);
    // A level-1 tag takes only its values.
    zone->UpdateTag(".LOFoNormal-Text" + z + "-01", style);
    // inherited = 0 picks the tag's own value, not one passed down from another tag.
    EXPECT_EQ(Admin().Scalar("SELECT value FROM " + Db() + ".attribute WHERE tagid = " +
                             tagId(".LOFoNormal-Text" + z + "-01") + " AND name = 'width' AND inherited = 0"),
              "9px");
    // A level without a tag of its own shows its lower level's document only with inherited values.
    const auto own = zone->GetExportTagDom2(".LOFoNormal-Text" + z + "-05", 0, false);
    const auto inherited = zone->GetExportTagDom2(".LOFoNormal-Text" + z + "-05", 0, true);
    EXPECT_EQ(own->selectNodes("//attribute").length(), 0);
    EXPECT_GT(inherited->selectNodes("//attribute").length(), 0);
    // Directions of level 0 are never stored.
    zone->SetNavLevelDirection(0, 1);
    zone->SetNavLevelDirection(2, 1);
    zone->SetNavLevelDirection(2, 0);
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(level, ':', direction) FROM " + Db() + ".layoutzonenavlevel"),
                ElementsAre("2:0"));
}

TEST_F(LayoutZoneTest, AHoverTagShowsThePlainLinksArrowAsInherited) {
    const long element = AddElement(layout, "position = 'Left'");
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    auto zone = manager->GetZoneByZoneNumber(element, 1);
    zone->zoneType("nav");
    const std::string z = Id(zone->ZoneId());
    Admin().Exec("UPDATE " + Db() + ".layoutzone SET navdepth = 2");
    // The first zone object was obtained before the depth was changed by SQL, so a new one is
    // fetched for the tag calls.
    auto fresh = manager->GetZoneByZoneNumber(element, 1);
    // The arrow is set on the plain link tag only. The hover tag has none of its own, so its edit
    // document must show the value under "inherited" and not as an override.
    fresh->UpdateTag(".LOnavlink" + z + " A", "<style><tag name=\".LOnavlink" + z +
                                                  " A\" media=\"0\"><attribute name=\"arr-src\" "
                                                  "value=\"img/b.gif\"/></tag></style>");
    auto document = fresh->GetEditTagDom2(".LOnavlink" + z + " A:hover", 0);
    ASSERT_TRUE(document);
    auto inherited = document->selectSingleNode("//setting[@settingname='arr-src']/inherited");
    ASSERT_TRUE(inherited);
    EXPECT_EQ(inherited->text(), "img/b.gif");
}

TEST_F(LayoutZoneTest, FlyoutScriptOfASavedZone) {
    const long element = AddElement(layout, "position = 'Left'");
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    auto made = manager->GetZoneByZoneNumber(element, 1);
    made->zoneType("nav");
    const long zoneId = made->ZoneId();
    const std::string z = Id(zoneId);
    // Without a fly-out sheet: the creation text around the stored parameters.
    auto plain = manager->GetZoneByZoneNumber(element, 1);
    EXPECT_EQ(plain->FlyoutCssName(), "");
    // The arguments of wqMainMenu are the name, the divider (still empty) and the divider's style
    // class. The braces after with(...) hold the stored parameters, of which a zone of depth 1
    // without a sheet has none.
    EXPECT_EQ(plain->GetFlyoutJs("LOZone" + z), "window[\"LOZone" + z + "\"] = new wqMainMenu(\"LOZone" + z +
                                                    "\", \"\", \"LOnavdivider" + z + "\");with(LOZone" + z + "){}");
    // The name is written without quotes into with(...), so it has to be a plain identifier. A
    // leading digit, a dash, quotes and an empty name all raise error 5.
    for (const char* bad : {"1a", "a-b", "x\");alert(1);//", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorNumberOf([&] { plain->GetFlyoutJs(bad); }), 5);
    }

    manager->GetZoneByZoneNumber(element, 1)
        ->UpdateSettings(Settings({{"NavDepth", "3"}, {"NavDivider", "\"</script>"}})->documentElement().get());
    auto zone = manager->GetZoneByZoneNumber(element, 1);
    const std::string cssId = Admin().Scalar("SELECT flyoutcssid FROM " + Db() + ".layoutzone");
    EXPECT_EQ(zone->FlyoutCssName(), "css" + cssId + "ie.css");
    EXPECT_TRUE(std::filesystem::exists(GFolder() / ("css" + cssId + "ie.css")));

    const std::string arrow = "\"../v/images/RightArrow.gif\",4,7,";
    // A link entry has twelve box numbers, the arrow's source, width and height, and the link's
    // width last. Level 1 differs from level 0 in its four paddings of 3 and its width of 150.
    const std::string level0 = "[0,0,0,0,0,0,0,0,0,0,0,0," + arrow + "0]";
    const std::string level1 = "[0,0,0,0,3,3,3,3,0,0,0,0," + arrow + "150]";
    // One row for level 0 and one for level 1, each with three equal entries. The closing ");" is
    // part of this string, so it also ends the AddLinkClass call it is put into.
    const std::string links =
        "[[" + level0 + "," + level0 + "," + level0 + "],[" + level1 + "," + level1 + "," + level1 + "]]);";
    const std::string expected =
        "window[\"LOZone" + z + "_2\"] = new wqMainMenu(\"LOZone" + z +
        "_2\", \"\\\"\\u003C/script>\", \"LOnavdivider" + z + "\");with(LOZone" + z + "_2){" +
        "AddLinkClass(\"LOFoHeading1-\", \"" + z + "-\", " + links + "AddLinkClass(\"LOFoHeading1Selected-\", \"" + z +
        "-\", " + links + "AddLinkClass(\"LOFoHeading2-\", \"" + z + "-\", " + links +
        "AddLinkClass(\"LOFoHeading2Selected-\", \"" + z + "-\", " + links + "AddHolderClass(\"LOFoHolder\", \"" + z +
        "-\", [[1,3,0,0,0,0,0,0,0,0,0,0],[1,3,-2,0,1,1,1,1,2,2,2,2],[1,3,-2,0,1,1,1,1,2,2,2,2]]);" +
        "AddLinkClass(\"LOFoNormal-\", \"" + z + "-\", " + links + "AddLinkClass(\"LOFoNormalSelected-\", \"" + z +
        "-\", " + links + "}";
    // The name may differ from the zone's usual one, here by "_2", as when a zone is shown twice.
    // It changes only the outer text; the class names inside still carry the zone's own id.
    EXPECT_EQ(zone->GetFlyoutJs("LOZone" + z + "_2"), expected);
    // The row stores just what lies between the braces. The substring starts after the first "{",
    // and the length less 2 leaves out that brace and the final "}". This is why one stored script
    // can serve any menu name.
    EXPECT_EQ(Admin().Scalar("SELECT flyoutjs FROM " + Db() + ".layoutzone"),
              expected.substr(expected.find("{") + 1, expected.size() - expected.find("{") - 2));

    // Tags of levels 10 to 12 are read but not written, deeper ones (made by hand) are skipped.
    for (const char* level : {"10", "12", "13"}) {
        // Inserted by SQL because UpdateTag makes no tag beyond level 12.
        Admin().Exec("INSERT INTO " + Db() + ".tag(cssid, name) VALUES(" + cssId + ", '.LOFoNormal-Link" + z + "-" +
                     level + "')");
    }
    // Marks the sheet as not built, so the tags just added are taken into account and the script
    // isn't simply the one from before.
    Admin().Exec("UPDATE " + Db() + ".css SET cachebuilt = 0 WHERE cssid = " + cssId);
    EXPECT_EQ(manager->GetZoneByZoneNumber(element, 1)->GetFlyoutJs("LOZone" + z + "_2"), expected);
}

TEST_F(LayoutZoneTest, TagAttributesOfTheFlyoutParameters) {
    FlyoutNavClass tag;
    tag.Init(0);
    struct Case {
        const char* name;
        const char* value;
    };
    // "thin" has no number and counts as 0, "solid 2px" gives 2 although the width comes second,
    // and "1px solid #000" gives 1. The arrow's height stays at its default of 7, because only the
    // width is set.
    for (const Case& c : {Case{"arr-src", "url('img/a.gif')"}, Case{"arr-width", "10px"},
                          Case{"border-top", "thin solid"}, Case{"border-left", "solid 2px"},
                          Case{"margin-right", "1px solid #000"}, Case{"Width", "99px"}, Case{"width", "auto"}}) {
        tag.ParseTagAttributes(c.name, c.value);
    }
    // The sides run top, bottom, left, right within each group of four, so border-left is the
    // third number and margin-right the twelfth.
    EXPECT_EQ(tag.GetJsArgs(), "[0,0,2,0,0,0,0,0,0,0,0,1,\"img/a.gif\",10,7,0]");
    // The same object is used again: Init(1) drops the link values and switches to the holder
    // form. That form is direction, placement, both offsets, four borders and four paddings, so
    // padding-bottom 5 lands in the tenth place and "auto" counts as 0.
    tag.Init(1);
    tag.Vertical(false);
    tag.Placement(1);
    for (const Case& c : {Case{"offset-x", "-12px"}, Case{"offset-y", "auto"}, Case{"padding-bottom", "5px"}}) {
        tag.ParseTagAttributes(c.name, c.value);
    }
    EXPECT_EQ(tag.GetJsArgs(), "[0,1,-12,0,0,0,0,0,0,5,0,0]");
    // The line separators U+2028 and U+2029 are escaped as well, since older script engines end a
    // string literal at them. "/" and ">" stay as they are.
    EXPECT_EQ(JsStringEscape("a\\b\"c'd\r\n</x>\u2028\u2029"), "a\\\\b\\\"c\\'d\\r\\n\\u003C/x>\\u2028\\u2029");
}

TEST_F(LayoutZoneTest, NavigationDocumentTakesTheZonesLimits) {
    const long element = AddElement(layout, "position = 'Left'");
    AddZone(element, 1, "zonetype = 'nav', navdepth = 1, inlinechildnav = -1");
    AddZone(element, 2, "zonetype = 'nav', navdepth = 2, inlinechildnav = -1");
    Admin().Exec("INSERT INTO " + Db() + ".security(username, password, created) VALUES('u', 'x', NOW())");
    auto visit = WebVisit(pageA);
    auto user =
        visit->Users()->GetUser(kSite, std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security")));
    auto current = visit->CurrentFeature();
    auto manager = LayoutOf(*visit);
    struct Case {
        long zone;
        bool hide;
        bool ul;
        long depth;
        bool inlineChildren;
    };
    // Both zones have inlinechildnav set, yet it counts only when ul is true: the last column
    // follows ul and not hide. The depth comes from the zone's row, while hide is passed on as 1
    // or 0.
    for (const Case& c : {Case{1, false, false, 1, false}, Case{1, true, true, 1, true}, Case{2, false, true, 2, true},
                          Case{2, true, false, 2, false}}) {
        SCOPED_TRACE(c.zone);
        auto document = manager->GetZoneByZoneNumber(element, c.zone)
                            ->GetNavDom(section, user.get(), "View Page", current.get(), "p=1", "s=2", c.hide, c.ul);
        // Asks the navigation for the same document with the limits spelled out. Comparing the two
        // texts checks which arguments the zone passes without repeating the document here.
        auto direct = visit->Navigation()->GetLayoutSiteDom(section, c.depth, user.get(), "View Page", current.get(),
                                                            "p=1", "s=2", c.hide ? 1 : 0, c.inlineChildren);
        ASSERT_TRUE(document && direct);
        EXPECT_EQ(document->xml(), direct->xml());
    }
}

TEST_F(LayoutZoneTest, PageReadsWriteNothingAfterTheFirstBuild) {
    const long left = AddElement(layout, "position = 'Left', sequence = 1");
    const long top = AddElement(layout, "position = 'Top', sequence = 2");
    Admin().Exec("INSERT INTO " + Db() + ".security(username, password, created) VALUES('u', 'x', NOW())");
    const long userId = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    {
        // The inner block ends this visit before the reads begin, so they start from the saved
        // rows and not from objects left by the set-up.
        auto visit = Visit();
        auto manager = LayoutOf(*visit);
        manager->GetZoneByZoneNumber(left, 1)->zoneType("nav");
        manager->GetZoneByZoneNumber(left, 1)->UpdateSettings(Settings({{"NavDepth", "2"}})->documentElement().get());
        manager->GetZoneByZoneNumber(top, 1)->zoneType("text");
    }
    // One page's layout reads, as the renderer makes them.
    auto reads = [&] {
        // Each call opens a visit of its own, as separate page requests would, so the second read
        // can't profit from objects the first one held.
        auto visit = Visit();
        auto manager = LayoutOf(*visit);
        auto user = visit->Users()->GetUser(kSite, userId);
        std::string page;
        for (auto rs = manager->GetVisibleElementRsById(layout, user.get(), Id(left) + "," + Id(top)); !rs->Eof();
             rs->MoveNext()) {
            const long elementId = platform::CLng(rs->Fields()["elementid"].Value());
            page += manager->GetElement(layout, elementId)->GetLayoutHtml();
            auto zone = manager->GetZoneByZoneNumber(elementId, 1);
            page += zone->zoneType() + Id(zone->textId()) + Id(zone->NavDepth()) + zone->NavDirection();
            // Asked for on the text zone too, since the loop treats both elements alike. For the
            // navigation zone this is the step that needs the built fly-out sheet and its stored
            // script.
            page += zone->FlyoutCssName() + zone->GetFlyoutJs("LOZone" + Id(zone->ZoneId()));
        }
        return page;
    };
    const std::string first = reads();
    // The log starts after the first read, which may still build and store things. From here on a
    // single write statement fails the test.
    StatementLog log(Admin());
    EXPECT_EQ(reads(), first);
    for (const char* write : {"UPDATE", "INSERT", "DELETE", "REPLACE"}) {
        SCOPED_TRACE(write);
        EXPECT_THAT(log.Statements(write), ::testing::IsEmpty());
    }
    // Makes sure the page really contained a built fly-out script; without one, finding no writes
    // would prove little.
    EXPECT_THAT(first, HasSubstr("AddHolderClass"));
}

} // namespace
} // namespace wq::test
