#pragma once
// The features (pages) of the current site of a visit, and the root from which the per-type
// managers of other subsystems are reached. One per visit, made by Visit.Features.
//
// The thirteen manager getters make their manager on first use (configured with the visit's
// IUtility) and hand out that same object to every caller of the visit; no manager is made before
// it is asked for, and none after ShutDown. ShutDown shuts down and releases the managers in a
// fixed order and then drops the IUtility; a second ShutDown does nothing. The getters are virtual,
// so a double can hand out doubles.
//
// Feature look-ups create a Feature for any id, without reading anything; its row is read on first
// use. Statements run on the visit's connection (IUtility.SiteDB); the _WithSiteId members name
// the tables of wq_<siteId> in full. A site id below 1 names no database: reads then give 0 or ""
// and writes do nothing, without a statement. A failed statement is reported and ends the visit;
// the member then stops.

#include "core/common/Manager.h"
#include "core/features/FeatureTypes.h"
#include "platform/automation/Date.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Feature;
class FileFolder;
class ImageObject;
class ISiteFeature;
class Layout;
class Search;
class Forum;
class wqForms;
class FormTemplates;
class FormTemplateViews;
class FormTemplateInstances;
class Texts;
class FormLoading;
class OAuth;
class DataFeeds;
class Performance;
class OrderProcessorFeatures;

class Features : public Manager {
public:
    // ---- the managers, made on first use
    virtual std::shared_ptr<wq::OAuth> OAuth();
    virtual std::shared_ptr<wq::DataFeeds> DataFeeds();
    virtual std::shared_ptr<wq::Layout> Layout();
    virtual std::shared_ptr<wq::Search> Search();
    virtual std::shared_ptr<wq::Forum> Forum();
    virtual std::shared_ptr<wqForms> Forms();
    virtual std::shared_ptr<wq::FormTemplates> FormTemplates();
    virtual std::shared_ptr<wq::FormTemplateViews> FormTemplateViews();
    virtual std::shared_ptr<wq::FormTemplateInstances> FormTemplateInstances();
    virtual std::shared_ptr<wq::Texts> Texts();
    virtual std::shared_ptr<wq::Performance> Performance();
    virtual std::shared_ptr<wq::OrderProcessorFeatures> OrderProcessorFeatures();
    virtual std::shared_ptr<wq::FormLoading> FormLoading();

    // ---- typed settings and plain texts
    // The named setting of a feature of the current site.
    virtual platform::Variant GetSetting(long featureId, std::string_view settingName);
    // The integer setting of a feature of the current site; 0 when never stored.
    virtual long GetStandardLongSetting(long featureId, FeatureSettingTypeEnum type);
    // The folder "<featureId>/files" in the current site's folder, made when missing, for a feature
    // of the upload component (4500); nullptr, and no folder, for any other feature.
    virtual std::shared_ptr<FileFolder> GetUploadComponentFileFolder(long featureId);
    // The folder "<featureId>/fieldfiles" in the current site's folder, made when missing.
    virtual std::shared_ptr<FileFolder> GetViewFieldFileFolder(long featureId);
    // The plain text of the feature (in its own site) and sub-feature; "" when never stored.
    virtual std::string GetPlainText(Feature& feature, long subFeatureId);
    // Stores the plain text of the feature and sub-feature in the current site's database (nothing
    // for a feature that does not exist); for the site feature the site's robots.txt is rebuilt.
    virtual void SetPlainText(Feature& feature, long subFeatureId, std::string_view text);

    // internal
    virtual long GetStandardLongSetting_WithSiteId(long siteId, long featureId, FeatureSettingTypeEnum type);
    virtual void SetStandardLongSetting_WithSiteId(long siteId, long featureId, FeatureSettingTypeEnum type,
                                                   long value);
    virtual std::string GetStandardStringSetting_WithSiteId(long siteId, long featureId, FeatureSettingTypeEnum type);
    // Raises 5, writing nothing, for a text longer than the 255 characters the column holds.
    virtual void SetStandardStringSetting_WithSiteId(long siteId, long featureId, FeatureSettingTypeEnum type,
                                                     std::string_view value);
    // Upserts one typed setting: the named value column (integer_value or string_value) takes the
    // value, already in SQL form, and valuetype the value type; the other value column keeps what
    // it held. Nothing for a feature id below 1.
    virtual void SetFeatureSetting(long siteId, long featureId, FeatureSettingTypeEnum type,
                                   FeatureSettingValueTypeEnum valueType, std::string_view columnName,
                                   std::string_view sqlValue);
    virtual std::string GetPlainText_WithSiteId(long siteId, long featureId, long subFeatureId);

    // ---- feature look-ups, images and the search log
    // A feature of the current site (the site id of Visit.Site).
    virtual std::shared_ptr<Feature> GetFeature(long featureId);
    // A feature of the site, as its ISiteFeature.
    virtual std::shared_ptr<ISiteFeature> GetFeature_WithSiteId(long siteId, long featureId);
    // The feature that owns the navigation entry of the site; FeatureId 0 when there is no entry.
    virtual std::shared_ptr<Feature> GetFeatureByNavigationId(long siteId, long navigationId);
    // The first mandatory feature of the navigation branch under the entry (the entry included):
    // the shallowest level, then the lowest sequence; 0 when there is none.
    virtual long GetFirstMandatoryFeatureId(long navigationId);
    // internal: a new Feature of the site, configured with the visit's IUtility.
    std::shared_ptr<Feature> NewFeature(long siteId, long featureId);
    // internal: inserts a feature of every mandatory catalogue component, in componentid order,
    // into the new site (empty name, at the top level, not a copy).
    virtual void InstallMandatoryComponents(long siteId);
    // internal: inserts the feature row of a component and everything it needs; the new feature id.
    // Comes with the feature life cycle.
    virtual long InsertFeatureRow(long siteId, long componentId, std::string_view featureName, long parentNavId,
                                  long aboveNavId, long sourceFeatureId);
    virtual std::shared_ptr<ImageObject> GetImage(long imageId);
    // internal: inserts an image row of the current site's database; the new image id.
    virtual long CreateImage(long featureId, std::string_view editPermission);
    // Writes one row of the search log from the request: the current user, the site's
    // "<site id>-referer" cookie, the client and server addresses and the referring page. Raises 5,
    // writing nothing, outside a web request.
    virtual void LogSearchData(std::string_view searchLink, std::string_view searchString, long featureId,
                               long subFeatureId, long resultCount);

    // ---- feature and component queries (FeatureQueries.cpp)
    // internal: the feature's row of wq_<siteId> ("SELECT feature.* ..."); 0 or 1 row; nullptr when
    // the statement failed (reported, the visit shut down) or the site id is below 1.
    virtual std::shared_ptr<platform::Recordset> GetFeatureRs_WithSiteId(long siteId, long featureId);
    // internal: the component id of a feature of the current site; 0 when it does not exist.
    virtual long GetFeatureComponentId(long featureId);

    // internal: the next batch of a component's features after lastFeatureId, by id (for the
    // Settings kind only those without a settings set).
    virtual std::shared_ptr<platform::Recordset> GetFeaturesWithoutSettingCacheRs(long siteId, long componentId,
                                                                                  SettingType kind, long lastFeatureId,
                                                                                  long batchSize);
    // internal: componentid, componentname and section of every component the site uses, by name.
    virtual std::shared_ptr<platform::Recordset> GetUsedComponentRs(long siteId);

    // ---- the feature life cycle (they come with it; until then they raise)
    // Sets the feature's lastupdated to now and reports a content update of it.
    virtual void SetFeatureLastUpdated(long featureId);
    // Adds the interest row (source, object, type) unless it exists.
    virtual void AddFeatureInterest(long siteId, long sourceFeatureId, long objectFeatureId,
                                    std::string_view userGroupIds, FeatureInterestTypeEnum interestType);
    // Deletes the feature's interests of the type and re-seeds the content updates of their objects.
    virtual void RemoveFeatureInterests(long featureId, FeatureInterestTypeEnum interestType);
    // Before a feature's rows go: content-update notices for its followers, its interest rows.
    virtual void ReportFeatureRemoval(long featureId, long componentId);

    // ---- site maps and scheduled tasks (they come with the background queue; until then they raise)
    // Runs the due scheduled tasks (the visit's PerformScheduledTasks).
    virtual void RunScheduledTasks();
    // Deletes the feature's site-map file and task status row and rebuilds robots.txt.
    virtual void DeleteSiteMap(long siteId, long featureId);
    // Upserts the master schedule row of the key (site, feature, type, and the text when not empty);
    // a next-run time of the not-set date is computed from the schedule.
    virtual void SetScheduledTask(long siteId, long featureId, FeatureTaskTypeEnum taskType, std::string_view schedule,
                                  std::string_view text, platform::Date nextRunTime);
    // Deletes the schedule rows of the key; an empty text: every row of the site, feature and type.
    virtual void DeleteScheduledTask(long siteId, long featureId, FeatureTaskTypeEnum taskType, std::string_view text);

    void ShutDown() override;

private:
    template <class T> std::shared_ptr<T> Lazy(std::shared_ptr<T>& slot);
    // The site id of the visit's current site (0 when there is none).
    long CurrentSiteId();

    std::shared_ptr<wq::Layout> layout_;
    std::shared_ptr<wq::Search> search_;
    std::shared_ptr<wq::Forum> forum_;
    std::shared_ptr<wqForms> forms_;
    std::shared_ptr<wq::FormTemplates> formTemplates_;
    std::shared_ptr<wq::FormTemplateViews> formTemplateViews_;
    std::shared_ptr<wq::FormTemplateInstances> formTemplateInstances_;
    std::shared_ptr<wq::Texts> texts_;
    std::shared_ptr<wq::FormLoading> formLoading_;
    std::shared_ptr<wq::OAuth> oAuth_;
    std::shared_ptr<wq::DataFeeds> dataFeeds_;
    std::shared_ptr<wq::Performance> performance_;
    std::shared_ptr<wq::OrderProcessorFeatures> orderProcessorFeatures_;
};

} // namespace wq
