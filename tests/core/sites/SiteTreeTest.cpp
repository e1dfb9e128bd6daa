// The site tree on rows made by the test: the descendant and domain tests, the ancestors rebuild, moves with their
// refusals, the statistics restart they ask for, the suspension cascade with its e-mails, and the owner groups a
// move fills.

#include "tests/core/sites/TreeFixture.h"

#include "core/common/Common.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/TempFolder.h"

#include <filesystem>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests start from a chain of three sites: kTop (91001) under the root id 0, kReseller (91002)
// below it and kCustomer (91003) below that. Row adds further sites, given as id, parent and
// owning user.
class SiteTreeTest : public TreeTest {};

TEST_F(SiteTreeTest, DescendantAndAncestorTestsMatchWholeIds) {
    Row(4567, kCustomer);
    // 45 is a real site whose digits begin 4567, so a match on part of an id would wrongly report
    // it as an ancestor.
    Row(45, kTop);
    auto visit = Visit();
    auto site = visit->Sites()->GetSite(4567);
    EXPECT_TRUE(site->IsDescendantOf(4567));
    EXPECT_TRUE(site->IsDescendantOf(kReseller));
    EXPECT_TRUE(site->IsDescendantOf(0));
    EXPECT_FALSE(site->IsDescendantOf(45));
    struct Case {
        const char* list;
        bool expected;
    };
    // The list is split at commas: blanks around an id are accepted, text and empty entries match
    // nothing and raise no error, one hit is enough, and the site's own id counts.
    for (const Case& c : {Case{"", false}, Case{"abc", false}, Case{",,", false}, Case{"999, 91002", true},
                          Case{"45", false}, Case{"4567", true}}) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(site->HasAncestorIn(c.list), c.expected);
    }
}

TEST_F(SiteTreeTest, HasDescendantCountsBinnedChildrenButNotHardDeletedOnes) {
    Row(50, kTop);
    // The last two arguments of Row extend the column list and the value list of the insert, so
    // they must name as many columns as values.
    Row(51, 50, 0, ", deleted", ", -1");
    Row(60, kTop);
    Row(61, 60, 0, ", deleted, harddeleted", ", -1, -1");
    auto visit = Visit();
    EXPECT_TRUE(visit->Sites()->GetSite(50)->HasDescendant());
    EXPECT_FALSE(visit->Sites()->GetSite(60)->HasDescendant());
    EXPECT_FALSE(visit->Sites()->GetSite(kCustomer)->HasDescendant());
}

TEST_F(SiteTreeTest, DomainsOfTheSiteAndItsAncestorsCountAndAQuoteStaysInsideTheText) {
    // Site 70 hangs directly under 0, outside the customer's line of ancestors, so its domain must
    // not count.
    Row(70, 0);
    Admin().Exec({"INSERT INTO wq_wendquill.domain(siteid, domainname) VALUES(91001, 'top.example'), "
                  "(91003, 'b.example'), (91003, 'a.example'), (70, 'other.example'), (91003, 'o''brien.example')"});
    auto visit = Visit();
    auto site = visit->Sites()->GetSite(kCustomer);
    EXPECT_TRUE(site->IsDescendantOfDomain("top.example"));
    EXPECT_TRUE(site->IsDescendantOfDomain("o'brien.example"));
    EXPECT_FALSE(site->IsDescendantOfDomain("other.example"));
    // Pasted into the statement, this text would close the literal and make the condition true for
    // every row. Compared as one whole name it matches no domain.
    EXPECT_FALSE(site->IsDescendantOfDomain("x' OR '1'='1"));
    auto rs = site->GetDomainRs();
    std::vector<std::string> names;
    for (; !rs->Eof(); rs->MoveNext()) {
        names.push_back(platform::CStr(rs->Fields()["domainname"].Value()));
    }
    // The names come back sorted although b was inserted before a. The parent's top.example is
    // absent: the recordset holds the site's own domains, while the test above looks up the tree.
    EXPECT_THAT(names, ElementsAre("a.example", "b.example", "o'brien.example"));
    EXPECT_EQ(site->GetLogonLink(), "../0/");
}

TEST_F(SiteTreeTest, TheNewSiteMailIsSentOnlyInAWebRequest) {
    auto visit = Visit();
    // The visit has no web request behind it, so even an event id other than 0 leads to no mail.
    visit->Sites()->GetSite(kCustomer)->FireNewSiteEmailEvent(12);
    EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(SiteTreeTest, RebuildingFromTheTopRewritesEveryListAndFromASiteOnlyItsSubtree) {
    Row(40, kCustomer);
    Row(41, 40);
    Row(80, 0);
    Admin().Exec("UPDATE wq_wendquill.site SET ancestors = 'stale'");
    auto visit = Visit();
    // The starting site's list is put right by hand, while those above it stay stale. The correct
    // lists expected below it therefore cannot have come from its ancestors' lists.
    Set(kCustomer, "ancestors = ',0,91001,91002,91003,'");
    visit->Sites()->RebuildAncestors(kCustomer);
    // Sites outside the subtree, here 80 and the two above the customer, must keep even a wrong
    // list.
    EXPECT_THAT(AncestorRows(), ElementsAre("40:,0,91001,91002,91003,40,", "41:,0,91001,91002,91003,40,41,", "80:stale",
                                            "91001:stale", "91002:stale", "91003:,0,91001,91002,91003,"));
    // Starting at 0 takes in every branch at the root, so 80 is rewritten as well as 91001 and its
    // descendants.
    visit->Sites()->RebuildAncestors(0);
    EXPECT_THAT(AncestorRows(),
                ElementsAre("40:,0,91001,91002,91003,40,", "41:,0,91001,91002,91003,40,41,", "80:,0,80,",
                            "91001:,0,91001,", "91002:,0,91001,91002,", "91003:,0,91001,91002,91003,"));
    visit->Sites()->RebuildAncestors(12345); // no row: nothing
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(SiteTreeTest, ARebuildThatWouldOverflowTheColumnRaisesBeforeItsFirstWrite) {
    long parent = kCustomer;
    // The customer's list has 21 characters and each level adds six digits and a comma. Level 33
    // reaches 252, level 34 would be 259.
    for (long id = 100001; id <= 100040; ++id) { // 40 levels of seven characters pass 255
        Admin().Exec("INSERT INTO wq_wendquill.site(siteid, parentsiteid, ancestors) VALUES(" + std::to_string(id) +
                     ", " + std::to_string(parent) + ", 'old')");
        parent = id;
    }
    auto visit = Visit();
    try {
        visit->Sites()->RebuildAncestors(kCustomer);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 5);
        // The message must name a site of the chain; 1000 is what the ids 100001 to 100040 have in
        // common at their start.
        EXPECT_THAT(e.Description(), ::testing::HasSubstr("1000"));
    }
    // The first 33 lists would have fitted, yet they are unwritten too: the lengths of the whole
    // subtree are checked before anything is stored.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.site WHERE ancestors = 'old'"), "40");
}

TEST_F(SiteTreeTest, RefusedMovesChangeNothing) {
    // This child also gives the customer a descendant, which the template case below depends on.
    Row(40, kCustomer, 8);
    // User 9 exists at the reseller so that the last move below can fail for its branch and not
    // for a missing user.
    AddUser(kReseller, 9, "nine");
    auto visit = Visit();
    auto sites = visit->Sites();
    const auto before = AncestorRows();
    struct Case {
        const char* what;
        long site;
        long parent;
        long user;
    };
    // A user of 0 asks for a template site, which may have no children: the customer has 40, so
    // that case is refused. Its move to user 77 fails because the top site has no such user.
    for (const Case& c :
         {Case{"under itself", kReseller, kReseller, 0}, Case{"under a descendant", kReseller, 40, 0},
          Case{"to a user the parent lacks", kCustomer, kTop, 77},
          Case{"with children, as a template", kCustomer, kTop, 0}, Case{"to a parent without a row", 40, 555, 0}}) {
        SCOPED_TRACE(c.what);
        auto site = sites->GetSite(c.site);
        EXPECT_FALSE(site->Move2(*sites->GetSite(c.parent), c.user));
    }
    {
        SCOPED_TRACE("outside the requesting site's branch");
        // This visit acts for the customer. Site 40 is within its branch, but the new parent lies
        // above it, and both ends of a move have to be inside.
        auto bound = SiteBoundVisit(kCustomer);
        auto boundSites = bound->Sites();
        EXPECT_FALSE(boundSites->GetSite(40)->Move2(*boundSites->GetSite(kReseller), 9));
    }
    // A refusal must come before any side effect: no list rewritten, no statistics or mail call
    // recorded and no billing period opened.
    EXPECT_EQ(AncestorRows(), before);
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.sitebillingdetails"), "0");
}

TEST_F(SiteTreeTest, AMoveRewritesTheSubtreeRestartsItsPeriodsAndDropsThePlan) {
    // The binned customer, with children 41 and 42 (42 binned too) and plan 5, moves under the top site, owned by
    // its user 7; 30 and 43 lie outside the subtree.
    Row(30, kTop);
    Row(41, kCustomer, 1);
    Row(42, kCustomer, 1, ", deleted", ", -1");
    Row(43, kReseller);
    Set(kCustomer, "chargingplanid = 5, deleted = -1, template = -1");
    Admin().Exec("INSERT INTO wq_wendquill.chargingplan(id, siteid) VALUES(5, 91002)");
    AddUser(kTop, 7, "seven");
    AddGroup(kCustomer, "owner");
    auto visit = Visit();
    auto sites = visit->Sites();
    auto site = sites->GetSite(kCustomer);
    // This reads the row before the move, so the object holds the old values. That makes the last
    // check of the test meaningful: without a fresh read the parent would still be the reseller.
    ASSERT_TRUE(site->Deleted());
    ASSERT_TRUE(site->Move2(*sites->GetSite(kTop), 7));
    // Site 41 goes from ,0,91001,91002,91003,41, to ,0,91001,91003,41, as the reseller drops out.
    // The binned 42 is rewritten as well, or its list would be wrong once it is restored.
    EXPECT_THAT(AncestorRows(), ElementsAre("30:,0,91001,30,", "41:,0,91001,91003,41,", "42:,0,91001,91003,42,",
                                            "43:,0,91001,91002,43,", "91001:,0,91001,", "91002:,0,91001,91002,",
                                            "91003:,0,91001,91003,"));
    // A move to a user takes the site out of the bin and clears its template flag and plan;
    // whether it is started stays as it was.
    EXPECT_EQ(Column(kCustomer, "CONCAT(parentsiteid, '/', parentsiteuserid, ' plan ', chargingplanid, ' template ', "
                                "template, ' deleted ', deleted, ' started ', sitestarted)"),
              "91001/7 plan 0 template 0 deleted 0 started -1");
    // The statistics saw the old position (plain ancestors without the site, the live sites of the subtree) and the
    // old plan's invoices were adjusted; the new period records the new place and no plan.
    EXPECT_THAT(Calls(), ElementsAre("stats 0,91001,91002|41", "adjust 5 sites 91003"));
    // Exactly one period is expected for the site. Its list ends with the site itself, unlike the
    // one handed to the statistics.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(chargingplanid, ' ', parentsiteid, ' ', parentsiteuserid, ' ', "
                             "ancestors, ' ', finishdate) FROM wq_wendquill.sitebillingdetails WHERE siteid = 91003"),
                ElementsAre("0 91001 7 ,0,91001,91003, 3001-01-01 00:00:00"));
    EXPECT_THAT(Members(kCustomer, "owner"), ElementsAre("seven"));
    EXPECT_EQ(site->ParentSiteId(), kTop); // the row is read again
}

TEST_F(SiteTreeTest, AMoveWithoutAUserMakesATemplateSiteAndEmptiesItsOwnerGroups) {
    AddUser(kCustomer, 3, "owner-of-customer", "owner");
    Row(30, kTop);
    auto visit = Visit();
    auto sites = visit->Sites();
    // The customer has no children here, so the move without a user is allowed, unlike the one in
    // the refusals above.
    ASSERT_TRUE(sites->GetSite(kCustomer)->Move2(*sites->GetSite(30), 0));
    EXPECT_EQ(Column(kCustomer, "CONCAT(template, ' ', parentsiteuserid, ' ', ancestors)"), "-1 0 ,0,91001,30,91003,");
    EXPECT_THAT(Members(kCustomer, "owner"), IsEmpty());
}

TEST_F(SiteTreeTest, AMoveToAUserFillsOnlyEmptyOwnerGroups) {
    AddUser(kTop, 7, "seven");
    // This owner of the new parent is the candidate for the customer's reseller group; that he is
    // missing there below shows that a group with a member is skipped.
    AddUser(kTop, 2, "top-owner", "owner");
    AddGroup(kCustomer, "owner");
    AddUser(kCustomer, 5, "kept-reseller", "reseller");
    auto visit = Visit();
    auto sites = visit->Sites();
    ASSERT_TRUE(sites->GetSite(kCustomer)->Move2(*sites->GetSite(kTop), 7));
    EXPECT_THAT(Members(kCustomer, "owner"), ElementsAre("seven"));
    EXPECT_THAT(Members(kCustomer, "reseller"), ElementsAre("kept-reseller"));
    // The parent's user is copied into the moved site's own database together with the stored
    // password hash.
    EXPECT_EQ(Admin().Scalar("SELECT password FROM wq_91003.security WHERE username = 'seven'"), "hash-seven");
}

TEST_F(SiteTreeTest, AddParentUsersWithoutAnOwningUserFillsOnlyTheResellerGroup) {
    AddUser(kTop, 2, "top-owner", "owner");
    AddGroup(kCustomer, "owner");
    AddGroup(kCustomer, "reseller");
    auto visit = Visit();
    auto owner = visit->Users()->GetUser(kTop, 2);
    // User id 0 stands for no owning user. Both objects are held in variables because the call
    // below gets plain pointers, which must stay valid until it returns.
    auto nobody = visit->Users()->GetUser(kTop, 0);
    visit->Sites()->AddParentUsersToSite(kCustomer, owner.get(), nobody.get());
    EXPECT_THAT(Members(kCustomer, "reseller"), ElementsAre("top-owner"));
    EXPECT_THAT(Members(kCustomer, "owner"), IsEmpty());
}

TEST_F(SiteTreeTest, AMoveUnderASuspendedBranchSuspendsTheSiteFromAbove) {
    Row(30, kTop, 0, ", autosuspended", ", -1");
    // The new parent is itself suspended just from above, by 30. The moved site must inherit that
    // too, not only a suspension set directly on its parent.
    Row(31, 30, 0, ", upstreamautosuspended", ", -1");
    AddUser(kTop, 7, "seven");
    // The key joins the site id and its site manager feature id, so these settings apply once the
    // next statement sets that feature to 66. The 4 is the event id that reappears in the expected
    // mail.
    siteManagerSettings_["91001/66"] = {{"UpstreamSuspendedEmailEvent", "4"}};
    Set(kTop, "sitemanagerfeatureid = 66");
    auto visit = Visit();
    auto sites = visit->Sites();
    ASSERT_TRUE(sites->GetSite(kCustomer)->Move2(*sites->GetSite(31), 0));
    EXPECT_EQ(Column(kCustomer, "upstreamautosuspended"), "-1");
    EXPECT_THAT(Calls(), ::testing::Contains("mail 91001/4 upstream 91003"));
}

// The list of 30 has 12 characters and that of the customer 21. With 34 levels of seven
// characters, 238 in all, the longest list is 250 or 259 against a limit of 255.
TEST_F(SiteTreeTest, AMoveWhoseListsWouldNotFitTheirColumnIsRefused) {
    // 34 levels of six-digit ids fit below 30 (250 characters) but not below the customer (259).
    Row(30, kTop);
    long parent = 30;
    for (long id = 200001; id <= 200034; ++id) {
        Row(id, parent, id == 200001 ? 8 : 1);
        parent = id;
    }
    // The user exists at the new parent, so the length of the lists is the one reason left to
    // refuse. Move2 answers with false here, whereas RebuildAncestors raises an error.
    AddUser(kCustomer, 8, "eight");
    const auto before = AncestorRows();
    auto visit = Visit();
    auto sites = visit->Sites();
    EXPECT_FALSE(sites->GetSite(200001)->Move2(*sites->GetSite(kCustomer), 8));
    EXPECT_EQ(AncestorRows(), before);
    EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(SiteTreeTest, AMoveUnderASuspendedResellerIsSuspendedFromAbove) {
    // The real e-mail service formats the upstream suspension (the site has no such template: nothing is sent).
    Row(30, kTop, 0, ", autosuspended", ", -1");
    Row(31, 30, 0, ", upstreamautosuspended", ", -1");
    auto visit = Visit();
    visit->SetEmailsFactory({});
    auto sites = visit->Sites();
    // An error number of 0 means that nothing was raised. The result of the move is not looked at
    // here; the rows checked next show that it went through.
    EXPECT_EQ(ErrorNumberOf([&] { sites->GetSite(kCustomer)->Move2(*sites->GetSite(31), 0); }), 0);
    EXPECT_THAT(AncestorRows(), ::testing::Contains("91003:,0,91001,30,31,91003,"));
    EXPECT_EQ(Column(kCustomer, "CONCAT(parentsiteid, ' ', upstreamautosuspended)"), "31 -1");
    EXPECT_THAT(Calls(), ElementsAre("stats 0,91001,91002|91003"));
}

TEST_F(SiteTreeTest, DeletingLogDataRestartsThePeriodsAndRequestsTheDeletionUpToNow) {
    namespace fs = std::filesystem;
    const std::string queue = SiteDatabaseFixture::UseTestInstallation() + "/BackgroundService";
    // The queue is emptied first, so each file found later is a request made by this test.
    fs::remove_all(queue);
    fs::create_directories(queue);
    auto visit = SiteBoundVisit(kTop);
    // Ten days ahead puts the wished end on another calendar day than now, even if midnight passes
    // during the test.
    const platform::Date later = platform::DateAdd("d", 10, platform::Now());
    EXPECT_NE(visit->Sites()->GetSite(kCustomer)->DeleteLogData(5, later), "");
    EXPECT_THAT(Calls(), ElementsAre("stats 0,91001,91002|91003"));
    std::string request;
    for (const auto& entry : fs::directory_iterator(queue)) {
        if (entry.is_regular_file()) {
            request += FileContents(entry.path());
        }
    }
    EXPECT_THAT(request, ::testing::HasSubstr("ObjSiteId=\"91003\""));
    // The first ten characters are the date part. Its absence shows that an end in the future was
    // not passed on to the request.
    EXPECT_THAT(request,
                ::testing::Not(::testing::HasSubstr(Common::SqlDateTime(platform::Variant(later)).substr(0, 10))));
    // A site outside the requesting site's branch: nothing.
    calls_.list.clear();
    // The reseller lies above the customer this visit acts for. The recorded calls were cleared
    // before, so an empty list proves that no periods were restarted.
    auto bound = SiteBoundVisit(kCustomer);
    EXPECT_EQ(bound->Sites()->GetSite(kReseller)->DeleteLogData(5, later), "");
    EXPECT_THAT(Calls(), IsEmpty());
}

// ---------------------------------------------------------------- the suspension cascade

class SuspensionTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // User 17 of 91001 owns 20; below it the live sites 21 and 22 and a deleted 23; 25 (another owner) and 125,
        // 205 whose ids end in the same digits lie elsewhere.
        Row(20, kTop, 17);
        // Sites 21 and 22 belong to user 1, not to 17, so they can be reached solely through their
        // position below 20.
        Row(21, 20, 1);
        Row(22, 21, 1);
        Row(23, 20, 1, ", deleted", ", -1");
        Row(25, kTop, 9);
        Row(125, kTop, 9);
        Row(205, 25, 1);
        AddUser(kTop, 17, "seventeen");
        // These settings have no effect until a test gives the top site the site manager feature
        // 66; the test without that feature depends on this.
        siteManagerSettings_["91001/66"] = {{"SuspendedEmailEvent", "3"}, {"UpstreamSuspendedEmailEvent", "4"}};
    }
    // The limit of 1000 leaves out the three sites of the base chain, and the fixed order lets the
    // tests compare the list as a whole.
    static std::vector<std::string> Flags() {
        return Admin().Rows("SELECT CONCAT(siteid, ' ', autosuspended, ' ', upstreamautosuspended) FROM "
                            "wq_wendquill.site WHERE siteid < 1000 ORDER BY siteid");
    }
};

TEST_F(SuspensionTest, SuspendingAUserFlagsItsSitesAndEverythingBelowAndMailsTheLiveOnes) {
    Set(kTop, "sitemanagerfeatureid = 66");
    auto visit = Visit();
    visit->Sites()->AutoSuspendUserSites(kTop, 17);
    // The user's own site gets the automatic flag and those below it the upstream flag, the
    // deleted 23 included, which gets no mail.
    EXPECT_THAT(Flags(), ElementsAre("20 -1 0", "21 0 -1", "22 0 -1", "23 0 -1", "25 0 0", "125 0 0", "205 0 0"));
    // The order is part of the check: the mails for the sites below go out before the one for the
    // suspended site itself.
    EXPECT_THAT(Calls(),
                ElementsAre("mail 91001/4 upstream 21", "mail 91001/4 upstream 22", "mail 91001/3 suspended 20"));
}

TEST_F(SuspensionTest, WithoutASiteManagerFeatureTheFlagsAreSetAndNoMailGoes) {
    auto visit = Visit();
    visit->Sites()->AutoSuspendUserSites(kTop, 17);
    EXPECT_THAT(Flags(), ElementsAre("20 -1 0", "21 0 -1", "22 0 -1", "23 0 -1", "25 0 0", "125 0 0", "205 0 0"));
    // The events are fetched for id 0 and send nothing; no event of id 1 or more was fired.
    EXPECT_THAT(Calls(), ElementsAre("mail 91001/0 upstream 21", "mail 91001/0 upstream 22"));
}

TEST_F(SuspensionTest, AChildSuspendedByHandGetsNoSuspensionMailAndAnUpstreamOneIsLeftAlone) {
    Set(kTop, "sitemanagerfeatureid = 66");
    // Site 20 is already suspended by hand, so no mail announces it again; 21 and 22 below it are
    // still told.
    Set(20, "suspended = -1");
    // Site 26 already counts as suspended from above. It gets its own flag, but the cascade goes
    // no further: 27 was left unflagged on purpose, so that a descent into it would show.
    Row(26, kTop, 17, ", upstreamautosuspended", ", -1");
    Row(27, 26, 1);
    auto visit = Visit();
    visit->Sites()->AutoSuspendUserSites(kTop, 17);
    EXPECT_THAT(Calls(), ElementsAre("mail 91001/4 upstream 21", "mail 91001/4 upstream 22"));
    EXPECT_EQ(Column(26, "autosuspended"), "-1");
    EXPECT_EQ(Column(27, "upstreamautosuspended"), "0");
}

TEST_F(SuspensionTest, ReleaseKeepsTheSubtreeADeeperSuspendedAccountHolds) {
    auto visit = Visit();
    visit->Sites()->AutoSuspendUserSites(kTop, 17);
    Set(21, "autosuspended = -1"); // the owner of 21 at 20 is suspended too
    visit->Sites()->ReleaseUserSites(kTop, 17);
    // Release clears 20 and the upstream flags of 21 and 23. Site 21 keeps its own automatic flag,
    // and because of it 22 stays suspended from above.
    EXPECT_THAT(Flags(), ElementsAre("20 0 0", "21 -1 0", "22 0 -1", "23 0 0", "25 0 0", "125 0 0", "205 0 0"));
}

} // namespace
} // namespace wq::test
