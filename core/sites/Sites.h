#pragma once
// The registry of the installation's sites (one per visit, made by Visit.Sites): hands out Site
// objects by id, finds the site that serves a binding, lists a site's children, recycle bin and
// template sites, makes GUID texts; the site databases: creating the database of a new site
// and copying one site database whole into another; and the site jobs that run in the background
// (SiteJobs.cpp). The other members come with the sites subsystem.
//
// The record sets come from DB.RunQuery on the visit's connection and are read by column name, so
// their columns are part of the interface. Flag columns read as -1 and 0, the computed ones as 1
// and 0; "currentlysuspended" is 1 when the site is suspended by an administrator, automatically or
// from above, or has expired (it does not look at the background-transaction flag, which
// Site.CurrentlySuspended does).

#include "core/common/Manager.h"
#include "core/features/FeatureTypes.h"
#include "platform/automation/Date.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform {
class Recordset;
class XmlDocument;
class XmlNodeList;
} // namespace wq::platform

namespace wq {

class DB;
class IIS;
class ISiteEmailEvent;
class Site;
class User;

// What a site grants its users: the granted id (grantlinkint) is a template site's siteid or a
// component id of the catalogue.
enum SiteGrantType : long {
    SiteGrantSiteTemplate = 0,
    SiteGrantComponent = 1,
};

class Sites : public Manager {
public:
    // A new GUID in upper-case hexadecimal: 32 digits, or 8-4-4-4-12 with dashes; "" when the
    // system gives no random GUID.
    std::string GetGUID(bool insertDashes);
    // True when the operating system allows only one web server at a time (asked afresh each call).
    bool GetSingleServerOs();
    // Empties the "owner" and "reseller" groups of every live template site (UserGroups.
    // EmptyOwnerAndResellerGroups), so template sites carry no owner or reseller members.
    virtual void PurgeTemplateUsers();
    // The ids of the sites below the parent site owned by its user, joined by "," in the database's
    // order ("" for none); deleted, hard-deleted and in-transaction sites included.
    std::string GetUsersChildSiteList(long parentSiteId, long parentSiteUserId);
    // A site object for the id; its row is read on first use.
    virtual std::shared_ptr<Site> GetSite(long siteId);
    // The live child sites of the site with the user of the site who owns each (a child owned by
    // no user of the site is not listed): userid, firstname, lastname, username, siteid, sitename,
    // sitemanagerfeatureid, sitestarted, template, deleted, currentlysuspended and haschildsite (1
    // when the child has a child that is not hard-deleted), by the owner's names and the site name.
    std::shared_ptr<platform::Recordset> GetUserSiteRs(long siteId);
    // The child sites in the recycle bin (deleted, not hard-deleted, not in a transaction): siteid,
    // sitename, sitestarted, template, deleted, currentlysuspended, by site name.
    std::shared_ptr<platform::Recordset> GetRecycleSiteRs(long siteId);
    // The live template sites made under the site: siteid, sitename, sitestarted,
    // currentlysuspended, by site name.
    std::shared_ptr<platform::Recordset> GetTemplateSiteRs(long siteId);
    // The site of a binding: domain, address and port must all match a domain row; 0 when none does.
    long GetSiteId(std::string_view ipAddress, long port, std::string_view domainName);

    // One page (from row `offset`, counting from 0, `count` rows) of siteid and parentsiteid of the
    // sites not in a background transaction, by siteid; the whole list when both are below 1.
    std::shared_ptr<platform::Recordset> GetSiteListPageRs(bool includeDeleted, bool includeHardDeleted, long offset,
                                                           long count);
    // The whole list: GetSiteListPageRs with offset and count 0.
    virtual std::shared_ptr<platform::Recordset> GetSiteListRs(bool includeDeleted, bool includeHardDeleted);

    // ---- site databases (all statements run on the current site's connection)
    // Creates wq_<siteId> with every table of a site and the one row of site flags. Nothing is
    // tested between the statements: a failing one is reported (and shuts the visit down) and
    // the rest still run.
    virtual void CreateSiteDatabase(long siteId);
    // Creates a database and copies every table of wq_<sourceSiteId> into it with the structure
    // the server reports and all rows, ids included; the page-output cache "htmlcache" stays
    // empty. Copy mode makes wq_<targetSiteId>. Temporary mode (targetSiteId unused) picks the
    // first free id by TemporarySiteId and blanks the installation webmaster's user name and
    // password in the copy. As in the creation, a failing statement is reported (and shuts the
    // visit down) and the rest of the copy still runs. Returns the id of the database made.
    virtual long CopySiteDatabase(long sourceSiteId, long targetSiteId, bool useTemporaryId);
    // Copies every row and column of wq_<sourceSiteId>.<tableName> into the existing table of the
    // same name in wq_<targetSiteId>.
    virtual void CopySiteTableRows(long sourceSiteId, long targetSiteId, std::string_view tableName);

    // The id of the n-th temporary database for the moment: day, hour, minute and second with two
    // digits each, read as a number, followed by n (5 March 09:07:03 and n 0 give 50907030).
    // Raises 6 (overflow) when the id does not fit a Long.
    static long TemporarySiteId(platform::Date now, long n);

    // ---- site jobs (SiteJobs.cpp)
    // A job is requested by a web page of the requesting site (Visit.Site): a status row (3,
    // requested) under the requesting feature, the job's task type and a new token goes into that
    // site's task status, a request into the background queue, and the token back to the page,
    // which polls the status and reads the return code by feature and token. Without a bound site,
    // or when no token or no request file could be made, a writer returns "" and leaves nothing.
    // The background runners complete the row with status 2 and the job's return code.
    // Kept for the pages that call them: they do nothing and return "".
    std::string DeletePageHits(long featureId, long objSiteId, platform::Date finishDate);
    std::string SetSiteTransOff(long featureId, long objSiteId, bool start);
    // Requests taking the site out of its transaction (optionally starting it and clearing its log
    // data); the token.
    std::string SetSiteTransOff2(long featureId, long objSiteId, bool start, bool clearLogs);
    // internal: requests deleting the site's log data up to the date; the token.
    std::string QueueDeleteLogData(long featureId, long objSiteId, platform::Date finishDate);
    // The status of a job; the deletion's row goes once it has been read as complete.
    FeatureTaskStatusEnum CheckImportSiteProgress(long featureId, std::string_view token);
    FeatureTaskStatusEnum CheckExportSiteProgress(long featureId, std::string_view token);
    FeatureTaskStatusEnum GetExportStatus(long featureId, std::string_view token);
    FeatureTaskStatusEnum CheckSetSiteTransOffProgress(long featureId, std::string_view token);
    FeatureTaskStatusEnum CheckDeleteLogDataProgress(long featureId, std::string_view token);
    // The return code of a completed job (0 before completion); the import's and the transaction
    // job's row goes with it, the export's stays for its download.
    long GetCompletedImportReturnCode(long featureId, std::string_view token);
    long GetCompletedExportReturnCode(long featureId, std::string_view token);
    long GetCompletedSetSiteTransOffReturnCode(long featureId, std::string_view token);

    // internal, background visits only: the runners of the "DeleteLogData" and "SetSiteTransOff"
    // requests. The deletion raises 13 for a missing attribute. The transaction job takes the
    // object site out of its transaction when it is the requesting site or lies below it
    // (return code: the site id when a row changed, else 0; a site that has no row counts as
    // none changed); an existing site outside that branch is left alone with return code -1.
    virtual void Bg_DeleteLogData(platform::XmlDocument& request);
    virtual void Bg_SetSiteTransOff(platform::XmlDocument& request);
    // Deletes the site's statistics up to the date: removed-feature rows, page-hit tables of
    // earlier months (the date's month is trimmed, and its optimisation scheduled for the 2nd of
    // next month), performance blocks and day aggregates. Nothing outside a background visit.
    void DeleteSiteLogData(long siteId, platform::Date finishDate);
    // Clears (or sets) the site's transaction flag; true when a row matched. Outside a background
    // visit they change nothing, report and give false.
    bool Bg_TakeSiteOutOfTransaction(long siteId, bool start, bool clearLogs);
    bool Bg_PutSiteInTransaction(long siteId);

    // internal: the runner of the "SiteDelete" request (SiteDeletion.cpp).
    virtual void ProcessSiteDeleteRequest(platform::XmlDocument& request);

    // ---- site export (SiteExport.cpp): a zip of the export site's web, secure and preview folders and the logical
    // dump of its database (SiteDump) with copies of its master rows, made in the background under the requesting
    // site's task (type 3) and named by its token: <root>/sites_secure/SiteExports/<token>.zip. Tokens are dashed
    // GUIDs; the members below act on no other token, and only on one with an export task row of the requesting site.
    // Requests the export; the token ("" and nothing recorded without one).
    std::string ExportSite(long featureId, long exportSiteId);
    // The archive was fetched: schedules its deletion. Raises 75 (path/file access), scheduling nothing, unless the
    // export is complete (status 2).
    void NotifyOfExportDownload(long featureId, std::string_view token);
    // Requested: the row goes (the request then does nothing); running: marked cancelled (the runner removes the
    // archive and the row once packed); complete: removal queued and the archive's deletion scheduled.
    void CancelExport(long featureId, std::string_view exportToken);
    // Queues the removal of a finished export (the "DeleteSiteExport" request).
    void DeleteExport(long featureId, std::string_view exportToken);
    // internal: the runners. The export runs only a requested task and completes it with 0 (archive made), -1
    // (packing failed), -2 (packing nothing: the export site is neither below the requesting site nor that site with
    // self-export) or -999 (an error; its leftovers removed). The removal deletes a complete export's archive and row.
    virtual void Bg_ExportSite(platform::XmlDocument& request);
    virtual void Bg_DeleteSiteExport(platform::XmlDocument& request);
    // internal: removes the work folder, the archive and the temporary database (above 0) of a failed export and
    // completes its task with -999; silent (it ends at its first error).
    void CleanUpExportError(long siteId, long featureId, long temporaryId, std::string_view token);
    // internal: copies the master tables site, domain, account, accountinvoice, accountpayment and schedule as
    // "wq_<table>" into the temporary database, each with the export site's rows only.
    void ExportMasterData(long exportSiteId, long temporaryId);

    // ---- site import (SiteImport.cpp): an archive of the export, uploaded into <root>/sites_secure/SiteImports,
    // becomes a new site below a parent site, in the background under the requesting site's task (type 4).
    // A new name for an upload (a dashed GUID and ".zip"; "" without a GUID); makes the imports folder.
    std::string GetImportZipFileName();
    // Requests the import of the uploaded archive (a bare file name inside the imports folder); parent site user -1
    // imports a template site, -2 a deleted site. The token ("" and nothing recorded without one).
    std::string ImportSite(long featureId, long parentSiteId, long parentSiteUserId, std::string_view zipFile);
    // internal: the runner. Runs only a requested task and completes it with the new site id, or -2 (no such bare
    // file name in the imports folder), -3 (no "data"), -4 (no "web"), -5 (a newer version than the installation's),
    // -6 (no site row in the dump), -7 (not ".zip"), -8 (not unpacked: a refused entry, or the work folder exists),
    // -10 (the parent is not the requesting site or below it, the parent user is no user of the parent, or the tree
    // is too deep), -11 (the dump is not one the checked reader accepts; before -11 from a row line nothing is made)
    // or -999 (an error). A failure after the site row was made (-5, -6, -11, -999) removes the site's database and
    // folders and leaves its row deleted, hard-deleted and out of its transaction.
    virtual void Bg_ImportSite(platform::XmlDocument& request);
    // internal: the master rows of the imported database's copies: the schedule rows of task types 0, 1, 2, 8, 9 and
    // 10 and the accounts with their invoices and payments, under the new site id; the copies are dropped. The
    // imported domain rows are not stored: they come back as the site's "Update" request, whose duplicate check
    // decides what the master table gets (nullptr when the copy holds no domain).
    std::shared_ptr<platform::XmlDocument> ImportMasterRows(long newSiteId);
    // internal: the column names of the table (as DESCRIBE gives them, in table order) that are none of the
    // comma-separated excluded names, joined by ","; "" when none.
    std::string GetColumnListExcept(std::string_view table, std::string_view excluded);
    // internal: the imported site's first webmaster-group user gets the installation's webmaster name and hash
    // (copied as stored), and the parent site's owner and the owning user (above 0) copies in the new site
    // (AddParentUsersToSite). ResetSiteWebmasterUser is the same operation under its other name.
    void ResetImportedSiteUsers(long parentSiteId, long parentSiteUserId, long newSiteId);
    void ResetSiteWebmasterUser(long parentSiteId, long parentSiteUserId, long newSiteId);
    // ---- web servers (SitesWebServers.cpp). Web-server changes are requests: queued from web requests, performed by
    // the installation's IIS object, which exists only outside web requests.
    // The installation's web-server control, made on first use; nullptr in a web request.
    virtual Service<wq::IIS> IIS();
    // Queues the start of the site's web server ("CheckSingleWebServerStarted" on an edition with one web server at
    // a time, else "StartSingleWebServer"); nothing for a site outside the visit's own branch.
    void StartSingleWebServer(long siteId);
    // Brings the server into service (SitesInitialise.cpp): on a server without live sites it makes the root site
    // ("wendquill Root"), writes the web service's settings and its web server with the one binding
    // "127.0.0.1:<ROOT_BINDING_PORT>:<LOCAL_HOSTNAME>" at once and requests, as the new site, taking it out of its
    // transaction and starting it; with live sites it rebuilds every web server. Then the local mail relay. The id of
    // the root site made, else 0. Holds the background queue's run lock (error 5 without it); outside web requests
    // only.
    long InitializeServer();
    // Outside web requests (nothing in one), each under the background queue's run lock (error 5 without it):
    // the installation's settings on every main web server; every web server made afresh from the site rows (settings,
    // servers removed, serverstarted 0, the tree level by level, the single-server check of the root site); every
    // site web server deleted.
    void RefreshWebServers();
    void RebuildIisMetaBase();
    void RemoveIisSites();
    // Queues `<WebServerUpdate Type="<type>" SiteId="<id>" />`, and the request text given, each with its
    // outstandingiisupdate row (none when nothing could be queued).
    void QueueWebServerUpdate(long siteId, std::string_view type);
    void QueueWebServerUpdateXml(long siteId, std::string_view xml);
    // The "Update" request of the site's domain rows and default document, and its "CreateAncestorVirtuals" request.
    std::shared_ptr<platform::XmlDocument> GetWebServerUpdateDom(long siteId);
    std::shared_ptr<platform::XmlDocument> GetCreateAncestorVirtualsDom(long siteId);
    // "<feature id>/<component file>" of the site's default feature, else of its log-on feature; "" with neither.
    std::string GetDefaultDocument(long siteId);
    // Performs at once the "Update" request (and below the top, "CreateAncestorVirtuals") of every live site below
    // the parents, then of the sites below those, level by level; a site in a transaction is left out with everything
    // below it. Trapped (module "Sites"): an error ends the rebuild there.
    void CreateIisSites(std::string_view parentIds);

    // ---- grants of template sites and components (SitesGrants.cpp), rows of wq_wendquill.sitegrant keyed by
    // granting site, user (0: every user of that site), type and granted id. A grant with neither use nor recursive
    // use is no row. Withdrawing recursive use bars the same grants of the child sites it covered (barredbyparent),
    // and further down where those pass it on; granting it again frees them.
    // Every template site of the installation (deleted and suspended ones only when asked; one when the id is above
    // 0), by name and id; the parent site is not used.
    std::shared_ptr<platform::Recordset> GetSiteTemplateRs(long parentSiteId, bool returnSuspended, bool returnDeleted,
                                                           long templateSiteId = 0);
    // The live template sites the user of the site may create sites from (that one when the id is above 0).
    std::shared_ptr<platform::Recordset> GetSiteTemplateForCreationRs(long siteId, long userId,
                                                                      long templateSiteId = 0);
    // <Grants> with a <Grant GrantLinkInt UserId GrantUse GrantRecursiveUse/> per template grant of the site to the
    // user or to all its users.
    std::shared_ptr<platform::XmlDocument> GetSiteTemplateGrantDom(long siteId, long userId);
    // Writes the template grants of the nodes that the site may grant (the others are skipped). False, with nothing
    // changed, for a site outside the requesting site's branch (Visit.Site; a visit bound to no site may act on any);
    // else True.
    bool UpdateSiteTemplateGrants(Site& site, long userId, const platform::XmlNodeList& grantNodes);
    // <SiteTemplates> with a <SiteTemplate SiteId Suspended><SiteName/></SiteTemplate> per template site the site may
    // grant: those made under it and those its parent granted with recursive use to its owner or to all.
    std::shared_ptr<platform::XmlDocument> GetSiteTemplateForSiteGrantDom(Site& site);
    std::shared_ptr<platform::Recordset> GetSiteTemplateForSiteGrantRs(Site& site);
    // internal: the grant rows of the site for the user or all users, of the type (only those with use or recursive
    // use when asked; of one granted id when it is above 0).
    std::shared_ptr<platform::Recordset> GetSiteGrantRs(long siteId, long userId, SiteGrantType grantType, bool onlyUse,
                                                        bool onlyRecursiveUse, long grantLinkInt = 0);
    std::shared_ptr<platform::XmlDocument> GetGrantDom(long siteId, long userId, SiteGrantType grantType);
    // The granted ids of those rows joined by ","; "" when none.
    std::string GetGrantLinkIdList(long siteId, long userId, SiteGrantType grantType, bool onlyUse,
                                   bool onlyRecursiveUse);
    // Writes the grant of each node whose GrantLinkInt is in the allowed list, in node order (nothing when the list
    // is empty); a node lacking an attribute or holding no number raises, the grants before it stay. True.
    bool UpdateGrants(Site& site, long userId, std::string_view allowedIdList, const platform::XmlNodeList& grantNodes,
                      SiteGrantType grantType);
    // Writes (or, with neither flag, deletes) one grant and bars or frees the child sites' grants it covers.
    void SetGrant(long siteId, long userId, SiteGrantType grantType, long grantLinkInt, bool grantUse,
                  bool grantRecursiveUse);
    void UnbarDescendantGrants(long siteId, long userId, SiteGrantType grantType, long grantLinkInt);
    void BarDescendantGrants(long siteId, long userId, SiteGrantType grantType, long grantLinkInt);

    // ---- the site tree (SitesTree.cpp)
    // internal: rebuilds the ancestors lists of every site below the site (0: the whole tree from ",0,"); a site
    // whose own list is not built yet climbs to the nearest ancestor with one. Raises 5, before its first update,
    // when a list would be longer than the 255 characters of its column (a deeper tree, or parents in a loop).
    // An id without a row does nothing.
    void RebuildAncestors(long siteId);
    // internal: the lists the rebuild of the site would write, each (site id, list), with the one site placed under
    // another parent first when `movedSiteId` is above 0; raises 5 as RebuildAncestors does.
    std::vector<std::pair<long, std::string>> PlanAncestors(long siteId, long movedSiteId = 0, long newParentId = 0);

    // ---- charging plans of many sites (SitesBilling.cpp)
    // internal: every site on the old plan (deleted ones included) goes onto the new one at the date.
    void ReplaceSitesChargingPlan(long oldPlanId, long newPlanId, platform::Date replacementDate);
    // internal: the listed sites go onto the new plan at the date: their periods of the old plan end one second
    // before it, new ones start at it, and the old plan's invoices are adjusted. Raises the not-built error, with
    // nothing changed, while the invoice adjustment is not built.
    void SetSitesChargingPlan(std::string_view siteIds, long oldPlanId, long newPlanId, platform::Date replacementDate);
    // How many sites the feature created under the site for the user, deleted and hard-deleted ones included.
    long GetSitesCreatedForUserByFeature(long siteId, long featureId, long userId);

    // ---- the suspension cascade (SitesSuspension.cpp): autosuspended marks the sites whose owning user's account at
    // their parent site is suspended, upstreamautosuspended the sites below an auto-suspended site. The flag updates
    // cover deleted rows; the e-mails of the parent site's site-manager feature ("SuspendedEmailEvent",
    // "UpstreamSuspendedEmailEvent") go to live sites only, each step's before its flags.
    // internal: suspends the user's child sites of the parent site and everything below them.
    void AutoSuspendUserSites(long parentSiteId, long parentSiteUserId);
    // internal: releases them, except the subtrees a deeper suspended account still holds. Sends nothing.
    void ReleaseUserSites(long parentSiteId, long parentSiteUserId);
    // internal: the sites below an auto-suspended site become upstream suspended.
    void UpstreamSuspendFromSite(Site& suspendedSite);
    // internal: the site and the sites below it are released from upstream suspension, except those below an
    // auto-suspended site deeper than it (the length is that of the site's ancestors list).
    void ReleaseUpstreamSuspension(long siteId, long ancestorsLength);

    // ---- the owner groups of a site (SitesUserGroups.cpp)
    // internal: the parent site's owner into the site's "reseller" group and the owning user into its "owner" group,
    // each only while the group has no member (and nothing for a missing user).
    void AddParentUsersToSite(long siteId, User* parentSiteOwner, User* owningUser);

    // ---- creating sites (SitesCreation.cpp). A new site leaves these in its transaction (-1) and stopped; the
    // caller takes it out with SetSiteTransOff2. Each returns the new site id, 0 when nothing was made.
    // A user site for the parent site's user (0, nothing made, without one).
    long CreateSite(long parentSiteId, long parentSiteUserId, std::string_view siteName, long templateSiteId = 0,
                    platform::Date expiryDate = platform::Date::FromParts(3001, 1, 1), long createdByFeatureId = 0);
    // A user site (as CreateSite), a template site or a recycle-bin site (those two without a user).
    long CreateSite2(long parentSiteId, long parentSiteUserId, long templateSiteId, std::string_view siteName,
                     bool isTemplate, bool isDeleted, platform::Date expiryDate = platform::Date::FromParts(3000, 1, 1),
                     long createdByFeatureId = 0);
    // internal: the worker. 0, nothing made, when the parent site user is no user of the parent, the parent is not
    // the requesting site (Visit.Site) or below it (a visit bound to no site may use any), the template is not one
    // the parent site offers that user (GetSiteTemplateForCreationRs), or the parent's ancestors list leaves no room
    // for the new id. A copy takes the template's folders, database, plans, special features and flags; a fresh site
    // the installation's site template, a new database and the default groups. A failure after the row is written
    // raises and leaves what was made (the row stays in its transaction).
    long CreateNewSite(long parentSiteId, long parentSiteUserId, std::string_view siteName, long templateSiteId,
                       bool isTemplate, platform::Date expiryDate, long createdByFeatureId, bool isRootSite,
                       bool isDeleted);
    // internal: writes the master row under the installation-wide insert lock (named "wq_site_insert", waited for
    // 30 seconds), renumbers it and rebuilds the ancestors below the parent; the new siteid, 0 when the lock was not
    // had (reported), the insert failed or the renumbering changed nothing.
    long InsertSiteRow(long parentSiteId, long parentSiteUserId, std::string_view siteName, platform::Date expiryDate,
                       long createdByFeatureId, bool isTemplate, bool isDeleted, bool isRootSite);
    // internal: stores the siteid of the row (MakeSiteId); 0 when no row changed.
    long AssignSiteId(long rootSiteId);
    // The rootsiteid followed by two check digits of its last digit less one (1: 107, 10: 1082, 123: 12345).
    static long MakeSiteId(long rootSiteId);
    // internal: the first of BaseName, "Copy of BaseName", "Copy (n) of BaseName" (n from 1) that no sibling (same
    // parent, parent user, template and deleted flags, not hard-deleted) carries, names compared as the column's
    // collation compares them (letter case and trailing blanks ignored).
    std::string GetCopySiteName(long parentSiteId, long parentSiteUserId, bool isTemplate, bool isDeleted,
                                std::string_view baseName);
    // internal: the five default groups of a site made without a template, the webmaster user (the installation's
    // name and hash) and the first members (copies of the parent's owner and of the owning user, the webmaster where
    // either is missing; none for a template site), the mandatory features and, when asked, the site-manager
    // feature. Nothing at all when the site has a user of the webmaster's name already.
    void CreateDefaultUserGroups(long siteId, User* parentSiteOwner, User* owningUser, bool createSiteManager,
                                 bool isTemplate);

    // ---- mail blind copies (SitesBcc.cpp), rows of wq_wendquill.mailbcc
    // The addresses of the site (and of every site above it when asked), each once; those of deleted sites are left
    // out.
    std::shared_ptr<platform::Recordset> GetBccRs(long siteId, bool includeAncestors = false);
    // Replaces the site's addresses by the comma list: empty parts and repeats (letter case and trailing blanks
    // ignored, as the key compares them) are left out, and so are parts longer than the 50 characters of the column
    // (their number is reported). In one transaction: a failed insert keeps the old list. Raises 70 for a site
    // outside the requesting site's branch.
    void SetBccs(long siteId, std::string_view bccs);

    void ShutDown() override;

private:
    // The visit's connection, held by the caller for its call; nullptr once the visit has ended.
    Service<DB> SiteDb() const;
    // The rows of the query on it; nullptr when it did not run.
    std::shared_ptr<platform::Recordset> RunQuery(const std::string& query) const;
    // Whether the visit has ended (a statement failed): a job stops then.
    bool Stopped() const;
    bool InBackgroundTask() const;
    // The site id of Visit.Site; 0 when no site is bound.
    long RequestingSiteId() const;
    // The writer of a job: the status row and the request "<tag SiteId FeatureId Token ...more />" (the token after
    // the others when asked; the content as the element's text when given).
    std::string QueueJob(long featureId, FeatureTaskTypeEnum taskType, std::string_view tag,
                         const std::vector<std::pair<std::string_view, std::string>>& more,
                         std::string_view content = {}, bool tokenLast = false);
    // Whether the text is a GUID with dashes (8-4-4-4-12 hexadecimal digits): the only tokens that name a work
    // folder or an archive.
    static bool IsDashedGuid(std::string_view text);
    FeatureTaskStatusEnum JobStatus(long featureId, FeatureTaskTypeEnum taskType, std::string_view token);
    long CompletedReturnCode(long featureId, FeatureTaskTypeEnum taskType, std::string_view token, bool deleteRow);
    bool SetTransactionFlag(long siteId, bool transaction, std::string_view procedure, std::string_view message);
    bool IsWebRequest() const;
    // Outside web requests, runs the step on the IIS object under the background queue's run lock.
    void UnderRunLock(const std::function<void(wq::IIS&)>& step);
    // The ids of the query's field joined by ","; "" when none or when it did not run.
    std::string IdList(const std::string& query, std::string_view fieldName);
    // Runs the statement on the visit's connection: the rows it matched, -1 when it did not run.
    long Execute(const std::string& statement);
    // ---- grants: the children (site id, its own recursive use) whose grant of the thing loses its cover, and the
    // barring of them and of the grants further down they cover.
    std::vector<std::pair<long, bool>> GrantsToBar(long siteId, long userId, SiteGrantType grantType,
                                                   long grantLinkInt);
    void BarGrants(const std::vector<std::pair<long, bool>>& rows, SiteGrantType grantType, long grantLinkInt);
    // ---- the site tree
    void UpdateChildAncestors(long siteId, std::string_view ancestors);
    // ---- the suspension cascade
    std::shared_ptr<platform::Recordset> GetUserChildSitesRs(long parentSiteId, long parentSiteUserId);
    void UpstreamSuspendDescendants(long parentSiteId, User& reseller, ISiteEmailEvent& upstreamEvent, long siteId);
    // The number setting of the site-manager feature of the site (0 when it has none).
    long SiteManagerEventId(long siteId, long siteManagerFeatureId, std::string_view settingName);
    // ---- the root site's web server, written at once, and the request that starts it.
    void StartRootSite(wq::IIS& iis, long rootSiteId);
    // ---- export and import: the failed import's clean-up (the row kept deleted, hard-deleted, out of transaction).
    void CleanUpImportError(long siteId, long featureId, long newSiteId, std::string_view token,
                            std::string_view fileName);
    void RemoveFailedImport(long newSiteId);
    // The imported site's row filled from the dump's site row, its master rows, and the update steps for an archive
    // of an older version; `position` follows the steps for the error report. The site's update request of the
    // archive's domains (nullptr when it has none).
    std::shared_ptr<platform::XmlDocument> ImportIntoRow(long newId, double version, long& position);
    // ---- creating sites: whether a site may be made below the parent for its user, asked by the requesting site
    // (0: any): the user is one of the parent's, the parent is the requesting site or below it, and its ancestors list
    // has room for the next id.
    bool MayCreateBelow(long parentSiteId, long parentSiteUserId, long requestingSiteId);
    // ---- creating sites: everything after the row (folders, database, groups, plans, features, first period).
    void BuildNewSite(long newId, long parentSiteId, long parentSiteUserId, Site* templateSite, bool isTemplate,
                      bool isRootSite, bool isDeleted);
    // ---- the owner groups
    void AddUserToEmptyGroup(long siteId, User& user, std::string_view groupName);

    std::shared_ptr<wq::IIS> iis_;
};

} // namespace wq
