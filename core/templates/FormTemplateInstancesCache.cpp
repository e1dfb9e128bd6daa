// The output cache of rendered query blocks: the htmlcache rows of a site and their files in its query cache folder,
// and which placements may read or write the query cookie.
#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/Generations.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateInstances.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Strings.h"
#include "platform/os/Guid.h"
#include "platform/scripting/FileSystem.h"

#include <sys/stat.h>

#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// Built on first use and then shared by the whole process, so hashing a key does not construct a
// helper each time.
const Utilities& Helpers() {
    static const Utilities utilities;
    return utilities;
}

// Now to the nanosecond, as the generation files carry their bumps' times.
std::timespec PreciseNow() {
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// An empty path and a failed stat both give nothing, so callers handle "no path" and "no file" in
// one test. The nanoseconds are kept because NotBefore compares them.
std::optional<std::timespec> ModificationTime(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_mtim;
}

// Seconds decide first, nanoseconds only when the seconds are equal: 11 s 0 ns against 10 s 900 ns
// is true, 10 s 499 ns against 10 s 500 ns is false. Equal times count as true, so a site write
// with exactly the entry's time makes that entry stale.
bool NotBefore(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

// The instance folders of the query cache found inside their site's folder (ResolvePathByLocation), by the folder
// they were resolved in and the block: the cache makes these folders itself, never as links, so a folder once found
// inside stays so, and a lookup on every cacheable block of every page need not walk the path again. Process-wide.
class CheckedFolders {
public:
    // Returns the resolved folder of a block, from the map when it is there. The location folder
    // is part of the key, so equal feature and instance ids under different location folders stay
    // apart.
    std::string Of(const FileManagement& files, long featureId, long queryInstanceId) {
        const std::string location = files.LocationFolder(FileLocationQueryCache);
        if (location.empty()) {
            return {};
        }
        std::string key = location + "|" + std::to_string(featureId) + "|" + std::to_string(queryInstanceId);
        {
            // The lock covers only the map access and is released before the path is resolved, so
            // a slow file system does not hold up other visits. Two threads may then resolve the
            // same block; the later emplace leaves the first entry in place.
            const std::lock_guard lock(mutex_);
            if (const auto found = folders_.find(key); found != folders_.end()) {
                return found->second;
            }
        }
        std::string folder = files.ResolvePathByLocation(
            FormTemplateInstances::GetCacheFolderPath(featureId, queryInstanceId), FileLocationQueryCache);
        const std::lock_guard lock(mutex_);
        // Bounds the memory by dropping everything at once: when 4096 folders are held, the map is
        // emptied and restarts with this one. The cost is only that the dropped folders are
        // resolved again.
        if (folders_.size() >= kMostKept) {
            folders_.clear();
        }
        folders_.emplace(std::move(key), folder);
        return folder;
    }

private:
    static constexpr std::size_t kMostKept = 4096;
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> folders_;
};

// The single instance behind all lookups of the process, which is why the class locks its map.
CheckedFolders& Checked() {
    static CheckedFolders folders;
    return folders;
}

} // namespace

std::string FormTemplateInstances::Md5(std::string_view text) const {
    return Helpers().GetMd5Hash(text);
}

// Accepts exactly 36 characters: 32 digits and ".txt". Since only 0-9 and a-f pass before the
// extension, an accepted name holds no separator or dot segment and can be appended to a folder
// path as it is. Upper-case digits are refused.
bool FormTemplateInstances::IsCacheFileName(std::string_view fileName) {
    constexpr std::string_view kExtension = ".txt";
    if (fileName.size() != 32 + kExtension.size() || !fileName.ends_with(kExtension)) {
        return false;
    }
    for (const char c : fileName.substr(0, 32)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// For feature 12 and instance 7 the result is "12\7\" followed by the file name. The name is not
// checked here; DeleteCacheEntry tests it with IsCacheFileName before calling.
std::string FormTemplateInstances::GetCacheFilePath(long featureId, long queryInstanceId, std::string_view fileName) {
    return GetCacheFolderPath(featureId, queryInstanceId) + "\\" + std::string(fileName);
}

std::string FormTemplateInstances::GetCacheFolderPath(long featureId, long queryInstanceId) {
    return N(featureId) + "\\" + N(queryInstanceId);
}

// Feature 12, instance 7, start 0 gives "12|7|0|" and the two hashes. User, groups, browser types,
// login and associate are left out, so requests that differ only in those share one lookup time
// within this object.
std::string FormTemplateInstances::BlockOf(const CacheKey& key, std::string_view parentHash,
                                           std::string_view cookieHash) {
    return N(key.featureId) + "|" + N(key.queryInstanceId) + "|" + N(key.startPoint) + "|" + std::string(parentHash) +
           "|" + std::string(cookieHash);
}

// Every kind of miss returns nothing, and the caller cannot tell them apart. Besides reading, the
// call records the lookup time that CreateCacheFile2 later looks for, so both calls must go to the
// same object for the entry to carry it.
std::optional<platform::TextStream> FormTemplateInstances::GetCacheFile(const CacheKey& key) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto files = utility ? utility->FileManagement() : nullptr;
    auto site = utility ? utility->Site() : nullptr;
    if (!db || !files || !site) {
        return std::nullopt;
    }
    const std::string parentHash = Md5(key.parentParams);
    const std::string cookieHash = Md5(key.queryCookies);
    const std::string groupHash = Md5(key.userGroups);
    // Taken before the rows are read: a write from here on is newer than the entry rendered after this lookup.
    lookups_[BlockOf(key, parentHash, cookieHash)] = PreciseNow();

    // Each IN list pairs the neutral value with the request's own: user 42 asks for userid IN(0,
    // 42) and so finds both an entry stored for everyone and one stored for that user. Sorting by
    // expiry puts the entry that lasts longest first, which the loop below relies on.
    auto rs = db->RunQuery("SELECT filename, expirydate FROM htmlcache WHERE featureid = " + N(key.featureId) +
                           " AND queryinstanceid = " + N(key.queryInstanceId) + " AND startpoint = " +
                           N(key.startPoint) + " AND parentparamhash IN('', '" + parentHash +
                           "') AND querycookiehash IN('', '" + cookieHash + "') AND userid IN(0, " + N(key.userId) +
                           ") AND usergrouphash IN('', '" + groupHash + "') AND quirkstype IN(0, " +
                           N(key.quirksType) + ") AND ietype IN(0, " + N(key.ieType) + ") AND ielt9type IN(0, " +
                           N(key.ieLt9Type) + ") AND loggedintype IN(0," + N(key.loggedInType) +
                           ") AND associateid IN(0, " + N(key.associateId) + ") ORDER BY expirydate DESC;");
    if (!rs) {
        return std::nullopt;
    }
    std::string taken;
    std::vector<std::string> removed;
    // Only the first row can be taken. If it is expired, the rows after it expire no later and are
    // expired too; if it fails the name test, the others are still removed and the lookup is a
    // miss.
    for (bool first = true; !rs->Eof(); rs->MoveNext(), first = false) {
        std::string fileName = Common::GetFieldStr(rs->Fields()["filename"]);
        // Only the newest entry of a key is served; any other is removed, so a key keeps at most one.
        if (first && IsCacheFileName(fileName) &&
            platform::CDate(rs->Fields()["expirydate"].Value()) > platform::Now()) {
            taken = std::move(fileName);
        } else {
            removed.push_back(std::move(fileName));
        }
    }
    rs->Close();
    // The names were gathered during the read, so these DELETEs run after the recordset on the
    // same table is closed.
    for (const std::string& fileName : removed) {
        DeleteCacheEntry(key.featureId, key.queryInstanceId, fileName);
    }
    if (taken.empty()) {
        return std::nullopt;
    }
    // An empty folder gives an empty path, which ModificationTime turns into a miss; without that
    // test the path would start at the file system's root.
    const std::string folder = Checked().Of(*files, key.featureId, key.queryInstanceId);
    const std::string path = folder.empty() ? std::string() : folder + "/" + taken; // a name of the cache's form
    const auto fileTime = ModificationTime(path);
    if (!fileTime) {
        return std::nullopt; // still being written, or gone: the row stays until a newer entry replaces it
    }
    const std::string lastWrite = Generations::Instance().LastWriteFile("wq_" + N(site->SiteId()));
    // With no generation file there is nothing to compare, and an unexpired entry is served on its
    // expiry alone.
    const auto written = lastWrite.empty() ? std::nullopt : ModificationTime(lastWrite);
    // Example: a block is looked up at 10:00:00, the site is written at 10:00:02 and the entry is
    // finished at 10:00:05. Its file carries 10:00:00, so the write counts as newer and the entry
    // is dropped, although it was completed after the write.
    if (written && NotBefore(*written, *fileTime)) {
        DeleteCacheEntry(key.featureId, key.queryInstanceId, taken); // the site changed since it was rendered
        return std::nullopt;
    }
    try {
        return files->GetFso().OpenTextFile(path, platform::IOMode::ForReading);
    } catch (const Error&) {
        return std::nullopt; // removed since: a miss
    }
}

// Builds the row and opens the temporary file, but leaves inserting the row to the writer. Each
// failure handled here returns a null writer, which the caller must test for and then render
// without caching.
std::unique_ptr<CacheFileWriter> FormTemplateInstances::CreateCacheFile2(const CacheKey& key, long ttl,
                                                                         bool parentParamsRequired,
                                                                         bool cookiesRequired) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto files = utility ? utility->FileManagement() : nullptr;
    if (!db || !files) {
        return nullptr;
    }
    // A probe that is set replaces the real measurement. The limit itself is refused: 0.5 gives no
    // writer, 0.6 does.
    const double freeSpace = freeSpace_ ? freeSpace_() : files->GetAvailableSpace();
    if (freeSpace <= 0.5) {
        return nullptr;
    }
    // Lower case matters: IsCacheFileName refuses upper-case digits, so such an entry would be
    // discarded at its next lookup and its file left behind.
    std::string name = platform::LCase(platform::Guid::New().Compact()) + ".txt";
    const std::string parentHash = Md5(key.parentParams);
    const std::string cookieHash = Md5(key.queryCookies);

    auto row = utility->DataBases()->GetInsertUpdateQueryBuilder();
    row->TableName("htmlcache");
    row->AddLongUpdateParam("featureid", key.featureId);
    row->AddLongUpdateParam("queryinstanceid", key.queryInstanceId);
    row->AddLongUpdateParam("startpoint", key.startPoint);
    // A hash left out of the row keeps the entry open to any value of that part. A block that does
    // not depend on the cookies is thus found again by a request with different ones.
    if (parentParamsRequired) {
        row->AddStringUpdateParam("parentparamhash", parentHash);
    }
    if (cookiesRequired) {
        row->AddStringUpdateParam("querycookiehash", cookieHash);
    }
    row->AddLongUpdateParam("userid", key.userId);
    // The group hash is stored whenever the key names groups. A caller whose output does not
    // depend on them has to pass an empty text, as no flag controls this part.
    if (!key.userGroups.empty()) {
        row->AddStringUpdateParam("usergrouphash", Md5(key.userGroups));
    }
    row->AddLongUpdateParam("quirkstype", key.quirksType);
    row->AddLongUpdateParam("ietype", key.ieType);
    row->AddLongUpdateParam("ielt9type", key.ieLt9Type);
    // "n" is the interval code for minutes ("m" would mean months), so a ttl of 30 at 10:00
    // expires at 10:30.
    row->AddDateUpdateParam("expirydate", platform::DateAdd("n", ttl, platform::Now()));
    row->AddLongUpdateParam("loggedintype", key.loggedInType);
    row->AddLongUpdateParam("associateid", key.associateId);
    row->AddStringUpdateParam("filename", name);

    // The file carries the time of this visit's lookup of the block, else the time it is begun.
    const auto lookup = lookups_.find(BlockOf(key, parentHash, cookieHash));
    // Both hashes are used to find the time even when the row omits them, because GetCacheFile
    // recorded it under both. Without a preceding lookup of the same block, the current time
    // stands in.
    const std::timespec time = lookup != lookups_.end() ? lookup->second : PreciseNow();

    const std::string folder =
        files->ResolvePathByLocation(GetCacheFolderPath(key.featureId, key.queryInstanceId), FileLocationQueryCache);
    // Without this return, an empty folder would make the file path below begin at the root.
    if (folder.empty()) {
        return nullptr;
    }
    try {
        files->CreateFolderPath(folder);
        auto stream = files->GetFso().CreateTextFile(folder + "/" + CacheFileWriter::TemporaryName(name), true);
        // The writer takes over the name, stream, database and row; none of them may be used here
        // afterwards. The temporary name was derived from the name before this move.
        return std::make_unique<CacheFileWriter>(folder, std::move(name), std::move(stream), std::move(db),
                                                 std::move(row), time);
    } catch (const Error&) {
        return nullptr; // a file that cannot be made: the block is rendered without caching
    }
}

std::unique_ptr<CacheFileWriter> FormTemplateInstances::CreateCacheFile(const CacheKey&, long) {
    return nullptr;
}

void FormTemplateInstances::DeleteCache() {}

void FormTemplateInstances::ClearCache() {
    // One UPDATE without a WHERE clause reaches all rows of the site's table. Moving the expiry a
    // full day back makes the lookup's "later than now" test fail at once, without deleting any
    // file here.
    if (auto db = Utility() ? Utility()->SiteDB() : nullptr) {
        db->ExecuteQuery("UPDATE htmlcache SET expirydate = '" +
                         Common::SqlDateTime(platform::Variant(platform::DateAdd("d", -1, platform::Now()))) + "';");
    }
}

bool FormTemplateInstances::WriteQueryCookieOk(long instanceType) const {
    return instanceType == QueryInstanceTypeTextEmbed;
}

// A type that is not listed does not read the cookie, so a new placement type that needs it must
// be added here. Text embeds are the one type that may also write it.
bool FormTemplateInstances::ReadQueryCookieOk(long instanceType) const {
    switch (instanceType) {
    case QueryInstanceTypeTextEmbed:
    case QueryInstanceTypeNavOverride:
    case QueryInstanceTypeFormRecordEmbed:
    case QueryInstanceTypeForumRecordEmbed:
    case QueryInstanceTypeFormFieldDefault:
        return true;
    default:
        return false;
    }
}

// Removes the file first, then the row that names it. The returned row count matters to
// DeleteInstanceCacheEntries, which ends its loop when a whole pass adds up to 0; a missing
// database or file service also returns 0.
long FormTemplateInstances::DeleteCacheEntry(long featureId, long queryInstanceId, std::string_view fileName) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto files = utility ? utility->FileManagement() : nullptr;
    if (!db || !files) {
        return 0;
    }
    // A name of another form names no file of the cache: only its row goes.
    if (IsCacheFileName(fileName)) {
        files->DeleteFileByLocation(GetCacheFilePath(featureId, queryInstanceId, fileName), FileLocationQueryCache);
    }
    // The name comes from a stored row and may hold any text, including quotes, so it is escaped
    // before it enters the statement.
    return db->ExecuteQuery("DELETE FROM htmlcache WHERE featureid = " + N(featureId) +
                            " AND queryinstanceid = " + N(queryInstanceId) + " AND filename = '" +
                            Common::SqlEscape(platform::Variant(std::string(fileName))) + "';");
}

// The features are read before the rows are deleted, because the rows are the only record here of
// which folders exist. Rows of features 3, 3 and 8 lead to two folder deletions, one under 3 and
// one under 8. An instance without rows leaves the folders untouched.
void FormTemplateInstances::DeleteInstanceCache(long queryInstanceId) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto files = utility ? utility->FileManagement() : nullptr;
    if (!db || !files) {
        return;
    }
    auto rs = db->RunQuery("SELECT DISTINCT featureid FROM htmlcache WHERE queryinstanceid = " + N(queryInstanceId) +
                           " ORDER BY featureid;");
    std::vector<long> features;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        features.push_back(Common::ToLong(rs->Fields()["featureid"].Value(), 0));
    }
    if (rs) {
        rs->Close();
    }
    if (features.empty()) {
        return;
    }
    // The rows go before the folders, so a lookup that starts in between finds no row pointing at
    // a file about to vanish.
    db->ExecuteQuery("DELETE FROM htmlcache WHERE queryinstanceid = " + N(queryInstanceId) + ";");
    for (const long featureId : features) {
        files->DeleteFolderByLocation(GetCacheFolderPath(featureId, queryInstanceId), FileLocationQueryCache);
    }
}

void FormTemplateInstances::DeleteInstanceCacheEntries(long queryInstanceId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // The shutdown test runs between passes, so a long removal can stop after at most 50 more
    // rows; what remains stays in the table.
    while (db && !Utility()->IsShutDown()) {
        // No offset is needed, since each pass deletes what it read: 120 entries take passes of
        // 50, 50 and 20, and a fourth finds nothing and returns.
        auto rs = db->RunQuery("SELECT featureid, filename FROM htmlcache WHERE queryinstanceid = " +
                               N(queryInstanceId) + " LIMIT 50;");
        if (!rs || rs->Eof()) {
            return;
        }
        long removed = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            removed += DeleteCacheEntry(Common::ToLong(rs->Fields()["featureid"].Value(), 0), queryInstanceId,
                                        Common::GetFieldStr(rs->Fields()["filename"]));
        }
        rs->Close();
        if (removed <= 0) {
            return; // rows that no DELETE matches (a NULL file name) would be found again and again
        }
    }
}

} // namespace wq
