#pragma once
// The service of the query instances placed in a site (on pages, in texts, e-mails and events), and the output
// cache of their rendered blocks.
//
// The block cache: one row of htmlcache per cached block and one text file per row, in the site's query cache
// folder ("<feature id>/<instance id>/<32 lower-case hexadecimal digits>.txt"). A lookup (GetCacheFile) serves the
// newest unexpired entry of its key; an entry is also a miss, and removed, when the site database's generation
// file (Generations) is at least as new as the entry's file, whose time is that of the visit's lookup of the block
// before it was rendered: a write to the site during or after the rendering makes the block stale. Without the
// generation folder only the expiry counts. A new entry (CreateCacheFile2) is written to "<name>.tmp" and becomes
// visible only when its writer commits: the file is renamed into place, then its row is inserted, so a reader
// never serves half a block. A row whose file name has any other form is deleted and no file is touched.
//
// Placed instances (FormTemplateInstancesRows.cpp, FormTemplateInstancesDelete.cpp, FormTemplateInstancesXml.cpp):
// instance objects, rows, readers and link parameters; deletion, which takes an instance's criteria, link
// parameters, query-file lookups and cached output with it; copies, which record their source in
// copiedformtemplateinstanceid; the housekeeping that texts, settings and forms call when a row that places
// instances by embed tags (majors 12 and 31, whose minor is the instance id) is saved or copied; and the editors'
// instance document. Deletions and copies run in one DbTransaction each (inside the caller's when there is one);
// files and cache entries go after the commit. Id lists reaching IN(...) are cleaned (Common.CleanIdList); table
// and column names handed to the housekeeping must be plain identifiers, else error 5 and nothing runs.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/templates/CacheFileWriter.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateInstance.h"
#include "platform/scripting/TextStream.h"
#include "platform/xml/XmlDocument.h"

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

namespace platform {
class Recordset;
}

class FormTemplateInstances : public Manager {
public:
    // ---- instances, rows, readers and link parameters (FormTemplateInstancesRows.cpp)
    // A new instance object of the id, configured and not read (one whose FormTemplateId is 0 when there is none).
    virtual std::shared_ptr<FormTemplateInstance> GetInstance(long instanceId);
    // Inserts an instance row of the type, feature and base (temp as given, applyparameterstring 0) and returns its
    // object; nothing, and no row, when baseId is below 1.
    std::shared_ptr<FormTemplateInstance> CreateInstance(long typeNum, long featureId, long baseId, bool temp);
    // The style sheets of the instance's output: the view feature's (the template's when the view is no feature),
    // led by the template's CSSName and "," when the instance shows the table.
    std::string GetInstanceStyleSheetIds(long instanceId);
    // (id, name) and every column of the feature's instances of the type and base.
    std::shared_ptr<platform::Recordset> GetInstanceRs(long featureId, long type, long baseId);
    std::shared_ptr<platform::Recordset> GetInstanceDetailRs(long featureId, long type, long baseId);
    // (formtemplateinstanceid, name) of the text-embed instances of the main text of a page or secure page, or of
    // text 1 of a search feature, by name; nothing on a site without the formtemplateinstance table.
    std::shared_ptr<platform::Recordset> GetFeatureDefaultTextInstanceRs(long featureId);
    // Link parameters of an instance: sub query (1, implicit 4 and 5), child query (12, implicit 13 and 14) and
    // e-mail target (9, implicit 10 and 11). An implicit adder ignores a type outside its family.
    void AddInstanceSubQueryParam(long instanceId, long queryFieldId, bool restrict);
    void AddInstanceChildQueryParam(long instanceId, long queryFieldId, bool restrict);
    void AddInstanceEmailTargetParam(long instanceId, long queryFieldId);
    void AddImplicitSubQueryParam(long instanceId, long queryTableId, long paramType);
    void AddImplicitChildQueryParam(long instanceId, long queryTableId, long paramType);
    void AddImplicitEmailTargetParam(long instanceId, long queryTableId, long paramType);
    // (type, paramfieldid, restrictbypage) of one family of the instance.
    std::shared_ptr<platform::Recordset> GetInstanceSubQueryParamRs(long instanceId);
    std::shared_ptr<platform::Recordset> GetInstanceChildQueryParamRs(long instanceId);
    std::shared_ptr<platform::Recordset> GetInstanceEmailTargetParamRs(long instanceId);
    void DeleteInstanceSubQueryParams(long instanceId);
    void DeleteInstanceChildQueryParams(long instanceId);
    void DeleteInstanceEmailTargetParams(long instanceId);
    // (formtemplateinstanceid, paramfieldid, restrictbypage, type) of the sub-query parameters of the instances of
    // the type whose base is in the list, by instance; of the child-query and e-mail-target parameters of one.
    std::shared_ptr<platform::Recordset> GetSubQueryLinkParamRsByBaseIds(std::string_view baseIds, long instanceType);
    std::shared_ptr<platform::Recordset> GetChildQueryLinkParamRs(long instanceId);
    std::shared_ptr<platform::Recordset> GetEmailTargetLinkParamRs(long instanceId);

    // ---- deletion, copies and housekeeping (FormTemplateInstancesDelete.cpp)
    void DeleteInstance(long instanceId);
    // Deletes every instance of the base and type; no DELETE when there is none.
    void DeleteInstancesByType(long baseId, long type);
    // Deletes every instance placed on the feature (current site); nothing on a site without the
    // formtemplateinstance table.
    virtual void DeleteFeatureInstances(long featureId);
    // Whether the site has the table and an instance of the feature in it.
    virtual bool FeatureHasInstances(long featureId);
    // Deletes the instances of the id list with their criteria, link parameters (every family), then, after the
    // commit, their query-file lookups and cached output. An empty list deletes nothing.
    virtual void DeleteInstanceList(std::string_view idList);
    // A copy of the instance's row for the feature, type (-1 keeps the source's) and base, with its criteria and,
    // for a text embed, its sub-query and child-query parameters; its id, 0 (nothing written) without a source row.
    virtual long CopyInstance(long instanceId, long objFeatureId, long objType, long objBaseId);
    // Deletes the explicit sub-query parameters of the feature's text-embed instances whose parameter field belongs
    // to another template than templateFeatureId.
    void RemoveForeignSubQueryParams(long featureId, long templateFeatureId);
    // The row's memo columns name instances by embed tags (for the table text, its embed properties of type 5 do
    // too): an instance with base -1 of this feature is given the type and base; one of another feature, type or
    // base is copied to them and the tag rewritten to the copy; then, unless skipDelete, the feature's instances of
    // the type and base that nothing names are deleted. `selector` is not read.
    virtual void DeleteUnreferencedInstances(std::string_view table, std::string_view memoColumn,
                                             std::string_view idColumn, long rowId, long featureId, long instanceType,
                                             long baseId, bool selector, bool skipDelete);
    // After a feature copy: copies the source feature's instances of the type to the new feature (text embeds to
    // the copied text whose copiedtextid is their base, form record embeds keeping their base; an event delay's or
    // part's to baseId, the new delay or part whose copieddelayid or copiedeventpartid is their base); other types
    // copy nothing. An instance that has a copy in the new feature already is not copied again.
    virtual void CopyInstancesOfCopiedBases(long sourceFeatureId, long newFeatureId, long instanceType, long baseId);
    // After a copy: in the text columns of the base table's rows whose featureColumn is the new feature (every row
    // when it is empty), an embed tag naming an instance that has a copy in the new feature names the copy.
    virtual void RemapCopiedInstanceRefs(long newFeatureId, std::string_view baseTable, std::string_view idColumn,
                                         std::string_view textColumns, std::string_view featureColumn);

    // ---- the editors' instance document (FormTemplateInstancesXml.cpp)
    // The instance's settings (root "TemplateInstance") with its criteria under "CriteriaFields" and
    // "InitialFields"; the defaults with "instanceid" -1 for an instance that is not the feature's.
    std::shared_ptr<platform::XmlDocument> GetQueryInstanceDom(long featureId, long queryInstanceId, long instanceType);
    // Stores a document of that form: a new instance (of the feature, type and base) when its instanceid is below
    // 1, else the feature's instance of that id; its criteria, dropping those the document no longer holds; then
    // voids its query files and its cached output. The whole document is read and checked first: a text that is
    // not such a document, a missing or non-numeric attribute without fallback, or a text longer than its column
    // raises 5 naming it, and nothing is written. 0 (nothing written) for an id that is not an instance of the
    // feature. The instance id otherwise.
    long UpdateInstanceWithXml(long featureId, long queryInstanceType, long baseId, std::string_view xml);

    // ---- the block cache
    // What a cached block is found by: the block (feature, instance, first record) and the parts of the request
    // its output depends on; a part it does not depend on is 0 or "" in a stored entry, which then matches any.
    struct CacheKey {
        long featureId = 0;
        long queryInstanceId = 0;
        long startPoint = 0;
        std::string parentParams;
        std::string queryCookies;
        long userId = 0;
        std::string userGroups;
        long quirksType = 0;
        long ieType = 0;
        long ieLt9Type = 0;
        long loggedInType = 0;
        long associateId = 0;
    };
    // The file of the newest unexpired, fresh entry of the key, open for reading; nothing on a miss. Expired,
    // stale and older entries of the key that the lookup meets are removed (file and row).
    std::optional<platform::TextStream> GetCacheFile(const CacheKey& key);
    // A writer of a new entry of the key that expires in `ttl` minutes, the hashes of the parent parameters and the
    // query cookies kept only when the output depends on them; nothing when the free space is 0.5 GB or less or the
    // file cannot be made. Nothing is stored until the writer commits.
    std::unique_ptr<CacheFileWriter> CreateCacheFile2(const CacheKey& key, long ttl, bool parentParamsRequired,
                                                      bool cookiesRequired);
    // Kept for callers that still name them: no effect.
    std::unique_ptr<CacheFileWriter> CreateCacheFile(const CacheKey& key, long ttl);
    void DeleteCache();
    // Makes every entry of the site expired; rows and files go when a lookup meets them.
    void ClearCache();
    // Whether a placement of the type writes (only a text embed) or reads (text, navigation override, form and
    // forum record embeds, form field defaults) the query cookie.
    bool WriteQueryCookieOk(long instanceType) const;
    bool ReadQueryCookieOk(long instanceType) const;
    // Removes one entry: its file (when its name has the cache's form) and its row. The rows deleted.
    long DeleteCacheEntry(long featureId, long queryInstanceId, std::string_view fileName);
    // Removes every row of the instance and the instance's cache folder of each feature the rows name.
    void DeleteInstanceCache(long queryInstanceId);
    // Removes the instance's entries one by one, 50 rows a pass, until a pass finds no row or removes none.
    void DeleteInstanceCacheEntries(long queryInstanceId);
    // The entry's file and the instance's folder, relative to the query cache folder.
    static std::string GetCacheFilePath(long featureId, long queryInstanceId, std::string_view fileName);
    static std::string GetCacheFolderPath(long featureId, long queryInstanceId);
    // Whether a stored file name has the form the cache gives its files.
    static bool IsCacheFileName(std::string_view fileName);
    // The free space the cache may fill, in units of 10^9 bytes (by default FileManagement.GetAvailableSpace); an
    // empty probe restores the default.
    void SetFreeSpaceProbe(std::function<double()> probe) { freeSpace_ = std::move(probe); }

private:
    // The DELETEs of DeleteInstanceList inside the caller's transaction; the ids deleted (none when the list is
    // empty or a statement failed).
    std::vector<long> DeleteInstanceRows(std::string_view idList);
    // The query-file lookups and cached output of deleted instances.
    void DeleteInstanceFiles(const std::vector<long>& ids);
    // The block a lookup and a later new entry share: the parts of the key that both calls pass in full.
    static std::string BlockOf(const CacheKey& key, std::string_view parentHash, std::string_view cookieHash);
    std::string Md5(std::string_view text) const;

    std::function<double()> freeSpace_;
    // The time of the visit's last lookup of each block, given to the entry written after it.
    std::map<std::string, std::timespec, std::less<>> lookups_;
};

} // namespace wq
