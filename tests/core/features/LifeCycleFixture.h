// The page tree of FeatureTreeTest with the doubles that the feature life cycle reaches through
// its factory seams: a features manager that takes every member as built (unless a test names one
// that is not) and answers the watchers' permission question from hand-made grant rows; a texts
// manager that copies texts with their source ids; a catalogue whose bank works on the site's
// componentbank table; a permissions model that makes empty permission templates; an events
// manager that deletes event rows.
#pragma once

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"

#include "core/common/NotBuilt.h"
#include "core/events/wqEvents.h"
#include "core/features/Features.h"
#include "core/features/Templates.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/Permissions.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace wq::test {

struct TextsDouble : Texts {
    void CopyFeatureTexts(long sourceFeatureId, long newFeatureId) override {
        Utility()->SiteDB()->ExecuteQuery(
            "INSERT INTO text(featureid, subfeatureid, text, copiedtextid) SELECT " + std::to_string(newFeatureId) +
            ", subfeatureid, text, textid FROM text WHERE featureid = " + std::to_string(sourceFeatureId) + ";");
    }
};

struct FeaturesDouble : Features {
    std::set<std::string, std::less<>> notBuilt;
    std::shared_ptr<TextsDouble> texts;
    long failRemovalOf = 0; // a single removal of this feature reports failure

    bool RemoveSingleFeature(long featureId, long userId, bool addToBank) override {
        return featureId != failRemovalOf && Features::RemoveSingleFeature(featureId, userId, addToBank);
    }

    bool IsBuilt(std::string_view member) const override { return notBuilt.find(member) == notBuilt.end(); }
    Service<wq::Texts> Texts() override {
        if (!texts) {
            texts = std::make_shared<TextsDouble>();
            texts->Configure(Utility());
        }
        return texts;
    }
    // A group of the list holds 'View Page' on the feature, not denied, through its permission set.
    bool GroupsCanViewPage(std::string_view groups, long featureId, long) override {
        auto rs = Utility()->SiteDB()->RunQuery(
            "SELECT f.featureid FROM feature f INNER JOIN cachegrantpermission cgp ON f.permissioncacheid = "
            "cgp.cacheid INNER JOIN grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid INNER JOIN "
            "permission p ON gp.permissionid = p.permissionid WHERE f.featureid = " +
            std::to_string(featureId) + " AND gp.deny = 0 AND p.permissionname = 'View Page' AND gp.groupid IN (" +
            std::string(groups) + ");");
        return rs && !rs->Eof();
    }
};

struct BankComponents : Components {
    std::vector<std::string>* calls = nullptr;
    bool RemoveFromBank(long componentId, long quantity) override {
        calls->push_back("take " + std::to_string(componentId));
        auto db = Utility()->SiteDB();
        const std::string where = " WHERE componentid = " + std::to_string(componentId);
        auto rs = db->RunQuery("SELECT quantity FROM componentbank" + where);
        if (!rs || rs->Eof() || platform::CLng(rs->Fields()["quantity"].Value()) < quantity) {
            return false;
        }
        db->ExecuteQuery("UPDATE componentbank SET quantity = quantity - " + std::to_string(quantity) + where);
        db->ExecuteQuery("DELETE FROM componentbank" + where + " AND quantity = 0");
        return true;
    }
    void AddToBank(long componentId, long quantity, User*) override {
        calls->push_back("give " + std::to_string(componentId));
        auto db = Utility()->SiteDB();
        if (db->ExecuteQuery("UPDATE componentbank SET quantity = quantity + " + std::to_string(quantity) +
                             " WHERE componentid = " + std::to_string(componentId)) == 0) {
            db->ExecuteQuery("INSERT INTO componentbank(componentid, quantity) VALUES(" + std::to_string(componentId) +
                             ", " + std::to_string(quantity) + ")");
        }
    }
};

struct EmptyPermissionTemplates : Permissions {
    long CreateTemplate(long siteId, Component& component) override {
        return Utility()->Templates()->InsertTemplateRow(siteId, component.ComponentId(), SettingType::Permissions);
    }
    void CopyOverride(long, long) override {}
};

struct EventsDouble : wqEvents {
    void DeleteFeatureEvents(long featureId) override {
        Utility()->SiteDB()->ExecuteQuery("DELETE FROM event WHERE featureid = " + std::to_string(featureId));
    }
};

class LifeCycleTest : public FeatureTreeTest {
protected:
    void SetUp() override {
        FeatureTreeTest::SetUp();
        for (const char* table : {"featureinterest", "contentupdate", "text", "textembed", "textembedproperty",
                                  "directurl", "componentbank", "tempassign", "updatenotification", "event",
                                  "permission", "grantpermission", "group_table", "security"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        Admin().Exec("UPDATE wq_wendquill.site SET logonfeatureid = " + std::to_string(login) +
                     ", sitemanagerfeatureid = 0 WHERE siteid = " + std::to_string(kSite));
        // Every page of the tree gets its web folder, as insertion would have given it.
        for (const long id : {site, layout, section, pageA, pageB, login}) {
            std::filesystem::create_directories(SiteFolder() / std::to_string(id));
        }
        bankCalls.clear();
    }

    // A visit of the site (0: a background visit bound to no site) with the doubles.
    ScopedVisit DoubledVisit(long siteId = kSite, bool bankDouble = true) {
        auto visit = siteId == 0 ? SiteDatabaseFixture::MasterVisit() : SiteDatabaseFixture::SiteVisit(siteId);
        visit->SetFeaturesFactory([this] {
            auto features = std::make_shared<FeaturesDouble>();
            features->notBuilt = notBuilt;
            features->failRemovalOf = failRemovalOf;
            return features;
        });
        if (bankDouble) {
            visit->SetComponentsFactory([this] {
                auto components = std::make_shared<BankComponents>();
                components->calls = &bankCalls;
                return components;
            });
        }
        visit->SetPermissionsFactory([] { return std::make_shared<EmptyPermissionTemplates>(); });
        visit->SetEventsFactory([] { return std::make_shared<EventsDouble>(); });
        return visit;
    }

    static std::string N(long value) { return std::to_string(value); }
    // The watcher's content-update rows: "content/sub/type/interesttype" in insertion order.
    static std::vector<std::string> UpdatesOf(long watcher) {
        return Admin().Rows("SELECT CONCAT(contentfeatureid, '/', contentsubfeatureid, '/', type, '/', interesttype) "
                            "FROM " +
                            Db() + ".contentupdate WHERE featureid = " + N(watcher) +
                            " ORDER BY contentfeatureid, contentsubfeatureid, type, interesttype");
    }
    static void Watch(long watcher, long object, const std::string& groups = "", long type = 0) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".featureinterest(srcfeatureid, objfeatureid, usergroupids, type) VALUES(" + N(watcher) + ", " +
                     N(object) + ", '" + groups + "', " + N(type) + ")");
    }
    // Gives the group 'View Page' (or its denial) on the feature through a permission set of its own.
    static void GrantView(long featureId, long groupId, bool deny = false) {
        const std::string db = Db();
        if (Admin().Scalar("SELECT COUNT(*) FROM " + db + ".permission WHERE permissionname = 'View Page'") == "0") {
            Admin().Exec("INSERT INTO " + db + ".permission(permissionname) VALUES('View Page')");
        }
        Admin().Exec("INSERT IGNORE INTO " + db + ".group_table(groupid, groupname) VALUES(" + N(groupId) + ", 'g" +
                     N(groupId) + "')");
        Admin().Exec("INSERT INTO " + db + ".grantpermission(groupid, deny, permissionid) SELECT " + N(groupId) + ", " +
                     (deny ? "-1" : "0") + ", permissionid FROM " + db +
                     ".permission WHERE permissionname = 'View Page'");
        const std::string grant = Admin().Scalar("SELECT MAX(grantpermissionid) FROM " + db + ".grantpermission");
        Admin().Exec("UPDATE " + db + ".feature SET permissioncacheid = " + N(100000 + featureId) +
                     " WHERE featureid = " + N(featureId));
        Admin().Exec("INSERT INTO " + db + ".cachegrantpermission(cacheid, grantpermissionid) VALUES(" +
                     N(100000 + featureId) + ", " + grant + ")");
    }

    std::set<std::string, std::less<>> notBuilt;
    long failRemovalOf = 0;
    std::vector<std::string> bankCalls;
};

} // namespace wq::test
