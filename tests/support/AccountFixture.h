#pragma once
// Hosting accounts on a fresh site database: the seeded currencies (found by code, plus one without a code and an id
// without a currency row), users of the site with their groups (the fixed groups made by UserGroups.EnsureGroup_WithSiteId), a shop
// page and account pages (component 1900) naming it in their "CartFeatureId" setting, and accounts, invoices and
// payments made by the system's own writers. Before each test the account tables and the site's users, groups,
// features and proportions are emptied.

#include "tests/support/SiteDatabaseFixture.h"

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/features/Features.h"
#include "core/styles/Settings.h"
#include "core/users/UserGroups.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace wq::test {

class AccountTest : public SiteDatabaseTest {
protected:
    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    static std::string Id(long id) { return std::to_string(id); }
    static std::string Site() { return "wq_" + Id(SiteId()) + "."; }
    // A currency id that has no row in wq_wendquill.currency, and a currency whose row has no code.
    static constexpr long kNoCurrencyRow = 9999;
    static constexpr long kNoCode = 9998;

    void SetUp() override {
        for (const char* table : {"account", "accountinvoice", "accountpayment"}) {
            Admin().Exec(std::string("DELETE FROM wq_wendquill.") + table);
        }
        for (const char* table : {"security", "usergroup", "group_table", "referal", "accountproportion", "feature",
                                  "featurecache", "cachesetting", "setting"}) {
            Admin().Exec("DELETE FROM " + Site() + table);
        }
        auto visit = SiteDatabaseFixture::MasterVisit();
        for (const char* name : {"webmaster", "reseller", "owner", "registeredvisitor", "visitor"}) {
            visit->UserGroups()->EnsureGroup_WithSiteId(SiteId(), name, name, true,
                                                        std::string_view(name) != "registeredvisitor" &&
                                                            std::string_view(name) != "visitor");
        }
        ASSERT_FALSE(visit->IsShutDown());
        Admin().Exec("DELETE FROM wq_wendquill.currency WHERE currencyid IN(" + Id(kNoCurrencyRow) + ", " +
                     Id(kNoCode) + ")");
        Admin().Exec("INSERT INTO wq_wendquill.currency(currencyid, currencycode, currencysymbol) VALUES(" +
                     Id(kNoCode) + ", '', '')");
        eur = Currency("EUR");
        usd = Currency("USD");
    }

    // The seeded currency's id.
    static long Currency(std::string_view code) {
        return std::stol(
            Admin().Scalar("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = '" + std::string(code) +
                           "'"));
    }
    // A user of the site; his id.
    static long AddUser(const std::string& userName, const std::string& first = "Ann", const std::string& last = "Lee") {
        Admin().Exec("INSERT INTO " + Site() + "security(username, firstname, lastname) VALUES('" + userName + "', '" +
                     first + "', '" + last + "')");
        return std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Site() + "security"));
    }
    // A plain group; its id.
    static long AddGroup(const std::string& name) {
        Admin().Exec("INSERT INTO " + Site() + "group_table(groupname, displayname) VALUES('" + name + "', '" + name +
                     "')");
        return GroupIdOf(name);
    }
    static long GroupIdOf(const std::string& name) {
        return std::stol(Admin().Scalar("SELECT groupid FROM " + Site() + "group_table WHERE groupname = '" + name + "'"));
    }
    static void AddMember(long userId, long groupId) {
        Admin().Exec("INSERT INTO " + Site() + "usergroup(userid, groupid, validfrom, validuntil) VALUES(" +
                     Id(userId) + ", " + Id(groupId) + ", '1000-01-01', '3000-01-01')");
    }
    // A feature of the component; its id.
    static long AddFeature(long componentId, const std::string& name) {
        Admin().Exec("INSERT INTO " + Site() + "feature(featurename, componentid) VALUES('" + name + "', " +
                     Id(componentId) + ")");
        return std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + Site() + "feature"));
    }
    // An account page whose stored set of settings holds a "CartFeatureId" naming the cart; its id. (A page made as an
    // editor makes one: CartCreditTest.AnAccountPageMadeThroughTheFeaturesAndSettingsTakesItsCart.)
    static long AddAccountPage(long cartFeatureId, const std::string& name = "Account") {
        const long feature = AddFeature(1900, name);
        Admin().Exec("INSERT INTO " + Site() + "setting(name, integer_value) VALUES('CartFeatureId', " +
                     Id(cartFeatureId) + ")");
        const std::string setting = Admin().Scalar("SELECT MAX(settingid) FROM " + Site() + "setting");
        Admin().Exec("INSERT INTO " + Site() + "cachesetting(cacheid, settingid) VALUES(" + Id(feature + 5000) + ", " +
                     setting + ")");
        Admin().Exec("INSERT INTO " + Site() + "featurecache(featureid, cacheid) VALUES(" + Id(feature) + ", " +
                     Id(feature + 5000) + ")");
        // the page's stored set of settings is this one
        Admin().Exec("UPDATE " + Site() + "feature SET settingcacheid = " + Id(feature + 5000) + " WHERE featureid = " +
                     Id(feature));
        return feature;
    }

    // An account page made as an editor makes one: inserted through the features (the site's mandatory components
    // installed first) with its "CartFeatureId" posted through the settings; its id.
    static long MakeAccountPage(Visit& visit, long cartFeatureId, const std::string& name = "Account") {
        auto features = visit.Features();
        features->InstallMandatoryComponents(SiteId());
        const long page = features->InsertFeature2(1900, name, 0, 0, false);
        if (page > 0) {
            visit.Settings()->UpdateSettingsByXmlString(
                page, 1900,
                "<settings><setting name=\"CartFeatureId\" type=\"integer\">" + Id(cartFeatureId) +
                    "</setting></settings>");
        }
        return page;
    }

    // The account of the user in the currency, made through the manager.
    static std::shared_ptr<Account> MakeAccount(Visit& visit, long userId, long currencyId,
                                                platform::Currency creditLimit = {}) {
        bool created = false;
        auto account = visit.Accounts()->GetOrCreateAccount(SiteId(), userId, currencyId, creditLimit, created);
        EXPECT_TRUE(created);
        return account;
    }
    static std::string AccountColumns(long accountId, const std::string& columns) {
        return Admin().Scalar("SELECT CONCAT_WS('|', " + columns + ") FROM wq_wendquill.account WHERE accountid = " +
                              Id(accountId));
    }
    static std::string Count(const std::string& tableAndCondition) {
        return Admin().Scalar("SELECT COUNT(*) FROM " + tableAndCondition);
    }

    long eur = 0;
    long usd = 0;
};

} // namespace wq::test
