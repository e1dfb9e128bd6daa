#pragma once
// The forums of a site. A forum is a feature of the forum component (800); its postings are rows of the site table
// forum: a thread is a root posting and the replies whose thread id is the root's element id. The manager creates the
// table, lists threads (count paging), shows a thread and searches the postings (id-list paging), creates and removes
// postings, keeps the per-thread counts the thread list shows, hands out temporary file folders for postings being
// written (each bound to the user it was made for) and registers users for posting notifications.
// Ids reach the statements as whole numbers, texts through the escaping helpers.

#include "core/common/Manager.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class FileFolder;
class ForumElement;
class PagingInfo;

class Forum : public Manager {
public:
    // The phrase of the last GetSearchResultsView as the parser reports it.
    virtual std::string SearchString();
    // Creates the site's forum table when missing.
    virtual void CreateDbTables(long siteId);
    // The forum's threads, newest activity first (count paging); only published ones when asked.
    virtual std::shared_ptr<PagingInfo> GetThreadsView2(long featureId, bool published, long pageSize,
                                                        long startPoint);
    // One thread's postings (published only unless the user may moderate); with an element id, the page holding it.
    virtual std::shared_ptr<PagingInfo> GetThreadView(long featureId, long threadId, long pageSize = 10,
                                                      long startPoint = 0, long elementId = 0, bool orderAsc = true);
    // A new posting (unpublished, no body: the caller sets them and calls ForumElement.Update); a reply takes the
    // title of the posting replied to, behind the prefix.
    virtual std::shared_ptr<ForumElement> CreateElement(long featureId, std::string_view replyPrefix, long parentId,
                                                        long threadId, long userId, std::string_view posterName,
                                                        bool isRichTextPosting, std::string_view ipAddress);
    virtual std::shared_ptr<ForumElement> GetElement(long featureId, long elementId);
    // Marks the posting removed (rows are never deleted) and recounts its thread; nothing for one not in the forum.
    virtual void DeleteElement(long featureId, long elementId);
    // The forum's postings matching the phrase (or the parts), newest first; removed threads never, and for
    // non-moderators only published postings of published threads.
    virtual std::shared_ptr<PagingInfo> GetSearchResultsView(long featureId, long pageSize, long startPoint,
                                                             std::string_view searchString = {}, bool advanced = false,
                                                             std::string_view allWords = {},
                                                             std::string_view exactPhrase = {},
                                                             std::string_view anyWords = {},
                                                             std::string_view withoutWords = {});
    // A new temporary folder for the files of a posting being written, bound to the current user.
    virtual std::shared_ptr<FileFolder> CreateTemporaryRecordFileFolder(long featureId);
    // The temporary folder of the number when it exists and was made for the current user; else nullptr.
    virtual std::shared_ptr<FileFolder> GetTemporaryRecordFileFolder(long featureId, long folderName);
    virtual void RegForPostingNotifications(long featureId, long userId);
    virtual void UnregFromPostingNotifications(long featureId, long userId);
    virtual bool HasRegForPostingNotifications(long featureId, long userId);

    // internal
    void UpdateThreadCounts(long threadId);
    void DeletePostingInstances(long featureId, long elementId);
    std::shared_ptr<platform::Recordset> GetElementRs(long featureId, long elementId);
    // "<feature>\elements\temp\<number>", the relative path of a temporary folder.
    static std::string TemporaryFolderPath(long featureId, long number);
    // Whether the temporary folder of the number was made for the current user (a registered one).
    bool TemporaryFolderIsCurrentUsers(long number);

private:
    bool CurrentUserMayModerate(long featureId);
    void RecountThread(long threadId, bool published);

    std::string searchString_;
};

} // namespace wq
