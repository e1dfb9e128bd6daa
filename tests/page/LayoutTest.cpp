// The page layout over a real site: elements made through the core's layouts manager are rendered in their
// sequence, nested by orientation (consecutive Top/Bottom elements stack, Left/Right ones stand side by side, each
// change moving one level inwards); percentage heights reach the page's height script; the page width and
// alignment shape the container; empty zones get the spacer where their marker asks for it; the feature's element
// type leaves out every element or all but the listed ones; an element rendered inside a text carries its suffix
// on every id, and a suffix of other characters is refused; a visit that ends while the layout renders stops it with
// error 91.

#include "tests/page/PageLayoutFixture.h"

#include "platform/regexp/RegExp.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/PassThroughTextFormatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace wq::page::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The exact markup expected in an empty zone. The tests compare it as plain text, so the order of
// the attributes and the spaces count as well.
constexpr const char* kSpacer =
    "<img src=\"../v/images/spacer.gif\" alt=\"\" style=\"display: block; width: 1px; height: 1px;\" />";

// Adds to the fixture what comparing whole renderings needs: a way to shrink element tables to
// short marks, and the container's opening tag as it looks without a page width.
class LayoutTest : public PageLayoutTest {
protected:
    // The html with every element table (zones without nested tables) written as "E" and its place in `ids`.
    static std::string Skeleton(const std::string& html, const std::vector<long>& ids) {
        // [\s\S] also crosses line breaks, which a dot would not. The lazy *? stops at the first
        // closing tag after an element's start; a greedy match would swallow everything from the
        // first element to the last table of the html.
        platform::RegExp element;
        element.Pattern("<table id=\"LOEl(\\d+)\"[\\s\\S]*?</table>");
        element.Global(true);
        // The id is first put in brackets and only then turned into its place: with ids {57, 58},
        // the table LOEl58 becomes [E58] and then E2. The closing bracket keeps id 5 from matching
        // inside 57. An id missing from the list stays as [E...] and makes the comparison fail.
        std::string result = element.Replace(html, "[E$1]");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            result = platform::Replace(result, "[E" + Id(ids[i]) + "]", "E" + std::to_string(i + 1));
        }
        return result;
    }
    // With no page width the value after "width:" stays empty, but the property is still written.
    // Both side margins are auto, the same as for the "center" case further down.
    static constexpr const char* kContainer = "<div id=\"container\" style=\"width: ; margin-top: 0px; margin-bottom: "
                                              "0px;margin-left: auto; margin-right: auto;\">";
};

TEST_F(LayoutTest, ElementsNestByOrientationInTheirSequence) {
    // The cell around a left or right element carries the element's width; the neighbouring cell,
    // which leads on to the centre, has none and takes the rest of the row.
    const std::string side = "<td style=\"width: 177px; vertical-align: top;\">";
    const std::string sideTable =
        "<table cellpadding=\"0\" cellspacing=\"0\" style=\"border: none; width: 100%;\"><tr>";
    // The expected html is split where the page's body goes: open is what stands before it, close
    // what follows. With two Bottom elements open holds only the empty block for the centre, and
    // close lists E2 before E1, because the first element in the sequence is the outermost.
    struct Case {
        const char* what;
        std::vector<std::string> positions;
        std::string open, close;
    } cases[] = {
        {"top, bottom, left, right: one stacked block around a side-by-side block",
         {"Top", "Bottom", "Left", "Right"},
         "<div>E1</div><div>" + sideTable + side + "E3</td><td style=\"vertical-align: top;\">",
         "</td>" + side + "E4</td></tr></table></div><div>E2</div>"},
        {"two bottom elements: the later one nearer the centre",
         {"Bottom", "Bottom"},
         "<div>",
         "</div><div>E2</div><div>E1</div>"},
        {"left, top, left: each change of orientation one level inwards",
         {"Left", "Top", "Left"},
         sideTable + side + "E1</td><td style=\"vertical-align: top;\"><div>E2</div><div>" + sideTable + side +
             "E3</td><td style=\"vertical-align: top;\">",
         "</td></tr></table></div></td></tr></table>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case counts its elements from E1, so the elements of the case before must be gone
        // before the new ones are added.
        Admin().Exec("DELETE FROM " + Db() + ".layoutelement");
        std::vector<long> ids;
        for (const auto& position : c.positions) {
            ids.push_back(AddLayoutElement(position));
        }
        Request request(t);
        auto& layout = request.Begin(t).Layout();
        // OpenHtml and CloseHtml only hand out what this call has rendered, so it has to come
        // first.
        layout.GetLayout(LayoutTypeCurrent);
        EXPECT_EQ(Skeleton(layout.OpenHtml(), ids),
                  kContainer + std::string("<div id=\"LOpage\" class=\"LOpage\" style=\"width: ;\">") + c.open);
        EXPECT_EQ(Skeleton(layout.CloseHtml(), ids), c.close + "</div></div>");
    }
}

TEST_F(LayoutTest, TheLegacyRenderingNestsTablesAndWrapsTheBody) {
    // The two sizes are given differently on purpose: "40px" arrives in the cell's style
    // unchanged, while the bare "177" comes out as 177px.
    const long top = AddLayoutElement("Top", "", "40px");
    const long left = AddLayoutElement("Left", "177", "");
    Request request(t);
    auto& layout = request.Begin(t).Layout();
    // This rendering gives its html back as a pair: index 0 opens the page up to the body, index 1
    // closes it.
    const auto wrappers = layout.GetLayout(LayoutTypeLegacy);
    const std::string table = "<table cellpadding=\"0\" cellspacing=\"0\" style=\"border: none; width: 100%;\">";
    EXPECT_EQ(Skeleton(wrappers[0], {top, left}),
              kContainer +
                  std::string("<table id=\"LOpage\" class=\"LOpage\" style=\"width: ;\" cellpadding=\"0\" "
                              "cellspacing=\"0\"><tr><td style=\"vertical-align: top; width: 100%; height: "
                              "40px;\">E1</td></tr><tr><td style=\"vertical-align: top;\">") +
                  table + "<tr><td style=\"vertical-align: top; height: 100%; width: 177px;\">E2</td><td " +
                  "style=\"vertical-align: top; width: auto;\">" + table +
                  "<tr><td style=\"vertical-align: top; width: 100%; height: 100%;\">");
    // Three tables are open when the body starts: the page's own, the one for the left element's
    // row and the one around the body. Each needs its cell, row and table closed, and the
    // container's div comes last.
    EXPECT_EQ(wrappers[1], "</td></tr></table></td></tr></table></td></tr></table></div>");
    EXPECT_THAT(layout.OpenHtml(), IsEmpty()); // the current rendering did not run
}

TEST_F(LayoutTest, PercentageHeightsReachTheHeightScript) {
    // Only the element with a percentage belongs in the script's list; the one with 25px must not
    // show up there. The whole onload text is compared, so an extra entry would be noticed.
    const long top = AddLayoutElement("Top", "", "40%");
    AddLayoutElement("Bottom", "", "25px");
    for (const auto type : {LayoutTypeCurrent, LayoutTypeLegacy}) {
        SCOPED_TRACE(type);
        Request request(t);
        request.Begin(t).Layout().GetLayout(type);
        const std::string flag = type == LayoutTypeLegacy ? "1" : "0";
        // For an element with id 57 and the current layout this reads SetElHeights(['LOEl57', 40],
        // 0), followed by SetBodyHeight(0): the percentage goes in as a plain number, and the
        // element heights are set before the body's. The last argument is 1 for the legacy layout.
        EXPECT_EQ(request.Onload(), "wqLayout.SetElHeights(['LOEl" + Id(top) + "', 40], " + flag +
                                        ");wqLayout.SetBodyHeight(" + flag + ");");
        // Two script calls need the file, yet its link stands in the list just once.
        EXPECT_EQ(request.FileLinks(), "../v/js/wqLayout.js|");
    }
}

TEST_F(LayoutTest, ThePageWidthAndAlignmentShapeTheContainer) {
    AddLayoutElement("Top");
    // A bare 800 gets px, 90% stays as it is, and an empty width leaves the value out. The
    // alignment decides which margin is 0px: the left one for "left", the right one for "right",
    // neither for "center". The unknown word "middle" writes no side margins at all.
    struct Case {
        const char* width;
        const char* align;
        const char* userAgent;
        std::string opening;
    } cases[] = {
        {"800", "center", "Firefox/120.0",
         "<div id=\"container\" style=\"width: 800px; margin-top: 0px; margin-bottom: 0px;margin-left: auto; "
         "margin-right: auto;\"><div id=\"LOpage\" class=\"LOpage\" style=\"width: 800px;\">"},
        {"90%", "left", "Firefox/120.0",
         "<div id=\"container\" style=\"width: 90%; margin-top: 0px; margin-bottom: 0px;margin-left: 0px; "
         "margin-right: auto;\"><div id=\"LOpage\" class=\"LOpage\" style=\"width: 90%;\">"},
        {"", "right", "Firefox/120.0",
         "<div id=\"container\" style=\"width: ; margin-top: 0px; margin-bottom: 0px;margin-left: auto; "
         "margin-right: 0px;\"><div id=\"LOpage\" class=\"LOpage\" style=\"width: ;\">"},
        {"800", "middle", "Firefox/120.0",
         "<div id=\"container\" style=\"width: 800px; margin-top: 0px; margin-bottom: 0px;\"><div id=\"LOpage\" "
         "class=\"LOpage\" style=\"width: 800px;\">"},
        // Internet Explorer without a doctype: a table centres the page
        {"800", "center", "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)",
         "<table style=\"width: 100%; border: none;\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
         "style=\"vertical-align: top; text-align: center;\"><div id=\"LOpage\" class=\"LOpage\" style=\"width: "
         "800px;\">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " " + c.align + " " + c.userAgent);
        // The settings are stored before the request begins, so that the page is built with this
        // case's values.
        SetSettings(layout, {{"PageWidth", c.width}, {"PageAlign", c.align}});
        Request request(t, "", c.userAgent);
        auto& pageLayout = request.Begin(t).Layout();
        pageLayout.GetLayout(LayoutTypeCurrent);
        EXPECT_THAT(pageLayout.OpenHtml(), StartsWith(c.opening));
        // The end has to match the way the page was opened: the centring table needs its cell, row
        // and table closed, where the usual container needs one more div.
        EXPECT_THAT(pageLayout.CloseHtml(),
                    EndsWith(std::string(c.userAgent).find("MSIE") != std::string::npos ? "</div></td></tr></table>"
                                                                                        : "</div></div>"));
    }
}

TEST_F(LayoutTest, EmptyZonesGetTheSpacerWhereTheirMarkerAsksForIt) {
    const long element = AddLayoutElement("Top");
    {
        // The inner block ends this visit's scope once the row is saved and before the page
        // request starts.
        auto visit = Visit();
        auto row = visit->Features()->Layout()->GetElement(layout, element);
        row->Row2Height("0px"); // the zones of the second row say they need no spacer
        row->Update();
    }
    // Both zones are empty and differ only in their row: zone 1 keeps the usual marker, while zone
    // 4 lies in the second row, whose height was just set to 0px.
    AddZone(element, 1, "empty");
    AddZone(element, 4, "empty");
    Request request(t);
    auto& layout = request.Begin(t).Layout();
    layout.GetLayout(LayoutTypeCurrent);
    const std::string html = layout.OpenHtml();
    // Cuts out one zone's cell from its opening tag up to, but without, the next closing td. What
    // the cell holds last is therefore the end of the returned text, which is what EndsWith looks
    // at. A zone that is not in the html gives an empty string.
    const auto cell = [&](long zone) {
        const std::size_t at = html.find("<td id=\"LOZone" + Id(ZoneIdOf(element, zone)) + "\"");
        return at == std::string::npos ? std::string() : html.substr(at, html.find("</td>", at) - at);
    };
    EXPECT_THAT(cell(1), EndsWith(kSpacer)) << html;
    EXPECT_THAT(cell(4), Not(HasSubstr("spacer"))) << html;
    EXPECT_THAT(html, HasSubstr(std::string(kSpacer) + "</td>")); // zone 7, without a zone row, flag 0
}

TEST_F(LayoutTest, ZonesShowTheirTextOrImageAndATimedZoneStartsHidden) {
    const long element = AddLayoutElement("Top");
    AddZone(element, 1, "text");
    AddZone(element, 2, "image");
    AddZone(element, 3, "text");
    Admin().Exec("INSERT INTO " + Db() + ".text(featureid, text) VALUES(" + Id(layout) + ", 'Line one\r\n<b>two</b>')");
    // The row just inserted has the highest id, so MAX finds it. The same way of reading back an
    // id is used for the image below and relies on no other insert coming in between.
    const std::string textId = Admin().Scalar("SELECT MAX(textid) FROM " + Db() + ".text");
    // The quotes in the alternative text are there to show that they reach the alt attribute as
    // &quot; and do not end it early.
    Admin().Exec("INSERT INTO " + Db() + ".image(featureid, image, alt) VALUES(" + Id(layout) +
                 ", '../f/logo.png', 'Logo \"x\"')");
    const std::string imageId = Admin().Scalar("SELECT MAX(imageid) FROM " + Db() + ".image");
    const long textZone = ZoneIdOf(element, 1), imageZone = ZoneIdOf(element, 2), timedZone = ZoneIdOf(element, 3);
    SetZone(textZone, "textid = " + textId);
    SetZone(imageZone, "imageid = " + imageId);
    // The timed zone shares its text with the first zone, so the delay is the only setting that
    // can make their cells differ.
    SetZone(timedZone, "textid = " + textId + ", startshowdelay = 2");
    SeparateZones(element);
    Request request(t);
    auto& page = request.Begin(t);
    // The formatter has to be in place before the layout renders its texts. This one hands them on
    // as they are, so the line break and the bold tag can be expected unchanged in the html.
    page.SetTextFormatterFactory(wq::test::PassThroughTextFormatter::Factory());
    page.Layout().GetLayout(LayoutTypeCurrent);
    const std::string html = page.Layout().OpenHtml();
    EXPECT_THAT(html, HasSubstr("\">Line one\r\n<b>two</b></td>"));
    EXPECT_THAT(html, HasSubstr("<img src=\"../f/logo.png\" style=\"border: none;\" alt=\"Logo &quot;x&quot;\" "
                                "class=\"LOimage" +
                                Id(imageZone) + "\" />"));
    // the timed zone's cell starts hidden, though a text with line breaks stands before it
    platform::RegExp cell;
    // [^>]* keeps the match inside this cell's own opening tag and [^"]* inside its style
    // attribute, so a hidden style on some other cell cannot satisfy the pattern.
    cell.Pattern("<td id=\"LOZone" + Id(timedZone) + "\"[^>]* style=\"[^\"]*visibility: hidden;\"");
    EXPECT_TRUE(cell.Test(html)) << html;
    // The counterpart for the zone without a delay: its style must end without a visibility. The
    // text is matched literally, double spaces included.
    EXPECT_THAT(html, Not(HasSubstr("<td id=\"LOZone" + Id(textZone) +
                                    "\" class=\"LOzone1\"  style=\"vertical-align: "
                                    "top;  width:100%; height:25px;visibility")));
    // A cell that starts hidden needs a script to show it, so the onload must name this very zone.
    EXPECT_THAT(request.Onload(), HasSubstr("wqBwHlpr.MakeVisibleAndFadeIn(\"LOZone" + Id(timedZone)));
}

TEST_F(LayoutTest, ThePseudoBodyWidthCountsMarginsBordersAndPaddingsOutsideQuirksMode) {
    // the page's style set: ".pseudobody" with a width, margins, a border and a padding
    const std::string set = [&] {
        auto visit = Visit();
        return Id(visit->Features()->GetFeature(t)->StyleSheetId());
    }();
    // Takes any attributes already linked to the tag out of the style set, so that only the five
    // added below enter the sum.
    Admin().Exec("DELETE FROM " + Db() + ".cacheattribute WHERE cacheid = " + set +
                 " AND attributeid IN(SELECT a.attributeid FROM " + Db() + ".attribute a INNER JOIN " + Db() +
                 ".tag g ON g.tagid = a.tagid WHERE g.name = '.pseudobody')");
    Admin().Exec("INSERT INTO " + Db() + ".tag(name, media) VALUES('.pseudobody', 0)");
    const std::string tag = Admin().Scalar("SELECT MAX(tagid) FROM " + Db() + ".tag");
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"width", "600px"},
                                                          {"margin-left", "10px"},
                                                          {"margin-right", "10px"},
                                                          {"padding-left", "5px"},
                                                          {"border-left", "solid thin red"}}) {
        Admin().Exec("INSERT INTO " + Db() + ".attribute(tagid, name, value) VALUES(" + tag + ", '" + name + "', '" +
                     value + "')");
        // Links the attribute inserted just before, found by its highest id, to the style set. It
        // therefore has to run inside the loop, once after each insert.
        Admin().Exec("INSERT INTO " + Db() + ".cacheattribute(cacheid, attributeid) SELECT " + set +
                     ", MAX(attributeid) FROM " + Db() + ".attribute");
    }
    AddLayoutElement("Left", "177px");
    const struct Case {
        const char* userAgent;
        const char* width;
        const char* table;
    } cases[] = {
        {"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)", "620px", "797px"}, // quirks: width and margins only
        {"Firefox/120.0", "626px", "803px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userAgent);
        Request request(t, "", c.userAgent);
        auto& layout = request.Begin(t).Layout();
        EXPECT_EQ(layout.GetTagOuterWidth(std::stol(set), ".pseudobody"), c.width);
        layout.GetLayout(LayoutTypeCurrent);
        EXPECT_THAT(layout.OpenHtml(), HasSubstr("style=\"border: none; width: " + std::string(c.table) + ";\"><tr>"));
    }
    Request request(t);
    // A tag that the style set does not have gives an empty text and not a width of 0px.
    EXPECT_EQ(request.Begin(t).Layout().GetTagOuterWidth(std::stol(set), ".nosuchtag"), "");
}

TEST_F(LayoutTest, TheElementTypeLeavesOutEveryOrAllButTheListedElements) {
    const long first = AddLayoutElement("Top", "", "40%");
    const long second = AddLayoutElement("Top");
    // Type 1 drops the elements, the page's div and the scripts. Type 2 keeps the page's div and
    // the scripts but shows just the listed elements, so an empty list shows none. With type 0 the
    // list has no effect: only the second id is given, yet both elements appear.
    struct Case {
        const char* type;
        std::string ids;
        std::vector<long> shown;
        bool scripts;
    } cases[] = {
        {"1", "", {}, false},
        {"2", "", {}, true},
        {"2", Id(second), {second}, true},
        {"0", Id(second), {first, second}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " [" + c.ids + "]");
        // These settings belong to the page's feature t, not to the layout feature that owns the
        // elements, so one page can leave out elements that the layout still has.
        SetSettings(t, {{"LayoutElementType", c.type}, {"LayoutElementIds", c.ids}});
        Request request(t);
        auto& layout = request.Begin(t).Layout();
        const auto wrappers = layout.GetLayout(LayoutTypeCurrent);
        // The returned pair is the same for all four cases: a plain page table with no elements in
        // it. What the element type changes is seen in OpenHtml, the file links and the onload.
        EXPECT_THAT(wrappers[0], HasSubstr("<table id=\"LOpage\""));
        EXPECT_EQ(wrappers[1], "</td></tr></table></div>");
        for (const long id : {first, second}) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(layout.OpenHtml().find("id=\"LOEl" + Id(id) + "\"") != std::string::npos, shown) << id;
        }
        if (std::string(c.type) == "1") {
            EXPECT_THAT(layout.OpenHtml(), IsEmpty());
        } else {
            EXPECT_THAT(layout.OpenHtml(), HasSubstr("<div id=\"LOpage\""));
        }
        EXPECT_EQ(request.FileLinks(), c.scripts ? "../v/js/wqLayout.js|" : "");
        // The body height is set even when no element is shown, as in the second case; only type 1
        // goes without it.
        EXPECT_EQ(request.Onload().find("wqLayout.SetBodyHeight(0);") != std::string::npos, c.scripts);
    }
}

TEST_F(LayoutTest, AnElementInATextCarriesItsSuffixOnEveryId) {
    const long element = AddLayoutElement("Top", "", "40%");
    // A horizontal navigation is used because it brings both an alignment script, which must name
    // the suffixed cell, and a style sheet link.
    AddZone(element, 1, "nav", "horizontal");
    const std::string zone = Id(ZoneIdOf(element, 1));
    Request request(t);
    auto& layout = request.Begin(t).Layout();
    const std::string html = layout.GetElementContent(element, "3");
    EXPECT_THAT(html, StartsWith("<table id=\"LOEl" + Id(element) + "_3\""));
    EXPECT_THAT(html, HasSubstr("<td id=\"LOZone" + zone + "_3\""));
    // The closing quote right after the zone's id makes this look for the bare id only; the
    // suffixed one goes on with an underscore there.
    EXPECT_THAT(html, Not(HasSubstr("id=\"LOZone" + zone + "\"")));
    EXPECT_THAT(request.Onload(), HasSubstr("wqLayout.SetNavAlign('LOZone" + zone + "_3');"));
    EXPECT_EQ(request.FileLinks(), "../v/js/wqLayout.js|../v/css/wqLayout.css|");
    // the suffix is gone again for the page's own layout
    layout.GetLayout(LayoutTypeCurrent);
    EXPECT_THAT(layout.OpenHtml(), HasSubstr("<table id=\"LOEl" + Id(element) + "\""));
    // the page object's own call gives each element a fresh suffix
    EXPECT_THAT(request.page.GetLayoutElementContent(element),
                ::testing::ContainsRegex("LOEl[0-9]+_[0-9a-fA-F]{32}\""));
}

TEST_F(LayoutTest, AnElementIsLeftOutForAHostileSuffixOrAVisitorWhoMayNotSeeIt) {
    const long element = AddLayoutElement("Top");
    // Each suffix has a character with a meaning of its own in the places an id ends up: a quote,
    // a bracket, a tag, or $1, which a pattern replacement would read as a group.
    for (const char* suffix : {"3'", "a\"b", "x)(", "1$1", "</script>"}) {
        SCOPED_TRACE(suffix);
        Request request(t);
        EXPECT_EQ(request.Begin(t).Layout().GetElementContent(element, suffix), "");
        // The refusal comes before anything is added to the page: not even the script link, which
        // an accepted suffix brings along, is left behind.
        EXPECT_EQ(request.FileLinks(), "");
    }
    EXPECT_THAT(ErrorLog(), HasSubstr("embed suffix"));
    // The suffix "3" is accepted in the test above, so the empty result here can only come from
    // the changed show type.
    Admin().Exec("UPDATE " + Db() + ".layoutelement SET showtype = 1 WHERE elementid = " + Id(element));
    Request request(t);
    EXPECT_EQ(request.Begin(t).Layout().GetElementContent(element, "3"), "");
}

TEST_F(LayoutTest, ANeverConfiguredLayoutFeatureGetsItsFirstElement) {
    Admin().Exec("UPDATE " + Db() + ".feature SET configured = 0 WHERE featureid = " + Id(layout));
    Request request(t);
    auto& page = request.Begin(t);
    auto& pageLayout = page.Layout();
    // GROUP_CONCAT joins the positions of all rows, so the plain "Left" proves that there is
    // exactly one element. The query has to follow the calls above, since starting the page and
    // its layout is what creates that element.
    EXPECT_EQ(Admin().Scalar("SELECT GROUP_CONCAT(position) FROM " + Db() + ".layoutelement"), "Left");
    EXPECT_EQ(page.LayoutStyleSheetId(), pageLayout.LayoutFeature()->StyleSheetId());
    pageLayout.GetLayout(LayoutTypeCurrent);
    EXPECT_THAT(pageLayout.OpenHtml(), HasSubstr("<ul class=\"wqNavListVert\">"));
}

// A failed statement (a deadlock under load while another request builds the same missing set) ends the visit and
// drops its managers while the page renders: the layout stops with error 91 instead of following an empty pointer.
TEST_F(LayoutTest, AVisitEndedWhileTheLayoutRendersStopsItWithError91) {
    const long element = AddLayoutElement("Top");
    ASSERT_GT(element, 0);
    // The three ways into the layout that read from the visit's managers; each one has to notice
    // on its own that they are gone.
    struct Case {
        const char* what;
        std::function<void(Layout&)> render;
    } cases[] = {
        {"the elements", [](Layout& layout) { layout.GetLayout(LayoutTypeCurrent); }},
        {"an element in a text", [element](Layout& layout) { layout.GetElementContent(element, "x"); }},
        {"the pseudo-body width", [](Layout& layout) { layout.GetTagOuterWidth(1, ".pseudobody"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Request request(t);
        auto& layout = request.Begin(t).Layout();
        // The layout is fetched first and the visit ended afterwards, so the layout already exists
        // when its managers disappear. A fresh request per case is needed because the visit cannot
        // be used again.
        request.visit->ShutDown("");
        EXPECT_EQ(wq::test::ErrorNumberOf([&] { c.render(layout); }), ErrorNumber::ObjectVariableNotSet);
    }
}

} // namespace
} // namespace wq::page::test
