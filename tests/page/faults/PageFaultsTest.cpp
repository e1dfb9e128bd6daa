// Every statement of the requests a visitor and the webmaster send most, failed in turn as a lost server fails it
// (tests/support/StatementFaultHarness.h), through a host started in the test process on a site made as the
// administrator makes one (its mandatory pages, a section with two text pages, a layout element with a navigation
// zone and a text zone, a friendly URL): each faulted run answers 500 or 503 in plain text (or its success, when the
// statement was one whose failure the request reports and goes on without), the host and its workers live on, and
// the same request without a fault succeeds afterwards. The background pass runs its steps in the test process; the
// set-up program runs as a program, armed by its environment, on an empty server, and a second run completes what a
// failed one left.

#include "tests/page/PageHostFixture.h"
#include "tests/page/faults/HostFaultAnswer.h"

#include "tests/browser/FormStandIn.h"
#include "tests/browser/ViewPages.h"
#include "tests/support/FormFieldRows.h"

#include "core/billing/Accounts.h"
#include "core/email/Email.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEventPart.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/request/data/StatementFaults.h"
#include "core/request/visit/SignedCookies.h"
#include "core/request/visit/Visit.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/IIS.h"
#include "core/sites/Site.h"
#include "core/styles/Permissions.h"
#include "core/templates/FormTemplateView.h"
#include "core/users/User.h"
#include "core/users/UserGroup.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "host/BackgroundPass.h"
#include "page/Page.h"
#include "page/runner/PageHelper.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "tests/support/AdminConnection.h"
#include "tests/support/StatementFaultHarness.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wq::host::testing {
namespace {

using test::FaultAnswer;
using test::FaultCase;
using test::SiteDatabaseFixture;

constexpr const char* kAlicePassword = "Quiet-Lantern-27";

std::string Status(const FaultAnswer& answer, std::initializer_list<int> statuses) {
    for (const int status : statuses) {
        if (answer.status == status) {
            return {};
        }
    }
    return "status " + std::to_string(answer.status);
}

class PageFaultsTest : public PageHostTest {
protected:
    static std::string Site() { return std::to_string(kPageSite); }
    static std::string Db() { return "wq_" + Site(); }
    static std::string Id(long id) { return std::to_string(id); }
    static void SetUpTestSuite() {
        PageHostTest::SetUpTestSuite();
        page::RegisterClasses();
        auto& admin = SiteDatabaseFixture::Admin();
        admin.Exec({"UPDATE wq_wendquill.installation SET webmasterusername = 'webmaster'",
                    "INSERT INTO " + Db() +
                        ".group_table(groupname, displayname, sequence) VALUES('owner', 'Owner', 1), ('visitor', "
                        "'Visitor', 2)"});
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        auto features = visit->Features();
        features->InstallMandatoryComponents(kPageSite);
        section = features->InsertFeature2(SectionComponent, "Section", 0, 0, false);
        const long sectionNav = std::stol(
            admin.Scalar("SELECT navigationid FROM " + Db() + ".navigation WHERE featureid = " + Id(section)));
        textPage = features->InsertFeature2(SecurePageComponent, "Text one", sectionNav, 0, false);
        const long secondPage = features->InsertFeature2(SecurePageComponent, "Text two", sectionNav, 0, false);
        admin.Exec({"UPDATE " + Db() + ".text SET text = '<p>The first text.</p>' WHERE featureid = " + Id(textPage),
                    "UPDATE " + Db() + ".text SET text = '<p>The second text.</p>' WHERE featureid = " + Id(secondPage),
                    "INSERT INTO " + Db() + ".directurl(type, intval1, intval2, directurl, sequence) VALUES(0, " +
                        Id(textPage) + ", 0, 'special/offer', 0)"});
        const long layout =
            std::stol(admin.Scalar("SELECT layoutfeatureid FROM wq_wendquill.site WHERE siteid = " + Site()));
        // a top element with a navigation zone and a text zone of its own
        auto element = visit->Features()->Layout()->CreateElement(layout, "Top");
        ASSERT_TRUE(element) << SiteDatabaseFixture::ErrorReports();
        element->Update();
        visit->Features()->Layout()->CreateZone(element->ElementId(), 1, "nav", "horizontal", "|");
        visit->Features()->Layout()->CreateZone(element->ElementId(), 2, "text", "vertical", "");
        visit->Users()->GetOrCreateUser(kPageSite, "alice", kAlicePassword, true);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        visit->ShutDown();
        logon = SiteDatabaseFixture::SiteVisit(kPageSite)->Site()->LogonFeatureId();
        ASSERT_GT(logon, 0);
    }
    void SetUp() override {
        PageHostTest::SetUp();
        Serve(kPageSite);
    }
    static std::string CookieHeader(const HttpResult& result) { return test::CookieHeader(result.Headers("set-cookie")); }
    HttpResult LogIn() {
        HttpClient client;
        return client.Fetch(HttpRequest("http://127.0.0.1:" + std::to_string(port) + PathOf(logon), "POST",
                                        {"Content-Type: application/x-www-form-urlencoded"},
                                        test::LogOnPost(logon, "alice", kAlicePassword)));
    }
    // A web page that answers 200 with a whole document holding `marker`.
    static std::function<std::string(const FaultAnswer&)> WholePage(std::string marker) {
        return [marker](const FaultAnswer& answer) {
            if (std::string wrong = Status(answer, {200}); !wrong.empty()) {
                return wrong;
            }
            if (answer.body.find(marker) == std::string::npos || answer.body.find("</body>") == std::string::npos) {
                return std::string("a page without ") + marker + " or its end";
            }
            return std::string();
        };
    }
    // After the faults the host still serves: a last look that it answers.
    void TearDown() override {
        EXPECT_EQ(Fetch(PathOf(textPage)).status, 200) << SiteDatabaseFixture::ErrorReports();
        PageHostTest::TearDown();
    }

    static inline long section = 0, textPage = 0, logon = 0;
};

TEST_F(PageFaultsTest, TheLogOnPageOfANewAndOfAReturningVisitor) {
    FaultCase newVisitor;
    newVisitor.name = "the log-on page of a new visitor";
    newVisitor.send = [&] { return AnswerOf(Fetch(PathOf(logon))); };
    newVisitor.success = WholePage("value=\"login\"");
    EXPECT_GT(test::FailEveryStatement(newVisitor), 0);

    const std::string returning = CookieHeader(Fetch(PathOf(logon)));
    ASSERT_THAT(returning, ::testing::HasSubstr("userid="));
    FaultCase again = newVisitor;
    again.name = "the log-on page of a returning visitor";
    again.send = [&] { return AnswerOf(Fetch(PathOf(logon), {returning})); };
    EXPECT_GT(test::FailEveryStatement(again), 0);
}

TEST_F(PageFaultsTest, TheLogInAndTheLogOut) {
    FaultCase logIn;
    logIn.name = "the log-in post";
    logIn.send = [&] { return AnswerOf(LogIn()); };
    logIn.success = [](const FaultAnswer& answer) { return Status(answer, {302}); };
    EXPECT_GT(test::FailEveryStatement(logIn), 0);

    std::string cookies;
    FaultCase logOut;
    logOut.name = "the log-out";
    logOut.prepare = [&] { cookies = CookieHeader(LogIn()); };
    logOut.send = [&] { return AnswerOf(Fetch(PathOf(logon) + "?rfid=" + Id(logon) + "&action=logout", {cookies})); };
    logOut.success = [](const FaultAnswer& answer) { return Status(answer, {302}); };
    EXPECT_GT(test::FailEveryStatement(logOut), 0);
}

TEST_F(PageFaultsTest, ATextPageWithItsLayoutNavigationAndTwoTexts) {
    FaultCase page;
    page.name = "a text page";
    page.send = [&] { return AnswerOf(Fetch(PathOf(textPage))); };
    page.success = WholePage("<p>The first text.</p>");
    EXPECT_GT(test::FailEveryStatement(page), 0);
}

TEST_F(PageFaultsTest, ASectionPage) {
    FaultCase page;
    page.name = "a section page";
    page.send = [&] { return AnswerOf(Fetch(PathOf(section))); };
    page.success = [](const FaultAnswer& answer) { return Status(answer, {200, 302}); };
    EXPECT_GT(test::FailEveryStatement(page), 0);
}

// A text page holding a site tree widget over the site's pages: a failed statement of the navigation, the tree's
// root or the widget's settings answers as an error, never as a page whose tree lacks its links.
TEST_F(PageFaultsTest, ATextPageWithASiteTree) {
    long treePage = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        const long tree = visit->Features()->InsertFeature2(SiteTreeComponent, "Tree", 0, 0, false);
        treePage = visit->Features()->InsertFeature2(SecurePageComponent, "Tree page", 0, 0, false);
        ASSERT_GT(tree * treePage, 0) << SiteDatabaseFixture::ErrorReports();
        SiteDatabaseFixture::Admin().Exec("UPDATE " + Db() + ".text SET text = '<p>Pages:</p><#Embed.0." + Id(tree) +
                                          "#>' WHERE featureid = " + Id(treePage));
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    FaultCase page;
    page.name = "a text page with a site tree";
    page.send = [&] { return AnswerOf(Fetch(PathOf(treePage) + "?NoScript=1")); };
    // the tree's links down to the section's second page
    page.success = WholePage(">Text two</a></span>");
    EXPECT_GT(test::FailEveryStatement(page), 0);
}

// The site search page: its results for a linked phrase and for a posted one (which logs the search and counts it
// on the page hit); a failed statement of the search, the count or the page of results answers as an error, never
// as a page that says nothing matched.
TEST_F(PageFaultsTest, TheSearchResultsPage) {
    long search = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        search = visit->Features()->InsertFeature2(SearchComponent, "Find", 0, 0, false);
        ASSERT_GT(search, 0) << SiteDatabaseFixture::ErrorReports();
    }
    FaultCase linked;
    linked.name = "the search results by a link";
    linked.send = [&] { return AnswerOf(Fetch(PathOf(search) + "?searchstring=text")); };
    linked.success = WholePage("Results 1 - 2 of 2");
    EXPECT_GT(test::FailEveryStatement(linked), 0);

    FaultCase posted;
    posted.name = "the search results of a posted phrase";
    posted.send = [&] {
        HttpClient client;
        return AnswerOf(client.Fetch(HttpRequest("http://127.0.0.1:" + std::to_string(port) + PathOf(search), "POST",
                                                 {"Content-Type: application/x-www-form-urlencoded"},
                                                 "action=search&searchstring=text")));
    };
    posted.success = WholePage("Results 1 - 2 of 2");
    EXPECT_GT(test::FailEveryStatement(posted), 0);
}

// The list page of a placed query (a list view of 25 records, 20 a page, its pager above and below; made through the
// managers a user's pages go through): a failed statement of the page, its instance, the query's definition, the
// count or the page of records answers as an error, never as a page that lacks its records, and the records and
// the instance stay as they were.
TEST_F(PageFaultsTest, TheListPageOfAPlacedQuery) {
    test::view::ViewPages pages;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        ASSERT_NO_THROW(pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(25)))
            << SiteDatabaseFixture::ErrorReports();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    auto& admin = SiteDatabaseFixture::Admin();
    const auto state = [&] {
        return admin.Scalar("SELECT COUNT(*) FROM " + Db() + ".form_" + Id(pages.form)) + " " +
               admin.Scalar("SELECT CONCAT(formtemplateid, '/', view, '/', pagesize, '/', type, '/', baseid) FROM " +
                            Db() + ".formtemplateinstance WHERE formtemplateinstanceid = " + Id(pages.listInstance));
    };
    const auto before = state();
    FaultCase list;
    list.name = "the list page of a placed query";
    list.send = [&] {
        return AnswerOf(
            Fetch(PathOf(pages.listPage) + "?startpointt" + Id(pages.query) + "i" + Id(pages.listInstance) + "=20"));
    };
    // the second page: records 21 to 25
    list.success = WholePage("Item 21");
    list.whole = [&] { EXPECT_EQ(state(), before); };
    EXPECT_GT(test::FailEveryStatement(list), 0);
}

// The list page of a query over an external lookup feed whose target form holds the records (do-lookup type 1: the
// lookup's finder looks there first and sends nothing): a failed statement of the finder, as of the rest of the page,
// answers as an error, never as a page that lacks its records, and nothing is written.
TEST_F(PageFaultsTest, TheListPageOfAQueryOverALookupFeed) {
    test::view::ViewPages pages;
    test::view::LookupPages lookup;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        ASSERT_NO_THROW(pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(25)))
            << SiteDatabaseFixture::ErrorReports();
        // a service that is never asked: the records are there
        ASSERT_NO_THROW(lookup = test::view::MakeLookupPages(*visit, pages, "http://192.0.2.1/items"))
            << SiteDatabaseFixture::ErrorReports();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    auto& admin = SiteDatabaseFixture::Admin();
    const auto state = [&] {
        return admin.Scalar("SELECT COUNT(*) FROM " + Db() + ".form_" + Id(pages.form)) + " " +
               admin.Scalar("SELECT MAX(updated) FROM " + Db() + ".form_" + Id(pages.form));
    };
    const auto before = state();
    FaultCase list;
    list.name = "the list page of a query over a lookup feed";
    list.send = [&] {
        return AnswerOf(
            Fetch(PathOf(lookup.listPage) + "?startpointt" + Id(lookup.query) + "i" + Id(lookup.listInstance) + "=20"));
    };
    list.success = WholePage("Item 21");
    list.whole = [&] { EXPECT_EQ(state(), before); };
    EXPECT_GT(test::FailEveryStatement(list), 0);
}

TEST_F(PageFaultsTest, TheFeedOfAnRssViewsOwnPage) {
    long rssView = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        test::view::ViewPages pages;
        ASSERT_NO_THROW(pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(12)))
            << SiteDatabaseFixture::ErrorReports();
        rssView = visit->Features()->InsertFeature2(RssViewComponent, "Products feed", 0, 0, false);
        ASSERT_GT(rssView, 0) << SiteDatabaseFixture::ErrorReports();
        test::view::detail::Exec(*visit, "UPDATE formtemplateview SET formtemplatefeatureid = " + Id(pages.query) +
                                             " WHERE formtemplateviewfeatureid = " + Id(rssView) + ";");
        test::view::detail::Exec(*visit, "INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, "
                                         "formtemplateviewfieldtype, formtemplatefieldid, text) VALUES(" +
                                             Id(rssView) + ", " + Id(FormTemplateViewTitleField) +
                                             ", -1, 'Products'), (" + Id(rssView) + ", 33, " + Id(pages.titleColumn) +
                                             ", '');");
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    FaultCase feed;
    feed.name = "the feed of an RSS view's own page";
    feed.send = [&] { return AnswerOf(Fetch(PathOf(rssView))); };
    feed.success = [](const FaultAnswer& answer) {
        if (std::string wrong = Status(answer, {200}); !wrong.empty()) {
            return wrong;
        }
        if (answer.body.find("<title>Item 01") == std::string::npos ||
            answer.body.find("</rss>") == std::string::npos) {
            return std::string("a feed without its first item or its end");
        }
        return std::string();
    };
    EXPECT_GT(test::FailEveryStatement(feed), 0);
}

TEST_F(PageFaultsTest, TheNotFoundHandlerThroughAFriendlyUrl) {
    FaultCase page;
    page.name = "a friendly URL";
    page.send = [&] { return AnswerOf(Fetch("/special/offer")); };
    page.success = WholePage("<p>The first text.</p>");
    EXPECT_GT(test::FailEveryStatement(page), 0);
}

// An associate's referral link: the referral row and its cookie, which lasts as the associate's account says.
TEST_F(PageFaultsTest, AnAssociatesReferralLink) {
    auto& admin = SiteDatabaseFixture::Admin();
    const std::string alice = admin.Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'alice'");
    admin.Exec({"DELETE FROM wq_wendquill.account WHERE siteid = " + Site(),
                "INSERT INTO wq_wendquill.account(siteid, userid, currencyid, associatecookielife) VALUES(" + Site() +
                    ", " + alice + ", 1, '0-2-0 0:0:0')"});
    FaultCase referral;
    referral.name = "an associate's referral link";
    referral.send = [&] { return AnswerOf(Fetch("/?6=" + alice)); };
    referral.success = [](const FaultAnswer& answer) { return Status(answer, {200, 302}); };
    EXPECT_GT(test::FailEveryStatement(referral), 0);
    admin.Exec("DELETE FROM wq_wendquill.account WHERE siteid = " + Site());
}

// A cart paid from an account's credit, in the test's process: after every fault the charge is there with the
// balances that count it, or neither is.
TEST_F(PageFaultsTest, ACartPaidFromAnAccountsCredit) {
    auto& admin = SiteDatabaseFixture::Admin();
    const std::string alice = admin.Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'alice'");
    const std::string euro = admin.Scalar("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = 'EUR'");
    admin.Exec({"INSERT INTO " + Db() + ".feature(featurename, componentid) VALUES('Shop', 1000)"});
    const std::string shop = admin.Scalar("SELECT MAX(featureid) FROM " + Db() + ".feature");
    admin.Exec({"INSERT INTO " + Db() + ".feature(featurename, componentid) VALUES('Account', 1900)"});
    const std::string accountPage = admin.Scalar("SELECT MAX(featureid) FROM " + Db() + ".feature");
    admin.Exec({"INSERT INTO " + Db() + ".setting(name, integer_value) VALUES('CartFeatureId', " + shop + ")"});
    const std::string setting = admin.Scalar("SELECT MAX(settingid) FROM " + Db() + ".setting");
    admin.Exec({"INSERT INTO " + Db() + ".cachesetting(cacheid, settingid) VALUES(987654, " + setting + ")",
                "INSERT INTO " + Db() + ".featurecache(featureid, cacheid) VALUES(" + accountPage + ", 987654)",
                "UPDATE " + Db() + ".feature SET settingcacheid = 987654 WHERE featureid = " + accountPage,
                "DELETE FROM wq_wendquill.account WHERE siteid = " + Site(),
                "INSERT INTO wq_wendquill.account(siteid, userid, currencyid, currentbalance) VALUES(" + Site() + ", " +
                    alice + ", " + euro + ", -100)"});
    const std::string account =
        admin.Scalar("SELECT accountid FROM wq_wendquill.account WHERE siteid = " + Site() + " AND userid = " + alice);
    admin.Exec("INSERT INTO wq_wendquill.accountpayment(accountid, paymentdate, amount, paymenttype, comment) VALUES(" +
               account + ", '2020-01-01 00:00:00', 100, 1, 'in')");
    const auto state = [&] {
        return admin.Scalar("SELECT CONCAT(COUNT(*), ' ', COALESCE(SUM(amount), 0)) FROM wq_wendquill.accountinvoice "
                            "WHERE accountid = " +
                            account) +
               " " + admin.Scalar("SELECT currentbalance FROM wq_wendquill.account WHERE accountid = " + account);
    };
    FaultCase charge;
    charge.name = "a cart paid from an account's credit";
    charge.prepare = [&] {
        admin.Exec({"DELETE FROM wq_wendquill.accountinvoice WHERE accountid = " + account,
                    "UPDATE wq_wendquill.account SET currentbalance = -100 WHERE accountid = " + account});
    };
    charge.send = [&] {
        FaultAnswer answer;
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        try {
            auto users = visit->IsShutDown() ? nullptr : visit->Users();
            auto user = users ? users->GetUser(kPageSite, std::stol(alice)) : nullptr;
            auto accounts = visit->IsShutDown() ? nullptr : visit->Accounts();
            if (!user || !accounts) {
                answer.status = 500;
                return answer;
            }
            const auto id = accounts->GetCartCreditAccountId(std::stol(shop), 77, std::stol(euro), *user,
                                                             platform::Currency::FromWhole(60));
            answer.status = visit->IsShutDown() ? 500 : id > 0 ? 200 : 409;
        } catch (const Error& e) {
            answer.status = 500;
            answer.body = e.Description();
        }
        return answer;
    };
    charge.success = [](const FaultAnswer& answer) { return Status(answer, {200}); };
    charge.failure = [](const FaultAnswer& answer, long, bool) { return Status(answer, {500}); };
    charge.whole = [&] {
        const std::string now = state();
        EXPECT_TRUE(now == "0 0.00 -100.00" || now == "1 60.00 -40.00") << now;
    };
    EXPECT_GT(test::FailEveryStatement(charge), 0);
    admin.Exec({"DELETE FROM wq_wendquill.accountinvoice WHERE accountid = " + account,
                "DELETE FROM wq_wendquill.accountpayment WHERE accountid = " + account,
                "DELETE FROM wq_wendquill.account WHERE siteid = " + Site(),
                "DELETE FROM " + Db() + ".feature WHERE featureid IN(" + shop + ", " + accountPage + ")",
                "DELETE FROM " + Db() + ".featurecache WHERE cacheid = 987654",
                "DELETE FROM " + Db() + ".cachesetting WHERE cacheid = 987654",
                "DELETE FROM " + Db() + ".setting WHERE settingid = " + setting});
}

// The form post page's stand-in (a form with an event mailing each record): its GET answers an error or the whole
// form; after every faulted POST of a visitor's the record is there with its posted value or not at all, and its
// wake-up with its schedule row or neither.
TEST_F(PageFaultsTest, TheFormPostPageShowsAndSavesAWholeRecordAndWakeUp) {
    auto& admin = SiteDatabaseFixture::Admin();
    long form = 0, name = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        auto features = visit->Features();
        form = features->InsertFeature2(FormComponent, "Contact", 0, 0, false);
        ASSERT_GT(form, 0) << SiteDatabaseFixture::ErrorReports();
        name = test::FormFieldRows(*visit).Add(form, "text", "Name");
        auto feature = features->GetFeature(form);
        feature->SetSetting("ShowDefaultEditRecordForm", "boolean", platform::Variant(false));
        feature->UpdateSettings();
        auto event = visit->Events()->CreateEvent(*feature, FormRecordChangeEventType, "Change");
        ASSERT_TRUE(event);
        auto email = visit->Events()->CreateEmail(form);
        email->Name("mail");
        email->FromList("forms@example.org");
        email->ToList("to@example.org");
        email->Subject("A message");
        email->Update();
        auto part = visit->Events()->CreateEventPart(event->EventId(), 0, ActionEventPartType,
                                                     FormRecordChangeEmailActionType, "mail");
        part->Sequence(1);
        part->IntegerValue(email->emailId());
        ASSERT_TRUE(part->Update());
        // Visitors may submit records, granted as the site's webmaster grants it (one may grant only what one
        // holds, and the webmaster holds every right).
        auto users = visit->Users();
        const long webmasterId = users->GetOrCreateUser(kPageSite, "wendy", "Webmaster-Pass-31", true)->UserId();
        auto webmasters = visit->UserGroups()->EnsureGroup_WithSiteId(kPageSite, "webmaster", "Webmaster", true, true);
        ASSERT_TRUE(webmasters) << SiteDatabaseFixture::ErrorReports();
        visit->UserGroups()->AddUserToGroup(kPageSite, webmasters->GroupId(), webmasterId);
        auto webmaster = users->GetUser(kPageSite, webmasterId);
        ASSERT_TRUE(webmaster && webmaster->IsWebmaster());
        const long visitors =
            std::stol(admin.Scalar("SELECT groupid FROM " + Db() + ".group_table WHERE groupname = 'visitor'"));
        visit->Permissions()->UpdatePermissionsByXmlString(
            form, FormComponent, visitors,
            "<permissions><permission name=\"Submit Records\" deny=\"false\"/></permissions>", webmaster.get());
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    admin.Exec("UPDATE " + Db() + ".text SET text = '<p><input name=\"Field_" + Id(name) + "\"><#Embed.23." + Id(name) +
               "#></p>' WHERE featureid = " + Id(form) + " AND subfeatureid = 1");
    test::RegisterFormStandIn();

    FaultCase show;
    show.name = "the form post page";
    show.send = [&] { return AnswerOf(Fetch(PathOf(form))); };
    show.success = WholePage("name=\"Field_" + Id(name) + "\"");
    EXPECT_GT(test::FailEveryStatement(show), 0);

    const std::string records = Db() + ".form_" + Id(form);
    const auto state = [&] {
        return admin.Scalar("SELECT CONCAT(COUNT(*), '/', COALESCE(SUM(field_" + Id(name) + " = 'Ada'), 0)) FROM " +
                            records) +
               " " + admin.Scalar("SELECT COUNT(*) FROM " + Db() + ".eventwakeup") + "/" +
               admin.Scalar("SELECT COUNT(*) FROM wq_wendquill.schedule WHERE tasktype = 8 AND siteid = " + Site() +
                            " AND text IN(SELECT guid FROM " + Db() + ".eventwakeup)") +
               "/" +
               admin.Scalar("SELECT COUNT(*) FROM wq_wendquill.schedule WHERE tasktype = 8 AND siteid = " + Site());
    };
    FaultCase post;
    post.name = "a visitor's form post";
    post.prepare = [&] {
        admin.Exec({"DELETE FROM " + records, "DELETE FROM " + Db() + ".eventwakeup",
                    "DELETE FROM wq_wendquill.schedule WHERE tasktype = 8 AND siteid = " + Site()});
    };
    post.send = [&] {
        HttpClient client;
        return AnswerOf(client.Fetch(HttpRequest("http://127.0.0.1:" + std::to_string(port) + PathOf(form), "POST",
                                                 {"Content-Type: application/x-www-form-urlencoded"},
                                                 "Field_" + Id(name) + "=Ada")));
    };
    post.success = [](const FaultAnswer& answer) { return Status(answer, {303}); };
    post.whole = [&] {
        const std::string now = state();
        // the record whole or absent; its wake-up with its schedule row or neither
        EXPECT_TRUE(now == "0/0 0/0/0" || now == "1/1 0/0/0" || now == "1/1 1/1/1") << now;
    };
    EXPECT_GT(test::FailEveryStatement(post), 0);
    page::PageHelper::RegisterMainBody(FormComponent, {});
    post.prepare();
}

TEST_F(PageFaultsTest, TheBackgroundPassOfTheQueueAndTheSchedule) {
    FaultCase pass;
    pass.name = "the background pass";
    pass.prepare = [] {
        auto visit = SiteDatabaseFixture::MasterVisit();
        visit->Configure4();
        visit->BackgroundService()->QueueRequest("<BuildSiteMap SiteId=\"" + Site() + "\" FeatureId=\"" + Id(textPage) +
                                                 "\" />");
        visit->ShutDown();
    };
    pass.send = [] {
        FaultAnswer answer;
        for (const auto& step : BackgroundPass::PassSteps()) {
            try {
                step.run();
            } catch (const Error& e) {
                answer.status = 1;
                answer.body += std::string(step.name) + ": " + e.Description() + "\n";
            }
        }
        return answer;
    };
    pass.success = [](const FaultAnswer& answer) { return answer.status == 0 ? std::string() : answer.body; };
    // a failed step is reported on its own and the pass goes on: the host's thread never ends
    pass.failure = [](const FaultAnswer&, long, bool) { return std::string(); };
    EXPECT_GT(test::FailEveryStatement(pass), 0);
}

// The set-up program on an empty server, failing one statement of its thousand and more in turn (a sample, since each
// run makes the whole installation anew: every tenth part of them and the first and last two; with every later
// statement failing too, every third part and the first and last): each run ends with 1 and its message (or 0, for a
// statement whose failure it reports and goes on without), never with a signal or a sanitizer's report, and a second
// run without a fault completes the installation.
TEST(SetupFaultsTest, AFailedSetUpLeavesAStateASecondRunCompletes) {
    test::AdminConnection admin;
    const std::filesystem::path root =
        std::filesystem::path(SiteDatabaseFixture::UseTestInstallation()) / "faulted-installation";
    const auto clean = [&] {
        for (const std::string& name : admin.Rows("SELECT schema_name FROM information_schema.schemata WHERE "
                                                  "schema_name REGEXP '^wq_([0-9]+|wendquill|logs)$'")) {
            admin.Exec("DROP DATABASE IF EXISTS " + name);
        }
        std::filesystem::remove_all(root);
    };
    const std::string countFile = root.string() + ".count";
    const auto run = [&](const std::string& fault) {
        const std::string command = "env -u WQ_CONN_STR -u WQ_REGISTRY WQ_ROOT='" + root.string() +
                                    "' WQ_FAIL_STATEMENT='" + fault + "' WQ_STATEMENT_COUNT_FILE='" + countFile +
                                    "' ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=exitcode=86 '" + WQSETUP_PROGRAM + "' '" +
                                    test::BaseConnectionString() + "' >'" + root.string() + ".out' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream output(root.string() + ".out");
        std::stringstream text;
        text << output.rdbuf();
        return FaultAnswer{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text.str(), {}};
    };
    const auto sent = [&] {
        std::ifstream file(countFile);
        long count = 0;
        file >> count;
        return count;
    };
    clean();
    const FaultAnswer first = run("");
    ASSERT_EQ(first.status, 0) << first.body;
    const long statements = sent();
    ASSERT_GT(statements, 0);
    std::printf("[ faults   ] wqsetup on an empty server: %ld statements\n", statements);
    for (const bool fromThenOn : {false, true}) {
        const auto faulted = fromThenOn ? test::FaultedStatements(statements, statements / 3 + 1, 1)
                                        : test::FaultedStatements(statements, statements / 10 + 1, 2);
        for (const long n : faulted) {
            SCOPED_TRACE("statement " + std::to_string(n) + " of " + std::to_string(statements) +
                         (fromThenOn ? " and every later one" : "") + " fails");
            clean();
            const FaultAnswer failed = run(std::to_string(n) + (fromThenOn ? "+" : ""));
            EXPECT_THAT(failed.status, ::testing::AnyOf(0, 1)) << failed.body;
            const FaultAnswer second = run("");
            ASSERT_EQ(second.status, 0) << failed.body << "\n--- the second run:\n" << second.body;
        }
    }
    clean();
}

} // namespace
} // namespace wq::host::testing
