#pragma once
// One zone (cell 1-9, row by row) of a layout element's 3x3 table: a row of the site table
// `layoutzone`, read once on the first getter. A zone shows navigation ("nav"), a text ("text"), an
// image ("image") or nothing ("empty"); a zone without a row reads as zone id 0 with empty values.
// The first time a zone gets a type it gets what that type needs (navigation defaults from its
// element's position, a text, an image row) and the type's zone style; a type it had before takes
// those up again. `previoustypes` keeps the bits of the types it has had (nav 1, text 2, image 4,
// empty 8).
//
// Navigation zones also carry a fly-out style sheet (`flyoutcssid`) once saved with a depth above
// 1, the direction of each fly-out level (`layoutzonenavlevel`) and the derived script parameters
// of their fly-out menus (`flyoutjs`).

#include "core/common/Manager.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class XmlDocument;
class XmlNode;
class RegExp;
} // namespace wq::platform

namespace wq {

class CSS;
class CSSTag;
class Feature;
class User;
class FlyoutNavClass;

class LayoutZone : public Manager {
public:
    // Keeps the element id and zone number; nothing is read.
    void Configure(IUtility* utility, long elementId, long zoneNumber);

    long ZoneId();
    long zone() const noexcept { return zone_; }
    long ElementId() const noexcept { return elementId_; }
    long textId();
    long ImageId();
    double StartShowDelay();
    double StartFadeIn();
    double StartHideDelay();
    double StartFadeOut();
    long NavDepth();
    bool InlineChildNav();
    long NavRoot();
    long NavOffset();
    long FlyoutCssId();
    // The level at which the zone's navigation starts on the page shown; -1 outside web visits
    // and when it falls above the root.
    long GetNavStartLevel();
    // The navigation id at which the navigation is rooted on the page shown, -1 when none.
    long GetCurrentNavRoot();
    // "css<flyoutcssid>ie.css" (building the sheet and the script parameters when the sheet's cache
    // is not built), "" without a fly-out sheet.
    std::string FlyoutCssName();
    // The script that makes the zone's fly-out menu object under the global name (a JavaScript
    // identifier, else error 5).
    std::string GetFlyoutJs(std::string_view menuName);
    std::string zoneType();
    // Changes the type (one of the four, and another than the current one; else nothing happens).
    void zoneType(std::string_view type);
    // The zone's settings document (the installation's zone settings files with its values).
    std::shared_ptr<platform::XmlDocument> GetSettingsDom();
    // Applies the `setting` children of the element; every value is converted and checked before
    // the first write (13 naming the setting for a number that does not convert, 5 for a divider
    // over 50 characters).
    void UpdateSettings(platform::XmlNode* settingsElement);
    // The zone's style document for the editor.
    std::shared_ptr<platform::XmlDocument> GetStyleDom();
    std::shared_ptr<platform::XmlDocument> GetExportTagDom2(std::string_view tagName, long mediaType,
                                                            bool includeInherited);
    std::shared_ptr<platform::XmlDocument> GetEditTagDom2(std::string_view tagName, long mediaType);
    // Stores a tag's style XML: a zone tag in the layout feature's style, a fly-out tag (".LOFo…")
    // in the zone's fly-out sheet with its place in the level chain.
    void UpdateTag(std::string_view tagName, std::string_view xml, bool clearCurrentValues = false);
    std::string NavDirection();
    std::string NavDivider();
    // In memory only; written by Update.
    void NavDivider(std::string_view divider);
    // Writes the navigation and fly-out fields, creating the fly-out sheet first for a depth above 1.
    void Update();
    // The navigation document of the parent through the navigation service, with the zone's depth.
    std::shared_ptr<platform::XmlDocument> GetNavDom(long parentId, User* user, std::string_view permissionName,
                                                     Feature* currentFeature, std::string_view pageParamStr,
                                                     std::string_view siblingFormData, bool hideNavIfOverrides,
                                                     bool isULNav);

    static long ZoneTypeBit(std::string_view type);

    // Replaces the maker of a first-time text zone's text (the texts manager's new block) for
    // tests; an empty function restores it.
    using TextCreator = std::function<long(IUtility* utility, long featureId)>;
    static void SetTextCreator(TextCreator creator);

    // ---- fly-out sheet parts (used by the settings and the script builder)
    void CreateFlyoutCss();
    void EnsureLevelTag(long level);
    std::string GetHolderTagName(long level);
    std::shared_ptr<platform::RegExp> GetLevelTagRegExp(long level);
    static std::string ReplaceLevelSuffix(std::string_view name, long level);
    std::shared_ptr<CSSTag> GetFlyoutTag(std::string_view name);
    void SetNavLevelDirection(long level, long direction);
    std::map<long, long> GetNavLevelDirections();
    std::shared_ptr<CSS> GetFlyoutCss();

private:
    void LoadZone();
    long CreateZoneText();
    bool HadZoneType(long bit);
    void AddPreviousType(long bit);
    void UpdateZoneField(std::string_view column, std::string_view value, bool isText);
    void BuildFlyoutJs();
    long FeatureIdOrZero();

    long elementId_ = 0;
    long zone_ = 0;
    bool loaded_ = false;
    long featureId_ = 0;
    long zoneId_ = 0;
    std::string zoneType_;
    long textId_ = 0;
    long imageId_ = 0;
    std::string navDivider_;
    std::string navDirection_;
    long navDepth_ = 0;
    long navRoot_ = 0;
    long navOffset_ = 0;
    long navigationId_ = 0;
    long level_ = 0;
    bool inlineChildNav_ = false;
    double startShowDelay_ = 0;
    double startFadeIn_ = 0;
    double startHideDelay_ = 0;
    double startFadeOut_ = 0;
    long flyoutCssId_ = 0;
    std::string flyoutJs_;
    long previousTypes_ = 0;
    std::shared_ptr<CSS> flyoutCss_;
};

} // namespace wq
