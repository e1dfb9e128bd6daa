/*
 * Creates the template rows of a component in a site's database and links them to features.
 * CheckTemplatesInstalled_WithSiteId drives the work: it looks for an existing permissions
 * template, has the style, settings and permissions managers each create a template, then links
 * the three ids to the site feature in the same transaction. The lookups read those rows and links
 * back by component and type. A missing utility or database gives an empty result, not an error.
 */
#include "core/features/Templates.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/styles/Permissions.h"
#include "core/styles/Settings.h"
#include "core/styles/style.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

namespace {

std::string Number(long value) {
    return std::to_string(value);
}

std::string TypeNumber(SettingType type) {
    return std::to_string(static_cast<long>(type));
}

} // namespace

void Templates::CheckTemplatesInstalled(long componentId) {
    // Without a current site there is nothing to install into, and the call does nothing.
    auto site = Utility() ? Utility()->Site() : nullptr;
    if (site) {
        CheckTemplatesInstalled_WithSiteId(site->SiteId(), componentId);
    }
}

void Templates::CheckTemplatesInstalled_WithSiteId(long siteId, long componentId) {
    auto utility = Utility();
    if (!utility || siteId < 1) {
        return;
    }
    // The permissions row stands for all three templates. It is created last and committed
    // together with the others, so finding it means an earlier run got through to its commit.
    if (TemplateExists_WithSiteId(siteId, componentId, SettingType::Permissions) || utility->IsShutDown()) {
        return;
    }
    // The site row as it stands now: the insertion that calls this may have just set the site feature.
    auto sites = utility->Sites();
    auto site = sites ? sites->GetSite(siteId) : nullptr;
    auto components = utility->Components();
    auto style = utility->Style();
    auto settings = utility->Settings();
    auto permissions = utility->Permissions();
    if (!site || !components || !style || !settings || !permissions || utility->IsShutDown()) {
        return;
    }
    const long siteFeatureId = site->SiteFeatureId();
    auto component = components->GetComponent(componentId);
    // Opened before the first creator runs, so the template rows and their links are committed
    // together or not at all. Work that should stand or fall with them belongs between this line
    // and Commit.
    DbTransaction transaction(utility->SiteDB(), utility);
    const long styleId = style->CreateTemplate(siteId, *component);
    // Shutdown is tested again before each further creator, because the one before may have ended
    // the visit. The id 0 is only a filler here: the test below returns before it is used and
    // before Commit.
    const long settingsId = utility->IsShutDown() ? 0 : settings->CreateTemplate(siteId, componentId);
    const long permissionsId = utility->IsShutDown() ? 0 : permissions->CreateTemplate(siteId, *component);
    if (utility->IsShutDown()) {
        return;
    }
    // Linking has to follow creation, since SetFeatureTemplate_WithSiteId reads the template rows
    // again and accepts only an id it finds there. An id of 0 from a creator that made no row
    // therefore adds no link.
    SetFeatureTemplate_WithSiteId(siteId, siteFeatureId, componentId, styleId, SettingType::Style);
    SetFeatureTemplate_WithSiteId(siteId, siteFeatureId, componentId, settingsId, SettingType::Settings);
    SetFeatureTemplate_WithSiteId(siteId, siteFeatureId, componentId, permissionsId, SettingType::Permissions);
    transaction.Commit();
}

bool Templates::TemplateExists_WithSiteId(long siteId, long componentId, SettingType type) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery_WithSiteId(siteId, "SELECT templateid FROM template WHERE componentid = " +
                                                       Number(componentId) + " AND type = " + TypeNumber(type) + ";")
                 : nullptr;
    // A query that gave no recordset counts as not found, the same as an empty one.
    const bool found = rs && !rs->Eof();
    if (rs) {
        rs->Close();
    }
    return found;
}

std::shared_ptr<platform::Recordset> Templates::GetTemplateId_WithSiteId(long siteId, long componentId,
                                                                         SettingType type) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery("SELECT templateid FROM wq_" + Number(siteId) + ".template WHERE componentid = " +
                             Number(componentId) + " AND type = " + TypeNumber(type) + ";")
              : nullptr;
}

long Templates::InsertTemplateRow(long siteId, long componentId, SettingType type) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    auto builder = Utility()->DataBases()->GetQueryBuilder();
    builder->AddLongField("componentid", componentId);
    builder->AddLongField("type", static_cast<long>(type));
    return static_cast<long>(builder->ExecuteInsert_WithSiteId(*db, siteId, "wq_" + Number(siteId) + ".template"));
}

void Templates::SetFeatureTemplate_WithSiteId(long siteId, long featureId, long componentId, long templateId,
                                              SettingType type) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT templateid FROM wq_" + Number(siteId) + ".template WHERE componentid=" +
                                Number(componentId) + " AND type=" + TypeNumber(type) + ";")
                 : nullptr;
    if (!rs) {
        return;
    }
    // Sorts the component's templates of this type into the wanted one and the rest. With rows 4,
    // 7 and 9 and templateId 7, valid becomes true and others becomes "4,9"; the feature then
    // loses its links to 4 and 9 and gains one to 7.
    bool valid = false;
    std::string others;
    for (; !rs->Eof(); rs->MoveNext()) {
        const long id = FieldLong(rs->Fields()["templateid"]);
        if (id == templateId) {
            valid = true;
        } else {
            others += (others.empty() ? "" : ",") + Number(id);
        }
    }
    rs->Close();
    // Tested before anything is written, so an id of another component or type leaves the
    // feature's present links untouched.
    if (!valid) {
        return;
    }
    const std::string site = "wq_" + Number(siteId);
    // With no other templates there are no links to drop, and the delete is skipped. Only links of
    // this feature go; the template rows and other features' links stay.
    if (!others.empty()) {
        db->ExecuteQuery("DELETE FROM " + site + ".featuretemplate WHERE featureid=" + Number(featureId) +
                         " AND templateid IN(" + Common::CleanIdList(others, "0") + ");");
    }
    db->ExecuteQuery("INSERT INTO " + site + ".featuretemplate(featureid,templateid) VALUES (" + Number(featureId) +
                     "," + Number(templateId) + ");");
}

long Templates::GetFeatureTemplateId(long featureId, long componentId, SettingType type) {
    auto site = Utility() ? Utility()->Site() : nullptr;
    // Without a current site the id passed is 0, which the other method answers with 0 without
    // running a query.
    return GetFeatureTemplateId_WithSiteId(site ? site->SiteId() : 0, featureId, componentId, type);
}

long Templates::GetFeatureTemplateId_WithSiteId(long siteId, long featureId, long componentId, SettingType type) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs =
        db && siteId >= 1
            ? db->RunQuery_WithSiteId(siteId, "SELECT template.templateid FROM template INNER JOIN featuretemplate "
                                              "ON featuretemplate.templateid = template.templateid WHERE "
                                              "template.componentId = " +
                                                  Number(componentId) + " AND template.type = " + TypeNumber(type) +
                                                  " AND featuretemplate.featureId=" + Number(featureId) + ";")
            : nullptr;
    long id = 0;
    if (rs) {
        // Only the first row is read; the query sets no order, so a caller should not count on
        // which id comes back if several are linked.
        if (!rs->Eof()) {
            id = FieldLong(rs->Fields()["templateid"]);
        }
        rs->Close();
    }
    return id;
}

} // namespace wq
