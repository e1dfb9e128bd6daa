// The site trees kept between renderings, with the query cache on, on the root site made by the set-up: a kept tree
// gives the bytes a fresh rendering gives (plain tree and script tree), every kind of change made through the
// system's managers shows in the very next rendering, visitors of different groups each get their own tree, the
// number of trees kept stays within its bound, and with the query cache off nothing is kept.

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/request/data/QueryCache.h"
#include "core/styles/Permissions.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "page/components/SiteTreeMemo.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>

namespace wq::page::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Compares renderings made from a kept tree with renderings made from nothing. Render draws the
// whole page holding the tree and returns its html, onload script and file links; RenderFresh
// empties the memo first. The memo's hit count tells which of the two really happened, so equal
// bytes alone are not taken as proof of a kept tree. The memo and the query cache are shared by
// the whole process, so SetUp and TearDown configure and clear them around each test. A page's
// first rendering may write missing sets and is then not kept, so tests render once before they
// count hits.
class SiteTreeMemoTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto features = visit->Features();
        sub = features->InsertFeature2(SectionComponent, "Sub", sectionNav, 0, false);
        deep = features->InsertFeature2(SecurePageComponent, "Deep", NavId(sub), 0, false);
        tree = features->InsertFeature2(SiteTreeComponent, "Tree", 0, 0, false);
        // One zero id makes the whole product zero, so a single check covers the three inserts.
        Require(sub * deep * tree > 0, "the pages were not inserted");
        auto feature = features->GetFeature(tree);
        // Deep lies three levels below the site: section, Sub, Deep. With both numbers at 4 the
        // tree loads that far, which the first test relies on when it looks for "Deep".
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"TreeRootType", "0"},
                                          {"OpenUntilDepth", "4"},
                                          {"Depth", "4"}}) {
            feature->SetSetting(name, "text", platform::Variant(value));
        }
        feature->UpdateSettings();
        // The ids of the webmaster and of the visitor group are looked up by name, since they are
        // given out when the site is made.
        webmaster = std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'webmaster'"));
        visitorGroup =
            std::stol(Admin().Scalar("SELECT groupid FROM " + Db() + ".group_table WHERE groupname = 'visitor'"));
    }
    void SetUp() override {
        // The memo keeps trees only while the query cache is on, so the cache gets a size here:
        // 64u << 20 is 67,108,864. Clearing the memo then makes each test start without trees left
        // by the one before.
        QueryCache::Instance().Configure(64u << 20, std::chrono::seconds(30));
        SiteTreeMemo::Instance().Clear();
    }
    void TearDown() override {
        // Size 0 turns the query cache off again, so tests of other suites in the same process run
        // without it.
        QueryCache::Instance().Configure(0, std::chrono::seconds(30));
        SiteTreeMemo::Instance().Clear();
    }

    // The defaulted comparison covers all three texts, so a kept tree that forgot its onload
    // script or its style sheet link would be unequal.
    struct Drawn {
        std::string html, onload, links;
        bool operator==(const Drawn&) const = default;
    };
    // The page's text holding the tree, rendered whole for a page without scripts or with them, for the user (0:
    // the anonymous visitor); the tree's number, new on every rendering, written "#".
    static Drawn Render(long featureId, bool noScript, const std::string& query = {}, long userId = 0) {
        // With "x=1" this gives "NoScript=1&x=1" for the plain tree and "x=1" for the script tree;
        // with an empty query the plain tree gets "NoScript=1" with no trailing "&".
        Request request(featureId, (noScript ? std::string("NoScript=1") : std::string()) +
                                       (query.empty() || !noScript ? "" : "&") + query);
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"SERVER_NAME", "localhost"},
                                          {"SERVER_PORT", "8080"},
                                          {"LOCAL_ADDR", "127.0.0.1"}}) {
            request.consumer->context->Request().SetServerVariable(name, value);
        }
        // For 0 no user is set, and the request stays with the visitor it began with.
        if (userId > 0) {
            request.visit->SetCurrentUser2(userId, "192.0.2.7");
        }
        Drawn drawn;
        // Runs inside WQMain, which is why it can fill the local result by reference. The tree has
        // to be formatted first: drawing it adds to the page's onload script and file links, which
        // are read after it.
        request.consumer->body = [&] {
            drawn.html = request.Format("<#Embed.0." + Id(tree) + "#>");
            drawn.onload = request.page.GetPageOnload();
            drawn.links = request.page.GetFileLinksHtml();
            return drawn.html;
        };
        request.page.WQMain(request.consumer, nullptr, WqPageConsumerWebPage);
        std::smatch number;
        // The number is taken from the id of the tree's div and replaced in all three texts.
        // Without this no two renderings would be equal.
        if (std::regex_search(drawn.html, number, std::regex("id=\"TreeDiv([^\"]+)\""))) {
            const std::string n = number[1].str();
            for (std::string* text : {&drawn.html, &drawn.onload, &drawn.links}) {
                // The replacement is one character long, so going on at the next position steps
                // just past it.
                for (auto at = text->find(n); at != std::string::npos; at = text->find(n, at + 1)) {
                    text->replace(at, n.size(), "#");
                }
            }
        }
        return drawn;
    }
    // The same rendering with nothing kept before it.
    static Drawn RenderFresh(long featureId, bool noScript, const std::string& query = {}, long userId = 0) {
        // The rendering that follows may leave its own tree behind, which is how a later Render
        // with the same arguments becomes a hit.
        SiteTreeMemo::Instance().Clear();
        return Render(featureId, noScript, query, userId);
    }
    // The texts of the plain tree's lines, in order.
    static std::vector<std::string> Lines(const std::string& html) {
        // The title attribute is taken as it stands in the html, so names come back encoded and in
        // document order.
        std::vector<std::string> texts;
        const std::regex title("<span title=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(html.begin(), html.end(), title); it != std::sregex_iterator(); ++it) {
            texts.push_back((*it)[1]);
        }
        return texts;
    }
    // A running count. The tests compare it before and after a rendering and do not rely on its
    // absolute value.
    static std::uint64_t Hits() { return SiteTreeMemo::Instance().Statistics().hits; }

    static inline long sub = 0, deep = 0, tree = 0, webmaster = 0, visitorGroup = 0;
};

TEST_F(SiteTreeMemoTest, AKeptTreeGivesTheBytesOfAFreshRendering) {
    // the first rendering builds the pages' missing setting and permission sets: a build that wrote is not kept
    Render(pageA, true);
    EXPECT_EQ(Render(pageA, true), Render(pageA, true));
    for (const bool noScript : {true, false}) {
        // The third query opens a path of links: each navigation id, from 0 for the site down to
        // Sub, is written as "_" + id + "o0". With tree 20, section 5 and Sub 9 it reads
        // "stc20=_0o0_5o0_9o0".
        for (const std::string& query : {std::string(), std::string("x=1"),
                                         "stc" + Id(tree) + "=_0o0_" + Id(sectionNav) + "o0_" + Id(NavId(sub)) + "o0"}) {
            SCOPED_TRACE(std::string(noScript ? "plain tree" : "script tree") + " " + query);
            const Drawn fresh = RenderFresh(pageA, noScript, query);
            // The plain tree stands in the html and the script tree in the onload text, so both
            // are searched. Without this check two empty trees would pass as equal.
            ASSERT_THAT(fresh.html + fresh.onload, HasSubstr("Deep"));
            const std::uint64_t hits = Hits();
            const Drawn kept = Render(pageA, noScript, query);
            // Exactly one more hit shows that the rendering took the kept tree, not that it built
            // the same bytes again.
            EXPECT_EQ(Hits(), hits + 1);
            EXPECT_EQ(kept, fresh);
        }
    }
    // without the query cache nothing is kept, and the rendering is the same
    const Drawn cached = Render(pageA, false);
    QueryCache::Instance().Configure(0, std::chrono::seconds(30));
    // Cleared after the cache is switched off, so the zero entries checked at the end mean that
    // the two renderings added nothing.
    SiteTreeMemo::Instance().Clear();
    const std::uint64_t hits = Hits();
    EXPECT_EQ(Render(pageA, false), cached);
    EXPECT_EQ(Render(pageA, false), cached);
    EXPECT_EQ(Hits(), hits);
    EXPECT_EQ(SiteTreeMemo::Instance().Statistics().entries, 0U);
}

TEST_F(SiteTreeMemoTest, EveryChangeShowsInTheNextRendering) {
    struct Case {
        std::string what;
        // the change, made through the managers, to the case's own page below the section
        std::function<void(wq::Visit&, long page)> change;
        std::string shown;    // a line the next rendering shows
        std::string notShown; // one it no longer shows
    };
    // Loads the page, lets the case set one property and saves it, so the change goes through the
    // same path as an edit in the system.
    const auto update = [](wq::Visit& visit, long page, const std::function<void(Feature&)>& set) {
        auto feature = visit.Features()->GetFeature(page);
        set(*feature);
        feature->Update();
    };
    const Case cases[] = {
        {"a page added", [](wq::Visit& visit, long) {
             // This case leaves its own page as it is, so it has no line that should vanish.
             visit.Features()->InsertFeature2(SecurePageComponent, "Added page", sectionNav, 0, false);
         }, "Added page", ""},
        {"renamed", [&](wq::Visit& visit, long page) {
             update(visit, page, [](Feature& f) { f.FeatureName("Renamed page"); });
         }, "Renamed page", "Case page"},
        {"hidden", [&](wq::Visit& visit, long page) { update(visit, page, [](Feature& f) { f.Hidden(true); }); },
         "", "Case page"},
        {"a dead link", [&](wq::Visit& visit, long page) {
             update(visit, page, [](Feature& f) { f.DeadLink(true); });
         }, "", "Case page"},
        {"deleted", [](wq::Visit& visit, long page) {
             EXPECT_TRUE(visit.Features()->GetFeature(page)->DeleteFeature(webmaster));
         }, "", "Case page"},
        {"moved below another section", [](wq::Visit& visit, long page) {
             // The line is still in the tree after the move, only in another place. The proof is
             // therefore that the whole rendering differs from the one before and equals a fresh
             // one.
             visit.Navigation()->MoveNavigationRow(site, NavId(page), NavId(sub), 0, false);
         }, "Case page", ""},
        {"its View Page denied to visitors", [](wq::Visit& visit, long page) {
             const auto user = visit.Users()->GetUser(site, webmaster);
             // The renderings of this test are made as the anonymous visitor, so denying the
             // visitor group has to take the line away.
             visit.Permissions()->UpdatePermissionsByXmlString(
                 page, SecurePageComponent, visitorGroup,
                 "<permissions><permission name=\"View Page\" deny=\"true\"/></permissions>", user.get());
         }, "", "Case page"},
    };
    long n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long page = wq::test::SiteDatabaseFixture::SiteVisit(site)->Features()->InsertFeature2(
            SecurePageComponent, "Case page", sectionNav, 0, false);
        ASSERT_GT(page, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
        // Each case has its own query, "case=1", "case=2" and so on, and with it a tree of its
        // own.
        const std::string query = "case=" + Id(++n);
        Render(pageA, true, query); // builds the new page's setting and permission sets: not kept
        const Drawn before = Render(pageA, true, query);
        ASSERT_THAT(Lines(before.html), Contains("Case page"));
        const std::uint64_t hits = Hits();
        ASSERT_EQ(Render(pageA, true, query), before); // kept
        // The hit proves that a tree is kept at the moment of the change. Without it the test
        // would also pass if nothing were ever kept.
        ASSERT_EQ(Hits(), hits + 1);
        {
            // The block ends the visit that makes the change before the next rendering starts with
            // a visit of its own.
            auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
            c.change(*visit, page);
            ASSERT_FALSE(visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
        }
        const Drawn after = Render(pageA, true, query);
        // Render and not RenderFresh is used just above: the memo has to notice the change by
        // itself.
        EXPECT_NE(after, before);
        const auto lines = Lines(after.html);
        if (!c.shown.empty()) {
            EXPECT_THAT(lines, Contains(c.shown));
        }
        if (!c.notShown.empty()) {
            EXPECT_THAT(lines, Not(Contains(c.notShown)));
        }
        // Looking for single lines could miss a tree that is only partly renewed, so the whole
        // output is compared with one built from nothing.
        EXPECT_EQ(after, RenderFresh(pageA, true, query));
        // the case's page goes, the next case starts from the section as it was
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        // For the case that deleted the page the feature found has no positive id, and there is
        // nothing left to delete.
        if (auto feature = visit->Features()->GetFeature(page); feature->FeatureId() > 0) {
            feature->DeleteFeature(webmaster);
        }
    }
}

TEST_F(SiteTreeMemoTest, VisitorsOfDifferentGroupsGetTheirOwnTrees) {
    long insider = 0;
    {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const long members = visit->UserGroups()->CreateUserGroup("Tree insiders");
        ASSERT_GT(members, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
        insider = visit->Users()->CreateUser(site, "treeinsider", "Tree-Pass-12", true)->UserId();
        visit->UserGroups()->AddUserToGroup(site, members, insider);
        const long closed =
            visit->Features()->InsertFeature2(SecurePageComponent, "Members only", sectionNav, 0, false);
        const auto user = visit->Users()->GetUser(site, webmaster);
        // The page is closed to the visitor group and then expressly not denied to the new group,
        // so the two kinds of visitor must get different trees for the same address.
        visit->Permissions()->UpdatePermissionsByXmlString(
            closed, SecurePageComponent, visitorGroup,
            "<permissions><permission name=\"View Page\" deny=\"true\"/></permissions>", user.get());
        visit->Permissions()->UpdatePermissionsByXmlString(
            closed, SecurePageComponent, members,
            "<permissions><permission name=\"View Page\" deny=\"false\"/></permissions>", user.get());
        ASSERT_FALSE(visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
    struct Visitor {
        std::string who;
        long userId;
        bool seesClosed;
    };
    const Visitor visitors[] = {{"anonymous", 0, false}, {"member", insider, true}, {"webmaster", webmaster, true}};
    Render(pageA, true); // builds the new page's setting and permission sets: not kept
    // The first round renders for the three visitors in turn, the second does so again. In the
    // second round their trees are kept side by side, so a tree handed to the wrong visitor shows
    // as a wrong line count.
    for (int round = 0; round < 2; ++round) {
        for (const Visitor& v : visitors) {
            SCOPED_TRACE(v.who + (round == 0 ? " (built)" : " (kept)"));
            const std::uint64_t hits = Hits();
            const auto lines = Lines(Render(pageA, true, {}, v.userId).html);
            // Counting instead of searching also catches a page drawn twice.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "Members only"), v.seesClosed ? 1 : 0);
            if (round == 1) {
                EXPECT_EQ(Hits(), hits + 1);
            }
        }
    }
}

TEST_F(SiteTreeMemoTest, TheTreesKeptStayWithinTheirBound) {
    // Each number makes a different query and so a tree of its own. The 40 beyond the limit force
    // the oldest ones out; with a limit of 100 there would be 140 renderings, and n=40 to n=139
    // would remain.
    const long renderings = static_cast<long>(SiteTreeMemo::kLargest) + 40;
    for (long i = 0; i < renderings; ++i) {
        Render(pageA, false, "n=" + Id(i));
        // Checked after each rendering, so going over the limit for a moment fails too, not just a
        // wrong final state.
        const auto counts = SiteTreeMemo::Instance().Statistics();
        ASSERT_LE(counts.entries, SiteTreeMemo::kLargest);
        ASSERT_LE(counts.bytes, SiteTreeMemo::kLargestBytes);
    }
    // Equality also needs that many trees to fit within kLargestBytes. If the trees of this site
    // grew enough for the byte limit to act first, fewer would be kept and this line would fail.
    EXPECT_EQ(SiteTreeMemo::Instance().Statistics().entries, SiteTreeMemo::kLargest);
    // the last used are kept, the first went
    std::uint64_t hits = Hits();
    Render(pageA, false, "n=" + Id(renderings - 1));
    EXPECT_EQ(Hits(), hits + 1);
    hits = Hits();
    // The tree for n=0 is built again here, so the count of hits stays where it was.
    Render(pageA, false, "n=0");
    EXPECT_EQ(Hits(), hits);
}

} // namespace
} // namespace wq::page::test
