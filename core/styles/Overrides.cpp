/*
 * Finds, inserts and copies the `override` rows that tie a feature, a component and a SettingType
 * to one id. A look-up is a plain query, and find-or-create repeats it under a lock before
 * inserting. Copying first pairs every source id with a target id, then hands the pairs to the
 * style, settings and permissions models in one transaction. An id of 0 means no row, no database
 * or a visit that has ended, so callers test for it.
 */
#include "core/styles/Overrides.h"

#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/styles/Permissions.h"
#include "core/styles/Settings.h"
#include "core/styles/style.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <string>
#include <vector>

namespace wq {

namespace {

constexpr long kLockWaitSeconds = 10;

std::string Number(long value) {
    return std::to_string(value);
}

} // namespace

// The site is chosen by schema name: site 7 reads wq_7.override. If rows 12 and 15 carry the same
// feature, component and type, every look-up answers 12, so later changes gather under one id.
long Overrides::GetOverrideId(long siteId, long featureId, long componentId, SettingType type) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    return Utility()->DataBases()->GetLongFromQuery(
        "SELECT overrideid FROM wq_" + Number(siteId) + ".override WHERE featureid = " + Number(featureId) +
            " AND componentid = " + Number(componentId) + " AND type = " + Number(static_cast<long>(type)) +
            " ORDER BY overrideid LIMIT 1;",
        "overrideid", db.get(), 0);
}

// Inserts without looking for an existing row, so a caller that wants a single row per triple goes
// through GetOrCreateOverrideId.
long Overrides::CreateOverride(long siteId, long featureId, long componentId, SettingType type) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    auto builder = Utility()->DataBases()->GetQueryBuilder();
    builder->AddLongField("featureid", featureId);
    builder->AddLongField("componentid", componentId);
    builder->AddLongField("type", static_cast<long>(type));
    return static_cast<long>(builder->ExecuteInsert_WithSiteId(*db, siteId, "override"));
}

long Overrides::GetOrCreateOverrideId(long siteId, long featureId, long componentId, SettingType type) {
    // A first look without the lock: once the row exists, the call costs one query and waits for
    // nobody.
    if (const long id = GetOverrideId(siteId, featureId, componentId, type); id > 0) {
        return id;
    }
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db || Utility()->IsShutDown()) {
        return 0;
    }
    // The name holds the site id only, so creations for two features of one site wait for each
    // other while other sites go on. The lock lives until the function returns and so covers the
    // insert.
    const DbNamedLock lock(db, "wq_override_" + Number(siteId), kLockWaitSeconds);
    // Tested before Held, so a visit that ended during the wait returns 0 instead of raising the
    // lock error.
    if (Utility()->IsShutDown()) {
        return 0;
    }
    if (!lock.Held()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Overrides",
                    "The overrides of site " + Number(siteId) + " are locked by another visit: feature " +
                        Number(featureId) + " got no override.");
    }
    // Another visit may have made it while this one waited.
    if (const long id = GetOverrideId(siteId, featureId, componentId, type); id > 0 || Utility()->IsShutDown()) {
        return id;
    }
    return CreateOverride(siteId, featureId, componentId, type);
}

std::shared_ptr<platform::Recordset> Overrides::GetFeatureOverridesRs(long featureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery("SELECT * FROM override WHERE featureid = " + Number(featureId) + ";") : nullptr;
}

void Overrides::CopyFeatureOverrides(long sourceFeatureId, long targetFeatureId) {
    auto utility = Utility();
    auto rs = GetFeatureOverridesRs(sourceFeatureId);
    auto site = utility ? utility->Site() : nullptr;
    if (!rs || !site) {
        return;
    }
    const long siteId = site->SiteId();
    struct Copy {
        long source;
        long componentId;
        SettingType type;
        long target;
    };
    std::vector<Copy> copies;
    for (; !rs->Eof(); rs->MoveNext()) {
        const long type = FieldLong(rs->Fields()["type"]);
        // Keeps the cast below within the known types. Without it an unknown type would reach the
        // switch further down and be copied as permissions by its default case.
        if (type < static_cast<long>(SettingType::Style) || type > static_cast<long>(SettingType::Permissions)) {
            continue;
        }
        copies.push_back({FieldLong(rs->Fields()["overrideid"]), FieldLong(rs->Fields()["componentid"]),
                          static_cast<SettingType>(type), 0});
    }
    rs->Close();
    // The targets first, each under the lock and committed, so that no second row can appear.
    for (Copy& copy : copies) {
        // Two source rows with the same component and type, say 12 and 15, get the same target,
        // say 40: the second call finds the row the first one made, and the contents of both end
        // up in 40.
        copy.target = GetOrCreateOverrideId(siteId, targetFeatureId, copy.componentId, copy.type);
        if (utility->IsShutDown()) {
            return;
        }
    }
    auto styleModel = utility->Style();
    auto settings = utility->Settings();
    auto permissions = utility->Permissions();
    // All three models are required even if the rows need only one. The target rows made above
    // stay when this returns.
    if (!styleModel || !settings || !permissions) {
        return;
    }
    DbTransaction transaction(utility->SiteDB(), utility);
    for (const Copy& copy : copies) {
        switch (copy.type) {
        case SettingType::Style:
            styleModel->CopyOverride(copy.source, copy.target);
            break;
        case SettingType::Settings:
            settings->CopyOverride(copy.source, copy.target, targetFeatureId);
            break;
        default:
            permissions->CopyOverride(copy.source, copy.target);
            break;
        }
        // Leaving before Commit gives up the copies already made in this transaction.
        if (utility->IsShutDown()) {
            return;
        }
    }
    transaction.Commit();
}

} // namespace wq
