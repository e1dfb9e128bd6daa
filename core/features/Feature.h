#pragma once
// One feature (page) of a site: its row of the site table `feature`, the catalogue flags of its
// component and its place in the navigation tree. Made by Features for any id; Configure keeps the
// site and feature ids and reads nothing. The first getter reads the row once (one SELECT joining
// feature, the master catalogue and navigation); MarkForReload makes the next getter read it again.
// An id without a row reads as FeatureId 0 with empty values and ComponentId NoSuchComponent
// (-100); so does a site id below 1, without any statement (there is no database wq_0). A feature
// without a navigation row reads 0 and "" for its navigation values.
//
// The setters change memory only; Update writes the editable columns. The settings are the
// feature's computed set of its own component, read once into a dictionary on first use and held
// until ShutDown (a change through another object is not seen); SetSetting changes that dictionary
// at once and collects the change, which UpdateSettings writes as the feature's settings override.
// The texts (abstract and design notes) come with the texts subsystem: until then they raise the
// not-built error.

#include "core/common/Manager.h"
#include "core/sites/ISiteFeature.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Dictionary;
class Recordset;
} // namespace wq::platform

namespace wq {

class FileFolder;
class Text;

class Feature : public Manager, public ISiteFeature {
public:
    ~Feature() override;

    // ---- internal: the features manager and the navigation
    void Configure(IUtility* utility, long siteId, long featureId);
    // Reads the row unless it has been read.
    void Load();
    // The navigation sequence.
    long Sequence();
    // The next getter reads the row again.
    void MarkForReload();
    // Deletes the feature with everything it owns, for the user; False, changing nothing, for a
    // feature that does not exist or is mandatory. Raises 445, changing nothing, when the deletion
    // would reach a member that is not built (Features.CheckDeleteFeature).
    bool DeleteFeature(long userId);

    // ---- the row's values (each getter reads the row first; SiteId does not)
    std::string DirectURL();
    long FlyoutLevels();
    void FlyoutLevels(long flyoutLevels);
    std::string Keywords();
    void Keywords(std::string_view keywords);
    platform::Date CreationDate();
    platform::Date LastUpdated();
    bool Hidden();
    void Hidden(bool hidden);
    bool InlineChildNav();
    void InlineChildNav(bool inlineChildNav);
    // Read only for secure pages (400) and sections (500); False for every other component.
    bool BlankContent();
    long FeatureId() override;
    long SiteId() override;
    std::string FeatureName() override;
    void FeatureName(std::string_view featureName);
    bool Mandatory();
    bool AllowCopy();
    bool AllowCopyWithoutData();
    bool Widget();
    long AbstractTextId();
    std::string ComponentFile() override;
    bool LayoutComponent();
    bool Suspended();
    std::string ServerName();
    std::string folderName();
    long ComponentId() override;
    bool Section();
    long level();
    // The style set of the feature's own component, built when missing; 0 for a feature that was
    // not found.
    long StyleSheetId();
    long NavigationId() override;
    long ParentId() override;
    // The navigation ancestors without the leading comma the table keeps.
    std::string Ancestors() override;
    std::string RedirectUrl();
    void RedirectUrl(std::string_view redirectUrl);
    bool Standalone();
    void Standalone(bool standalone);
    long RedirectType();
    void RedirectType(long redirectType);
    long RedirectLinkType();
    void RedirectLinkType(long redirectLinkType);
    bool DeadLink();
    void DeadLink(bool deadLink);
    std::string NavigationStyle();
    void NavigationStyle(std::string_view navigationStyle);

    // ---- methods
    // Releases what the feature holds; also run when the object is released.
    void ShutDown() override;
    // "<featureId>/redirect", "/style", "/settings" in the site folder, made when missing.
    std::shared_ptr<FileFolder> GetRedirectFileFolder();
    std::shared_ptr<FileFolder> GetStyleFileFolder();
    std::shared_ptr<FileFolder> GetSettingsFileFolder();
    // "<featureId>/<ComponentFile>"; "" when checkExists and the file is not in the site folder.
    std::string GetDefaultDocument(bool checkExists = false);
    bool IsDescendantOf(long navigationId);
    // Empty for a name the set does not hold.
    platform::Variant GetSetting(std::string_view settingName) override;
    // The settings as GetSetting reads them, shared with the other readers of the same set and never changed (a
    // changed set is read into a new one): what is computed from them can be kept with them. Nullptr once the
    // feature holds a copy of its own (SetSetting).
    std::shared_ptr<const platform::Dictionary> SharedSettingsDict();
    std::string GetStandardStringSetting(FeatureSettingTypeEnum type);
    long GetStandardLongSetting(FeatureSettingTypeEnum type) override;
    std::string SetStandardStringSetting(FeatureSettingTypeEnum type, std::string_view value);
    void SetStandardLongSetting(FeatureSettingTypeEnum type, long value) override;
    std::shared_ptr<platform::Recordset> GetNameValueRs(FeatureNameValueTypeEnum type);
    void ClearNameValue(FeatureNameValueTypeEnum type);
    void AddNameValue(FeatureNameValueTypeEnum type, std::string_view name, std::string_view value, long sequence = 0);
    void SetSetting(std::string_view settingName, std::string_view settingType,
                    const platform::Variant& settingValue) override;
    void UpdateSettings() override;
    // A change of the name also sets lastupdated (through Features), in the same transaction.
    void Update();
    // The JavaScript arrays of the day and month names of the feature's settings.
    std::string GetJsDateStrArrs();
    std::shared_ptr<Text> GetOrCreateAbstractText(long abstractNo);
    std::string GetDesignNotes();
    void Delete(long userId) override;

private:
    // The fields of the feature's row (with its navigation entry's, when it has one), as loaded.
    struct Row {
        std::string featureName;
        long componentId = 0;
        bool blankContent = false;
        std::string componentFile;
        bool layoutComponent = false;
        bool suspended = false;
        std::string serverName;
        std::string folderName;
        bool section = false;
        long abstractTextId = 0;
        bool standalone = false;
        std::string redirectUrl;
        long redirectType = 0;
        long redirectLinkType = 0;
        bool deadLink = false;
        std::string navigationStyle;
        bool mandatory = false;
        bool allowCopy = false;
        bool allowCopyWithoutData = false;
        bool widget = false;
        std::string keywords;
        bool hidden = false;
        platform::Date creationDate;
        platform::Date lastUpdated;
        bool inlineChildNav = false;
        bool inNavigation = false;
        long navigationId = 0;
        long parentId = 0;
        std::string ancestors;
        long flyoutLevels = 0;
        long sequence = 0;
        std::string directUrl;
        long level = 0;
    };
    // The feature's row as read now (nullptr for a feature that is not there).
    std::shared_ptr<const Row> ReadRow();
    void Apply(const Row& row);

    long siteId_ = 0;
    long featureId_ = 0;
    bool loaded_ = false;
    std::string featureName_;
    std::string loadedFeatureName_;
    long componentId_ = NoSuchComponent;
    std::string componentFile_;
    bool layoutComponent_ = false;
    bool suspended_ = false;
    bool section_ = false;
    bool standalone_ = false;
    bool deadLink_ = false;
    bool mandatory_ = false;
    bool hidden_ = false;
    bool inlineChildNav_ = false;
    std::string serverName_;
    std::string folderName_;
    long abstractTextId_ = 0;
    std::string redirectUrl_;
    std::string navigationStyle_;
    std::string keywords_;
    long redirectType_ = 0;
    long redirectLinkType_ = 0;
    platform::Date creationDate_;
    platform::Date lastUpdated_;
    bool blankContent_ = false;
    bool allowCopy_ = false;
    bool allowCopyWithoutData_ = false;
    bool widget_ = false;
    long navigationId_ = 0;
    long parentId_ = 0;
    long sequence_ = 0;
    long level_ = 0;
    long flyoutLevels_ = 0;
    std::string ancestors_;
    std::string directUrl_;
    long styleCacheId_ = 0;
    long settingsCacheId_ = 0;
    std::string pendingSettingsXml_;
    // The settings as read, shared with the other readers of the same set; a copy of its own once one is set.
    std::shared_ptr<const platform::Dictionary> settingsDict_;
    std::shared_ptr<platform::Dictionary> ownSettingsDict_;

    // The settings dictionary, read on first use.
    const platform::Dictionary& SettingsDict();
    // The feature's own copy of it, for a change.
    platform::Dictionary& OwnSettingsDict();
    std::shared_ptr<FileFolder> FeatureFolder(std::string_view name);
};

} // namespace wq
