// Removing a form: its record table, the links into and out of its records, the references other definitions hold
// to the form and to its fields, and its field rows last. And the checks that the copy and removal of a form and the
// removal of its fields make before their first write: the events and data-feed fields that may name the form's fields
// have clean-ups of their own, which this build may lack.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/events/wqEvents.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/forms/FormsSql.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForms";

} // namespace

void wqForms::CheckFieldEventSeam(long formFeatureId) {
    // The events clear the conditions of removed fields themselves (RemoveFieldReferences): nothing to refuse.
    (void)formFeatureId;
}

bool wqForms::CheckFeedPointerSeam(std::string_view fieldIds) {
    const std::string ids = Common::CleanIdList(fieldIds, "");
    if (ids.empty()) {
        return false;
    }
    auto utility = Utility();
    auto db = forms::SiteDbOf(utility.get(), kClassName);
    if (!utility->DataBases()->TableExists("wq_" + std::to_string(utility->ContextSiteId()), "datafeedfield",
                                           db.get())) {
        return false;
    }
    auto rs =
        db->RunQuery("SELECT fieldid FROM datafeedfield WHERE pointer IN(" + ids + ") AND datatype = 12 LIMIT 1;");
    if (!rs || rs->Eof()) {
        return false;
    }
    RequireBuilt(*utility->Features()->DataFeeds(), "DataFeeds", "DeleteFormPointerFields");
    return true;
}

void wqForms::RequireCopyBuilt(long sourceFeatureId) {
    auto events = Utility()->Events();
    if (events && events->FeatureHasEvents(sourceFeatureId)) {
        RequireBuilt(*events, "wqEvents", "CopyFeatureEvents");
    }
}

void wqForms::DeleteForm(long featureId) {
    auto utility = Utility();
    auto db = forms::SiteDbOf(utility.get(), kClassName);
    const std::string f = forms::IdText(featureId, kClassName, "Form feature");
    const auto stopped = [&utility] { return utility->IsShutDown(); };
    auto features = utility->Features();

    const std::string fieldIds = Common::CleanIdList(
        utility->DataBases()->GetCommaSeparatedListFromQuery(
            "SELECT formfieldid FROM formfield WHERE featureid = " + f + ";", "formfieldid", db.get()),
        "");
    // What RequireDeleteBuilt checks, before the first write.
    bool feedFields = false;
    if (!fieldIds.empty()) {
        CheckFieldEventSeam(featureId);
        feedFields = CheckFeedPointerSeam(fieldIds);
    }
    if (stopped() || db->ExecuteQuery("DROP TABLE IF EXISTS form_" + f + ";") < 0) {
        return;
    }
    // The link rows go while the fields of other forms still name this form as their target: afterwards nothing
    // would find the links of their multiple-link fields to the removed records. Every row naming one of its
    // records as the linked one goes too.
    DeleteRecordLinkRows(featureId, 0);
    if (stopped() || db->ExecuteQuery("DELETE FROM formlink WHERE objformid = " + f + ";") < 0) {
        return;
    }
    if (db->ExecuteQuery("UPDATE formfield SET targetformfeatureid = 0 WHERE targetformfeatureid = " + f + ";") < 0) {
        return;
    }
    DeleteFormMappingsOfForm(featureId);
    if (stopped()) {
        return;
    }
    features->FormTemplates()->DeleteFormQueryTables(featureId);
    if (stopped() || db->ExecuteQuery("DELETE FROM featuresetting WHERE type = 0 AND integer_value = " + f + ";") < 0) {
        return;
    }
    if (fieldIds.empty()) {
        return;
    }
    RemoveFieldReferences(featureId, fieldIds);
    if (stopped()) {
        return;
    }
    features->FormTemplates()->DeleteFormFieldReferences(fieldIds);
    if (stopped()) {
        return;
    }
    if (feedFields) {
        features->DataFeeds()->DeleteFormPointerFields(fieldIds);
        if (stopped()) {
            return;
        }
    }
    db->ExecuteQuery("DELETE FROM formfield WHERE formfieldid IN(" + fieldIds + ");");
}

void wqForms::RequireDeleteBuilt(long featureId) {
    auto utility = Utility();
    auto db = forms::SiteDbOf(utility.get(), kClassName);
    // A site without form tables has no fields to clean up.
    if (!utility->DataBases()->TableExists("wq_" + std::to_string(utility->ContextSiteId()), "formfield", db.get())) {
        return;
    }
    const std::string fieldIds = utility->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT formfieldid FROM formfield WHERE featureid = " + std::to_string(featureId) + ";", "formfieldid");
    if (Common::CleanIdList(fieldIds, "").empty()) {
        return;
    }
    CheckFieldEventSeam(featureId);
    CheckFeedPointerSeam(fieldIds);
}

} // namespace wq
