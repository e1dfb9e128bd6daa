// A fresh site database for the tests of users and groups: before each test the user and group
// tables are emptied, the five fixed groups are made through EnsureGroup_WithSiteId, and a webmaster
// user is added whose row holds the installation's webmaster name and hash. Doubles of the
// neighbouring services (events, permissions, the search-phrase parser, a feature with settings)
// record what they are asked.
#pragma once

#include "core/common/Common.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/search/SearchString.h"
#include "core/sites/ISiteFeature.h"
#include "core/styles/Permissions.h"
#include "core/users/User.h"
#include "core/users/UserGroup.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"
#include "platform/registry/Registry.h"
#include "tests/support/RecordsetRows.h"
#include "tests/support/SiteDatabaseFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wq::test {

inline AdminConnection& Admin() {
    return SiteDatabaseFixture::Admin();
}

inline constexpr const char* kWebmasterName = "webmaster@example.com";
inline constexpr const char* kWebmasterPassword = "Master-Key1";

// A feature of the current site with the settings a test gives it.
struct SettingsFeature : ISiteFeature {
    long featureId = 7;
    std::map<std::string, platform::Variant> settings;
    platform::Variant GetSetting(std::string_view name) override {
        const auto found = settings.find(std::string(name));
        return found == settings.end() ? platform::Variant() : found->second;
    }
    long FeatureId() override { return featureId; }
    long ParentId() override { return 3; }
};

// Events that record every call in one log; the feature has an event of each type when `hasEvent`.
struct RecordingEvent : wqEvent {
    std::vector<std::string>* log;
    explicit RecordingEvent(std::vector<std::string>* l) : log(l) {}
    void SetLoginPasswordChangeVars(std::shared_ptr<User> user, std::string_view password) override {
        log->push_back("vars " + (user ? user->userName() : std::string("-")) + " " + std::string(password));
    }
    void Fire(long) override { log->push_back("fire"); }
};
struct RecordingEvents : wqEvents {
    std::vector<std::string>* log;
    bool hasEvent;
    RecordingEvents(std::vector<std::string>* l, bool has) : log(l), hasEvent(has) {}
    std::shared_ptr<wqEvent> GetEventByType(long featureId, long eventType) override {
        log->push_back("event " + std::to_string(featureId) + " " + std::to_string(eventType));
        return hasEvent ? std::make_shared<RecordingEvent>(log) : nullptr;
    }
    void DeleteUserWakeUps(long userId) override { log->push_back("wake-ups " + std::to_string(userId)); }
};

// Grants the named permissions to whichever groups ask, and records each fill.
struct GrantingPermissions : Permissions {
    std::vector<std::string>* fills;
    std::vector<std::string> granted;
    GrantingPermissions(std::vector<std::string>* f, std::vector<std::string> g) : fills(f), granted(std::move(g)) {}
    void FillPermissionDict(platform::Dictionary& dictionary, std::string_view groupIdList, long featureId,
                            long componentId) override {
        fills->push_back(std::to_string(featureId) + "-" + std::to_string(componentId) + " for " +
                         std::string(groupIdList));
        for (const auto& name : granted) {
            dictionary.Set(std::to_string(featureId) + "-" + std::to_string(componentId) + "-" + name, true);
        }
    }
};

// A parser that records its fields and phrase and answers with a fixed condition.
struct RecordingSearchString : SearchString {
    std::vector<std::string>* calls;
    std::string condition;
    RecordingSearchString(std::vector<std::string>* c, std::string cond) : calls(c), condition(std::move(cond)) {}
    void AddField(std::string_view keyword, std::string_view column, bool isFullText, double weight,
                  std::string_view aggregate) override {
        calls->push_back("field " + std::string(keyword) + " " + std::string(column) + " " +
                         (isFullText ? "fulltext" : "regexp") + " " + std::to_string(static_cast<int>(weight)) + " [" +
                         std::string(aggregate) + "]");
    }
    void SetSearchString(std::string_view phrase) override { calls->push_back("phrase " + std::string(phrase)); }
    std::string Parse() override { return condition; }
};

class UsersTest : public SiteDatabaseTest {
protected:
    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        platform::Registry().SetStringKeyValue("Software\\Kestrova\\wendquill", "CRYPT_SALT",
                                               "Xy12345678901234567890ab");
    }

    void SetUp() override {
        ResetSite(SiteId());
        webmasterId = AddUser(kWebmasterName, kWebmasterPassword);
        AddMember(webmasterId, "webmaster");
        Admin().Exec("UPDATE wq_wendquill.installation SET webmasterusername = '" + std::string(kWebmasterName) +
                     "', webmasterpassword = '" + Hash(kWebmasterPassword) + "'");
        Admin().Exec("UPDATE wq_wendquill.site SET parentsiteid = 0, ancestors = ',0,91001,' WHERE siteid = 91001");
        Admin().Exec("DELETE FROM wq_wendquill.domain");
        Admin().Exec("DELETE FROM wq_wendquill.account");
    }

    // Empties the user and group tables of the site and makes its five fixed groups again.
    static void ResetSite(long siteId) {
        const std::string db = "wq_" + std::to_string(siteId) + ".";
        for (const char* table : {"security", "usergroup", "group_table", "controlgroup", "domain", "domaingroup",
                                  "groupguestipaddress", "groupaccesscode", "accesscodeaccount", "userlock", "referal",
                                  "text", "updatenotification", "grantpermission"}) {
            Admin().Exec("DELETE FROM " + db + table);
        }
        Admin().Exec("UPDATE " + db + "siteflags SET usergroupslocked = 0");
        MakeFixedGroups(siteId);
    }

    static void MakeFixedGroups(long siteId) {
        auto visit = SiteDatabaseFixture::MasterVisit();
        auto groups = visit->UserGroups();
        struct Fixed {
            const char* name;
            const char* display;
            bool top;
        };
        for (const Fixed& g :
             {Fixed{"webmaster", "Webmaster", true}, Fixed{"reseller", "Reseller", true},
              Fixed{"owner", "Site Owner", true}, Fixed{"registeredvisitor", "Registered Visitor", false},
              Fixed{"visitor", "Visitor", false}}) {
            groups->EnsureGroup_WithSiteId(siteId, g.name, g.display, true, g.top);
        }
        if (visit->IsShutDown()) {
            throw std::runtime_error("making the fixed groups failed");
        }
    }

    // A hash of the older DES form, as rows written before yescrypt hold them.
    static std::string Hash(std::string_view password) { return Common::CryptHash(password); }
    // The '|'-joined row with each field that is a stored hash of the password (of either form) written as
    // "hash(<password>)": new hashes have salts of their own, so they are compared by verifying.
    static std::string WithHashOf(const std::string& row, const std::string& password) {
        std::string out;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = std::min(row.find('|', start), row.size());
            const std::string field = row.substr(start, end - start);
            out += Common::VerifyPassword(password, field) ? "hash(" + password + ")" : field;
            if (end == row.size()) {
                return out;
            }
            out += '|';
            start = end + 1;
        }
    }
    static std::string Id(long id) { return std::to_string(id); }

    // A user row of the site with the password hashed, and further "column = value" assignments.
    static long AddUser(const std::string& name, const std::string& password, const std::string& assignments = {},
                        long siteId = SiteId()) {
        const std::string table = "wq_" + Id(siteId) + ".security";
        Admin().Exec("INSERT INTO " + table + "(username, password, created) VALUES('" + name + "', '" +
                     Hash(password) + "', NOW())");
        const long id = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + table));
        if (!assignments.empty()) {
            Admin().Exec("UPDATE " + table + " SET " + assignments + " WHERE userid = " + Id(id));
        }
        return id;
    }
    static long GroupId(const std::string& name, long siteId = SiteId()) {
        return std::stol(
            Admin().Scalar("SELECT groupid FROM wq_" + Id(siteId) + ".group_table WHERE groupname = '" + name + "'"));
    }
    // A plain group ranked last; its id.
    static long AddGroup(const std::string& name, long siteId = SiteId()) {
        const std::string table = "wq_" + Id(siteId) + ".group_table";
        Admin().Exec("INSERT INTO " + table + "(groupname, displayname, sequence) SELECT '" + name + "', '" + name +
                     "', MAX(sequence) + 1 FROM " + table);
        return GroupId(name, siteId);
    }
    static void AddMember(long userId, const std::string& groupName, const std::string& from = "1000-01-01",
                          const std::string& until = "3000-01-01", long siteId = SiteId()) {
        Admin().Exec("INSERT INTO wq_" + Id(siteId) + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" +
                     Id(userId) + ", " + Id(GroupId(groupName, siteId)) + ", '" + from + "', '" + until + "')");
    }
    // The user's memberships as group names, in group order.
    static std::vector<std::string> GroupsOf(long userId, long siteId = SiteId()) {
        const std::string db = "wq_" + Id(siteId);
        return Admin().Rows("SELECT gt.groupname FROM " + db + ".usergroup ug INNER JOIN " + db +
                            ".group_table gt ON ug.groupid = gt.groupid WHERE ug.userid = " + Id(userId) +
                            " ORDER BY gt.sequence, gt.groupid");
    }
    static std::string Scalar(const std::string& sql) { return Admin().Scalar(sql); }

    long webmasterId = 0;
};

} // namespace wq::test
