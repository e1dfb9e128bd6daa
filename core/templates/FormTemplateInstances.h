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
// The other members of the instance service come with the placed-instances issue; until then they raise, and
// IsBuilt answers false for them.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/templates/CacheFileWriter.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateInstance.h"
#include "platform/scripting/TextStream.h"

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wq {

class FormTemplateInstances : public Manager {
public:
    // The placed instance of the id (one whose FormTemplateId is not positive when there is none).
    virtual std::shared_ptr<FormTemplateInstance> GetInstance(long instanceId) {
        (void)instanceId;
        RaiseNotBuilt("FormTemplateInstances", "GetInstance");
    }
    // Deletes every instance placed by the feature (current site): nothing on a site without the
    // formtemplateinstance table or for a feature without instances; the deletion of instances
    // comes with the form-templates subsystem and raises until then.
    virtual void DeleteFeatureInstances(long featureId);
    // Whether the site has the table and an instance of the feature in it.
    virtual bool FeatureHasInstances(long featureId);
    // Attaches the instances that the row's memo names to the feature and base (copying those of
    // other features or bases and rewriting the memo), then, unless skipDelete, deletes the
    // feature's instances of the type and base that the memo no longer names.
    virtual void DeleteUnreferencedInstances(std::string_view table, std::string_view memoColumn,
                                             std::string_view idColumn, long rowId, long featureId, long instanceType,
                                             long baseId, bool selector, bool skipDelete) {
        (void)table, (void)memoColumn, (void)idColumn, (void)rowId, (void)featureId, (void)instanceType, (void)baseId,
            (void)selector, (void)skipDelete;
        RaiseNotBuilt("FormTemplateInstances", "DeleteUnreferencedInstances");
    }
    // After a feature copy: copies the instances of the type whose base rows were copied.
    virtual void CopyInstancesOfCopiedBases(long sourceFeatureId, long newFeatureId, long instanceType, long baseId) {
        (void)sourceFeatureId, (void)newFeatureId, (void)instanceType, (void)baseId;
        RaiseNotBuilt("FormTemplateInstances", "CopyInstancesOfCopiedBases");
    }
    // After a copy: rewrites the references to the copied instances in the copied base rows.
    virtual void RemapCopiedInstanceRefs(long newFeatureId, std::string_view baseTable, std::string_view idColumn,
                                         std::string_view textColumns, std::string_view featureColumn) {
        (void)newFeatureId, (void)baseTable, (void)idColumn, (void)textColumns, (void)featureColumn;
        RaiseNotBuilt("FormTemplateInstances", "RemapCopiedInstanceRefs");
    }
    // The id of a copy of the instance for another feature and base.
    virtual long CopyInstance(long instanceId, long objFeatureId, long objType, long objBaseId) {
        (void)instanceId, (void)objFeatureId, (void)objType, (void)objBaseId;
        RaiseNotBuilt("FormTemplateInstances", "CopyInstance");
    }
    // Deletes the instances of the id list with everything hanging off them.
    virtual void DeleteInstanceList(std::string_view idList) {
        (void)idList;
        RaiseNotBuilt("FormTemplateInstances", "DeleteInstanceList");
    }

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

    bool IsBuilt(std::string_view member) const override {
        for (std::string_view seam :
             {"GetInstance", "DeleteFeatureInstances", "DeleteUnreferencedInstances", "CopyInstancesOfCopiedBases",
              "RemapCopiedInstanceRefs", "CopyInstance", "DeleteInstanceList"}) {
            if (member == seam) {
                return false;
            }
        }
        return true;
    }

private:
    // The block a lookup and a later new entry share: the parts of the key that both calls pass in full.
    static std::string BlockOf(const CacheKey& key, std::string_view parentHash, std::string_view cookieHash);
    std::string Md5(std::string_view text) const;

    std::function<double()> freeSpace_;
    // The time of the visit's last lookup of each block, given to the entry written after it.
    std::map<std::string, std::timespec, std::less<>> lookups_;
};

} // namespace wq
