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
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    virtual Service<wq::OAuth> OAuth();
    virtual Service<wq::DataFeeds> DataFeeds();
    virtual Service<wq::Layout> Layout();
    virtual Service<wq::Search> Search();
    virtual Service<wq::Forum> Forum();
    virtual Service<wqForms> Forms();
    virtual Service<wq::FormTemplates> FormTemplates();
    virtual Service<wq::FormTemplateViews> FormTemplateViews();
    virtual Service<wq::FormTemplateInstances> FormTemplateInstances();
    virtual Service<wq::Texts> Texts();
    virtual Service<wq::Performance> Performance();
    virtual Service<wq::OrderProcessorFeatures> OrderProcessorFeatures();
    virtual Service<wq::FormLoading> FormLoading();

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
    // Whether the site (the current one) has a feature of the component (one row read).
    virtual bool ComponentIdIsInstalled_WithSiteId(long siteId, long componentId);
    bool ComponentIdIsInstalled(long componentId);
    // The same question (the argument is a component id) for the current site.
    bool GetComponentTypeInstalled(long componentId);
    bool GetComponentTypeInstalled_WithSiteId(long siteId, long componentId);
    // featureid, componentid, featurename of the widgets, by name.
    std::shared_ptr<platform::Recordset> GetWidgetFeatureRs(long cursorType = 0);
    // featureid, componentid, featurename, settingcacheid of every feature of the site.
    std::shared_ptr<platform::Recordset> GetSiteFeaturesRs_WithSiteId(long siteId);
    // featureid, featurename, componentfile of the component's features (below and at the
    // ancestor's entry when it is not 0), by name.
    std::shared_ptr<platform::Recordset> GetFeatureByComponentIdRs_WithSiteId(long siteId, long componentId,
                                                                              long ancestorNavigationId = 0);
    std::shared_ptr<platform::Recordset> GetFeatureByComponentIdRs(long componentId);
    // featureid, componentid, featurename of the features of the component type (once per
    // matching type row), by name.
    std::shared_ptr<platform::Recordset> GetFeatureByComponentTypeRs_WithSiteId(long siteId, long componentType);
    std::shared_ptr<platform::Recordset> GetFeatureByComponentTypeRs(long componentType);
    bool HasFeatureOfComponentType(long componentType);
    // Whether the component of a feature of the current site has the component type (a componenttype row).
    virtual bool FeatureHasComponentType(long featureId, long componentType);
    // featureid of the component's features below the parent (the whole site for the site feature).
    std::shared_ptr<platform::Recordset> GetComponentFeatureIdsRs(long parentFeatureId, long componentId);
    // componentid, componentname, layoutcomponent of the components used at and below the page
    // (the whole site for the site feature; none for a page without an entry), by name.
    std::shared_ptr<platform::Recordset> GetDescendantComponentRs(long parentFeatureId);
    // componentid, componentname, section of the components the current site uses, by name.
    std::shared_ptr<platform::Recordset> GetInstalledComponentRs();

    // ---- task status (FeatureTaskStatus.cpp): the progress rows of background work in the table
    // taskstatus of wq_<siteId>, named in full, so they work from a visit bound to any site or
    // none. A row is selected by feature, task type and, when the token is not empty, token; with
    // an empty token every row of that feature and type is meant.
    // Upserts the selected rows: status, return code and statustime NOW(); inserts one row (the
    // token "" when none) when none was there.
    virtual void SetFeatureTaskStatus(long siteId, long featureId, FeatureTaskTypeEnum taskType,
                                      FeatureTaskStatusEnum status, std::string_view token, long returnCode);
    // The status of the first selected row; 0 (none) when there is none.
    virtual long GetFeatureTaskStatus(long siteId, long featureId, FeatureTaskTypeEnum taskType,
                                      std::string_view token);
    // The return code of the first selected row (NULL reads 0), the selected rows deleted when
    // asked; 0 when there is none.
    virtual long TakeFeatureTaskReturnCode(long siteId, long featureId, FeatureTaskTypeEnum taskType,
                                           std::string_view token, bool deleteRows);
    virtual void DeleteFeatureTaskStatus(long siteId, long featureId, FeatureTaskTypeEnum taskType,
                                         std::string_view token);
    // The feature's own status of a task type (its site and id, no token, return code 0).
    void SetTaskStatus(Feature& feature, FeatureTaskTypeEnum taskType, FeatureTaskStatusEnum status);
    long GetTaskStatus(Feature& feature, FeatureTaskTypeEnum taskType);
    // Queues a "BuildSiteMap" request for a site-tree feature whose site map is not being built;
    // for any other feature nothing.
    void BuildSiteMap(Feature& feature);
    // Removes the site-map status rows of the feature; when there were any, also its file
    // "sitemap-<featureId>.xml" and the site's robots.txt is rebuilt.
    virtual void DeleteSiteMap(long siteId, long featureId);

    // ---- the schedule (FeatureSchedule.cpp): the master table wq_wendquill.schedule of timed
    // work of every site. A row is keyed by site, feature, task type and, when not empty, text.
    // Runs every due row (the visit's PerformScheduledTasks): a row of a usable site (site id 0:
    // only file and folder deletions) is moved to its next run time, or deleted when its schedule
    // gives none, and then run; a task that fails is reported (procedure "RunTask") and the run
    // goes on. Rows of other sites stay due.
    // One run at a time: a run that finds another one going returns at once. Once a day the run ends with
    // the daily pass: the expired remember-me and password-reset tokens of every site are deleted.
    virtual void RunScheduledTasks();
    // Writes the row of the key: the schedule string and the next run time (from the schedule when
    // the given time is the not-set date). Nothing when there is no next run.
    virtual void SetScheduledTask(long siteId, long featureId, FeatureTaskTypeEnum taskType, std::string_view schedule,
                                  std::string_view text, platform::Date nextRunTime);
    // Deletes the rows of the key (with an empty text every row of site, feature and type).
    virtual void DeleteScheduledTask(long siteId, long featureId, FeatureTaskTypeEnum taskType, std::string_view text);
    // The next run time of a schedule string ("kind month day hour minute" and optionally "repeat
    // interval, unit, end mode, end hours, end minutes") from now; the not-set date when the
    // string gives none or a date outside the years 100 to 9999.
    static platform::Date GetNextRunTime(std::string_view schedule);
    // The next repetition after now of a start time before the stop time: written to `start`,
    // true. False, `start` unchanged, when there is none.
    static bool GetNextRepeatTime(platform::Date& start, long interval, long unit, long endMode, long endHours,
                                  long endMinutes);
    // 1 January of the year, plus month - 1 months and day - 1 days, back to the last day of the
    // month when the day ran past its end; then the hour and minute.
    static platform::Date BuildScheduleDate(long year, long month, long day, long hour, long minute);

    // internal: the next batch of a component's features after lastFeatureId, by id (for the
    // Settings kind only those without a settings set).
    virtual std::shared_ptr<platform::Recordset> GetFeaturesWithoutSettingCacheRs(long siteId, long componentId,
                                                                                  SettingType kind, long lastFeatureId,
                                                                                  long batchSize);
    // internal: componentid, componentname and section of every component the site uses, by name.
    virtual std::shared_ptr<platform::Recordset> GetUsedComponentRs(long siteId);

    // ---- content updates and feature interests (FeatureInterests.cpp). A watcher (source) feature
    // follows a subtree of pages (interest type 0; object 0 or less: the whole site) or the records
    // of a form (type 1); every change it may see adds a contentupdate row to its list. Group lists
    // are whole-number id lists: empty (after trimming) means no filter, anything else is cleaned
    // with default "0", so junk filters everything out. Other interest types write nothing.
    // The rows of the feature's list of the type up to the date, oldest first (a Delete before an
    // Update of the same second), `count` rows from the 0-based `offset`.
    virtual std::shared_ptr<platform::Recordset> GetContentUpdateRs2(long siteId, long featureId, long interestType,
                                                                     platform::Date dateUntil, long offset, long count);
    // Deletes exactly the rows GetContentUpdateRs2 reads (without the paging).
    virtual void DeleteContentUpdates(long siteId, long featureId, long interestType, platform::Date dateUntil);
    // Does no work: always nullptr.
    std::shared_ptr<platform::Recordset> GetContentUpdateRs(long siteId, long featureId, long interestType,
                                                            platform::Date dateUntil);
    // internal, on the current site: tells every watcher of the feature (a page for type 0, a form
    // for type 1) of a change of it (record < 1 of a form: of each of its records).
    virtual void ReportContentUpdate(long featureId, long subFeatureId, long interestType, long updateType);
    void ReportFormRecordUpdate(long formFeatureId, long recordId);
    void ReportFormRecordDelete(long formFeatureId, long recordId);
    // Before a feature's rows go: Delete notices for the watchers of a page or form, then its own
    // interests and those that watch it are removed.
    virtual void ReportFeatureRemoval(long featureId, long componentId);
    // Tells the page watchers of the entries in list A that are not in list B (comma lists of
    // navigation ids) of the pages below the feature: removed, or updated.
    void ReportFeatureMove(std::string_view ancestorsA, std::string_view ancestorsB, long featureId, bool removal);
    // After a page's permissions changed (400 and 500 only): every page watcher on its path is told
    // its pages of that component went away, then those its groups may view are there.
    virtual void RefreshFeatureInterests(long featureId, long componentId);
    // Adds the interest row (source, object, type) unless it exists (the groups are not compared).
    virtual void AddFeatureInterest(long siteId, long sourceFeatureId, long objectFeatureId,
                                    std::string_view userGroupIds, FeatureInterestTypeEnum interestType);
    // Inserts the row (nothing for a source below 1) and seeds the watcher's list with an Update row
    // for everything it can see.
    void InsertFeatureInterest(long siteId, long sourceFeatureId, long objectFeatureId, std::string_view userGroupIds,
                               long interestType);
    // Deletes the feature's interests of the type (current site) and writes Delete rows for the
    // object of the first of them.
    virtual void RemoveFeatureInterests(long featureId, FeatureInterestTypeEnum interestType);
    // One INSERT ... SELECT of a row per item the interest covers (pages of the object's subtree,
    // of the component when the filter is above 0, viewable by a group of the list; or records of
    // the form).
    void InsertContentUpdatesForInterest(long siteId, long sourceFeatureId, long objectFeatureId, long interestType,
                                         long updateType, std::string_view userGroupIds, long componentFilter);

    // ---- inserting features (FeatureInsert.cpp)
    // An administrator adds a page to the current site: with removeFromBank one unit of the
    // component is taken from the bank first (after InsertFeatureRow's checks); 0, nothing written,
    // when the bank has none.
    virtual long InsertFeature2(long componentId, std::string_view featureName, long parentNavId, long aboveNavId,
                                bool removeFromBank);
    // Raises, writing nothing, when InsertFeatureRow would refuse the insertion: 5 for a component
    // not in the catalogue or a parent that is not a section's entry of the site, 75 for a folder
    // name leading out of components/, 76 for a missing source folder, 445 when a member the
    // component's set-up needs is not built.
    void CheckInsertFeatureRow(long siteId, long componentId, long parentNavId, long sourceFeatureId);

    // ---- moving and removing (FeatureMove.cpp)
    // Moves the entry (of the current site) under the parent (0: top level) above the sibling (0: at
    // the end) and tells the watchers that lose or gain it. Nothing for an unknown entry; 5, nothing
    // changed, for a parent that is not a section's entry.
    virtual void MoveFeature(long navId, long parentNavId, long aboveNavId);
    // Removes the page and every page below it, deepest first; the Response document (ok 1 only
    // when every removal succeeded). Raises 445, nothing removed, when a removal would reach a
    // member not built.
    virtual platform::XmlDocumentPtr RemoveFeature(long featureId, bool addToBank);
    // internal: removes one feature (for the user) and, when asked, gives its unit back to the bank.
    virtual bool RemoveSingleFeature(long featureId, long userId, bool addToBank);
    // internal: raises 445, changing nothing, when deleting the feature would reach a member that
    // is not built.
    void CheckDeleteFeature(Feature& feature);

    // ---- copying (FeatureCopy.cpp)
    // A copy of the entry's page under the parent, "withdata" or "withoutdata"; the new feature id,
    // 0 (nothing written) for a copy the page does not allow or without a unit in the bank.
    virtual long CopyFeature2(long navId, long parentNavId, long aboveNavId, std::string_view copyType,
                              bool removeFromBank);
    // internal: copies the feature's featuresetting rows to the new feature.
    void CopyFeatureSettings(long sourceFeatureId, long newFeatureId);

    // ---- text entries, last-update time and copy names (FeatureTexts.cpp)
    // Brings the text entries of every feature of the component in the site in line with its
    // text.xml.
    virtual void UpdateFeatureTextEntries(long siteId, long componentId);
    // Sets the feature's lastupdated to now and reports a content update of it.
    virtual void SetFeatureLastUpdated(long featureId);
    // The first free name under the parent: the name, "Copy of <name>", "Copy (n) of <name>" (n up
    // to 100, the last one whatever it is).
    std::string GetCopyFeatureName(std::string_view baseName, long parentNavId);

    // ---- temporary assignments and update notifications (FeatureTempAssign.cpp), current site
    void AddTempAssign(long assignType, long assignId, long ownerId);
    bool TempAssignExists(long assignType, long assignId, long ownerId);
    // True when a row was deleted.
    bool DeleteTempAssign(long assignType, long assignId, long ownerId);
    // The owner's rows of those types; an empty list gives an empty record set without a statement.
    std::shared_ptr<platform::Recordset> GetTempAssignByOwnerRs(long ownerId, const std::vector<long>& assignTypes);
    bool HasUpdateNotification(long featureId, long userId, long notificationType);
    // Registers the user once per feature and type.
    void AddUpdateNotification(long featureId, long userId, long notificationType);
    void RemoveUpdateNotification(long featureId, long userId, long notificationType);
    // userid, username, firstname, lastname of the registered users that still exist.
    std::shared_ptr<platform::Recordset> GetUpdateNotificationUserRs(long siteId, long featureId,
                                                                     long notificationType);

    // The permission question of the watchers' group filter (Permissions.GroupsCanViewPage).
    virtual bool GroupsCanViewPage(std::string_view groupIdList, long featureId, long parentNavigationId);

    // ---- members of other subsystems this one calls that are not built yet
    // Whether the member ("Class.Member") is built in this build. A double that hands out doubles
    // of those managers answers True for them.
    bool IsBuilt(std::string_view member) const override;
    // Raises 445 for a member that is not built.
    void RequireBuilt(std::string_view member);

    void ShutDown() override;

private:
    template <class T> Service<T> Lazy(std::shared_ptr<T>& slot);
    // The site id of the visit's current site (0 when there is none).
    long CurrentSiteId();
    // Runs one scheduled task by its type.
    void RunScheduledTask(long siteId, long featureId, long taskType, const std::string& text);
    // The daily pass, when the marker file in the schedule's lock folder is a day old or missing.
    void RunDailyPass(const std::string& lockFolder);
    // Whether a due row runs now (its site usable, its task built).
    bool ScheduledRowRuns(long siteId, long taskType);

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
