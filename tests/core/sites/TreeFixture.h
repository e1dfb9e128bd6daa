/*
 * Rebuilds a three-level chain of sites before each test and swaps services of a visit for doubles
 * that write down what they were asked. Tests shape the tree with SQL helpers on the admin
 * connection and then run the code under test through a visit. WithDoubles installs factories that
 * capture the fixture, and the doubles keep plain pointers to its call list, text map and settings
 * map. A test can therefore fill the maps after making the visit, but no visit may outlive the
 * fixture. Whatever the doubles recorded is read back through Calls().
 */
#pragma once
// A site tree of master rows made by the test, and doubles for the neighbours the tree operations reach.
//
// The suite's site 91001 and the sites 91002 and 91003 have full databases (users and groups can be added to
// them); Row adds further bare rows. Every test starts without other site rows, grants, billing periods, plans,
// accounts, mail copies, domains or bank rows. Visit() is a background visit bound to no site, SiteBoundVisit(id) one
// bound to a site (a web request of that site); both hand out the doubles below, whose calls land in `calls`.

#include "tests/support/SiteDatabaseFixture.h"

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/features/Features.h"
#include "core/search/Performance.h"
#include "core/sites/ISiteEmailEvent.h"
#include "core/sites/ISiteFeature.h"
#include "core/sites/ISiteText.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/texts/Texts.h"
#include "platform/automation/Variant.h"
#include "platform/registry/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace wq::test {

// What the doubles were asked, in order.
struct TreeCalls {
    // One list serves all the recording doubles, so a test can check the order between mails,
    // charges and accounts and not only within one service.
    std::vector<std::string> list;
    void Add(std::string text) { list.push_back(std::move(text)); }
};

// Carries just a label that tells which formatter was asked for and for which site; it formats
// nothing.
struct NamedFormatter : IEmailFormatter2 {
    std::string name;
    explicit NamedFormatter(std::string text) : name(std::move(text)) {}
};

// Getting an event leaves no trace; the entry is written when it is fired. Firing event 5 of site
// 91002 with the formatter for new site 91003 gives "mail 91002/5 new 91003".
struct RecordingEvent : ISiteEmailEvent {
    TreeCalls* calls;
    long siteId;
    long id;
    RecordingEvent(TreeCalls* record, long site, long eventId) : calls(record), siteId(site), id(eventId) {}
    void Fire(IEmailFormatter2& formatter) override {
        // The cast to a reference throws std::bad_cast for any formatter that RecordingEmails did
        // not make, so such a mail cannot be recorded under a wrong label.
        calls->Add("mail " + std::to_string(siteId) + "/" + std::to_string(id) + " " +
                   dynamic_cast<NamedFormatter&>(formatter).name);
    }
};

// Its events and formatters work as a pair: the formatter brings the label and the event writes it
// to the list.
struct RecordingEmails : Emails {
    TreeCalls* calls;
    explicit RecordingEmails(TreeCalls* record) : calls(record) {}
    std::shared_ptr<ISiteEmailEvent> GetSiteEmailEvent(long siteId, long emailEventId) override {
        return std::make_shared<RecordingEvent>(calls, siteId, emailEventId);
    }
    std::shared_ptr<IEmailFormatter2> GetNewSiteEF(long, long, Site& newSite) override {
        return std::make_shared<NamedFormatter>("new " + std::to_string(newSite.SiteId()));
    }
    std::shared_ptr<IEmailFormatter2> GetSiteSuspendedEF(long, User&, Site& site) override {
        return std::make_shared<NamedFormatter>("suspended " + std::to_string(site.SiteId()));
    }
    std::shared_ptr<IEmailFormatter2> GetUpstreamSiteSuspendedEF(long, User&, User&, Site& site) override {
        return std::make_shared<NamedFormatter>("upstream " + std::to_string(site.SiteId()));
    }
    // Answers true for any name, including members this double leaves to its base class.
    bool IsBuilt(std::string_view) const override { return true; }
};

struct TreePerformance : Performance {
    TreeCalls* calls;
    explicit TreePerformance(TreeCalls* record) : calls(record) {}
    // The date is left out of the entry, which keeps the expected text independent of the clock.
    // The views are copied into strings, as they need not stay valid after the call.
    void PrepareInterimSiteStats(std::string_view first, std::string_view second, platform::Date) override {
        // The row as it stands when the statistics are restarted.
        calls->Add("stats " + std::string(first) + "|" + std::string(second));
    }
};

// Holds a copy of its text, so a later change to the fixture's map does not alter a text already
// handed out.
struct FixedText : ISiteText {
    std::string text;
    explicit FixedText(std::string value) : text(std::move(value)) {}
    std::string Text() override { return text; }
};

// Texts by "site/feature/sub-feature".
struct MapTexts : Texts {
    std::map<std::string, std::string>* texts;
    explicit MapTexts(std::map<std::string, std::string>* map) : texts(map) {}
    std::shared_ptr<ISiteText> GetSiteTextByFeatureId(long siteId, long featureId, long subFeatureId) override {
        // Site 91001, feature 67 and sub-feature 1 are looked up as "91001/67/1". The map is read
        // at each request, so entries added after the visit was made are found.
        const auto it =
            texts->find(std::to_string(siteId) + "/" + std::to_string(featureId) + "/" + std::to_string(subFeatureId));
        // An unknown key gives an object with an empty text, never a null pointer.
        return std::make_shared<FixedText>(it == texts->end() ? "" : it->second);
    }
};

// A site-manager feature with its settings.
struct SettingsFeature : ISiteFeature {
    long id;
    std::map<std::string, std::string> settings;
    SettingsFeature(long featureId, std::map<std::string, std::string> values)
        : id(featureId), settings(std::move(values)) {}
    long FeatureId() override { return id; }
    platform::Variant GetSetting(std::string_view name) override {
        const auto it = settings.find(std::string(name));
        // A setting that is not in the map comes back as a default Variant, which is not the same
        // as a setting with an empty text.
        return it == settings.end() ? platform::Variant() : platform::Variant(it->second);
    }
};

struct TreeFeatures : Features {
    // The wq:: prefix is needed because this struct has member functions called Performance and
    // Texts, which hide the classes of the same names. Both objects are made once and shared by
    // every request to this instance.
    std::shared_ptr<wq::Performance> performance;
    std::shared_ptr<wq::Texts> texts;
    // Site-manager features by "site/feature".
    std::map<std::string, std::map<std::string, std::string>>* featureSettings;
    TreeFeatures(TreeCalls* calls, std::map<std::string, std::string>* textMap,
                 std::map<std::string, std::map<std::string, std::string>>* settings)
        : performance(std::make_shared<TreePerformance>(calls)), texts(std::make_shared<MapTexts>(textMap)),
          featureSettings(settings) {}
    Service<wq::Performance> Performance() override { return performance; }
    Service<wq::Texts> Texts() override { return texts; }
    std::shared_ptr<ISiteFeature> GetFeature_WithSiteId(long siteId, long featureId) override {
        const auto it = featureSettings->find(std::to_string(siteId) + "/" + std::to_string(featureId));
        // A feature missing from the map is returned as an object with id 0 and no settings, not
        // as null. With only "91002/66" filled in, asking site 91002 for feature 66 gives id 66,
        // and asking for 67 gives id 0.
        return it == featureSettings->end() ? std::make_shared<SettingsFeature>(0, std::map<std::string, std::string>{})
                                            : std::make_shared<SettingsFeature>(featureId, it->second);
    }
};

// Records the request instead of charging. Plan 3 started for site 91003 gives "startup 3 site
// 91003"; the account and the date are not part of the entry.
struct RecordingPlan : ChargingPlan {
    TreeCalls* calls;
    explicit RecordingPlan(TreeCalls* record) : calls(record) {}
    void InvoiceStartUpCharge(Account&, long siteId, platform::Date) override {
        calls->Add("startup " + std::to_string(Id()) + " site " + std::to_string(siteId));
    }
    void AdjustInvoicesForPlanEnd(std::string_view siteIds, platform::Date) override {
        // The site list is written exactly as the caller passed it, so its order and separators
        // count in a comparison.
        calls->Add("adjust " + std::to_string(Id()) + " sites " + std::string(siteIds));
    }
    bool IsBuilt(std::string_view) const override { return true; }
};

struct RecordingPlans : ChargingPlans {
    TreeCalls* calls;
    explicit RecordingPlans(TreeCalls* record) : calls(record) {}
    std::shared_ptr<ChargingPlan> GetChargingPlan(long chargingPlanId) override {
        auto plan = std::make_shared<RecordingPlan>(calls);
        // The plan has to be configured with its number before it is handed out, because its
        // entries print Id().
        plan->Configure(Utility(), chargingPlanId);
        return plan;
    }
};

struct RecordingAccount : Account {
    TreeCalls* calls;
    explicit RecordingAccount(TreeCalls* record) : calls(record) {}
    // The entry names no account; the "account" entry before it in the list tells which site and
    // user it was for.
    void RecalculateSuspensionDate() override { calls->Add("recalculate"); }
};

struct RecordingAccounts : Accounts {
    TreeCalls* calls;
    explicit RecordingAccounts(TreeCalls* record) : calls(record) {}
    std::shared_ptr<Account> GetOrCreateAccount(long siteId, long userId, long currencyId, platform::Currency,
                                                bool& created) override {
        // The amount passed as the fourth argument is not recorded, only the site, the user and
        // the currency number.
        calls->Add("account " + std::to_string(siteId) + "/" + std::to_string(userId) + " currency " +
                   std::to_string(currencyId));
        // Every request reports a new account, even a second one for the same site and user, so
        // callers always take their path for a fresh account.
        created = true;
        return std::make_shared<RecordingAccount>(calls);
    }
    bool IsBuilt(std::string_view) const override { return true; }
};

class TreeTest : public SiteDatabaseTest {
protected:
    static constexpr long kTop = SiteId(); // 91001
    static constexpr long kReseller = 91002;
    static constexpr long kCustomer = 91003;

    // The base class is set up first and torn down last, so the two extra databases are made and
    // dropped within its lifetime. Making them once per suite is enough, since SetUp empties the
    // tables the tests fill.
    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        SiteDatabaseFixture::CreateSite(kReseller);
        SiteDatabaseFixture::CreateSite(kCustomer);
        // Copies of users between sites hash with the installation's salt.
        platform::Registry().SetStringKeyValue("Software\\Kestrova\\wendquill", "CRYPT_SALT",
                                               "Xy12345678901234567890ab");
    }
    static void TearDownTestSuite() {
        // The tests of this class delete and rebuild the row of 91001, so it is put back for the
        // suites that run after this one.
        SiteDatabaseFixture::AddSiteRow(kTop);
        SiteDatabaseFixture::DropSite(kReseller);
        SiteDatabaseFixture::DropSite(kCustomer);
        SiteDatabaseTest::TearDownTestSuite();
    }
    void SetUp() override {
        Admin().Exec({"DELETE FROM wq_wendquill.site", "DELETE FROM wq_wendquill.sitegrant",
                      "DELETE FROM wq_wendquill.sitebillingdetails", "DELETE FROM wq_wendquill.chargingplan",
                      "DELETE FROM wq_wendquill.chargingplanusageband", "DELETE FROM wq_wendquill.account",
                      "DELETE FROM wq_wendquill.mailbcc", "DELETE FROM wq_wendquill.domain"});
        // The databases outlive a single test, so users, memberships, groups and bank rows have to
        // be emptied in each of them.
        for (const long site : {kTop, kReseller, kCustomer}) {
            const std::string db = "wq_" + std::to_string(site);
            Admin().Exec({"DELETE FROM " + db + ".security", "DELETE FROM " + db + ".usergroup",
                          "DELETE FROM " + db + ".group_table", "DELETE FROM " + db + ".componentbank"});
        }
        // The three levels with databases: 91001 at the top, its reseller 91002 (user 7), their customer 91003.
        Row(kTop, 0);
        // Parents come before children, because Row reads the parent's ancestors. The three rows
        // end up with ",0,91001,", ",0,91001,91002," and ",0,91001,91002,91003,". Users 7 and 8
        // are only numbers here; a test that needs them as real users calls AddUser.
        Row(kReseller, kTop, 7);
        Row(kCustomer, kReseller, 8);
    }

    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    // The installation folder of the visits.
    static std::filesystem::path Root() { return std::getenv("WQ_ROOT"); }
    // Empties the request folder, making it (and the site folders) when missing.
    static void ClearQueue() {
        // The folders are made first because directory_iterator throws on a missing one. Folders
        // that exist already are left as they are.
        for (const char* folder : {"BackgroundService", "wwwroot/sites", "sites_secure"}) {
            std::filesystem::create_directories(Root() / folder);
        }
        for (const auto& entry : std::filesystem::directory_iterator(Root() / "BackgroundService")) {
            // Subfolders and their contents stay; only plain files count as requests.
            if (entry.is_regular_file()) {
                std::filesystem::remove(entry.path());
            }
        }
    }

    // A site row below the parent (0: the top level), its ancestors from the parent's row, and further columns.
    static void Row(long siteId, long parent, long parentUser = 0, const std::string& columns = "",
                    const std::string& values = "") {
        // The further columns and values are appended to the statement as they stand, so each text
        // begins with a comma: ", template" goes with ", -1".
        const std::string id = std::to_string(siteId);
        // The parent's list already ends with a comma, so the new number and one more comma
        // complete it. The parent's row must exist by then.
        const std::string ancestors =
            parent == 0
                ? ",0," + id + ","
                : Admin().Scalar("SELECT ancestors FROM wq_wendquill.site WHERE siteid = " + std::to_string(parent)) +
                      id + ",";
        // The row is started and expires far in the future unless changed. Columns already named
        // here cannot be passed again, since SQL refuses a column listed twice; change those with
        // Set.
        Admin().Exec("INSERT INTO wq_wendquill.site(siteid, sitename, parentsiteid, parentsiteuserid, ancestors, "
                     "sitestarted, expirydate" +
                     columns + ") VALUES(" + id + ", 'Site " + id + "', " + std::to_string(parent) + ", " +
                     std::to_string(parentUser) + ", '" + ancestors + "', -1, '3000-01-01 00:00:00'" + values + ")");
    }
    // The assignments go into the statement unchanged, so text and dates need their own quotes. A
    // site number without a row changes nothing and raises no error.
    static void Set(long siteId, const std::string& assignments) {
        Admin().Exec("UPDATE wq_wendquill.site SET " + assignments + " WHERE siteid = " + std::to_string(siteId));
    }
    static std::string Column(long siteId, const std::string& column) {
        return Admin().Scalar("SELECT " + column + " FROM wq_wendquill.site WHERE siteid = " + std::to_string(siteId));
    }
    // "siteid:ancestors" of every row, by site id.
    static std::vector<std::string> AncestorRows() {
        // The row of 91002 reads "91002:,0,91001,91002,", which lets one comparison check the
        // whole tree after a move.
        return Admin().Rows("SELECT CONCAT(siteid, ':', ancestors) FROM wq_wendquill.site ORDER BY siteid");
    }
    // A user of a site with a full database (and its membership of a group made when missing).
    static void AddUser(long siteId, long userId, const std::string& name, const std::string& group = "") {
        const std::string db = "wq_" + std::to_string(siteId);
        // The stored password is a readable marker, such as 'hash-ann' for ann, and not a real
        // hash, so tests can recognise it after a copy.
        Admin().Exec("INSERT INTO " + db + ".security(userid, username, password) VALUES(" + std::to_string(userId) +
                     ", '" + name + "', 'hash-" + name + "')");
        if (!group.empty()) {
            // The group has to exist first: the insert below takes its number by name and would
            // add no membership, without an error, if it found none.
            AddGroup(siteId, group);
            Admin().Exec("INSERT INTO " + db + ".usergroup(userid, groupid) SELECT " + std::to_string(userId) +
                         ", groupid FROM " + db + ".group_table WHERE groupname = '" + group + "'");
        }
    }
    static void AddGroup(long siteId, const std::string& group) {
        const std::string db = "wq_" + std::to_string(siteId);
        // These three names get fixedtopgroup set to -1, every other group 0.
        const bool topGroup = group == "webmaster" || group == "reseller" || group == "owner";
        // The NOT EXISTS condition makes a repeated call harmless: a second group of the same name
        // is not added, so several users can be put into one group.
        Admin().Exec("INSERT INTO " + db + ".group_table(groupname, displayname, fixedtopgroup) SELECT '" + group +
                     "', '" + group + "', " + (topGroup ? "-1" : "0") + " FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM " +
                     db + ".group_table WHERE groupname = '" + group + "')");
    }
    // The user names in the site's group.
    static std::vector<std::string> Members(long siteId, const std::string& group) {
        const std::string db = "wq_" + std::to_string(siteId);
        // The inner joins drop memberships whose user or group is missing, and an unknown group
        // gives an empty list. Names are sorted, so the order of insertion does not matter.
        return Admin().Rows("SELECT s.username FROM " + db + ".security s INNER JOIN " + db +
                            ".usergroup ug ON s.userid = ug.userid INNER JOIN " + db +
                            ".group_table g ON ug.groupid = g.groupid WHERE g.groupname = '" + group +
                            "' ORDER BY s.username");
    }

    ScopedVisit Visit() { return WithDoubles(SiteDatabaseFixture::MasterVisit()); }
    ScopedVisit SiteBoundVisit(long siteId) { return WithDoubles(SiteDatabaseFixture::SiteVisit(siteId)); }
    // Also takes a visit that a test made itself, for example one with its own request context.
    // The factories hold this fixture's address and make their objects when the visit asks for
    // them.
    ScopedVisit WithDoubles(ScopedVisit visit) {
        visit->SetFeaturesFactory(
            [this] { return std::make_shared<TreeFeatures>(&calls_, &texts_, &siteManagerSettings_); });
        visit->SetEmailsFactory([this] { return std::make_shared<RecordingEmails>(&calls_); });
        visit->SetChargingPlansFactory([this] { return std::make_shared<RecordingPlans>(&calls_); });
        visit->SetAccountsFactory([this] { return std::make_shared<RecordingAccounts>(&calls_); });
        return visit;
    }
    // Returns a copy, so calls recorded later do not appear in a list already taken. Entries of
    // several visits in one test add up.
    std::vector<std::string> Calls() const { return calls_.list; }

    // These three start empty in every test, since GoogleTest makes a new fixture object for each
    // one.
    TreeCalls calls_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, std::map<std::string, std::string>> siteManagerSettings_;
};

} // namespace wq::test
