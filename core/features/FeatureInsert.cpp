// The one path by which features come into being: the feature row, its web folder, what its
// component needs in the site database, its place in the tree (or among the site's special
// features) and the component's templates. Every statement names the target site, so a visit of
// any site (or none) can insert into a new site.

#include "core/common/FieldValues.h"
#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/FeatureSql.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/features/PropertyFiles.h"
#include "core/features/Templates.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/OAuth.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/search/Forum.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/sites/Site.h"
#include "core/sites/SiteSchema.h"
#include "core/sites/Sites.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

#include <string>
#include <vector>

namespace wq {

using featuresql::Number;

namespace {

bool IsShopFeedComponent(long componentId) {
    switch (componentId) {
    case OrderItemDataFeedComponent:
    case OrderDataFeedComponent:
    case CartDataFeedComponent:
    case CartItemDataFeedComponent:
    case ReferalDataFeedComponent:
        return true;
    default:
        return false;
    }
}

// What a new feature of the component needs in the site database: the kinds of the component.
struct ComponentKinds {
    bool anyView = false;
    bool dataFeed = false;
    bool formFamily = false; // any view, form, query or shop: the form, query, view and feed tables
};

ComponentKinds KindsOf(Component& component, long componentId) {
    ComponentKinds kinds;
    kinds.anyView = component.IsType(AnyViewComponentType);
    kinds.dataFeed = component.IsType(DataFeedComponentType);
    kinds.formFamily = kinds.anyView || componentId == FormComponent || componentId == FormTemplateComponent ||
                       componentId == OrderProcessorComponent;
    return kinds;
}

// Whether a new feature's data feed gets standard fields: a form's and an external lookup's have none, and their
// initialisation writes nothing, so it is not called.
bool FeedHasStandardFields(long componentId) {
    return componentId != FormComponent && componentId != ExternalLookupFeedComponent;
}

// The members of other subsystems the set-up of a new feature of the component calls, in order.
std::vector<std::string_view> SetUpMembers(const ComponentKinds& kinds, long componentId) {
    std::vector<std::string_view> members;
    if (kinds.formFamily) {
        members.insert(members.end(), {"wqForms.CreateTables", "FormTemplates.CreateTables",
                                       "FormTemplateViews.CreateTables", "DataFeeds.CreateTables"});
    }
    if (IsShopFeedComponent(componentId)) {
        members.push_back("OrderProcessorFeatures.CreateTables");
    } else if (componentId == ForumComponent) {
        members.push_back("Forum.CreateDbTables");
    } else if (componentId == EmailFormLoaderComponent) {
        members.push_back("wqForms.CreateTables");
    } else if (componentId == OAuthConsumerComponent) {
        members.push_back("OAuth.CreateTables");
    }
    if (kinds.dataFeed) {
        members.push_back("DataFeeds.CreateTables");
        if (FeedHasStandardFields(componentId)) {
            members.push_back("DataFeeds.InitializeFeature");
        }
    }
    if (componentId == FormComponent) {
        members.push_back("wqForms.CreateForm");
    } else if (componentId == OrderProcessorComponent) {
        members.push_back("OrderProcessorFeatures.InitializeFeature");
    } else if (componentId == FormTemplateComponent) {
        members.push_back("FormTemplates.InsertTemplateRow");
    }
    if (kinds.anyView) {
        members.push_back("FormTemplateViews.InsertViewRow");
    }
    return members;
}

[[noreturn]] void RaiseRefused(const std::string& description) {
    throw Error(ErrorNumber::InvalidProcedureCall, "Features", description);
}

} // namespace

// ---------------------------------------------------------------- the checks before the first write

void Features::CheckInsertFeatureRow(long siteId, long componentId, long parentNavId, long sourceFeatureId) {
    auto utility = Utility();
    auto components = utility ? utility->Components() : nullptr;
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!components || !db || siteId < 1) {
        RaiseRefused("A feature can only be inserted into a site from a live visit.");
    }
    auto component = components->GetComponent(componentId);
    if (component->ComponentId() != componentId) {
        RaiseRefused("Component " + Number(componentId) + " is not in the catalogue.");
    }
    // Raises 75 for a folder name leading out of the components folder.
    const std::string templateFolder = ComponentFilePath(utility, component->folderName(), "template");
    const Visit* visit = utility->GetVisit();
    const std::string source = sourceFeatureId >= 1
                                   ? (visit ? visit->WQPath() : platform::Paths::WQPath()) + "/wwwroot/sites/" +
                                         Number(siteId) + "/" + Number(sourceFeatureId)
                                   : templateFolder;
    if (!platform::FileSystem().FolderExists(source)) {
        platform::RaiseFileError(ErrorNumber::PathNotFound, "Features", source, "the folder a new feature starts from");
    }
    if (parentNavId != 0 && !component->LayoutComponent()) {
        auto rs = db->RunQuery("SELECT n.navigationid FROM wq_" + Number(siteId) + ".navigation n INNER JOIN wq_" +
                               Number(siteId) + ".feature f ON n.featureid = f.featureid WHERE n.navigationid = " +
                               Number(parentNavId) + " AND f.section = -1;");
        if (!rs || utility->IsShutDown()) {
            RaiseRefused("The site could not be read.");
        }
        if (rs->Eof()) {
            RaiseRefused("Navigation entry " + Number(parentNavId) + " is not a section of the site.");
        }
    }
    if (sourceFeatureId >= 1) {
        return;
    }
    for (const std::string_view member : SetUpMembers(KindsOf(*component, componentId), componentId)) {
        RequireBuilt(member);
    }
}

// ---------------------------------------------------------------- inserting

long Features::InsertFeature2(long componentId, std::string_view featureName, long parentNavId, long aboveNavId,
                              bool removeFromBank) {
    const long siteId = CurrentSiteId();
    CheckInsertFeatureRow(siteId, componentId, parentNavId, 0);
    SiteSchema::CheckFits("Features", "feature", {{"featurename", "Page name", platform::Trim(featureName)}});
    if (removeFromBank) {
        if (!Utility()->Components()->RemoveFromBank(componentId, 1) || Utility()->IsShutDown()) {
            return 0;
        }
    }
    return InsertFeatureRow(siteId, componentId, featureName, parentNavId, aboveNavId, 0);
}

long Features::InsertFeatureRow(long siteId, long componentId, std::string_view featureName, long parentNavId,
                                long aboveNavId, long sourceFeatureId) {
    CheckInsertFeatureRow(siteId, componentId, parentNavId, sourceFeatureId);
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto component = utility->Components()->GetComponent(componentId);
    const std::string site = "wq_" + Number(siteId);
    const bool copy = sourceFeatureId >= 1;

    // 1-2: the row.
    std::string name = platform::Trim(featureName);
    if (name.empty()) {
        name = component->ComponentName();
    }
    SiteSchema::CheckFits("Features", "feature", {{"featurename", "Page name", name}});
    const platform::Date now = platform::Now();
    auto builder = utility->DataBases()->GetQueryBuilder();
    builder->AddStringField("featurename", name);
    builder->AddStringField("componentfile", component->ComponentFile());
    builder->AddLongField("componentid", componentId);
    builder->AddDateField("creationdate", now);
    builder->AddDateField("lastupdated", now);
    builder->AddBoolField("suspended", false);
    builder->AddBoolField("configured", false);
    builder->AddBoolField("mandatory", component->Mandatory());
    builder->AddBoolField("layoutcomponent", component->LayoutComponent());
    builder->AddStringField("foldername", component->folderName());
    builder->AddBoolField("standalone", component->Standalone());
    builder->AddBoolField("section", component->Section());
    builder->AddBoolField("widget", component->Widget());
    const auto featureId = static_cast<long>(builder->ExecuteInsert_WithSiteId(*db, siteId, site + ".feature"));
    if (featureId < 1 || utility->IsShutDown()) {
        return 0;
    }

    // 3: the web folder.
    const Visit* visit = utility->GetVisit();
    const std::string sites =
        (visit ? visit->WQPath() : platform::Paths::WQPath()) + "/wwwroot/sites/" + Number(siteId);
    const std::string source =
        copy ? sites + "/" + Number(sourceFeatureId) : ComponentFilePath(utility, component->folderName(), "template");
    const platform::FileSystem files;
    files.CreateFolders(sites);
    files.CopyFolder(source, sites + "/" + Number(featureId), true);

    // 4: what a new feature of the component needs.
    if (!copy) {
        Texts()->CreateFeatureTextEntries(siteId, component->folderName(), featureId);
        const ComponentKinds kinds = KindsOf(*component, componentId);
        if (kinds.formFamily) {
            Forms()->CreateTables(siteId);
            FormTemplates()->CreateTables(siteId);
            FormTemplateViews()->CreateTables(siteId);
            DataFeeds()->CreateTables(siteId, componentId);
        }
        if (IsShopFeedComponent(componentId)) {
            OrderProcessorFeatures()->CreateTables(siteId);
        } else if (componentId == ForumComponent) {
            Forum()->CreateDbTables(siteId);
        } else if (componentId == EmailFormLoaderComponent) {
            Forms()->CreateTables(siteId);
        } else if (componentId == OAuthConsumerComponent) {
            OAuth()->CreateTables(siteId);
        }
        if (kinds.dataFeed) {
            DataFeeds()->CreateTables(siteId, componentId);
            if (FeedHasStandardFields(componentId)) {
                DataFeeds()->InitializeFeature(siteId, featureId, componentId);
            }
        }
        if (componentId == FormComponent) {
            Forms()->CreateForm(siteId, featureId);
        } else if (componentId == OrderProcessorComponent) {
            OrderProcessorFeatures()->InitializeFeature(siteId, featureId);
        } else if (componentId == FormTemplateComponent) {
            FormTemplates()->InsertTemplateRow(siteId, featureId);
        }
        if (kinds.anyView) {
            FormTemplateViews()->InsertViewRow(siteId, featureId, componentId);
        }
        if (utility->IsShutDown()) {
            return featureId;
        }
    }

    // 5: its place.
    auto targetSite = utility->Sites()->GetSite(siteId);
    if (component->LayoutComponent()) {
        if (componentId == SiteComponent && targetSite->SiteFeatureId() == 0) {
            targetSite->SetSiteFeatureId(featureId);
        } else if (componentId == LayoutComponent && targetSite->LayoutFeatureId() == 0) {
            targetSite->SetLayoutFeatureId(featureId, component->ComponentFile());
        }
    } else {
        utility->Navigation()->InsertNavigationRow(siteId, featureId, parentNavId, aboveNavId);
        if (componentId == LoginComponent && targetSite->LogonFeatureId() == 0) {
            targetSite->SetLogonFeatureId(featureId);
        } else if (componentId == SiteManager2Component && targetSite->SiteManagerFeatureId() == 0) {
            targetSite->SetSiteManagerFeatureId(featureId);
        }
    }
    targetSite->ShutDown();
    if (utility->IsShutDown()) {
        return featureId;
    }

    // 6: the component's templates, linked to the site feature the row holds now.
    if (!copy) {
        utility->Templates()->CheckTemplatesInstalled_WithSiteId(siteId, componentId);
    }

    // 7: watchers of the branch learn of a new page (their lists belong to the visit's site).
    if ((componentId == SecurePageComponent || componentId == SectionComponent) && siteId == CurrentSiteId() &&
        !utility->IsShutDown()) {
        ReportContentUpdate(featureId, 0, FeatureInterestTypeContent, ContentUpdateTypeUpdate);
    }
    return featureId;
}

} // namespace wq
