// The site search on the set-up's root site: by phrase and by parts, the subtree, the excluded page, hidden and
// dead pages only when asked, one row per page, the rights of the webmaster, a member, a visitor and a user outside
// the group (a deny, and a grant made over a group, find nothing), both orders, the wide rows; the satellite search
// script of a search page whose settings hold quotes, a backslash and a line break, and no file for any other page.

#include "tests/support/ForumFixture.h"

#include "core/features/Feature.h"
#include "core/search/Search.h"
#include "core/search/SearchString.h"
#include "core/sites/Site.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

// Runs searches through a visit's features object and compares what comes back with fixed
// expectations. Each test opens a visit with WebVisit for a user id and a page and takes the
// search from it; pages are addressed through ids looked up by name in the fixture's pages. Which
// pages a search may find is steered by the group list handed in as an argument, so tests can vary
// rights without changing user. Results come back as a paging object whose recordset is walked row
// by row. The script test first stores settings in one visit, then reads them through another.
class SearchTest : public ForumSiteTest {
protected:
    // The page names of the results, in result order.
    static std::vector<std::string> Names(PagingInfo& paging) {
        std::vector<std::string> names;
        // A null recordset ends the loop before its first step, so a search that yields none gives
        // an empty list instead of a crash.
        for (auto rs = paging.GetResultsRs(); rs && !rs->Eof(); rs->MoveNext()) {
            names.push_back(platform::CStr(rs->Fields()["featurename"].Value()));
        }
        return names;
    }
};

TEST_F(SearchTest, ThePhraseFindsThePagesTheUserMayViewOncePerPage) {
    enum Who { Visitor, Member, Outsider, Webmaster };
    struct Case {
        std::string what;
        Who who;
        std::string phrase;
        long root = 0;      // a page name's id, see below
        std::string rootName;
        std::string excluded;
        bool hidden = false, dead = false;
        std::vector<std::string> names; // by page name
    };
    // Names stand in alphabetical order because the comparison is by position. "heron" under
    // Section finds just Child page, while "section" under the same root finds Section, so the
    // root belongs to its own subtree. The last three cases switch on hidden and dead pages and
    // use the webmaster, so an empty result there can come from the phrase alone.
    const std::vector<Case> cases = {
        {"name, keyword and texts", Visitor, "heron", 0, "", "", false, false,
         {"Child page", "Heron watch", "Keyworded", "Two texts"}},
        {"hidden pages when asked", Visitor, "heron", 0, "", "", true, false,
         {"Child page", "Heron watch", "Hidden page", "Keyworded", "Two texts"}},
        {"dead links when asked", Visitor, "heron", 0, "", "", false, true,
         {"Child page", "Dead page", "Heron watch", "Keyworded", "Two texts"}},
        {"the excluded page", Visitor, "heron", 0, "", "Keyworded", false, false,
         {"Child page", "Heron watch", "Two texts"}},
        {"the subtree", Visitor, "heron", 0, "Section", "", false, false, {"Child page"}},
        {"the root itself", Visitor, "section", 0, "Section", "", false, false, {"Section"}},
        {"a column addressed", Visitor, "title=heron", 0, "", "", false, false, {"Heron watch"}},
        {"another column addressed", Visitor, "keyword=wader", 0, "", "", false, false, {"Keyworded"}},
        {"a visitor", Visitor, "kingfisher", 0, "", "", false, false, {"Garden birds"}},
        {"a user outside the group", Outsider, "kingfisher", 0, "", "", false, false, {"Garden birds"}},
        {"a member", Member, "kingfisher", 0, "", "", false, false,
         {"Garden birds", "Kingfisher forum", "Members' notes"}},
        {"the webmaster", Webmaster, "kingfisher", 0, "", "", false, false,
         {"Garden birds", "Kingfisher forum", "Members' notes"}},
        {"an empty phrase", Webmaster, "", 0, "", "", true, true, {}},
        {"an operator only", Webmaster, "OR", 0, "", "", true, true, {}},
        {"a hostile phrase", Webmaster, "' OR 1=1 -- \\", 0, "", "", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A visitor has no user record here and is passed as user id 0.
        const long user = c.who == Member ? memberId : c.who == Outsider ? outsiderId
                                                     : c.who == Webmaster ? webmasterId
                                                                          : 0;
        auto visit = WebVisit(user, pages["Garden birds"]);
        const std::string groups = visit->CurrentUser()->AllUserGroups();
        auto search = visit->Features()->Search();
        // The webmaster's search gets an empty group list and must still find Members' notes, so
        // empty means no restriction by group, not membership of none. Everyone else is searched
        // with the groups of their own visit. An id of 0 stands for no root and no excluded page.
        auto paging = search->GetSearchResults(c.rootName.empty() ? 0 : pages[c.rootName],
                                               c.who == Webmaster ? "" : groups, 100, 0, c.phrase, false, false,
                                               c.excluded.empty() ? 0 : pages[c.excluded], false, c.hidden, c.dead);
        // Comparing whole vectors catches a page listed twice and a wrong order as well as a
        // missing one; the group list is printed on failure.
        EXPECT_EQ(Names(*paging), c.names) << groups;
        // With room for 100 results every match fits on the first page, so the total must equal
        // the number of rows.
        EXPECT_EQ(paging->TotalResults(), static_cast<long>(c.names.size()));
        // The phrase is reported back unchanged, even when it is empty or finds nothing.
        EXPECT_EQ(search->SearchString(), c.phrase);
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(SearchTest, PartsOrderAndWideRows) {
    auto visit = WebVisit(0, pages["Garden birds"]);
    const std::string groups = visit->CurrentUser()->AllUserGroups();
    auto search = visit->Features()->Search();
    // The fourth text holds the words to leave out. "heron" alone matches four pages; leaving out
    // "child" drops Child page and keeps three. The parts are joined into one search string, with
    // a minus before the unwanted word.
    auto byParts = search->GetSearchResultsByParts(0, groups, 10, 0, "heron", "", "", "child", false, false, 0, false,
                                                   false, false);
    EXPECT_THAT(Names(*byParts), ElementsAre("Heron watch", "Keyworded", "Two texts"));
    EXPECT_EQ(search->SearchString(), "heron -child");
    // Must stop the test on null, because the next line dereferences the pointer.
    ASSERT_NE(byParts->SearchString(), nullptr);
    EXPECT_EQ(byParts->SearchString()->WithoutWords(), "child");

    // In navigation order the child comes after the top-level pages.
    auto bySequence = search->GetSearchResults(0, groups, 10, 0, "heron", false, true, 0, false, false, false);
    // Only the child's last place is checked; the order among the three top-level pages is left
    // open.
    const std::vector<std::string> names = Names(*bySequence);
    EXPECT_THAT(names, UnorderedElementsAreArray({"Child page", "Heron watch", "Keyworded", "Two texts"}));
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was found.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "Child page");

    // The wide rows: the main text and the navigation of each page, one row a page; paged.
    auto details = search->GetSearchResults(0, groups, 2, 2, "heron", true, false, 0, false, false, false);
    // The total counts all four matches although a page holds two. FirstResult counts from 1, so
    // the second page of two starts at 3.
    EXPECT_EQ(details->TotalResults(), 4);
    EXPECT_EQ(details->FirstResult(), 3);
    std::vector<std::string> rows;
    for (auto rs = details->GetResultsRs(); rs && !rs->Eof(); rs->MoveNext()) {
        // The navigation column is reduced to a marker, so the check is that it is not null, not
        // what it contains.
        rows.push_back(platform::CStr(rs->Fields()["featurename"].Value()) + "|" +
                       platform::CStr(rs->Fields()["text"].Value()) + "|" +
                       (rs->Fields()["ancestors"].Value().IsNull() ? "" : "ancestors"));
    }
    // In name order the four matches are Child page, Heron watch, Keyworded and Two texts, which
    // leaves the last two for this page. Keyworded shows its main text even though the match lies
    // in its keyword.
    EXPECT_THAT(rows, ElementsAre("Keyworded|<p>Nothing to see.</p>|ancestors",
                                  "Two texts|<p>The first heron.</p>|ancestors"));
}

TEST_F(SearchTest, ADenyAndAGrantOverAGroupFindNothing) {
    auto visit = WebVisit(memberId, pages["Garden birds"]);
    auto search = visit->Features()->Search();
    // The visit stays the member's throughout while the group list changes, so differing results
    // show that the list passed in decides, not the current user.
    const auto found = [&](const std::string& groups) {
        return Names(*search->GetSearchResults(0, groups, 10, 0, "nests", false, false, 0, false, false, false));
    };
    EXPECT_THAT(found(N(members)), ElementsAre("Members' notes"));
    EXPECT_THAT(found(N(visitorGroup)), ElementsAre()); // denied
    // A grant of "View Page" held over another group is no grant of the page.
    const long watchers = visit->UserGroups()->CreateUserGroup("Watchers");
    // Grants reach a page through its permission cache, so the new grant has to be linked to the
    // cache this page already uses.
    const std::string cache = Admin().Scalar("SELECT permissioncacheid FROM " + Db() +
                                             ".feature WHERE featureid = " + N(pages["Members' notes"]));
    const std::string viewPage =
        Admin().Scalar("SELECT permissionid FROM " + Db() + ".permission WHERE permissionname = 'View Page'");
    Admin().Exec("INSERT INTO " + Db() + ".grantpermission(permissionid, groupid, deny, overgroupid) VALUES (" +
                 viewPage + ", " + N(watchers) + ", 0, " + N(members) + ")");
    // LAST_INSERT_ID() is kept per connection and refers to the latest insert, so this must
    // directly follow the grant's insert on the same connection.
    Admin().Exec("INSERT INTO " + Db() + ".cachegrantpermission(cacheid, grantpermissionid) VALUES (" + cache +
                 ", LAST_INSERT_ID())");
    EXPECT_THAT(found(N(watchers)), ElementsAre());
    // Unlike an empty list, which lifts the restriction, a malformed one must match nothing;
    // pasted into a condition as it stands, this text would make it true for every row.
    EXPECT_THAT(found("x) OR (1=1"), ElementsAre()); // not a list of ids: no group
    EXPECT_THAT(found(N(watchers) + "," + N(members)), ElementsAre("Members' notes"));
}

TEST_F(SearchTest, TheSatelliteScriptHoldsTheBoxEscapedForItsStrings) {
    // Declared outside the block because the page id is all that is carried from the visit that
    // stores the settings to the one that reads them.
    long find = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        find = visit->Features()->InsertFeature2(SearchComponent, "Find", 0, 0, false);
        ASSERT_GT(find, 0) << SiteDatabaseFixture::ErrorReports();
        auto feature = visit->Features()->GetFeature(find);
        const auto set = [&](const char* name, const std::string& value) {
            feature->SetSetting(name, "text", platform::Variant(value));
        };
        set("SatSearchPrompt", "Say \"hi\" it's a\\b\n</script>");
        set("SatDefaultInput", "Type 'here'");
        set("SatSearchTarget", "Current Window");
        set("TargetInstanceIds", "12, x\"><script>, 14");
        set("SatBottomRowContent", "Bottom");
        // Comes after all five SetSetting calls, and the feature is shut down while its visit
        // still exists.
        feature->UpdateSettings();
        feature->ShutDown();
    }
    auto visit = WebVisit(0, find);
    const std::string url = visit->FullCurrentUrl();
    // Cuts the last slash and what follows, so "dir/page.wq" becomes "dir"; the expected links add
    // their own slash.
    const std::string base = url.substr(0, url.rfind('/'));
    const std::string name = "satellitesearch" + N(site) + "_" + N(find) + ".js";
    EXPECT_EQ(visit->Features()->Search()->GetSatelliteSearchLink(find),
              "<script type=\"text/javascript\" src=\"" + base + "/" + name + "\"> </script>");
    const std::filesystem::path file = std::filesystem::path(visit->SitePath()) / N(find) / name;
    // Binary mode keeps the bytes as written, so the later check for line breaks sees the real
    // content.
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string script = bytes.str();
    // The text is escaped twice: \\\" here is \" in the file, which the script reads as a plain
    // quote. Closing tags appear as <\/ so that they cannot end a surrounding script element. The
    // prompt's line break becomes a backslash and an n. The default input sits in a single-quoted
    // attribute, so its apostrophes become &#39;. Of the three target ids the middle one is no
    // number and is dropped, leaving fields for 12 and 14.
    const std::string markup =
        "<table border=0 cellpadding=0 cellspacing=0 class=sat-searchbox width=200 height=40>"
        "<form name=\\\"satsearch\\\" action=\\\"" + base + "/search.wq\\\" method=\\\"post\\\" >"
        "<input type=\\\"hidden\\\" name=\\\"action\\\" value=\\\"search\\\">"
        "<input type=\\\"hidden\\\" name=\\\"SearchInstance12\\\" value=\\\"1\\\">"
        "<input type=\\\"hidden\\\" name=\\\"SearchInstance14\\\" value=\\\"1\\\">"
        "<tr><td class=sat-searchinputprompt>Say \\\"hi\\\" it\\'s a\\\\b\\n<\\/script><\\/td>"
        "<td><input class=sat-searchinputfield type=text maxlength=50 name=searchstring value=\\'Type &#39;here&#39;\\' "
        "onfocus=\\'this.value=\\\"\\\";\\'><\\/td>"
        "<td class=sat-searchbutton><a href=\\'javascript:document.forms[\\\"satsearch\\\"].submit();\\'>Go<\\/a>"
        "<\\/td><\\/tr><tr><td colspan=3 class=sat-searchbottomrow>Bottom<\\/td><\\/tr><\\/form><\\/table>";
    EXPECT_TRUE(script.starts_with("document.write(\"")) << script;
    // Only the last write is compared in full; the script opens with another write whose content
    // is left open.
    EXPECT_TRUE(script.ends_with(");document.write(\"" + markup + "\");")) << script;
    // A raw line break inside a quoted script string is a syntax error.
    EXPECT_EQ(script.find('\n'), std::string::npos);
    // Where node is installed the script parses.
    if (std::system("command -v node >/dev/null 2>&1") == 0) {
        const std::string check = "node --check " + file.string() + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0) << script;
    }

    // Any other page, and an id naming no page, write nothing.
    for (const long other : {pages["Garden birds"], 999999L}) {
        const std::string otherName = "satellitesearch" + N(site) + "_" + N(other) + ".js";
        // A tag is still returned for these ids, but its address starts at the root slash instead
        // of the base of the current page.
        EXPECT_EQ(visit->Features()->Search()->GetSatelliteSearchLink(other),
                  "<script type=\"text/javascript\" src=\"/" + otherName + "\"> </script>");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(visit->SitePath()) / N(other) / otherName));
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
