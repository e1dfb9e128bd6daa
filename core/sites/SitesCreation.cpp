// Sites: creating a site, fresh from the installation's site template or as a copy of a template site; the master
// row with its check-digit siteid, the names of copies and the default groups of a fresh site.

#include "core/billing/Accounts.h"
#include "core/billing/ChargingPlans.h"
#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/texts/DirectURLs.h"
#include "core/users/User.h"
#include "core/users/UserGroup.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <cstdlib>
#include <set>

namespace wq {

namespace {

// The width of site.ancestors (a longer list would be cut and break the tree).
constexpr std::size_t kAncestorsWidth = 255;
constexpr std::string_view kInsertLock = "wq_site_insert";
constexpr long kInsertLockSeconds = 30;

std::string Num(long value) {
    return std::to_string(value);
}

std::string Flag(bool value) {
    return value ? "-1" : "0";
}

// A name as the master table's _ci collation compares it: letter case and trailing blanks do not count.
std::string CollationKey(std::string_view name) {
    std::string key(name);
    while (!key.empty() && key.back() == ' ') {
        key.pop_back();
    }
    return platform::LCase(key);
}

// Holds the installation-wide named lock of the site-row insert on one connection, released when it goes.
class InsertLock {
public:
    explicit InsertLock(std::shared_ptr<DB> db) : db_(std::move(db)) {
        auto rs = db_ ? db_->RunQuery("SELECT GET_LOCK('" + std::string(kInsertLock) + "', " +
                                      std::to_string(kInsertLockSeconds) + ") AS got;")
                      : nullptr;
        held_ = rs && !rs->Eof() && FieldLong(rs->Fields()["got"]) == 1;
    }
    ~InsertLock() {
        if (held_) {
            db_->ExecuteQuery2("SELECT RELEASE_LOCK('" + std::string(kInsertLock) + "');", false);
        }
    }
    InsertLock(const InsertLock&) = delete;
    InsertLock& operator=(const InsertLock&) = delete;
    bool Held() const noexcept { return held_; }

private:
    std::shared_ptr<DB> db_;
    bool held_ = false;
};

} // namespace

long Sites::CreateSite(long parentSiteId, long parentSiteUserId, std::string_view siteName, long templateSiteId,
                       platform::Date expiryDate, long createdByFeatureId) {
    if (parentSiteUserId <= 0) {
        return 0;
    }
    return CreateNewSite(parentSiteId, parentSiteUserId, siteName, templateSiteId, false, expiryDate,
                         createdByFeatureId, false, false);
}

long Sites::CreateSite2(long parentSiteId, long parentSiteUserId, long templateSiteId, std::string_view siteName,
                        bool isTemplate, bool isDeleted, platform::Date expiryDate, long createdByFeatureId) {
    if (!isTemplate && !isDeleted && parentSiteUserId <= 0) {
        return 0;
    }
    return CreateNewSite(parentSiteId, parentSiteUserId, siteName, templateSiteId, isTemplate, expiryDate,
                         createdByFeatureId, false, isDeleted);
}

long Sites::MakeSiteId(long rootSiteId) {
    const long d = std::labs((rootSiteId - 1) % 10);
    return rootSiteId * 100 + ((2 * d) % 10) * 10 + std::labs(d - 7);
}

long Sites::AssignSiteId(long rootSiteId) {
    const long siteId = MakeSiteId(rootSiteId);
    if (Execute("UPDATE wq_wendquill.site SET siteid = " + Num(siteId) + " WHERE rootsiteid=" + Num(rootSiteId) +
                ";") <= 0) {
        return 0;
    }
    return siteId;
}

std::string Sites::GetCopySiteName(long parentSiteId, long parentSiteUserId, bool isTemplate, bool isDeleted,
                                   std::string_view baseName) {
    const std::string siblings =
        "parentsiteid = " + Num(parentSiteId) + " AND parentsiteuserid = " + Num(parentSiteUserId) +
        " AND template = " + Flag(isTemplate) + " AND deleted = " + Flag(isDeleted) + " AND harddeleted = 0";
    const std::string base(baseName);
    const std::string query =
        "SELECT sitename, '-1' AS order_1 FROM wq_wendquill.site WHERE " + siblings + " AND sitename = '" +
        Common::SqlEscape(platform::Variant(base)) + "' UNION SELECT sitename, '0' FROM wq_wendquill.site WHERE " +
        siblings + " AND sitename = '" + Common::SqlEscape(platform::Variant("Copy of " + base)) +
        "' UNION SELECT sitename, SUBSTRING(sitename, 7, INSTR(sitename, ')') - 7) FROM wq_wendquill.site WHERE " +
        siblings + " AND sitename REGEXP '" +
        Common::SqlEscape(platform::Variant("^Copy [(][0-9]+[)] of " + Common::SqlRegExpEscape(base) + "$")) +
        "' ORDER BY CAST(order_1 AS SIGNED), sitename;";
    std::set<std::string> taken;
    for (auto rs = RunQuery(query); rs && !rs->Eof(); rs->MoveNext()) {
        taken.insert(CollationKey(FieldText(rs->Fields()["sitename"])));
    }
    for (long n = -1;; ++n) {
        const std::string candidate = n == -1 ? base : n == 0 ? "Copy of " + base : "Copy (" + Num(n) + ") of " + base;
        if (!taken.contains(CollationKey(candidate))) {
            return candidate;
        }
    }
}

long Sites::InsertSiteRow(long parentSiteId, long parentSiteUserId, std::string_view siteName,
                          platform::Date expiryDate, long createdByFeatureId, bool isTemplate, bool isDeleted,
                          bool isRootSite) {
    auto db = SiteDb();
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    auto installation = Utility() ? Utility()->Installation() : nullptr;
    if (!db || !databases || !installation || Stopped()) {
        return 0;
    }
    // Between the insert and the renumbering the row carries siteid 0, which the unique key allows once: the lock
    // keeps every other creation and import out of that moment.
    const InsertLock lock(db);
    if (!lock.Held()) {
        if (Visit* visit = Utility()->GetVisit()) {
            visit->ReportError("Sites", "InsertSiteRow", "The site insert lock was not had within 30 seconds");
        }
        return 0;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->AddStringUpdateParam("sitename", siteName);
    builder->AddLongUpdateParam("parentsiteid", parentSiteId);
    builder->AddDateUpdateParam("creationdate", platform::Now());
    builder->AddDateUpdateParam("expirydate", expiryDate);
    builder->AddLongUpdateParam("createdbyfeatureid", createdByFeatureId);
    builder->AddDoubleUpdateParam("version", installation->Version());
    builder->AddBoolUpdateParam("transaction", true);
    builder->AddBoolUpdateParam("sitestarted", false);
    if (isRootSite) {
        builder->AddBoolUpdateParam("selfexport", true);
    }
    if (parentSiteId > 0) {
        auto parent = GetSite(parentSiteId);
        if (parent->AutoSuspended() || parent->UpstreamAutoSuspended()) {
            builder->AddBoolUpdateParam("upstreamautosuspended", true);
        }
        if (parent->Demo()) {
            builder->AddBoolUpdateParam("demo", true);
        }
    }
    if (parentSiteUserId > 0) {
        auto accounts = Utility()->Accounts();
        if (accounts && accounts->HasSuspendedAccount(parentSiteId, parentSiteUserId)) {
            builder->AddBoolUpdateParam("autosuspended", true);
        }
    }
    if (!isTemplate && !isRootSite) {
        builder->AddLongUpdateParam("parentsiteuserid", parentSiteUserId);
    }
    builder->AddBoolUpdateParam("template", isTemplate);
    builder->AddBoolUpdateParam("deleted", isDeleted);
    builder->TableName("wq_wendquill.site");
    builder->ExecuteInsertQuery(*db);
    const bool failed = builder->ErrorOccurred();
    builder->ShutDown();
    if (failed || Stopped()) {
        return 0;
    }
    const long rootSiteId = static_cast<long>(db->GetLastInsertId());
    const long siteId = rootSiteId > 0 ? AssignSiteId(rootSiteId) : 0;
    if (siteId > 0) {
        RebuildAncestors(parentSiteId);
    }
    return siteId;
}

bool Sites::MayCreateBelow(long parentSiteId, long parentSiteUserId, long requestingSiteId) {
    // The parent user must be a user of the parent site.
    if (parentSiteUserId > 0) {
        if (parentSiteId < 1 || Execute("SELECT userid FROM wq_" + Num(parentSiteId) +
                                        ".security WHERE userid=" + Num(parentSiteUserId) + ";") < 1) {
            return false;
        }
    }
    // A site is made only in the requesting site's branch (a visit bound to no site may make one anywhere).
    std::string parentAncestors = ",0,";
    if (parentSiteId > 0) {
        auto parent = GetSite(parentSiteId);
        if (parent->SiteId() < 1 || (requestingSiteId > 0 && !parent->IsDescendantOf(requestingSiteId))) {
            return false;
        }
        parentAncestors = parent->Ancestors();
    } else if (requestingSiteId > 0) {
        return false;
    }
    // Room in the ancestors column for the id the next row gets.
    auto next = RunQuery("SELECT IFNULL(MAX(rootsiteid), 0) + 1 AS nextid FROM wq_wendquill.site;");
    if (!next || next->Eof()) {
        return false;
    }
    return parentAncestors.size() + Num(MakeSiteId(FieldLong(next->Fields()["nextid"]))).size() + 1 <= kAncestorsWidth;
}

long Sites::CreateNewSite(long parentSiteId, long parentSiteUserId, std::string_view siteName, long templateSiteId,
                          bool isTemplate, platform::Date expiryDate, long createdByFeatureId, bool isRootSite,
                          bool isDeleted) {
    Visit* visit = Utility() && !Stopped() ? Utility()->GetVisit() : nullptr;
    if (!visit) {
        return 0;
    }
    if (!MayCreateBelow(parentSiteId, parentSiteUserId, RequestingSiteId())) {
        return 0;
    }

    std::shared_ptr<Site> templateSite;
    std::string name(siteName);
    if (templateSiteId > 0) {
        // Only a template the parent site offers the user.
        auto offered = GetSiteTemplateForCreationRs(parentSiteId, parentSiteUserId, templateSiteId);
        if (!offered || offered->Eof()) {
            return 0;
        }
        templateSite = GetSite(templateSiteId);
        if (templateSite->SiteId() < 1) {
            return 0;
        }
        if (name.empty()) {
            name = GetCopySiteName(parentSiteId, parentSiteUserId, isTemplate, isDeleted, templateSite->SiteName());
        }
    }

    const long newId = InsertSiteRow(parentSiteId, parentSiteUserId, name, expiryDate, createdByFeatureId, isTemplate,
                                     isDeleted, isRootSite);
    if (newId > 0) {
        BuildNewSite(newId, parentSiteId, parentSiteUserId, templateSite.get(), isTemplate, isRootSite, isDeleted);
    }
    if (templateSite) {
        templateSite->ShutDown();
    }
    return newId;
}

void Sites::BuildNewSite(long newId, long parentSiteId, long parentSiteUserId, Site* templateSite, bool isTemplate,
                         bool isRootSite, bool isDeleted) {
    Visit* visit = Utility()->GetVisit();
    const std::string wqPath = visit->WQPath();
    const std::string id = Num(newId);
    {
        const platform::FileSystem& fso = Utility()->FileManagement()->GetFso();
        if (templateSite) {
            const std::string templateId = Num(templateSite->SiteId());
            fso.CopyFolder(wqPath + "/wwwroot/sites/" + templateId, wqPath + "/wwwroot/sites/" + id, true);
            CopySiteDatabase(templateSite->SiteId(), newId, false);
            if (fso.FolderExists(wqPath + "/sites_secure/" + templateId)) {
                fso.CopyFolder(wqPath + "/sites_secure/" + templateId, wqPath + "/sites_secure/" + id, true);
            }
        } else {
            fso.CopyFolder(wqPath + "/templates/site", wqPath + "/wwwroot/sites/" + id, true);
            if (isRootSite) {
                fso.CopyFile(wqPath + "/templates/InitConfig.wq", wqPath + "/wwwroot/sites/" + id + "/InitConfig.wq",
                             true);
            }
            CreateSiteDatabase(newId);
        }
    }
    if (Stopped()) {
        return;
    }

    std::shared_ptr<User> parentOwner;
    std::shared_ptr<User> parentUser;
    if (!isRootSite) {
        auto users = Utility()->Users();
        parentOwner = users->GetFirstUserInGroup(parentSiteId, "owner");
        parentUser = users->GetUser(parentSiteId, parentSiteUserId, "", "");
    }
    if (!templateSite) {
        CreateDefaultUserGroups(newId, parentOwner.get(), parentUser.get(), isRootSite, isTemplate);
    } else {
        visit->ChargingPlans()->CopyChargingPlans(templateSite->SiteId(), newId);
        if (isTemplate) {
            Utility()->UserGroups()->EmptyOwnerAndResellerGroups(newId);
        } else {
            AddParentUsersToSite(newId, parentOwner.get(), parentUser.get());
        }
    }
    parentOwner.reset();
    parentUser.reset();
    if (Stopped()) {
        return;
    }

    auto site = GetSite(newId);
    if (isTemplate) {
        site->SetTemplateGrant(true, false);
    }
    if (!isDeleted) {
        site->OpenFirstBillingPeriod();
    }
    if (!templateSite) {
        Utility()->DirectURLs()->InsertSiteDirectUrl(site->SiteId(), site->LogonFeatureId(), "login");
    } else {
        site->SetLayoutFeatureId(templateSite->LayoutFeatureId(), "layout.wq");
        site->SetSiteFeatureId(templateSite->SiteFeatureId());
        site->SetLogonFeatureId(templateSite->LogonFeatureId());
        site->SetSiteManagerFeatureId(templateSite->SiteManagerFeatureId());
        site->SetDefaultFeatureId(templateSite->DefaultFeatureId());
        site->Demo(templateSite->Demo());
        site->SelfExport(templateSite->SelfExport());
        site->Update();
    }
    QueueWebServerUpdate(newId, "CreateAncestorVirtuals");
    site->ShutDown();
}

void Sites::CreateDefaultUserGroups(long siteId, User* parentSiteOwner, User* owningUser, bool createSiteManager,
                                    bool isTemplate) {
    auto installation = Utility()->Installation();
    auto users = Utility()->Users();
    auto groups = Utility()->UserGroups();
    // The webmaster's hash is copied as it stands.
    auto webmaster =
        users->CreateUser(siteId, installation->WebmasterUsername(), installation->WebmasterPassword(), false);
    if (!webmaster || Stopped()) {
        return;
    }
    auto group = groups->EnsureGroup_WithSiteId(siteId, "webmaster", "Webmaster", true, true);
    if (!group || Stopped()) {
        return; // the statement failed and has ended the visit
    }
    groups->AddUserToGroup(siteId, group->GroupId(), webmaster->UserId());

    // The reseller and owner groups: a copy of the given user, else the webmaster; none for a template site.
    const auto firstMember = [&](std::string_view name, std::string_view displayName, User* from) {
        auto ensured = groups->EnsureGroup_WithSiteId(siteId, name, displayName, true, true);
        if (isTemplate || !ensured || Stopped()) {
            return;
        }
        long memberId = webmaster->UserId();
        if (from) {
            auto copy = users->CopyUserIntoSite(*from, siteId);
            if (!copy || Stopped()) {
                return;
            }
            memberId = copy->UserId();
        }
        groups->AddUserToGroup(siteId, ensured->GroupId(), memberId);
    };
    firstMember("reseller", "Reseller", parentSiteOwner && parentSiteOwner->UserId() > 0 ? parentSiteOwner : nullptr);
    firstMember("owner", "Site Owner", owningUser && owningUser->UserId() > 0 ? owningUser : nullptr);
    groups->EnsureGroup_WithSiteId(siteId, "registeredvisitor", "Registered Visitor", true, false);
    groups->EnsureGroup_WithSiteId(siteId, "visitor", "Visitor", true, false);
    if (Stopped()) {
        return;
    }

    auto features = Utility()->Features();
    features->InstallMandatoryComponents(siteId);
    if (createSiteManager && !Stopped()) {
        features->InsertFeatureRow(siteId, SiteManager2Component, "", 0, 0, 0);
    }
}

} // namespace wq
