// Moving a page to another place in the navigation tree (telling the watchers that lose or gain
// it) and removing a page with every page under it, deepest first.

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/events/wqEvents.h"
#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/features/FeatureSql.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <string>
#include <vector>

namespace wq {

using featuresql::Number;

namespace {

std::string Branch(long navigationId) {
    return "ancestors LIKE '%," + Number(navigationId) + ",%'";
}

// One page of a removed branch.
struct BranchRow {
    long featureId = 0;
    long componentId = 0;
    std::string componentName;
};

} // namespace

// ---------------------------------------------------------------- moving

void Features::MoveFeature(long navId, long parentNavId, long aboveNavId) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    const long siteId = CurrentSiteId();
    if (!db || siteId < 1) {
        return;
    }
    auto feature = GetFeatureByNavigationId(siteId, navId);
    if (feature->FeatureId() <= 0) {
        return;
    }
    std::string newAncestors = "0," + Number(navId);
    if (parentNavId != 0) {
        auto rs = db->RunQuery("SELECT n.ancestors FROM navigation n INNER JOIN feature f ON n.featureid = f.featureid "
                               "WHERE n.navigationid = " +
                               Number(parentNavId) + " AND f.section = -1;");
        if (!rs || utility->IsShutDown()) {
            return;
        }
        if (rs->Eof()) {
            throw Error(ErrorNumber::InvalidProcedureCall, "Features",
                        "Navigation entry " + Number(parentNavId) + " is not a section of the site.");
        }
        const std::string parentAncestors = FieldText(rs->Fields()["ancestors"]);
        // A page cannot go under itself or a page below it: the tree refuses the move, and nobody is told.
        if (parentAncestors.find("," + Number(navId) + ",") != std::string::npos) {
            return;
        }
        newAncestors = parentAncestors + "," + Number(navId);
    }
    const std::string oldAncestors = Common::CleanIdList(feature->Ancestors(), "0");
    ReportFeatureMove(oldAncestors, Common::CleanIdList(newAncestors, "0"), feature->FeatureId(), true);
    if (utility->IsShutDown()) {
        return;
    }
    utility->Navigation()->MoveNavigationRow(siteId, navId, parentNavId, aboveNavId, false);
    if (utility->IsShutDown()) {
        return;
    }
    feature->MarkForReload();
    const std::string finalAncestors = Common::CleanIdList(feature->Ancestors(), "0");
    // Still under the same parent: every watcher on the path counts as gaining the page.
    ReportFeatureMove(finalAncestors, finalAncestors == oldAncestors ? "-1" : oldAncestors, feature->FeatureId(),
                      false);
    feature->ShutDown();
}

// ---------------------------------------------------------------- removing

void Features::CheckDeleteFeature(Feature& feature) {
    auto utility = Utility();
    auto components = utility ? utility->Components() : nullptr;
    const long featureId = feature.FeatureId();
    if (!components || featureId < 1) {
        return;
    }
    const long componentId = feature.ComponentId();
    switch (componentId) {
    case FormComponent:
        RequireBuilt("wqForms.DeleteForm");
        Forms()->RequireDeleteBuilt(featureId);
        break;
    case FormTemplateComponent:
        RequireBuilt("FormTemplates.DeleteTemplate");
        break;
    case OAuthConsumerComponent:
        RequireBuilt("OAuth.DeleteFeature");
        break;
    default:
        break;
    }
    if (components->ComponentIdIsType(componentId, DataFeedComponentType)) {
        RequireBuilt("DataFeeds.DeleteFeature");
    }
    if (components->ComponentIdIsType(componentId, AnyViewComponentType)) {
        RequireBuilt("FormTemplateViews.GetView");
        RequireBuilt("FormTemplateViews.DeleteView");
        RequireBuilt("FormTemplates.GetFormTemplate");
    }
    if (FormTemplateInstances()->FeatureHasInstances(featureId)) {
        RequireBuilt("FormTemplateInstances.DeleteFeatureInstances");
    }
    if (auto events = utility->Events(); events && events->FeatureHasEvents(featureId)) {
        RequireBuilt("wqEvents.DeleteFeatureEvents");
    }
}

platform::XmlDocumentPtr Features::RemoveFeature(long featureId, bool addToBank) {
    auto document = platform::XmlDocument::Create();
    auto root = document->createElement("Response");
    root->setAttribute("ok", 0L);
    root->setAttribute("featureid", featureId);
    document->appendChild(root);
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        return document;
    }
    auto feature = GetFeature(featureId);
    const long navigationId = feature->NavigationId();
    // A feature without an entry has no branch: ",0," would match every entry of the site.
    if (navigationId < 1 || GetFirstMandatoryFeatureId(navigationId) != 0 || feature->FeatureId() <= 0 ||
        feature->Mandatory()) {
        feature->ShutDown();
        return document;
    }
    auto user = utility->CurrentUser();
    const long userId = user && user->SiteId() == feature->SiteId() ? user->UserId() : 0;

    auto levels = db->RunQuery("SELECT COALESCE(MAX(level), -1) AS maxlevel, COALESCE(MIN(level), -1) AS minlevel "
                               "FROM navigation WHERE " +
                               Branch(navigationId) + ";");
    if (!levels || levels->Eof()) {
        return document;
    }
    const long maxLevel = FieldLong(levels->Fields()["maxlevel"]);
    const long minLevel = FieldLong(levels->Fields()["minlevel"]);
    if (maxLevel == -1) {
        feature->ShutDown();
        return document;
    }
    // The pages level by level, deepest first, read before anything goes.
    std::vector<std::vector<BranchRow>> branch;
    for (long level = maxLevel; level >= minLevel; --level) {
        auto rs = db->RunQuery("SELECT n.featureid, c.componentid, c.componentname FROM navigation n INNER JOIN "
                               "feature f ON n.featureid = f.featureid INNER JOIN wq_wendquill.component c ON "
                               "f.componentid = c.componentid WHERE n." +
                               Branch(navigationId) + " AND n.level = " + Number(level) + " ORDER BY n.sequence;");
        if (!rs) {
            return document;
        }
        auto& rows = branch.emplace_back();
        for (; !rs->Eof(); rs->MoveNext()) {
            rows.push_back({FieldLong(rs->Fields()["featureid"]), FieldLong(rs->Fields()["componentid"]),
                            FieldText(rs->Fields()["componentname"])});
        }
    }
    // Nothing goes unless every removal can run to its end.
    for (const auto& rows : branch) {
        for (const BranchRow& row : rows) {
            auto page = GetFeature(row.featureId);
            CheckDeleteFeature(*page);
            page->ShutDown();
        }
    }
    bool removedAll = true;
    for (const auto& rows : branch) {
        for (const BranchRow& row : rows) {
            if (!RemoveSingleFeature(row.featureId, userId, addToBank)) {
                removedAll = false;
                break;
            }
            const std::string id = Number(row.componentId);
            if (auto element = root->selectSingleNode("Component[@componentid='" + id + "']")) {
                element->setAttribute("quantity", std::stol(element->getAttribute("quantity").value_or("0")) + 1);
            } else {
                auto added = document->createElement("Component");
                added->setAttribute("quantity", 1L);
                added->setAttribute("componentid", row.componentId);
                added->setAttribute("componentname", row.componentName);
                root->appendChild(added);
            }
        }
        if (!removedAll) {
            break;
        }
    }
    root->setAttribute("ok", removedAll ? 1L : 0L);
    feature->ShutDown();
    return document;
}

bool Features::RemoveSingleFeature(long featureId, long userId, bool addToBank) {
    auto feature = GetFeature(featureId);
    const bool removed = feature->DeleteFeature(userId);
    const long componentId = feature->ComponentId();
    if (removed && addToBank && componentId >= 1 && Utility() && !Utility()->IsShutDown()) {
        Utility()->Components()->AddToBank(componentId, 1);
    }
    feature->ShutDown();
    return removed;
}

} // namespace wq
