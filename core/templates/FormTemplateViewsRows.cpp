// The view rows of view features: the row of a new view page (with the sale views' text-field table), its removal,
// the view objects handed out, the lists of a template's views and a view's roles.
#include "core/templates/FormTemplateViews.h"

#include "core/features/Feature.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateView.h"
#include "platform/automation/Error.h"

#include <memory>
#include <optional>
#include <string>

namespace wq {

namespace {

constexpr std::string_view kClassName = "FormTemplateViews";
constexpr long kSaleViewComponent = 1100;
// ComponentTypeEnum: the plain views and the search views.
constexpr long kViewComponentType = 3;
constexpr long kSearchViewComponentType = 4;

// The view type each view component makes; nothing for a component that is no view.
std::optional<long> ViewTypeOfComponent(long componentId) {
    struct Entry {
        long component;
        long type;
    };
    static constexpr Entry kTypes[] = {
        {1100, FormTemplateSaleView},     {2100, FormTemplateDropDownView},  {2300, FormTemplateCalendarView},
        {2600, FormTemplateTickerView},   {2700, FormTemplateIFrameView},    {2800, FormTemplateCategoryView},
        {3100, FormTemplateSearchView},   {3600, FormTemplateDirectURLView}, {3900, FormTemplateCustomView},
        {4300, FormTemplateRedirectView}, {4600, FormTemplateRssView},       {5800, FormTemplateVCardView},
        {5900, FormTemplateListView},
    };
    for (const Entry& entry : kTypes) {
        if (entry.component == componentId) {
            return entry.type;
        }
    }
    return std::nullopt;
}

std::shared_ptr<DB> SiteDbOf(IUtility* utility) {
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClassName), "FormTemplateViews is not configured");
    }
    return db;
}

} // namespace

std::shared_ptr<FormTemplateView> FormTemplateViews::GetView(long featureId) {
    auto view = std::make_shared<FormTemplateView>();
    view->Configure(Utility(), featureId);
    return view;
}

void FormTemplateViews::InsertViewRow(long siteId, long featureId, long componentId) {
    const auto type = ViewTypeOfComponent(componentId);
    if (!type) {
        return;
    }
    auto db = SiteDbOf(Utility());
    const std::string database = "wq_" + std::to_string(siteId);
    if (db->ExecuteQuery("INSERT INTO " + database +
                         ".formtemplateview (formtemplateviewfeatureid, formtemplateviewtype) VALUES(" +
                         std::to_string(featureId) + ", " + std::to_string(*type) + ");") < 0) {
        return;
    }
    if (*type == FormTemplateSaleView) {
        db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database +
                         ".saleviewtextfield (fieldid INT AUTO_INCREMENT, featureid INT NOT NULL, textid INT NOT "
                         "NULL, name VARCHAR(50), PRIMARY KEY(fieldid), INDEX featureid_idx(featureid), INDEX "
                         "textid_idx(textid));");
    }
}

void FormTemplateViews::DeleteView(Feature& feature) {
    auto db = SiteDbOf(Utility());
    const long siteId = feature.SiteId();
    const std::string id = std::to_string(feature.FeatureId());
    if (db->ExecuteQuery_WithSiteId(siteId,
                                    "DELETE FROM formtemplateview WHERE formtemplateviewfeatureid = " + id + ";") < 0 ||
        db->ExecuteQuery_WithSiteId(
            siteId, "DELETE FROM formtemplateviewfield WHERE formtemplateviewfeatureid = " + id + ";") < 0) {
        return;
    }
    if (feature.ComponentId() == kSaleViewComponent &&
        db->ExecuteQuery_WithSiteId(siteId, "DELETE FROM saleviewtextfield WHERE featureid = " + id + ";") < 0) {
        return;
    }
    DeleteQueryFileLookups(0, feature.FeatureId(), 0);
}

std::shared_ptr<platform::Recordset> FormTemplateViews::GetViewRs(long queryFeatureId) {
    return ViewsOfType(queryFeatureId, kViewComponentType);
}

std::shared_ptr<platform::Recordset> FormTemplateViews::GetSearchViewRs(long queryFeatureId) {
    return ViewsOfType(queryFeatureId, kSearchViewComponentType);
}

std::shared_ptr<platform::Recordset> FormTemplateViews::ViewsOfType(long queryFeatureId, long componentType) {
    return SiteDbOf(Utility())->RunQuery(
        "SELECT DISTINCT ftv.formtemplateviewtype AS viewtype, f.featureid, f.featurename FROM "
        "formtemplateview ftv INNER JOIN feature f ON ftv.formtemplateviewfeatureid = f.featureid INNER "
        "JOIN wq_wendquill.componenttype ct ON f.componentid = ct.componentid WHERE "
        "ftv.formtemplatefeatureid = " +
        std::to_string(queryFeatureId) + " AND ct.componenttype = " + std::to_string(componentType) +
        " ORDER BY f.featurename;");
}

std::shared_ptr<platform::Recordset> FormTemplateViews::GetViewFieldRs(long templateFeatureId, long viewFeatureId) {
    return SiteDbOf(Utility())->RunQuery(
        "SELECT ftvf.* FROM formtemplateviewfield ftvf INNER JOIN formtemplatefield ftf ON "
        "ftvf.formtemplatefieldid = ftf.formtemplatefieldid WHERE ftvf.formtemplateviewfeatureid = " +
        std::to_string(viewFeatureId) + " AND ftf.featureId = " + std::to_string(templateFeatureId) + ";");
}

} // namespace wq
