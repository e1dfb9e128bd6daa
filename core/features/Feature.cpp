#include "core/features/Feature.h"

#include "core/common/FieldValues.h"
#include "core/common/NotBuilt.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

namespace {

[[noreturn]] void NotBuilt(std::string_view member) {
    RaiseNotBuilt("Feature", member);
}

} // namespace

Feature::~Feature() {
    ShutDown();
}

void Feature::Configure(IUtility* utility, long siteId, long featureId) {
    Manager::Configure(utility);
    siteId_ = siteId;
    featureId_ = featureId;
    styleCacheId_ = 0;
    settingsCacheId_ = 0;
}

void Feature::Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    auto db = siteId_ >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    std::shared_ptr<platform::Recordset> rs;
    if (db) {
        const std::string site = "wq_" + std::to_string(siteId_);
        rs = db->RunQuery(
            "SELECT f.featurename, f.componentid, f.componentfile, f.layoutcomponent, f.suspended, f.servername, "
            "f.foldername, f.section, f.abstracttextid, f.standalone, f.redirecturl, f.redirecttype, "
            "f.redirectlinktype, f.creationdate, f.lastupdated, f.inlinechildnav, f.deadlink, f.navigationstyle, "
            "f.mandatory, f.widget, f.keywords, f.hidden, f.blankcontent, c.allowcopy, c.allowcopywithoutdata, "
            "n.navigationid, n.parentid, n.ancestors, n.flyoutlevels, n.sequence, n.directurl, n.level FROM " +
            site + ".feature f INNER JOIN wq_wendquill.component c ON f.componentid = c.componentid LEFT JOIN " + site +
            ".navigation n ON f.featureid = n.featureid WHERE f.featureid = " + std::to_string(featureId_) + ";");
    }
    if (!rs || rs->Eof()) {
        featureId_ = 0;
        if (rs) {
            rs->Close();
        }
        return;
    }
    auto& fields = rs->Fields();
    featureName_ = FieldText(fields["featurename"]);
    loadedFeatureName_ = featureName_;
    componentId_ = FieldLong(fields["componentid"]);
    blankContent_ =
        (componentId_ == SecurePageComponent || componentId_ == SectionComponent) && FieldFlag(fields["blankcontent"]);
    componentFile_ = FieldText(fields["componentfile"]);
    layoutComponent_ = FieldFlag(fields["layoutcomponent"]);
    suspended_ = FieldFlag(fields["suspended"]);
    serverName_ = FieldText(fields["servername"]);
    folderName_ = FieldText(fields["foldername"]);
    section_ = FieldFlag(fields["section"]);
    abstractTextId_ = FieldLong(fields["abstracttextid"]);
    standalone_ = FieldFlag(fields["standalone"]);
    redirectUrl_ = FieldText(fields["redirecturl"]);
    redirectType_ = FieldLong(fields["redirecttype"]);
    redirectLinkType_ = FieldLong(fields["redirectlinktype"]);
    deadLink_ = FieldFlag(fields["deadlink"]);
    navigationStyle_ = FieldText(fields["navigationstyle"]);
    mandatory_ = FieldFlag(fields["mandatory"]);
    allowCopy_ = FieldFlag(fields["allowcopy"]);
    allowCopyWithoutData_ = FieldFlag(fields["allowcopywithoutdata"]);
    widget_ = FieldFlag(fields["widget"]);
    keywords_ = FieldText(fields["keywords"]);
    hidden_ = FieldFlag(fields["hidden"]);
    creationDate_ = FieldDate(fields["creationdate"]);
    lastUpdated_ = FieldDate(fields["lastupdated"]);
    inlineChildNav_ = FieldFlag(fields["inlinechildnav"]);
    if (!fields["navigationid"].Value().IsNull()) {
        navigationId_ = FieldLong(fields["navigationid"]);
        parentId_ = FieldLong(fields["parentid"]);
        // The table keeps the list with a leading comma; the feature holds it without.
        const std::string ancestors = FieldText(fields["ancestors"]);
        ancestors_ = ancestors.size() > 1 ? ancestors.substr(1) : ancestors;
        flyoutLevels_ = FieldLong(fields["flyoutlevels"]);
        sequence_ = FieldLong(fields["sequence"]);
        directUrl_ = FieldText(fields["directurl"]);
        level_ = FieldLong(fields["level"]);
    }
    rs->Close();
}

long Feature::Sequence() {
    Load();
    return sequence_;
}

void Feature::MarkForReload() {
    loaded_ = false;
}

void Feature::ShutDown() {
    Manager::ShutDown();
}

// ---------------------------------------------------------------- the row's values

std::string Feature::DirectURL() {
    Load();
    return directUrl_;
}

long Feature::FlyoutLevels() {
    Load();
    return flyoutLevels_;
}

std::string Feature::Keywords() {
    Load();
    return keywords_;
}

platform::Date Feature::CreationDate() {
    Load();
    return creationDate_;
}

platform::Date Feature::LastUpdated() {
    Load();
    return lastUpdated_;
}

bool Feature::Hidden() {
    Load();
    return hidden_;
}

bool Feature::InlineChildNav() {
    Load();
    return inlineChildNav_;
}

bool Feature::BlankContent() {
    Load();
    return blankContent_;
}

long Feature::FeatureId() {
    Load();
    return featureId_;
}

long Feature::SiteId() {
    return siteId_;
}

std::string Feature::FeatureName() {
    Load();
    return featureName_;
}

bool Feature::Mandatory() {
    Load();
    return mandatory_;
}

bool Feature::AllowCopy() {
    Load();
    return allowCopy_;
}

bool Feature::AllowCopyWithoutData() {
    Load();
    return allowCopyWithoutData_;
}

bool Feature::Widget() {
    Load();
    return widget_;
}

long Feature::AbstractTextId() {
    Load();
    return abstractTextId_;
}

std::string Feature::ComponentFile() {
    Load();
    return componentFile_;
}

bool Feature::LayoutComponent() {
    Load();
    return layoutComponent_;
}

bool Feature::Suspended() {
    Load();
    return suspended_;
}

std::string Feature::ServerName() {
    Load();
    return serverName_;
}

std::string Feature::folderName() {
    Load();
    return folderName_;
}

long Feature::ComponentId() {
    Load();
    return componentId_;
}

bool Feature::Section() {
    Load();
    return section_;
}

long Feature::level() {
    Load();
    return level_;
}

long Feature::NavigationId() {
    Load();
    return navigationId_;
}

long Feature::ParentId() {
    Load();
    return parentId_;
}

std::string Feature::Ancestors() {
    Load();
    return ancestors_;
}

std::string Feature::RedirectUrl() {
    Load();
    return redirectUrl_;
}

bool Feature::Standalone() {
    Load();
    return standalone_;
}

long Feature::RedirectType() {
    Load();
    return redirectType_;
}

long Feature::RedirectLinkType() {
    Load();
    return redirectLinkType_;
}

bool Feature::DeadLink() {
    Load();
    return deadLink_;
}

std::string Feature::NavigationStyle() {
    Load();
    return navigationStyle_;
}

// ---------------------------------------------------------------- the feature property layer

long Feature::StyleSheetId() {
    NotBuilt("StyleSheetId");
}
bool Feature::DeleteFeature(long) {
    NotBuilt("DeleteFeature");
}
void Feature::FlyoutLevels(long) {
    NotBuilt("FlyoutLevels");
}
void Feature::Keywords(std::string_view) {
    NotBuilt("Keywords");
}
void Feature::Hidden(bool) {
    NotBuilt("Hidden");
}
void Feature::InlineChildNav(bool) {
    NotBuilt("InlineChildNav");
}
void Feature::FeatureName(std::string_view) {
    NotBuilt("FeatureName");
}
void Feature::RedirectUrl(std::string_view) {
    NotBuilt("RedirectUrl");
}
void Feature::Standalone(bool) {
    NotBuilt("Standalone");
}
void Feature::RedirectType(long) {
    NotBuilt("RedirectType");
}
void Feature::RedirectLinkType(long) {
    NotBuilt("RedirectLinkType");
}
void Feature::DeadLink(bool) {
    NotBuilt("DeadLink");
}
void Feature::NavigationStyle(std::string_view) {
    NotBuilt("NavigationStyle");
}
std::shared_ptr<FileFolder> Feature::GetRedirectFileFolder() {
    NotBuilt("GetRedirectFileFolder");
}
std::shared_ptr<FileFolder> Feature::GetStyleFileFolder() {
    NotBuilt("GetStyleFileFolder");
}
std::shared_ptr<FileFolder> Feature::GetSettingsFileFolder() {
    NotBuilt("GetSettingsFileFolder");
}
std::string Feature::GetDefaultDocument(bool) {
    NotBuilt("GetDefaultDocument");
}
bool Feature::IsDescendantOf(long) {
    NotBuilt("IsDescendantOf");
}
platform::Variant Feature::GetSetting(std::string_view) {
    NotBuilt("GetSetting");
}
std::string Feature::GetStandardStringSetting(FeatureSettingTypeEnum) {
    NotBuilt("GetStandardStringSetting");
}
long Feature::GetStandardLongSetting(FeatureSettingTypeEnum) {
    NotBuilt("GetStandardLongSetting");
}
std::string Feature::SetStandardStringSetting(FeatureSettingTypeEnum, std::string_view) {
    NotBuilt("SetStandardStringSetting");
}
void Feature::SetStandardLongSetting(FeatureSettingTypeEnum, long) {
    NotBuilt("SetStandardLongSetting");
}
std::shared_ptr<platform::Recordset> Feature::GetNameValueRs(FeatureNameValueTypeEnum) {
    NotBuilt("GetNameValueRs");
}
void Feature::ClearNameValue(FeatureNameValueTypeEnum) {
    NotBuilt("ClearNameValue");
}
void Feature::AddNameValue(FeatureNameValueTypeEnum, std::string_view, std::string_view, long) {
    NotBuilt("AddNameValue");
}
void Feature::SetSetting(std::string_view, std::string_view, const platform::Variant&) {
    NotBuilt("SetSetting");
}
void Feature::UpdateSettings() {
    NotBuilt("UpdateSettings");
}
void Feature::Update() {
    NotBuilt("Update");
}
std::string Feature::GetJsDateStrArrs() {
    NotBuilt("GetJsDateStrArrs");
}
std::shared_ptr<Text> Feature::GetOrCreateAbstractText(long) {
    NotBuilt("GetOrCreateAbstractText");
}
std::string Feature::GetDesignNotes() {
    NotBuilt("GetDesignNotes");
}
void Feature::Delete(long) {
    NotBuilt("Delete");
}

} // namespace wq
