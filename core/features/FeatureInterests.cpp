// Watcher features and their content-update lists: who is told of which change, filtered by the
// watcher's user groups, and the reading and clearing of a watcher's list.

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Feature.h"
#include "core/features/FeatureSql.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/styles/Permissions.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Strings.h"

#include <string>
#include <vector>

namespace wq {

using featuresql::Number;

namespace {

// The group filter of an interest: empty (after trimming) is no filter; any other text is cleaned
// to whole-number ids with default "0", so a list of junk lets nothing through.
std::string GroupFilter(std::string_view groups) {
    const std::string trimmed = platform::Trim(groups);
    return trimmed.empty() ? std::string() : Common::CleanIdList(trimmed, "0");
}

// A feature's ancestors as a clean id list ("0" when it has none).
std::string CleanAncestors(std::string_view ancestors) {
    return Common::CleanIdList(ancestors, "0");
}

// The interest rows a change of a page reaches: those whose watched entry lies on the page's path,
// and those that watch the whole site (no object, or the site feature, which has no entry).
std::string PathInterestsQuery(const std::string& ancestorList, long siteFeatureId, bool typeZeroOnly) {
    return "SELECT fi.srcfeatureid, fi.objfeatureid, fi.usergroupids, fi.type FROM featureinterest fi LEFT JOIN "
           "navigation n ON fi.objfeatureid = n.featureid WHERE " +
           std::string(typeZeroOnly ? "fi.type = 0 AND " : "") + "(n.navigationid IN (" + ancestorList +
           ") OR (n.navigationid IS NULL AND (fi.objfeatureid < 1 OR fi.objfeatureid = " + Number(siteFeatureId) +
           ")));";
}

struct InterestRow {
    long source = 0;
    long object = 0;
    std::string groups;
    long type = 0;
};

// Runs the step for each page interest (type 0) of the rows while the visit lives.
template <class Step> void ForEachPageInterest(IUtility* utility, const std::vector<InterestRow>& rows, Step step) {
    for (const InterestRow& row : rows) {
        if (!utility || utility->IsShutDown()) {
            return;
        }
        if (row.type == FeatureInterestTypeContent) {
            step(row);
        }
    }
}

std::vector<InterestRow> ReadInterests(DB& db, const std::string& query) {
    std::vector<InterestRow> rows;
    auto rs = db.RunQuery(query);
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto& fields = rs->Fields();
        rows.push_back({FieldLong(fields["srcfeatureid"]), FieldLong(fields["objfeatureid"]),
                        FieldText(fields["usergroupids"]), FieldLong(fields["type"])});
    }
    return rows;
}

} // namespace

// ---------------------------------------------------------------- a watcher's list

std::shared_ptr<platform::Recordset> Features::GetContentUpdateRs2(long siteId, long featureId, long interestType,
                                                                   platform::Date dateUntil, long offset, long count) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery("SELECT * FROM wq_" + Number(siteId) + ".contentupdate WHERE featureid = " + Number(featureId) +
                        " AND interesttype = " + Number(interestType) + " AND updatetime <= '" +
                        Common::SqlDateTime(platform::Variant(dateUntil)) + "' ORDER BY updatetime, type DESC LIMIT " +
                        Number(offset) + ", " + Number(count) + ";");
}

void Features::DeleteContentUpdates(long siteId, long featureId, long interestType, platform::Date dateUntil) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    db->ExecuteQuery("DELETE FROM wq_" + Number(siteId) + ".contentupdate WHERE featureid = " + Number(featureId) +
                     " AND interesttype = " + Number(interestType) + " AND updatetime <= '" +
                     Common::SqlDateTime(platform::Variant(dateUntil)) + "';");
}

std::shared_ptr<platform::Recordset> Features::GetContentUpdateRs(long, long, long, platform::Date) {
    return nullptr;
}

// ---------------------------------------------------------------- the fan-out of one change

void Features::ReportContentUpdate(long featureId, long subFeatureId, long interestType, long updateType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || (interestType != FeatureInterestTypeContent && interestType != FeatureInterestTypeFormContent)) {
        return;
    }
    std::vector<InterestRow> rows;
    long viewNavigationId = 0;
    if (interestType == FeatureInterestTypeContent) {
        auto feature = GetFeature(featureId);
        const std::string ancestors = CleanAncestors(feature->Ancestors());
        viewNavigationId = feature->ParentId();
        feature->ShutDown();
        auto site = Utility()->Site();
        rows = ReadInterests(*db, PathInterestsQuery(ancestors, site ? site->SiteFeatureId() : 0, true));
    } else {
        rows = ReadInterests(*db, "SELECT srcfeatureid, objfeatureid, usergroupids, type FROM featureinterest WHERE "
                                  "type = 1 AND objfeatureid = " +
                                      Number(featureId) + ";");
    }
    const std::string ids = Number(featureId) + ", ";
    for (const InterestRow& row : rows) {
        if (!Utility() || Utility()->IsShutDown()) {
            return;
        }
        const std::string groups = GroupFilter(row.groups);
        if (!groups.empty() && !GroupsCanViewPage(groups, featureId, viewNavigationId)) {
            continue;
        }
        const std::string tail = Number(updateType) + ", " + Number(row.type) + ", NOW()";
        if (row.type == FeatureInterestTypeContent) {
            db->ExecuteQuery("INSERT INTO contentupdate(featureid, contentfeatureid, type, interesttype, updatetime) "
                             "VALUES(" +
                             Number(row.source) + ", " + ids + tail + ");");
        } else if (subFeatureId >= 1) {
            db->ExecuteQuery("INSERT INTO contentupdate(featureid, contentfeatureid, contentsubfeatureid, type, "
                             "interesttype, updatetime) VALUES(" +
                             Number(row.source) + ", " + ids + Number(subFeatureId) + ", " + tail + ");");
        } else {
            db->ExecuteQuery("INSERT INTO contentupdate(featureid, contentfeatureid, contentsubfeatureid, type, "
                             "interesttype, updatetime) SELECT " +
                             Number(row.source) + ", " + ids + "replyid, " + tail + " FROM form_" + Number(featureId) +
                             ";");
        }
    }
}

void Features::ReportFormRecordUpdate(long formFeatureId, long recordId) {
    ReportContentUpdate(formFeatureId, recordId, FeatureInterestTypeFormContent, ContentUpdateTypeUpdate);
}

void Features::ReportFormRecordDelete(long formFeatureId, long recordId) {
    ReportContentUpdate(formFeatureId, recordId, FeatureInterestTypeFormContent, ContentUpdateTypeDelete);
}

void Features::ReportFeatureRemoval(long featureId, long componentId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    if (componentId == SecurePageComponent || componentId == SectionComponent) {
        ReportContentUpdate(featureId, 0, FeatureInterestTypeContent, ContentUpdateTypeDelete);
    } else if (componentId == FormComponent) {
        ReportContentUpdate(featureId, 0, FeatureInterestTypeFormContent, ContentUpdateTypeDelete);
    }
    if (!Utility() || Utility()->IsShutDown()) {
        return;
    }
    std::vector<long> types;
    for (auto rs = db->RunQuery("SELECT type FROM featureinterest WHERE srcfeatureid = " + Number(featureId) + ";");
         rs && !rs->Eof(); rs->MoveNext()) {
        types.push_back(FieldLong(rs->Fields()["type"]));
    }
    for (const long type : types) {
        RemoveFeatureInterests(featureId, static_cast<FeatureInterestTypeEnum>(type));
        if (!Utility() || Utility()->IsShutDown()) {
            return;
        }
    }
    db->ExecuteQuery("DELETE FROM featureinterest WHERE objfeatureid = " + Number(featureId) + ";");
}

void Features::ReportFeatureMove(std::string_view ancestorsA, std::string_view ancestorsB, long featureId,
                                 bool removal) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string listA = CleanAncestors(ancestorsA);
    const std::string listB = CleanAncestors(ancestorsB);
    auto site = Utility()->Site();
    const std::string siteFeatureId = Number(site ? site->SiteFeatureId() : 0);
    // Entries of A that are not in B; a whole-site watcher stands at the root entry 0.
    const auto rows = ReadInterests(
        *db, "SELECT fi.srcfeatureid, fi.objfeatureid, fi.usergroupids, fi.type FROM featureinterest fi LEFT JOIN "
             "navigation n ON fi.objfeatureid = n.featureid WHERE (n.navigationid IN (" +
                 listA + ") AND n.navigationid NOT IN (" + listB +
                 ")) OR (n.navigationid IS NULL AND (fi.objfeatureid < 1 OR fi.objfeatureid = " + siteFeatureId +
                 ") AND 0 IN (" + listA + ") AND 0 NOT IN (" + listB + "));");
    const long siteId = CurrentSiteId();
    ForEachPageInterest(Utility(), rows, [&](const InterestRow& row) {
        InsertContentUpdatesForInterest(siteId, row.source, featureId, FeatureInterestTypeContent,
                                        removal ? ContentUpdateTypeDelete : ContentUpdateTypeUpdate, row.groups, 0);
    });
}

void Features::RefreshFeatureInterests(long featureId, long componentId) {
    if (componentId != SecurePageComponent && componentId != SectionComponent) {
        return;
    }
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    auto feature = GetFeature(featureId);
    const std::string ancestors = CleanAncestors(feature->Ancestors());
    feature->ShutDown();
    auto site = Utility()->Site();
    const auto rows = ReadInterests(*db, PathInterestsQuery(ancestors, site ? site->SiteFeatureId() : 0, false));
    const long siteId = CurrentSiteId();
    ForEachPageInterest(Utility(), rows, [&](const InterestRow& row) {
        InsertContentUpdatesForInterest(siteId, row.source, featureId, FeatureInterestTypeContent,
                                        ContentUpdateTypeDelete, "", componentId);
        InsertContentUpdatesForInterest(siteId, row.source, featureId, FeatureInterestTypeContent,
                                        ContentUpdateTypeUpdate, row.groups, componentId);
    });
}

// ---------------------------------------------------------------- interest rows

void Features::AddFeatureInterest(long siteId, long sourceFeatureId, long objectFeatureId,
                                  std::string_view userGroupIds, FeatureInterestTypeEnum interestType) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    auto rs = db->RunQuery("SELECT srcfeatureid FROM wq_" + Number(siteId) + ".featureinterest WHERE srcfeatureid = " +
                           Number(sourceFeatureId) + " AND objfeatureid = " + Number(objectFeatureId) +
                           " AND type = " + Number(interestType) + " LIMIT 1;");
    if (!rs || !rs->Eof()) {
        return;
    }
    InsertFeatureInterest(siteId, sourceFeatureId, objectFeatureId, userGroupIds, interestType);
}

void Features::InsertFeatureInterest(long siteId, long sourceFeatureId, long objectFeatureId,
                                     std::string_view userGroupIds, long interestType) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db || sourceFeatureId < 1) {
        return;
    }
    if (db->ExecuteQuery("INSERT INTO wq_" + Number(siteId) +
                         ".featureinterest(srcfeatureid, objfeatureid, usergroupids, type) VALUES(" +
                         Number(sourceFeatureId) + ", " + Number(objectFeatureId) + ", '" +
                         Common::SqlEscape(platform::Variant(userGroupIds)) + "', " + Number(interestType) + ");") <
        0) {
        return;
    }
    if (interestType == FeatureInterestTypeContent || interestType == FeatureInterestTypeFormContent) {
        InsertContentUpdatesForInterest(siteId, sourceFeatureId, objectFeatureId, interestType, ContentUpdateTypeUpdate,
                                        userGroupIds, 0);
    }
}

void Features::RemoveFeatureInterests(long featureId, FeatureInterestTypeEnum interestType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string where = " WHERE srcfeatureid = " + Number(featureId) + " AND type = " + Number(interestType);
    auto rs = db->RunQuery("SELECT objfeatureid FROM featureinterest" + where + ";");
    if (!rs || rs->Eof()) {
        return;
    }
    const long objectFeatureId = FieldLong(rs->Fields()["objfeatureid"]);
    rs->Close();
    if (db->ExecuteQuery("DELETE FROM featureinterest" + where + ";") < 0) {
        return;
    }
    if (interestType == FeatureInterestTypeContent || interestType == FeatureInterestTypeFormContent) {
        InsertContentUpdatesForInterest(CurrentSiteId(), featureId, objectFeatureId, interestType,
                                        ContentUpdateTypeDelete, "", 0);
    }
}

void Features::InsertContentUpdatesForInterest(long siteId, long sourceFeatureId, long objectFeatureId,
                                               long interestType, long updateType, std::string_view userGroupIds,
                                               long componentFilter) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string site = "wq_" + Number(siteId) + ".";
    const std::string head = "INSERT INTO " + site +
                             "contentupdate(featureid, contentfeatureid, contentsubfeatureid, interesttype, type, "
                             "updatetime) SELECT ";
    const std::string values = Number(interestType) + ", " + Number(updateType) + ", NOW()";
    if (interestType == FeatureInterestTypeFormContent) {
        db->ExecuteQuery(head + Number(sourceFeatureId) + ", " + Number(objectFeatureId) + ", replyid, " + values +
                         " FROM " + site + "form_" + Number(objectFeatureId) + ";");
        return;
    }
    if (interestType != FeatureInterestTypeContent) {
        return;
    }
    long navigationId = 0;
    if (objectFeatureId >= 1) {
        auto object = NewFeature(siteId, objectFeatureId);
        navigationId = object->NavigationId();
        object->ShutDown();
    }
    std::string query = head + "DISTINCT " + Number(sourceFeatureId) + ", f.featureid, 0, " + values + " FROM " + site +
                        "feature f INNER JOIN " + site + "navigation n ON f.featureid = n.featureid ";
    const std::string groups = GroupFilter(userGroupIds);
    if (!groups.empty()) {
        query += "INNER JOIN " + site + "cachegrantpermission cgp ON f.permissioncacheid = cgp.cacheid INNER JOIN " +
                 site + "grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid INNER JOIN " + site +
                 "permission p ON gp.permissionid = p.permissionid INNER JOIN " + site +
                 "group_table g ON gp.groupid = g.groupid ";
    }
    query += "WHERE f.componentid IN (400, 500) AND (f.featureid = " + Number(objectFeatureId) +
             " OR n.ancestors LIKE '%," + Number(navigationId) + ",%')";
    if (componentFilter > 0) {
        query += " AND f.componentid = " + Number(componentFilter);
    }
    if (!groups.empty()) {
        query += " AND gp.deny = 0 AND g.groupid IN (" + groups + ") AND p.permissionname = 'View Page'";
    }
    db->ExecuteQuery(query + ";");
}

// ---------------------------------------------------------------- the permission question

bool Features::GroupsCanViewPage(std::string_view groupIdList, long featureId, long parentNavigationId) {
    auto permissions = Utility() ? Utility()->Permissions() : nullptr;
    return permissions && permissions->GroupsCanViewPage(groupIdList, featureId, parentNavigationId);
}

} // namespace wq
