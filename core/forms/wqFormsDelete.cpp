// Removing a form, and the checks that the copy and removal of a form and the removal of its fields make before
// their first write: the events and data-feed fields that may name the form's fields have clean-ups of their own,
// which this build may lack.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/events/wqEvents.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/forms/FormsSql.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForms";

} // namespace

void wqForms::CheckFieldEventSeam(long formFeatureId) {
    // The same refusal RemoveFieldReferences makes, asked before anything else is written.
    if (auto events = Utility()->Events(); events && events->FeatureHasEvents(formFeatureId)) {
        RaiseNotBuilt("wqEvents", "RemoveFieldEventParts");
    }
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

void wqForms::RequireDeleteBuilt(long featureId) {
    auto utility = Utility();
    auto db = forms::SiteDbOf(utility.get(), kClassName);
    const std::string fieldIds = utility->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT formfieldid FROM formfield WHERE featureid = " + std::to_string(featureId) + ";", "formfieldid");
    if (Common::CleanIdList(fieldIds, "").empty()) {
        return;
    }
    CheckFieldEventSeam(featureId);
    CheckFeedPointerSeam(fieldIds);
}

} // namespace wq
