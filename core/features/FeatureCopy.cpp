// Copying a page: a new feature of the same component, inserted with the copied page as its
// source (its folder starts as a copy of the source's), then given the page's properties,
// overrides, settings, texts and, for forms and views, their definitions.

#include "core/common/FieldValues.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/features/FeatureSql.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/Overrides.h"
#include "core/templates/FormTemplateViews.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

using featuresql::Number;

namespace {

bool CopyAllowed(Feature& source, std::string_view copyType) {
    if (copyType == "withdata") {
        return source.AllowCopy();
    }
    if (copyType == "withoutdata") {
        return source.AllowCopyWithoutData();
    }
    return false;
}

} // namespace

long Features::CopyFeature2(long navId, long parentNavId, long aboveNavId, std::string_view copyType,
                            bool removeFromBank) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    const long siteId = CurrentSiteId();
    if (!db || siteId < 1) {
        return 0;
    }
    auto source = GetFeatureByNavigationId(siteId, navId);
    const long sourceId = source->FeatureId();
    if (sourceId <= 0 || !CopyAllowed(*source, copyType)) {
        return 0;
    }
    const long componentId = source->ComponentId();

    // Everything the copy will call must be there before the bank unit goes or a row is written.
    CheckInsertFeatureRow(siteId, componentId, parentNavId, sourceId);
    RequireBuilt("Texts.CopyFeatureTexts");
    if (componentId == FormComponent) {
        RequireBuilt("wqForms.CopyForm");
        Forms()->RequireCopyBuilt(sourceId);
    } else if (componentId == ViewComponent) {
        RequireBuilt("FormTemplateViews.CopyView");
    }
    auto navigationOverride = db->RunQuery("SELECT s.settingid FROM setting s INNER JOIN override o ON s.overrideid = "
                                           "o.overrideid WHERE o.featureid = " +
                                           Number(sourceId) +
                                           " AND o.type = 1 AND s.name = 'NavigationOverride' "
                                           "LIMIT 1;");
    if (navigationOverride && !navigationOverride->Eof()) {
        RequireBuilt("FormTemplateInstances.DeleteUnreferencedInstances");
    }
    if (removeFromBank) {
        if (!utility->Components()->RemoveFromBank(componentId, 1) || utility->IsShutDown()) {
            return 0;
        }
    }

    const std::string name = GetCopyFeatureName(source->FeatureName(), parentNavId);
    const long newId = InsertFeatureRow(siteId, componentId, name, parentNavId, aboveNavId, sourceId);
    if (newId < 1 || utility->IsShutDown()) {
        return newId;
    }
    auto builder = utility->DataBases()->GetQueryBuilder();
    builder->AddStringField("keywords", source->Keywords());
    builder->AddStringField("redirecturl", source->RedirectUrl());
    builder->AddStringField("navigationstyle", source->NavigationStyle());
    builder->AddBoolField("deadlink", source->DeadLink());
    builder->ExecuteUpdate(*db, "feature", "featureid=" + Number(newId));

    utility->Overrides()->CopyFeatureOverrides(sourceId, newId);
    if (utility->IsShutDown()) {
        return newId;
    }
    CopyFeatureSettings(sourceId, newId);
    Texts()->CopyFeatureTexts(sourceId, newId);
    if (utility->IsShutDown()) {
        return newId;
    }
    if (const long abstractTextId = source->AbstractTextId(); abstractTextId > 0) {
        auto rs = db->RunQuery("SELECT text.textid FROM text WHERE text.copiedtextid=" + Number(abstractTextId) + ";");
        if (rs && !rs->Eof()) {
            db->ExecuteQuery("UPDATE feature SET abstracttextid=" + Number(FieldLong(rs->Fields()["textid"])) +
                             " WHERE featureid=" + Number(newId));
        }
    }
    if (componentId == FormComponent) {
        Forms()->CopyForm(sourceId, newId, copyType);
    } else if (componentId == ViewComponent) {
        FormTemplateViews()->CopyView(sourceId, newId);
    }
    source->ShutDown();
    return newId;
}

void Features::CopyFeatureSettings(long sourceFeatureId, long newFeatureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    Databases::RowCopyOptions options;
    options.overrides = {{"featureid", Number(newFeatureId)}};
    Utility()->DataBases()->CopyTableRows("featuresetting", "featuresetting", "featureid = " + Number(sourceFeatureId),
                                          db.get(), options);
}

} // namespace wq
