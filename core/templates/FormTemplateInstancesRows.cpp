// Placed instances: instance objects, rows, readers and the link parameters of instances.
#include "core/templates/FormTemplateInstances.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

namespace {

// Creates and reads placed instances and keeps the link parameters attached to them. Instances
// live in formtemplateinstance and are found by feature, type and base; their parameters live in
// formtemplatefieldlinkparam, whose baseid is the instance id. The parameter methods come in three
// families, for sub-queries, child queries and e-mail targets, and each is a thin front for shared
// helpers that take the family as an SQL clause or a type number. An instance row has to exist
// first, since its id is what the parameters are stored under.
std::string N(long value) {
    return std::to_string(value);
}

// The type clauses of the link-parameter families of an instance.
constexpr std::string_view kSubQueryTypes = "IN(1,4,5)";
// The same type numbers are written out in the statements of DeleteInstanceRows and CopyInstance,
// so a change to a family has to be made there too.
constexpr std::string_view kChildQueryTypes = "IN(12,13,14)";
// CopyInstance does not carry this family over to a copy, while DeleteInstanceRows removes it with
// the instance.
constexpr std::string_view kEmailTargetTypes = "IN(9,10,11)";

} // namespace

// Returns a new object on each call and never null. Whether a row with this id exists is not
// checked here.
std::shared_ptr<FormTemplateInstance> FormTemplateInstances::GetInstance(long instanceId) {
    auto instance = std::make_shared<FormTemplateInstance>();
    instance->Configure(Utility().get(), instanceId);
    return instance;
}

// Inserts a row and returns its object, or null if the base is invalid or the insert adds no row.
// As bases below 1 are refused, the unattached instances with base -1 that
// DeleteUnreferencedInstances adopts cannot come from this method.
std::shared_ptr<FormTemplateInstance> FormTemplateInstances::CreateInstance(long typeNum, long featureId, long baseId,
                                                                            bool temp) {
    if (baseId < 1) {
        return nullptr;
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    // The temp flag is stored as -1 for true and 0 for false, as restrictbypage is for the
    // parameters.
    if (db->ExecuteQuery("INSERT INTO formtemplateinstance(featureid, type, baseid, temp, applyparameterstring) "
                         "VALUES(" +
                         N(featureId) + "," + N(typeNum) + "," + N(baseId) + "," + (temp ? "-1" : "0") + ", 0);") < 1) {
        return nullptr;
    }
    // The id is read right after the insert, before another statement on this connection can
    // change it.
    const long id = static_cast<long>(db->GetLastInsertId());
    return utility->Features()->FormTemplates()->GetFormTemplateInstance(id);
}

// Builds a comma-separated list with the style sheet id of the feature that shows the instance.
// For the built-in table view, the template's CSS name comes first: a name "orders" and a style
// sheet 12 give "orders,12", other views just "12".
std::string FormTemplateInstances::GetInstanceStyleSheetIds(long instanceId) {
    auto utility = Utility();
    auto instance = GetInstance(instanceId);
    // The view is held as text. If it is a positive number it is taken as a feature id; otherwise
    // the conversion gives 0 or less and the form template itself supplies the style sheet.
    long featureId = Common::ToLong(platform::Variant(instance->View()), 0);
    std::string result;
    if (featureId < 1) {
        featureId = instance->FormTemplateId();
    }
    // An instance the editor wrote back as "-1" shows the table as much as one that says "table".
    if (instance->ViewType() == BuiltInQueryViewTable) {
        result = utility->Features()->FormTemplates()->GetFormTemplate(instance->FormTemplateId())->CSSName() + ",";
    }
    auto feature = utility->Features()->GetFeature(featureId);
    result += N(feature->StyleSheetId());
    // Comes after the style sheet id has been read, as the feature is not used beyond this point.
    feature->ShutDown();
    return result;
}

// Returns only id and name, with the key renamed to id. The query sets no order.
std::shared_ptr<platform::Recordset> FormTemplateInstances::GetInstanceRs(long featureId, long type, long baseId) {
    return Utility()->SiteDB()->RunQuery("SELECT formtemplateinstanceid AS id, name FROM formtemplateinstance "
                                         "WHERE featureid = " +
                                         N(featureId) + " AND type = " + N(type) + " AND baseid = " + N(baseId) + ";");
}

// Selects the same rows as GetInstanceRs but with all columns, so here the key keeps its name
// formtemplateinstanceid.
std::shared_ptr<platform::Recordset> FormTemplateInstances::GetInstanceDetailRs(long featureId, long type,
                                                                                long baseId) {
    return Utility()->SiteDB()->RunQuery("SELECT * FROM formtemplateinstance "
                                         "WHERE featureid = " +
                                         N(featureId) + " AND type = " + N(type) + " AND baseid = " + N(baseId) + ";");
}

// Lists the text-embed instances on a feature's default text. Which text that is depends on the
// component: subfeatureid 0 for sections and secure pages, 1 for searches. Features of other
// components give no rows.
std::shared_ptr<platform::Recordset> FormTemplateInstances::GetFeatureDefaultTextInstanceRs(long featureId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    // The result is null, not an empty recordset, when the table does not exist, so callers have
    // to test the pointer before reading.
    if (!utility->DataBases()->TableExists("", "formtemplateinstance", db.get())) {
        return nullptr;
    }
    return db->RunQuery("SELECT fti.formtemplateinstanceid, fti.name "
                        "FROM feature f "
                        "INNER JOIN text t ON f.featureid = t.featureid "
                        "INNER JOIN formtemplateinstance fti ON t.textid = fti.baseid "
                        "WHERE f.featureid = " +
                        N(featureId) + " AND fti.type = " + N(QueryInstanceTypeTextEmbed) + " AND ((f.componentid IN(" +
                        N(SectionComponent) + "," + N(SecurePageComponent) +
                        ") AND t.subfeatureid = 0) OR f.componentid = " + N(SearchComponent) +
                        " AND t.subfeatureid = 1)ORDER BY fti.name;");
}

// ---------------------------------------------------------------- link parameters

namespace {

// Inserts one parameter without looking for an existing one, so adding the same field twice issues
// two inserts. The meaning of fieldId follows the type: the implicit types pass a table id, which
// ends up in paramfieldid as well.
void AddLinkParam(DB& db, long type, long instanceId, long fieldId, bool restrict) {
    db.ExecuteQuery("INSERT INTO formtemplatefieldlinkparam(type, baseid, paramfieldid, restrictbypage) VALUES(" +
                    N(type) + "," + N(instanceId) + "," + N(fieldId) + "," + (restrict ? "-1" : "0") + ");");
}

} // namespace

void FormTemplateInstances::AddInstanceSubQueryParam(long instanceId, long queryFieldId, bool restrict) {
    AddLinkParam(*Utility()->SiteDB(), QueryLinkParamTypeSubQueryInstance, instanceId, queryFieldId, restrict);
}

void FormTemplateInstances::AddInstanceChildQueryParam(long instanceId, long queryFieldId, bool restrict) {
    AddLinkParam(*Utility()->SiteDB(), QueryLinkParamTypeChildQuery, instanceId, queryFieldId, restrict);
}

// This family has no page restriction to choose, so its rows are written with restrictbypage 0.
void FormTemplateInstances::AddInstanceEmailTargetParam(long instanceId, long queryFieldId) {
    AddLinkParam(*Utility()->SiteDB(), QueryLinkParamEmailTargetInstance, instanceId, queryFieldId, false);
}

// Adds a parameter that stands for a record id or user id instead of a chosen field, so it stores
// the table's id. A paramType outside the two accepted ones is ignored without an error, which
// keeps another family's type from being added through this method.
void FormTemplateInstances::AddImplicitSubQueryParam(long instanceId, long queryTableId, long paramType) {
    if (paramType == QueryLinkParamSubQueryImplicitRecordId || paramType == QueryLinkParamSubQueryImplicitUserId) {
        AddLinkParam(*Utility()->SiteDB(), paramType, instanceId, queryTableId, false);
    }
}

// Works like AddImplicitSubQueryParam but accepts only the two child-query types.
void FormTemplateInstances::AddImplicitChildQueryParam(long instanceId, long queryTableId, long paramType) {
    if (paramType == QueryLinkParamTypeChildQueryImplicitRecordId ||
        paramType == QueryLinkParamTypeChildQueryImplicitUserId) {
        AddLinkParam(*Utility()->SiteDB(), paramType, instanceId, queryTableId, false);
    }
}

// Accepts only the two implicit e-mail-target types and ignores others.
void FormTemplateInstances::AddImplicitEmailTargetParam(long instanceId, long queryTableId, long paramType) {
    if (paramType == QueryLinkParamEmailTargetInstanceImplicitRecordId ||
        paramType == QueryLinkParamEmailTargetInstanceImplicitUserId) {
        AddLinkParam(*Utility()->SiteDB(), paramType, instanceId, queryTableId, false);
    }
}

namespace {

// The family is placed in the statement as SQL text, so pass only the constants above and never a
// caller's string.
std::shared_ptr<platform::Recordset> ParamRs(DB& db, std::string_view family, long instanceId) {
    return db.RunQuery("SELECT type, paramfieldid, restrictbypage FROM formtemplatefieldlinkparam WHERE type " +
                       std::string(family) + " AND baseid = " + N(instanceId) + ";");
}

// Removes one family of one instance; the parameters of its other two families stay.
void DeleteParams(DB& db, std::string_view family, long instanceId) {
    db.ExecuteQuery("DELETE FROM formtemplatefieldlinkparam WHERE type " + std::string(family) +
                    " AND baseid = " + N(instanceId) + ";");
}

// Unlike ParamRs, this also returns the instance id, under the name formtemplateinstanceid. The
// columns then match those of GetSubQueryLinkParamRsByBaseIds, so the same reading code can handle
// both results.
std::shared_ptr<platform::Recordset> OneInstanceParamRs(DB& db, std::string_view family, long instanceId) {
    return db.RunQuery("SELECT baseid AS formtemplateinstanceid, paramfieldid, restrictbypage, type "
                       "FROM formtemplatefieldlinkparam "
                       "WHERE baseid = " +
                       N(instanceId) + " AND type " + std::string(family) + ";");
}

} // namespace

std::shared_ptr<platform::Recordset> FormTemplateInstances::GetInstanceSubQueryParamRs(long instanceId) {
    return ParamRs(*Utility()->SiteDB(), kSubQueryTypes, instanceId);
}

std::shared_ptr<platform::Recordset> FormTemplateInstances::GetInstanceChildQueryParamRs(long instanceId) {
    return ParamRs(*Utility()->SiteDB(), kChildQueryTypes, instanceId);
}

std::shared_ptr<platform::Recordset> FormTemplateInstances::GetInstanceEmailTargetParamRs(long instanceId) {
    return ParamRs(*Utility()->SiteDB(), kEmailTargetTypes, instanceId);
}

void FormTemplateInstances::DeleteInstanceSubQueryParams(long instanceId) {
    DeleteParams(*Utility()->SiteDB(), kSubQueryTypes, instanceId);
}

void FormTemplateInstances::DeleteInstanceChildQueryParams(long instanceId) {
    DeleteParams(*Utility()->SiteDB(), kChildQueryTypes, instanceId);
}

void FormTemplateInstances::DeleteInstanceEmailTargetParams(long instanceId) {
    DeleteParams(*Utility()->SiteDB(), kEmailTargetTypes, instanceId);
}

// Fetches the sub-query parameters for several bases in one query. Instances without parameters do
// not appear because of the inner join, and the sort order keeps the rows of one instance
// together, so a reader can start a new group when the id changes.
std::shared_ptr<platform::Recordset> FormTemplateInstances::GetSubQueryLinkParamRsByBaseIds(std::string_view baseIds,
                                                                                            long instanceType) {
    // The ids are cleaned before they enter the statement, with "0" as the fallback, because an
    // empty IN () would be a syntax error.
    return Utility()->SiteDB()->RunQuery(
        "SELECT fti.formtemplateinstanceid, ftlp.paramfieldid, ftlp.restrictbypage, ftlp.type "
        "FROM formtemplateinstance fti "
        "INNER JOIN formtemplatefieldlinkparam ftlp ON fti.formtemplateinstanceid = ftlp.baseid "
        "WHERE fti.baseid IN (" +
        Common::CleanIdList(baseIds, "0") + ") AND fti.type = " + N(instanceType) + " AND ftlp.type " +
        std::string(kSubQueryTypes) + " ORDER BY fti.formtemplateinstanceid;");
}

// Same rows as GetInstanceChildQueryParamRs, with the instance id added to each.
std::shared_ptr<platform::Recordset> FormTemplateInstances::GetChildQueryLinkParamRs(long instanceId) {
    return OneInstanceParamRs(*Utility()->SiteDB(), kChildQueryTypes, instanceId);
}

std::shared_ptr<platform::Recordset> FormTemplateInstances::GetEmailTargetLinkParamRs(long instanceId) {
    return OneInstanceParamRs(*Utility()->SiteDB(), kEmailTargetTypes, instanceId);
}

} // namespace wq
