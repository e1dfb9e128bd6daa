#pragma once
// The settings model: typed name/value settings of every feature and component. A component's
// settings.xml (completed from DefaultSettings.xml) becomes the rows of a template owned by the
// site feature; a feature's own values are the rows of its override; the winning rows form a
// computed set (cache type Settings) shared by every feature that adds nothing of its own, and
// read as a dictionary of typed values. Building the set of a feature's own component also copies
// a few settings into the feature and navigation rows, scheduled tasks, feature interests and site
// maps (the special settings). One per visit, made by Visit.Settings.
//
// Setting rows (table `setting`): the `type` text picks the value column. memo: `memo`;
// integer, SiteTemplate, EmailEvent, ChargingPlan: `integer_value`; MultiCountry: the row's own id
// in `integer_value`, its countries in `settingcountry`; boolean: `boolean`; float: `float_value`
// (invariant number text); any other type: `text` with its length in `textlen`, or, for a value
// over the column's 100 characters, `memo` (then `text` is '' and `textlen` 0).
//
// Documents are checked whole before anything is written: a value that does not convert to its
// type raises 13 naming the setting, and nothing changes.

#include "core/common/Manager.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Dictionary;
class Recordset;
} // namespace wq::platform

namespace wq {

class Component;

// Who owns the rows a document is written into.
inline constexpr long kTemplateOwner = 0;
inline constexpr long kOverrideOwner = 1;

class Settings : public Manager {
public:
    // ---- public
    // The country ids of a MultiCountry setting (its row id, the value the setting reads as).
    std::string GetCountryIds(long settingId);
    std::shared_ptr<platform::Recordset> GetCountryRs(long settingId);
    // The first setting element of the component document with the name; nullptr when none.
    platform::XmlNodePtr GetDefaultSettingNode(long componentId, std::string_view settingName);
    // Loads the component's document into every settings template of the component in the site
    // (only settings missing from a template are added, with their legacy values), drops the
    // component's computed sets and, when asked, builds the missing ones again.
    void UpdateTemplates(long siteId, Component& component, bool buildCache);
    // The component document with, per setting, the feature's own value (`override`) and the one
    // it would inherit (`inherited`).
    platform::XmlDocumentPtr GetXmlForEditing(long featureId, long componentId);
    void UpdateSettingsByXmlString(long featureId, long componentId, std::string_view xml);

    // ---- internal: documents and templates
    // The component's settings.xml; unless it failed to parse or the component is the site (0),
    // completed from DefaultSettings.xml (the defaults before the component's own nodes, without
    // those excluded for it; all of them when the component's root is empty).
    virtual platform::XmlDocumentPtr GetComponentSettingsDom(long componentId);
    // A new settings template of the component in the site, filled from its document; its id.
    virtual long CreateTemplate(long siteId, long componentId);
    // Writes the document's settings into the rows of a template or (ownerKind kOverrideOwner) an
    // override. Refresh mode adds only missing settings and never deletes; otherwise each setting
    // is updated or inserted and an empty value removes it. Raises 5 for an owner id below 1 and
    // 13 for a value that does not convert, before any statement.
    void ImportSettingsDom(long siteId, long ownerId, long ownerKind, platform::XmlDocument* document, bool refresh,
                           long featureId, long componentId);
    void SaveSettingCountries(long siteId, const std::string& rowCondition, std::string_view value);
    void DeleteSetting(long siteId, std::string_view type, const std::string& rowCondition);
    // Builds, in batches of 20, the sets of the component's features whose settingcacheid is 0.
    void CreateMissingSettingCaches(long siteId, long componentId);

    // ---- internal: computed sets
    // The feature's set for the component, built when missing (featureComponentId: the feature's
    // own component).
    long GetSettingCacheId(long siteId, long featureId, long featureComponentId, long componentId);
    // The same build for the current site.
    virtual long CreateCache(long featureId, long featureComponentId, long componentId);
    // Builds the set (in one transaction): from the template the feature owns, else from its own
    // rows over its parent's set, else the parent's set itself; links the feature and, for its own
    // component, applies the special settings. A feature without template and without a parent
    // ends the visit with a report; 0.
    long CreateCache_WithSiteId(long siteId, long featureId, long featureComponentId, long componentId);
    std::shared_ptr<platform::Dictionary> GetCacheSettingDict(long siteId, long cacheId);
    // The same dictionary, read-only and shared: while the query cache keeps the set's rows, every read of the set
    // in the process gets the one dictionary built from them (never nullptr).
    std::shared_ptr<const platform::Dictionary> GetSharedCacheSettingDict(long siteId, long cacheId);
    std::shared_ptr<platform::Dictionary> GetCacheSettingDictForCurrentSite(long cacheId);
    // Name to typed value, a later row of a name replacing an earlier one; the record set is closed.
    static std::shared_ptr<platform::Dictionary> GetSettingDictFromRs(platform::Recordset& rs);
    // The value of the current row by its type.
    static platform::Variant GetTypedValue(platform::Recordset& rs);
    std::shared_ptr<platform::Recordset> GetCacheSettingRs(long siteId, long cacheId);
    std::shared_ptr<platform::Recordset> GetFeatureOverrideSettingRs(long siteId, long featureId, long componentId);
    std::shared_ptr<platform::Recordset> GetTemplateSettingRs(long siteId, long templateId, bool allColumns);
    std::shared_ptr<platform::Recordset> GetOverrideSettingRs(long siteId, long overrideId, bool allColumns);
    std::shared_ptr<platform::Recordset> GetCacheBaseSettingRs(long siteId, long cacheId);
    void FillSettingCache(long siteId, long cacheId, platform::Recordset& overrideRows, platform::Recordset& baseRows);
    void ApplySpecialSettings(long siteId, long featureId, long cacheId);

    // ---- internal: editing and write-back
    // Makes the document the feature's override for the component (parsed and checked first; a
    // text that does not parse changes nothing) and drops the sets it reaches.
    void UpdateSettingsDom(long siteId, long featureId, long componentId, std::string_view xml);
    void CopyOverride(long sourceOverrideId, long targetOverrideId, long targetFeatureId);
    std::shared_ptr<platform::Dictionary> GetOverrideSettingDict(long featureId, long componentId);
    // The entry as text: Booleans "True"/"False", Doubles in invariant form, a missing entry "".
    static std::string GetDictValueText(const platform::Dictionary& dictionary, std::string_view name);

private:
    struct SettingEntry {
        std::string name;
        std::string type;
        std::string value;
    };
    // The settings of the document, checked: a value that does not convert raises 13.
    static std::vector<SettingEntry> ReadSettings(platform::XmlDocument* document, bool refresh);
    void WriteSettings(long siteId, long ownerId, long ownerKind, const std::vector<SettingEntry>& entries,
                       bool refresh, long featureId, long componentId);
    long CurrentSiteId();
};

} // namespace wq
