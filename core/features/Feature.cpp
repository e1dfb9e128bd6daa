/*
 * Holds one feature row of a site together with its catalogue entry and navigation row, and reads
 * them late: Configure only notes the two ids, and the first member that calls Load fetches the
 * row and copies it into the fields. Setters change memory alone until Update writes the values
 * back to the feature and navigation tables. Settings take a path of their own, read from a shared
 * cached dictionary, copied at the first SetSetting and saved by UpdateSettings. DeleteFeature
 * removes what hangs on the feature before the row itself and leaves the object with id 0, the
 * same mark Load sets when it finds no row.
 */
#include "core/features/Feature.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/NotBuilt.h"
#include "core/common/Utilities.h"
#include "core/events/wqEvents.h"
#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/OAuth.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/DerivedFromRows.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/SiteSchema.h"
#include "core/styles/Settings.h"
#include "core/styles/style.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/DirectURLs.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"

#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Strings.h"
#include "platform/scripting/FileSystem.h"

namespace wq {

namespace {

// Escapes the text and adds the surrounding quotes, so the statements below must not add quotes of
// their own.
std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(text)) + "'";
}

} // namespace

// After an explicit ShutDown this runs it a second time; the dictionary part then finds nothing
// left to release.
Feature::~Feature() {
    ShutDown();
}

// Reads nothing. The two cache ids go back to 0, which StyleSheetId and SettingsDict take as "not
// looked up yet"; ids kept from another feature would bring that feature's style and settings.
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
    // Set before the read, so a feature that is missing or cannot be read is not asked for again
    // by each getter. MarkForReload is the way to make Load try again.
    loaded_ = true;
    // A cached page's try loads the feature of every visit: the row is kept there while its read stands.
    thread_local ReadsMemo<std::pair<long, long>, std::shared_ptr<const Row>> kept;
    // The first lambda gives the key, the second reads the row when the memo has none to offer.
    // The row is shared and const, so the object works on a copy of it and its setters never touch
    // what is kept.
    const auto row = kept.GetPointer([this] { return std::pair(siteId_, featureId_); }, [this] { return ReadRow(); });
    if (!row) {
        // Id 0 is how the rest of the class knows that there is no feature: SettingsDict,
        // StyleSheetId, Update and DeleteFeature test for an id of at least 1. The id asked for is
        // lost here, so another try needs Configure as well as MarkForReload.
        featureId_ = 0;
        return;
    }
    Apply(*row);
}

// Gives nullptr alike for a site id below 1, no connection, a failed query and no matching row;
// Load treats them all as "no feature".
std::shared_ptr<const Feature::Row> Feature::ReadRow() {
    auto db = siteId_ >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    std::shared_ptr<platform::Recordset> rs;
    if (db) {
        const std::string site = "wq_" + std::to_string(siteId_);
        // Tables are named with their database, so site 12 reads wq_12.feature whatever database
        // the connection has selected. The inner join means that a feature whose component has no
        // catalogue row counts as not found, while the left join keeps features that stand outside
        // the navigation, with null in the n columns.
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
        if (rs) {
            rs->Close();
        }
        return nullptr;
    }
    // Every visit loads its feature: the fields built from these rows serve every visit while the query cache
    // keeps them.
    static DerivedFromRows<std::pair<long, long>, Row> rows;
    // The lambda must copy out all that is needed before it closes the recordset, because the Row
    // outlives it and is handed to other visits. That sharing is also why it leaves here as const.
    return rows.Get({siteId_, featureId_}, *rs, [](platform::Recordset& loaded) {
        auto row = std::make_shared<Row>();
        auto& fields = loaded.Fields();
        row->featureName = FieldText(fields["featurename"]);
        row->componentId = FieldLong(fields["componentid"]);
        // The column counts for these two components only; with any other component the value is
        // false even when the row has the flag set.
        row->blankContent = (row->componentId == SecurePageComponent || row->componentId == SectionComponent) &&
                            FieldFlag(fields["blankcontent"]);
        row->componentFile = FieldText(fields["componentfile"]);
        row->layoutComponent = FieldFlag(fields["layoutcomponent"]);
        row->suspended = FieldFlag(fields["suspended"]);
        row->serverName = FieldText(fields["servername"]);
        row->folderName = FieldText(fields["foldername"]);
        row->section = FieldFlag(fields["section"]);
        row->abstractTextId = FieldLong(fields["abstracttextid"]);
        row->standalone = FieldFlag(fields["standalone"]);
        row->redirectUrl = FieldText(fields["redirecturl"]);
        row->redirectType = FieldLong(fields["redirecttype"]);
        row->redirectLinkType = FieldLong(fields["redirectlinktype"]);
        row->deadLink = FieldFlag(fields["deadlink"]);
        row->navigationStyle = FieldText(fields["navigationstyle"]);
        row->mandatory = FieldFlag(fields["mandatory"]);
        row->allowCopy = FieldFlag(fields["allowcopy"]);
        row->allowCopyWithoutData = FieldFlag(fields["allowcopywithoutdata"]);
        row->widget = FieldFlag(fields["widget"]);
        row->keywords = FieldText(fields["keywords"]);
        row->hidden = FieldFlag(fields["hidden"]);
        row->creationDate = FieldDate(fields["creationdate"]);
        row->lastUpdated = FieldDate(fields["lastupdated"]);
        row->inlineChildNav = FieldFlag(fields["inlinechildnav"]);
        // A null navigationid is the sign that the left join found no navigation row. The
        // navigation values of the Row then keep their defaults.
        row->inNavigation = !fields["navigationid"].Value().IsNull();
        if (row->inNavigation) {
            row->navigationId = FieldLong(fields["navigationid"]);
            row->parentId = FieldLong(fields["parentid"]);
            // The table keeps the list with a leading comma; the feature holds it without.
            const std::string ancestors = FieldText(fields["ancestors"]);
            // ",12,40" becomes "12,40". An empty text or a single character is kept as it is.
            row->ancestors = ancestors.size() > 1 ? ancestors.substr(1) : ancestors;
            row->flyoutLevels = FieldLong(fields["flyoutlevels"]);
            row->sequence = FieldLong(fields["sequence"]);
            row->directUrl = FieldText(fields["directurl"]);
            row->level = FieldLong(fields["level"]);
        }
        loaded.Close();
        return std::shared_ptr<const Row>(std::move(row));
    });
}

void Feature::Apply(const Row& row) {
    featureName_ = row.featureName;
    // The name as the table has it, kept beside the editable one so that Update can tell a rename
    // from other changes.
    loadedFeatureName_ = featureName_;
    componentId_ = row.componentId;
    blankContent_ = row.blankContent;
    componentFile_ = row.componentFile;
    layoutComponent_ = row.layoutComponent;
    suspended_ = row.suspended;
    serverName_ = row.serverName;
    folderName_ = row.folderName;
    section_ = row.section;
    abstractTextId_ = row.abstractTextId;
    standalone_ = row.standalone;
    redirectUrl_ = row.redirectUrl;
    redirectType_ = row.redirectType;
    redirectLinkType_ = row.redirectLinkType;
    deadLink_ = row.deadLink;
    navigationStyle_ = row.navigationStyle;
    mandatory_ = row.mandatory;
    allowCopy_ = row.allowCopy;
    allowCopyWithoutData_ = row.allowCopyWithoutData;
    widget_ = row.widget;
    keywords_ = row.keywords;
    hidden_ = row.hidden;
    creationDate_ = row.creationDate;
    lastUpdated_ = row.lastUpdated;
    inlineChildNav_ = row.inlineChildNav;
    // Without a navigation row these fields are left at the values they had before.
    if (row.inNavigation) {
        navigationId_ = row.navigationId;
        parentId_ = row.parentId;
        ancestors_ = row.ancestors;
        flyoutLevels_ = row.flyoutLevels;
        sequence_ = row.sequence;
        directUrl_ = row.directUrl;
        level_ = row.level;
    }
}

long Feature::Sequence() {
    Load();
    return sequence_;
}

// The next Load overwrites the fields, so setter changes not yet written by Update are lost. The
// settings dictionaries and the pending settings are not affected.
void Feature::MarkForReload() {
    loaded_ = false;
}

void Feature::ShutDown() {
    // Only the private copy is emptied. The shared dictionary may be in use elsewhere, so its
    // pointer is merely released; once there is a private copy, both pointers name that one
    // object.
    if (ownSettingsDict_) {
        ownSettingsDict_->RemoveAll();
        ownSettingsDict_.reset();
    }
    settingsDict_.reset();
    Manager::ShutDown();
}

// ---------------------------------------------------------------- the row's values

std::string Feature::DirectURL() {
    // Every getter of this group except SiteId loads first, so the first one called may run the
    // query and the later ones cost a flag test.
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
    // Load comes first because it may turn the id into 0: a result of 0 tells the caller that the
    // row was not found.
    Load();
    return featureId_;
}

long Feature::SiteId() {
    // Needs no Load, since the site id comes from Configure and the row does not change it.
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

// ---------------------------------------------------------------- setters (memory only until Update)

void Feature::FlyoutLevels(long flyoutLevels) {
    // Every setter loads before it assigns. Without that, the Load of a later getter or of Update
    // would overwrite the new value with the one from the table.
    Load();
    flyoutLevels_ = flyoutLevels;
}
void Feature::Keywords(std::string_view keywords) {
    Load();
    keywords_ = keywords;
}
void Feature::Hidden(bool hidden) {
    Load();
    hidden_ = hidden;
}
void Feature::InlineChildNav(bool inlineChildNav) {
    Load();
    inlineChildNav_ = inlineChildNav;
}
void Feature::FeatureName(std::string_view featureName) {
    Load();
    featureName_ = featureName;
}
void Feature::RedirectUrl(std::string_view redirectUrl) {
    Load();
    redirectUrl_ = redirectUrl;
}
void Feature::Standalone(bool standalone) {
    Load();
    standalone_ = standalone;
}
void Feature::RedirectType(long redirectType) {
    Load();
    redirectType_ = redirectType;
}
void Feature::RedirectLinkType(long redirectLinkType) {
    Load();
    redirectLinkType_ = redirectLinkType;
}
void Feature::DeadLink(bool deadLink) {
    Load();
    deadLink_ = deadLink;
}
void Feature::NavigationStyle(std::string_view navigationStyle) {
    Load();
    navigationStyle_ = navigationStyle;
}

// ---------------------------------------------------------------- style, folders, documents

long Feature::StyleSheetId() {
    Load();
    // The lookup runs until it gives an id other than 0, which is then kept; a result of 0 is
    // asked for again at the next call. A feature that was not found has no style and gives 0.
    if (styleCacheId_ == 0 && featureId_ >= 1) {
        if (auto model = Utility() ? Utility()->Style() : nullptr) {
            styleCacheId_ = model->GetStyleCacheId(featureId_, componentId_, componentId_);
        }
    }
    return featureId_ >= 1 ? styleCacheId_ : 0;
}

// The folder lies under one named by the feature id: feature 57 with "style" gives "57/style".
// DeleteFeature later removes folders by that same id. The result is nullptr when there is no file
// management.
std::shared_ptr<FileFolder> Feature::FeatureFolder(std::string_view name) {
    Load();
    auto files = Utility() ? Utility()->FileManagement() : nullptr;
    return files ? files->GetOrCreateFolder(std::to_string(featureId_) + "/" + std::string(name), false) : nullptr;
}

std::shared_ptr<FileFolder> Feature::GetRedirectFileFolder() {
    return FeatureFolder("redirect");
}
std::shared_ptr<FileFolder> Feature::GetStyleFileFolder() {
    return FeatureFolder("style");
}
std::shared_ptr<FileFolder> Feature::GetSettingsFileFolder() {
    return FeatureFolder("settings");
}

std::string Feature::GetDefaultDocument(bool checkExists) {
    Load();
    // A path relative to the site's folder: feature 57 with the component file "list.asp" gives
    // "57/list.asp".
    const std::string document = std::to_string(featureId_) + "/" + componentFile_;
    if (!checkExists) {
        return document;
    }
    const Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    // With checkExists, an empty string means either that the file is missing or that there is no
    // visit to take the site path from.
    return visit && platform::FileSystem().FileExists(visit->SitePath() + "/" + document) ? document : std::string();
}

bool Feature::IsDescendantOf(long navigationId) {
    Load();
    // The commas on both sides make whole ids match: in ",12,40," a search for ",4," finds
    // nothing, while ",40," is found. Without ancestors the text is ",,", which matches no id.
    return ("," + ancestors_ + ",").find("," + std::to_string(navigationId) + ",") != std::string::npos;
}

// ---------------------------------------------------------------- settings

const platform::Dictionary& Feature::SettingsDict() {
    // The dictionary is fetched once and kept. A reference returned here must not be held across a
    // first SetSetting, which replaces the dictionary, or across ShutDown.
    if (settingsDict_) {
        return *settingsDict_;
    }
    Load();
    auto settings = Utility() ? Utility()->Settings() : nullptr;
    if (featureId_ < 1 || !settings) {
        // An empty dictionary stands in, so callers need no null test. It is kept like a real one,
        // and a settings service that turns up later is not asked.
        settingsDict_ = std::make_shared<const platform::Dictionary>();
        return *settingsDict_;
    }
    if (settingsCacheId_ == 0) {
        settingsCacheId_ = settings->GetSettingCacheId(siteId_, featureId_, componentId_, componentId_);
    }
    // This dictionary belongs to the cache and is held as const; changes go through
    // OwnSettingsDict.
    settingsDict_ = settings->GetSharedCacheSettingDict(siteId_, settingsCacheId_);
    return *settingsDict_;
}

platform::Dictionary& Feature::OwnSettingsDict() {
    if (ownSettingsDict_) {
        return *ownSettingsDict_;
    }
    // Copy on first write: the shared dictionary is copied once and both pointers are set to the
    // copy. GetSetting therefore sees a changed value at once, while other holders of the shared
    // dictionary do not.
    auto own = std::make_shared<platform::Dictionary>(SettingsDict());
    ownSettingsDict_ = own;
    settingsDict_ = std::move(own);
    return *ownSettingsDict_;
}

std::shared_ptr<const platform::Dictionary> Feature::SharedSettingsDict() {
    // Called for its effect, which is to fill settingsDict_.
    SettingsDict();
    // Once the feature has its own copy there is nothing to share: the copy carries this object's
    // changes and may change further, so the caller gets nullptr.
    return ownSettingsDict_ ? nullptr : settingsDict_;
}

// A setting that does not exist gives an empty Variant, so callers must test for it before
// converting, as GetJsDateStrArrs does.
platform::Variant Feature::GetSetting(std::string_view settingName) {
    const platform::Variant* value = SettingsDict().LookupString(settingName);
    return value ? *value : platform::Variant();
}

// Standard settings are asked of Features by site and feature id and do not pass through this
// object's dictionary. FeatureId() is used rather than the field so that the row is loaded first.
std::string Feature::GetStandardStringSetting(FeatureSettingTypeEnum type) {
    auto features = Utility() ? Utility()->Features() : nullptr;
    return features ? features->GetStandardStringSetting_WithSiteId(siteId_, FeatureId(), type) : std::string();
}

long Feature::GetStandardLongSetting(FeatureSettingTypeEnum type) {
    auto features = Utility() ? Utility()->Features() : nullptr;
    return features ? features->GetStandardLongSetting_WithSiteId(siteId_, FeatureId(), type) : 0;
}

std::string Feature::SetStandardStringSetting(FeatureSettingTypeEnum type, std::string_view value) {
    if (auto features = Utility() ? Utility()->Features() : nullptr) {
        features->SetStandardStringSetting_WithSiteId(siteId_, FeatureId(), type, value);
    }
    // The result is an empty string in every case and says nothing about the outcome.
    return {};
}

void Feature::SetStandardLongSetting(FeatureSettingTypeEnum type, long value) {
    if (auto features = Utility() ? Utility()->Features() : nullptr) {
        features->SetStandardLongSetting_WithSiteId(siteId_, FeatureId(), type, value);
    }
}

void Feature::SetSetting(std::string_view settingName, std::string_view settingType,
                         const platform::Variant& settingValue) {
    // Doubles are converted by GetUsDblStr instead of CStr. Empty and null values are caught
    // before CStr and become an empty text.
    const std::string text =
        settingValue.Type() == platform::VarType::Double
            ? Utilities().GetUsDblStr(settingValue.AsDouble())
            : (settingValue.IsEmpty() || settingValue.IsNull() ? std::string() : platform::CStr(settingValue));
    // Markup characters go as entities; xml:space keeps a value of blanks, which a load would
    // otherwise drop as white space.
    pendingSettingsXml_ += "<setting name=\"" + platform::asp::HTMLEncode(settingName) + "\" type=\"" +
                           platform::asp::HTMLEncode(settingType) + "\" xml:space=\"preserve\">" +
                           platform::asp::HTMLEncode(text) + "</setting>";
    // The value is recorded twice: as text in the pending XML, for UpdateSettings to save, and
    // here with its own type, for GetSetting to return at once. Setting a name twice leaves one
    // entry in the dictionary but two elements in the XML, in the order of the calls.
    OwnSettingsDict().Set(platform::Variant(settingName), settingValue);
}

void Feature::UpdateSettings() {
    Load();
    auto settings = Utility() ? Utility()->Settings() : nullptr;
    if (!settings) {
        // The pending elements stay where they are, so a later call can still save them.
        return;
    }
    settings->UpdateSettingsDom(siteId_, featureId_, componentId_, "<settings>" + pendingSettingsXml_ + "</settings>");
    // Cleared only after the call has returned, so that the next UpdateSettings sends new changes
    // and does not repeat these.
    pendingSettingsXml_.clear();
}

std::string Feature::GetJsDateStrArrs() {
    // Builds the inside of one script array from settings named by index and kind, "0ShortDay" to
    // "6ShortDay" or "0LongMonth" to "11LongMonth". A missing setting still yields '' so that the
    // later names keep their positions.
    const auto list = [this](long count, std::string_view kind) {
        std::string joined;
        for (long i = 0; i < count; ++i) {
            const platform::Variant value = GetSetting(std::to_string(i) + std::string(kind));
            const std::string text = value.IsEmpty() || value.IsNull() ? std::string() : platform::CStr(value);
            joined += (i == 0 ? "'" : ", '") + platform::Replace(text, "'", "\\'") + "'";
        }
        return joined;
    };
    // Each variable holds two arrays, the short names at index 0 and the long names at index 1.
    return "var g_sDayArr = [[" + list(7, "ShortDay") + "], [" + list(7, "LongDay") + "]];" + "var g_sMonthArr = [[" +
           list(12, "ShortMonth") + "], [" + list(12, "LongMonth") + "]];";
}

// ---------------------------------------------------------------- name/value rows

std::shared_ptr<platform::Recordset> Feature::GetNameValueRs(FeatureNameValueTypeEnum type) {
    Load();
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // The table is named without a database, so the rows come from the one the visit's site
    // connection has selected, unlike ReadRow, which names the database after siteId_.
    return db ? db->RunQuery("SELECT name, value FROM featurenamevalue WHERE featureid = " +
                             std::to_string(featureId_) + " AND type = " + std::to_string(type) + " ORDER BY sequence;")
              : nullptr;
}

void Feature::ClearNameValue(FeatureNameValueTypeEnum type) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery("DELETE FROM featurenamevalue WHERE featureid = " + std::to_string(featureId_) +
                         " AND type = " + std::to_string(type) + ";");
    }
}

// Only inserts. To rewrite a list, clear its type with ClearNameValue first and then add the rows;
// the sequence given here decides the order in which GetNameValueRs returns them.
void Feature::AddNameValue(FeatureNameValueTypeEnum type, std::string_view name, std::string_view value,
                           long sequence) {
    Load();
    auto db = featureId_ > 0 && Utility() ? Utility()->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery("INSERT INTO featurenamevalue(featureid, type, name, value, sequence) VALUES(" +
                         std::to_string(featureId_) + ", " + std::to_string(type) + ", " + Quoted(name) + ", " +
                         Quoted(value) + ", " + std::to_string(sequence) + ");");
    }
}

// ---------------------------------------------------------------- writes

void Feature::Update() {
    Load();
    auto utility = Utility();
    auto db = featureId_ >= 1 && utility ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // Taken before anything is written, by comparing with the name as loaded. Setting the same
    // name again is no rename.
    const bool renamed = featureName_ != loadedFeatureName_;
    // What the editor typed is refused whole rather than cut by its column.
    SiteSchema::CheckFits("Feature", "feature",
                          {{"featurename", "Page name", featureName_},
                           {"navigationstyle", "Navigation style", navigationStyle_},
                           {"keywords", "Keywords", keywords_},
                           {"redirecturl", "Redirect URL", redirectUrl_}});
    // The name and its lastupdated go together, so a neighbour that raises leaves neither.
    DbTransaction transaction(db, utility);
    // Every value that has a setter is written, changed or not, which is why the row has to be
    // loaded before this point.
    auto builder = utility->DataBases()->GetQueryBuilder();
    builder->AddStringField("featurename", featureName_);
    builder->AddStringField("navigationstyle", navigationStyle_);
    builder->AddBoolField("deadlink", deadLink_);
    builder->AddStringField("keywords", keywords_);
    builder->AddBoolField("hidden", hidden_);
    builder->AddBoolField("inlinechildnav", inlineChildNav_);
    builder->AddStringField("redirecturl", redirectUrl_);
    builder->AddBoolField("standalone", standalone_);
    builder->AddLongField("redirecttype", redirectType_);
    builder->AddLongField("redirectlinktype", redirectLinkType_);
    const std::string where = "featureid = " + std::to_string(featureId_);
    // Only a negative result or an ended visit counts as failure, and returning here leaves the
    // transaction without its Commit. A result of 0 passes, which matters for the navigation
    // update below: a feature outside the navigation has no row there.
    if (builder->ExecuteUpdate_WithSiteId(*db, siteId_, "feature", where) < 0 || utility->IsShutDown()) {
        return;
    }
    // The builder is used again for another table; without Clear the feature's columns would go
    // into the navigation update too.
    builder->Clear();
    builder->AddLongField("flyoutlevels", flyoutLevels_);
    if (builder->ExecuteUpdate_WithSiteId(*db, siteId_, "navigation", where) < 0 || utility->IsShutDown()) {
        return;
    }
    if (renamed) {
        utility->Features()->SetFeatureLastUpdated(featureId_);
    }
    // The remembered name moves on only after a successful commit, so after a failed one the next
    // Update still sees the rename.
    if (transaction.Commit() && renamed) {
        loadedFeatureName_ = featureName_;
    }
}

// ---------------------------------------------------------------- deletion

bool Feature::DeleteFeature(long userId) {
    // Works from the dependent data towards the feature row and returns true only when it gets to
    // the end. A mandatory feature, or one that was not found, is refused before anything is
    // touched.
    Load();
    auto utility = Utility();
    if (featureId_ < 1 || mandatory_ || !utility) {
        return false;
    }
    auto features = utility->Features();
    auto components = utility->Components();
    auto db = utility->SiteDB();
    if (!features || !components || !db) {
        return false;
    }
    // Raises, before anything is written, when a member the deletion needs is not built.
    features->CheckDeleteFeature(*this);
    const std::string id = std::to_string(featureId_);
    const std::string site = "wq_" + std::to_string(siteId_);
    // Several of the calls below return no result of their own, so the state of the visit is
    // checked after them to learn whether one has failed and to stop before the next deletion.
    const auto stopped = [utility] { return utility->IsShutDown(); };

    // Read now because DeleteView comes later: the template's id is taken from the view while that
    // still exists, and is used near the end for CheckIndexes. It stays 0 for components that are
    // not views.
    long viewTemplateFeatureId = 0;
    if (components->GetComponent(componentId_)->IsType(AnyViewComponentType)) {
        viewTemplateFeatureId = features->FormTemplateViews()->GetView(featureId_)->FormTemplateFeatureId();
    }
    features->ReportFeatureRemoval(featureId_, componentId_);
    if (stopped()) {
        return false;
    }
    utility->DirectURLs()->DeleteFeatureDirectUrls(siteId_, featureId_);
    switch (componentId_) {
    case FormComponent:
        features->Forms()->DeleteForm(featureId_);
        break;
    case FormTemplateComponent:
        features->FormTemplates()->DeleteTemplate(featureId_);
        break;
    case SiteManager2Component:
        // The second condition clears the site's reference only when it points at this feature; a
        // site that uses another one as its site manager keeps it.
        db->ExecuteQuery("UPDATE wq_wendquill.site SET sitemanagerfeatureid = 0 WHERE siteid = " +
                         std::to_string(siteId_) + " AND sitemanagerfeatureid = " + id + ";");
        break;
    case SiteTreeComponent:
        features->DeleteSiteMap(siteId_, featureId_);
        break;
    case OAuthConsumerComponent:
        features->OAuth()->DeleteFeature(featureId_);
        break;
    default:
        break;
    }
    if (stopped()) {
        return false;
    }
    // These two checks go by the component's type in the catalogue, not by its id, and come on top
    // of whatever the switch has done.
    if (components->ComponentIdIsType(componentId_, DataFeedComponentType)) {
        features->DataFeeds()->DeleteFeature(*this);
    }
    if (components->ComponentIdIsType(componentId_, AnyViewComponentType)) {
        features->FormTemplateViews()->DeleteView(*this);
    }
    if (stopped()) {
        return false;
    }
    features->Texts()->DeleteFeatureTexts(featureId_);
    for (const char* table : {"taskstatus", "plaintext", "featuresetting", "featurenamevalue"}) {
        if (db->ExecuteQuery("DELETE FROM " + site + "." + table + " WHERE featureid = " + id + ";") < 0) {
            return false;
        }
    }
    // The schedule table is in the master database, not in a site's own, so the site id has to be
    // part of the condition to keep to this site's rows.
    if (db->ExecuteQuery("DELETE FROM wq_wendquill.schedule WHERE siteid = " + std::to_string(siteId_) +
                         " AND featureid = " + id + ";") < 0) {
        return false;
    }
    features->FormTemplateInstances()->DeleteFeatureInstances(featureId_);
    // The order of the operands matters: the DELETE runs for the forum component only, and only
    // its failure ends the deletion.
    if (componentId_ == ForumComponent &&
        db->ExecuteQuery_WithSiteId(siteId_, "DELETE FROM updatenotification WHERE featureid = " + id + ";") < 0) {
        return false;
    }
    if (stopped()) {
        return false;
    }
    utility->Events()->DeleteFeatureEvents(featureId_);
    auto files = utility->FileManagement();
    // The feature's folder bears its id in each of these locations, so the id serves as the folder
    // name.
    for (const long location : {FileLocationSite, FileLocationSecureSite, FileLocationQueryCache}) {
        files->DeleteFolderByLocation(id, location);
    }
    if (viewTemplateFeatureId > 0) {
        // Done after the view has been deleted, so that the template's indexes are checked without
        // it.
        features->FormTemplates()->GetFormTemplate(viewTemplateFeatureId)->CheckIndexes();
    }
    // The operands run from left to right and stop at the first failure: the removal is recorded
    // first, with the name and navigation id held in memory, and the feature row is deleted only
    // if that worked.
    if (stopped() ||
        db->ExecuteQuery_WithSiteId(siteId_, "INSERT INTO removedfeature(featureid, featurename, navigationid, userid, "
                                             "removetime) VALUES(" +
                                                 id + ", " + Quoted(featureName_) + ", " +
                                                 std::to_string(navigationId_) + ", " + std::to_string(userId) +
                                                 ", NOW());") < 0 ||
        db->ExecuteQuery("DELETE FROM " + site + ".feature WHERE featureid = " + id + ";") < 0) {
        return false;
    }
    // The navigation id was loaded at the start, so it is still at hand although the feature row
    // is gone.
    utility->Navigation()->RemoveNavigationRow(siteId_, navigationId_);
    if (stopped() ||
        db->ExecuteQuery_WithSiteId(siteId_, "UPDATE layoutzone SET navroot = 0 WHERE navroot = " + id + ";") < 0) {
        return false;
    }
    // loaded_ stays true, so no later getter reads the row again. With id 0 a following Update
    // does nothing and a second DeleteFeature returns false.
    featureId_ = 0;
    return true;
}

// Drops the result; a caller that has to know whether the feature is gone uses DeleteFeature.
void Feature::Delete(long userId) {
    DeleteFeature(userId);
}

// ---------------------------------------------------------------- texts (the texts subsystem)

std::shared_ptr<Text> Feature::GetOrCreateAbstractText(long abstractNo) {
    // Only 1 and 2 are accepted; any other number, such as 0 or 3, is taken as 1.
    const long number = abstractNo < 1 || abstractNo > 2 ? 1 : abstractNo;
    IUtility* utility = Utility();
    if (!utility) {
        return nullptr;
    }
    // Abstracts are kept under negative numbers, -1 and -2, which sets them apart from texts with
    // positive numbers such as the one GetDesignNotes reads.
    auto text = utility->Features()->Texts()->GetOrCreateTextByFeatureId(featureId_, -number, "", "Edit Abstract", "");
    Load();
    // Only the first abstract has a column in the feature row. It is filled once, while it is
    // still 0 and the text has an id, and the field in memory follows only when the statement has
    // not failed.
    if (number == 1 && abstractTextId_ == 0 && text->textId() > 0) {
        auto db = utility->SiteDB();
        if (db && db->ExecuteQuery("UPDATE wq_" + std::to_string(siteId_) +
                                   ".feature SET abstracttextid = " + std::to_string(text->textId()) +
                                   " WHERE featureid = " + std::to_string(featureId_) + ";") >= 0) {
            abstractTextId_ = text->textId();
        }
    }
    return text;
}

std::string Feature::GetDesignNotes() {
    IUtility* utility = Utility();
    if (!utility) {
        return {};
    }
    auto text = utility->Features()->Texts()->NewTextByFeatureId(siteId_, featureId_, 502);
    // A text without an id counts as absent and gives an empty string, as a missing utility does.
    return text->textId() > 0 ? text->PublishedText() : std::string();
}

} // namespace wq
