/*
 * Finds, inserts and deletes the cached property sets of a site's features, and has absent ones
 * built again. The short forms resolve the current site and forward to their _WithSiteId partner,
 * which does nothing or gives 0 or null without a visit, a connection or a site id of at least 1.
 * ClearCaches picks cache ids by one of four selections, deletes their rows and files and sets the
 * feature columns that named them to 0. CreateMissingCaches searches for that 0 in the settings
 * and permission columns and passes each feature it finds to the model that builds the set, so 0
 * must keep meaning "no set".
 */
#include "core/features/Cache.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Navigation.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/styles/Permissions.h"
#include "core/styles/Settings.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <algorithm>
#include <string>

namespace wq {

namespace {

// More levels than navigation.ancestors (255 characters) can hold: a larger depth means "no limit".
constexpr long kDeepestSearch = 127;

std::string Number(long value) {
    return std::to_string(value);
}

// The enumerator's number is what cache.type holds, so renumbering SettingType would detach the
// rows already stored.
std::string TypeNumber(SettingType type) {
    return std::to_string(static_cast<long>(type));
}

} // namespace

// 0 stands for "no site". The _WithSiteId methods refuse ids below 1, so a missing visit or site
// ends in their empty result and not in a query on a wq_0 database.
long Cache::CurrentSiteId() {
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? site->SiteId() : 0;
}

long Cache::GetCacheId(long featureId, long componentId, SettingType type) {
    return GetCacheId_WithSiteId(CurrentSiteId(), featureId, componentId, type);
}

long Cache::GetCacheId_WithSiteId(long siteId, long featureId, long componentId, SettingType type) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    // Every page asks this: the tables are named in full rather than switching the connection's
    // database, which costs two more round trips to the server.
    const std::string s = "wq_" + Number(siteId);
    if (!db) {
        return 0;
    }
    // The settings, styles and permissions of a feature each ask for their own type in turn: one text for all
    // types, which the visit's DB then answers from what it read (until the visit writes), and the type from it.
    auto rs = db->RunQuery("SELECT cache.type, cache.cacheid FROM " + s + ".cache INNER JOIN " + s +
                           ".featurecache ON featurecache.cacheid=cache.cacheid WHERE featurecache.featureid=" +
                           Number(featureId) + " AND cache.componentid=" + Number(componentId) + ";");
    if (!rs) {
        return 0;
    }
    // Stays 0 when the feature has sets of other types only, the same answer as for no set at all.
    long cacheId = 0;
    // Rows of every type come back, so the type is compared here. A feature linked to style set 40
    // and settings set 41 gets both rows in either case; asking for Settings passes over 40 and
    // returns 41. The query sets no order, so if two sets of one type were linked, the first row
    // delivered would win.
    for (; !rs->Eof(); rs->MoveNext()) {
        if (FieldLong(rs->Fields()["type"]) == static_cast<long>(type)) {
            cacheId = FieldLong(rs->Fields()["cacheid"]);
            break;
        }
    }
    rs->Close();
    return cacheId;
}

long Cache::AddCache(SettingType type, long componentId) {
    return AddCache_WithSiteId(CurrentSiteId(), type, componentId);
}

// Writes the cache row alone. GetCacheId joins through featurecache, so the new set is not found
// until AddFeatureCache links the returned id to a feature. A result of 0 means nothing was
// inserted and must not be linked.
long Cache::AddCache_WithSiteId(long siteId, SettingType type, long componentId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    auto builder = Utility()->DataBases()->GetQueryBuilder();
    builder->AddLongField("type", static_cast<long>(type));
    builder->AddLongField("componentid", componentId);
    return static_cast<long>(builder->ExecuteInsert_WithSiteId(*db, siteId, "cache"));
}

std::shared_ptr<platform::Recordset> Cache::GetCacheRs(long cacheId) {
    return GetCacheRs_WithSiteId(CurrentSiteId(), cacheId);
}

// The table is named without its database here, so the site id has to go along with the query,
// unlike in GetCacheId_WithSiteId. The recordset is handed over open, and the caller closes it.
std::shared_ptr<platform::Recordset> Cache::GetCacheRs_WithSiteId(long siteId, long cacheId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery_WithSiteId(siteId, "SELECT cache.* FROM cache WHERE cacheid=" + Number(cacheId) + ";")
              : nullptr;
}

void Cache::AddFeatureCache(long featureId, long cacheId) {
    AddFeatureCache_WithSiteId(CurrentSiteId(), featureId, cacheId);
}

// The insert is sent without looking for an existing link, and its outcome is not passed back.
// Several features may be linked to one set by calling this once for each.
void Cache::AddFeatureCache_WithSiteId(long siteId, long featureId, long cacheId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery_WithSiteId(siteId, "INSERT INTO featurecache (featureid,cacheid) VALUES(" + Number(featureId) +
                                                "," + Number(cacheId) + ");");
    }
}

// ---------------------------------------------------------------- invalidation

void Cache::ClearCaches(long siteId, long featureId, long componentId, SettingType type, long navigationId) {
    auto utility = Utility();
    auto db = utility && siteId >= 1 ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    try {
        const std::string s = "wq_" + Number(siteId);
        long node = navigationId;
        // A node given by the caller wins over the feature. Otherwise the feature's own node is
        // looked up, so that clearing a feature also clears what lies below it in the tree; with
        // no navigation row, node stays 0 and the feature-only selections apply.
        if (node < 1 && featureId > 0) {
            auto navigation = utility->Navigation();
            auto rows = navigation ? navigation->GetNavigationRowRs(siteId, featureId) : nullptr;
            node = 0;
            if (rows) {
                if (!rows->Eof()) {
                    node = FieldLong(rows->Fields()["navigationid"]);
                }
                rows->Close();
            }
            // Asked again after the calls into another model, so a visit that shut down during
            // them starts no deletes.
            if (utility->IsShutDown()) {
                return;
            }
        }
        // Both filters begin with "AND " and end with a space, so they can follow a WHERE
        // condition or be left out. The site-feature selection cuts off exactly those first four
        // characters; keep the form if a filter is added.
        const std::string f1 = componentId > 0 ? "AND cache.componentid=" + Number(componentId) + " " : "";
        const std::string f2 = type != SettingType::AllSettingTypes ? "AND cache.type=" + TypeNumber(type) + " " : "";
        std::string selection;
        // The commas around the id make it match as a whole: node 12 matches ",1,12,30," but not
        // ",1,112,30,".
        if (node >= 1) {
            selection = "SELECT featurecache.featureid, cache.cacheid FROM (" + s + ".navigation INNER JOIN " + s +
                        ".featurecache ON navigation.featureid=featurecache.featureid) INNER JOIN " + s +
                        ".cache ON featurecache.cacheid=cache.cacheid WHERE navigation.ancestors LIKE '%," +
                        Number(node) + ",%' " + f1 + f2 + ";";
        } else if (featureId >= 1) {
            // Reached only when neither the caller nor the navigation supplied a node. The site
            // object is needed for one number and is shut down once that is read.
            auto sites = utility->Sites();
            auto site = sites ? sites->GetSite(siteId) : nullptr;
            const long siteFeatureId = site ? site->SiteFeatureId() : 0;
            if (site) {
                site->ShutDown();
            }
            if (utility->IsShutDown()) {
                return;
            }
            // Without a site, siteFeatureId is 0 and cannot equal a featureId of at least 1, so
            // the selection falls back to the single feature.
            if (featureId == siteFeatureId) {
                const std::string filters = f1 + f2;
                // There is no earlier condition for the filters to follow, so the leading "AND "
                // goes: "AND cache.componentid=5 " becomes "WHERE cache.componentid=5 ". With no
                // filters the WHERE is dropped too.
                selection = "SELECT featurecache.featureid, cache.cacheid FROM (" + s + ".feature INNER JOIN " + s +
                            ".featurecache ON feature.featureid=featurecache.featureid) INNER JOIN " + s +
                            ".cache ON featurecache.cacheid=cache.cacheid " +
                            (filters.empty() ? std::string() : "WHERE " + filters.substr(4)) + ";";
            } else {
                selection =
                    "SELECT featurecache.featureid, cache.cacheid FROM " + s + ".featurecache INNER JOIN " + s +
                    ".cache ON featurecache.cacheid=cache.cacheid WHERE featurecache.featureid=" + Number(featureId) +
                    " " + f1 + f2 + ";";
            }
        } else if (componentId >= 0) {
            // The component id is compared even when it is 0, because f1 would leave it out and
            // select the whole site.
            selection = "SELECT featurecache.featureid, cache.cacheid FROM (" + s + ".feature INNER JOIN " + s +
                        ".featurecache ON feature.featureid=featurecache.featureid) INNER JOIN " + s +
                        ".cache ON featurecache.cacheid=cache.cacheid WHERE cache.componentid=" + Number(componentId) +
                        " " + f2 + ";";
        } else {
            return;
        }
        auto rs = db->RunQuery(selection);
        if (!rs) {
            return;
        }
        // The ids are collected and the recordset closed before the first DELETE, since the
        // deletes remove the rows this selection joins. A set shared by three features appears
        // three times.
        std::vector<long> cacheIds;
        std::string list;
        for (; !rs->Eof(); rs->MoveNext()) {
            const long id = FieldLong(rs->Fields()["cacheid"]);
            cacheIds.push_back(id);
            list += (list.empty() ? "" : ",") + Number(id);
        }
        rs->Close();
        if (list.empty()) {
            return;
        }
        list = Common::CleanIdList(list, "0");
        // True when the visit is still alive and the statement did not fail. Zero affected rows
        // counts as success, so a set without member rows does not stop the chain.
        const auto run = [&](const std::string& statement) {
            return !utility->IsShutDown() && db->ExecuteQuery(statement) >= 0;
        };
        // These two go first: once they have run, GetCacheId can no longer return the ids, even if
        // a later step stops the work.
        if (!run("DELETE FROM " + s + ".cache WHERE cacheid IN (" + list + ");") ||
            !run("DELETE FROM " + s + ".featurecache WHERE cacheid IN (" + list + ");")) {
            return;
        }
        if (type == SettingType::AllSettingTypes || type == SettingType::Style) {
            if (!run("DELETE FROM " + s + ".cacheattribute WHERE cacheid IN (" + list + ");")) {
                return;
            }
            // The CSS files of the sets, in the site's g folder.
            auto files = utility->FileManagement();
            const Visit* visit = utility->GetVisit();
            // std::unique removes only neighbouring duplicates, hence the sort: 12, 7, 12 becomes
            // 7, 12, 12 and then 7, 12. Each set's files are then deleted once.
            std::sort(cacheIds.begin(), cacheIds.end());
            cacheIds.erase(std::unique(cacheIds.begin(), cacheIds.end()), cacheIds.end());
            for (const long id : cacheIds) {
                if (!files || !visit) {
                    break;
                }
                // Set 31 has the stem ".../g/31", which gives 31ie.css, 31email.css, the folder
                // 31, 31-editorie.css and 31-editoremail.css.
                const std::string stem = visit->GetSitePathById(siteId) + "/g/" + Number(id);
                files->DeleteFileByPath(stem + "ie.css");
                files->DeleteFileByPath(stem + "email.css");
                files->DeleteFolderByPath(stem);
                files->DeleteFileByPath(stem + "-editorie.css");
                files->DeleteFileByPath(stem + "-editoremail.css");
            }
            if (!run("UPDATE " + s + ".feature SET stylecacheid = 0 WHERE stylecacheid IN(" + list + ");")) {
                return;
            }
        }
        if (type == SettingType::AllSettingTypes || type == SettingType::Settings) {
            if (!run("DELETE FROM " + s + ".cachesetting WHERE cacheid IN (" + list + ");") ||
                !run("UPDATE " + s + ".feature SET settingcacheid = 0 WHERE settingcacheid IN(" + list + ");")) {
                return;
            }
        }
        if (type == SettingType::AllSettingTypes || type == SettingType::Permissions) {
            if (!run("DELETE FROM " + s + ".cachegrantpermission WHERE cacheid IN (" + list + ");")) {
                return;
            }
            run("UPDATE " + s + ".feature SET permissioncacheid = 0 WHERE permissioncacheid IN(" + list + ");");
        }
    } catch (const Error& e) {
        // The error ends here: the caller gets no sign of it and can only learn of it from the
        // report.
        if (Visit* visit = utility->GetVisit()) {
            visit->ReportError("Cache", "DestroyCache",
                               "siteid: " + Number(siteId) + "; featureid: " + Number(featureId) +
                                   "; componentid: " + Number(componentId),
                               e.Source(), e.Description());
        }
    }
}

// ---------------------------------------------------------------- missing sets

void Cache::CreateMissingCaches(long navigationId, long depth, long count, SettingType type) {
    // Only these two types are handled; the choices of column and builder below rely on it, as
    // each treats "not Settings" as Permissions.
    if (type != SettingType::Settings && type != SettingType::Permissions) {
        return;
    }
    auto utility = Utility();
    const std::string column = type == SettingType::Settings ? "settingcacheid" : "permissioncacheid";
    // The pattern counts the ids that follow the node up to the end of the text. For node 12 and
    // depth 2, ",1,12,30," and ",1,12,30,31," match, while ",1,12," has too few and
    // ",1,12,30,31,32," too many.
    const std::string below = depth < 2 ? "n.parentid = " + Number(navigationId) + " "
                                        : "n.ancestors REGEXP '," + Number(navigationId) + ",([0-9]+,){1," +
                                              Number(std::min(depth, kDeepestSearch)) + "}$' ";
    long lastFound = 0;
    // The count is tested after a build, so a count of 2 runs rounds with 2, 1 and 0 left.
    // Starting from -1 it moves away from 0, and the search ends when no row is found.
    for (long remaining = count;; --remaining) {
        auto db = utility ? utility->SiteDB() : nullptr;
        // One feature is fetched per round instead of a whole list, so a feature whose column an
        // earlier build has filled in the meantime is no longer picked.
        auto rs = db ? db->RunQuery("SELECT f.featureid, f.componentid FROM feature f INNER JOIN navigation n ON "
                                    "f.featureid = n.featureid WHERE f." +
                                    column + " = 0 AND " + below + "AND f.featureid > " + Number(lastFound) +
                                    " ORDER BY f.featureid LIMIT 1;")
                     : nullptr;
        if (!rs) {
            return;
        }
        const long featureId = rs->Eof() ? 0 : FieldLong(rs->Fields()["featureid"]);
        const long componentId = rs->Eof() ? 0 : FieldLong(rs->Fields()["componentid"]);
        rs->Close();
        if (featureId < 1) {
            return;
        }
        lastFound = featureId;
        if (type == SettingType::Settings) {
            if (auto settings = utility->Settings()) {
                settings->CreateCache(featureId, componentId, componentId);
            }
        } else if (auto permissions = utility->Permissions()) {
            permissions->CreateCache(featureId, componentId, componentId);
        }
        if (remaining == 0 || utility->IsShutDown()) {
            return;
        }
    }
}

} // namespace wq
