/*
 * Builds the SQL behind a site's forums, kept in one table where a thread is a root row plus the
 * rows carrying its id as threadid. The listing methods don't fetch rows themselves: they compose
 * a counting or id-collecting statement and a results statement and give both to a PagingInfo.
 * Root rows also cache the latest posting ids and posting counts, which the thread list reads, so
 * a change to a posting's removed or published state has to be followed by UpdateThreadCounts.
 * CreateElement inserts a bare row, and the ForumElement it returns stores the content and
 * triggers that recount. Temporary folders are tied to a user through an assignment record that is
 * checked before a folder is handed back.
 */
#include "core/search/Forum.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/search/ForumElement.h"
#include "core/search/PagingInfo.h"
#include "core/search/SearchString.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/users/User.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"

namespace wq {
namespace {

// The query instances embedded in a posting's body (QueryInstanceTypeForumRecordEmbed).
constexpr long kForumRecordEmbedInstanceType = 8;

// Whole numbers are the one form in which ids enter the statements, so an id can't bring quotes or
// other SQL text with it.
std::string Id(long value) {
    return std::to_string(value);
}

// The author's name: a registered user's from security, a guest's as given.
constexpr std::string_view kAuthorColumns =
    "CASE WHEN s.userid IS NULL THEN 0 ELSE -1 END AS registereduser, "
    "CASE WHEN s.userid IS NULL THEN f.postername "
    "ELSE TRIM(CONCAT(s.title, ' ', s.firstname, ' ', s.lastname)) END AS postername ";

} // namespace

// Empty until a search has run, and overwritten by the next search on the same object, so read it
// right after GetSearchResultsView.
std::string Forum::SearchString() {
    return searchString_;
}

// IF NOT EXISTS makes a repeated call harmless, but it also means that a column added here doesn't
// reach a table that already exists. The latest ids and the counts have no default and stay NULL
// until RecountThread fills them on the root row. Flags are tested against -1 in this class's
// queries, so a row written with 1 would count as neither published nor a thread root.
void Forum::CreateDbTables(long siteId) {
    auto utility = Utility();
    if (!utility) {
        return;
    }
    // ipaddress holds an IPv6 address in full (45 characters).
    utility->SiteDB()->ExecuteQuery_WithSiteId(
        siteId, "CREATE TABLE IF NOT EXISTS forum(elementid INT AUTO_INCREMENT, threadid INT DEFAULT 0 NOT NULL, "
                "parentid INT DEFAULT 0 NOT NULL, userid INT DEFAULT 0 NOT NULL, "
                "title VARCHAR(255) DEFAULT '' NOT NULL, text LONGTEXT, "
                "date DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, published BOOL DEFAULT 0 NOT NULL, "
                "featureid INT DEFAULT 0 NOT NULL, removed BOOL DEFAULT 0 NOT NULL, "
                "subscribersmailed BOOL DEFAULT 0 NOT NULL, newposting BOOL DEFAULT 0 NOT NULL, "
                "postername VARCHAR(255) DEFAULT '' NOT NULL, richtextposting BOOL DEFAULT 0 NOT NULL, "
                "ipaddress VARCHAR(45) DEFAULT '' NOT NULL, latestelementid INT, latestpublishedelementid INT, "
                "postings INT, publishedpostings INT, threadroot BOOL DEFAULT 0 NOT NULL, PRIMARY KEY (elementid), "
                "INDEX threadid_idx(threadid), INDEX featureid_idx(featureid), INDEX threadroot_idx(threadroot) );");
}

// Without a utility, visit or user the answer is false, so the thread and search views fall back
// to published postings.
bool Forum::CurrentUserMayModerate(long featureId) {
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    auto user = visit ? visit->CurrentUser() : nullptr;
    return user && user->HasPermission(featureId, "Moderate Articles");
}

std::shared_ptr<PagingInfo> Forum::GetThreadsView2(long featureId, bool published, long pageSize, long startPoint) {
    // The same filter goes into the count and the results, on alias f, the thread's root row. A
    // removed or unpublished root therefore hides its whole thread from the list, whatever state
    // its replies are in.
    const std::string selection =
        "WHERE f.removed = 0 AND f.featureid = " + Id(featureId) + " " + (published ? "AND f.published = -1 " : "");
    const std::string totalQuery =
        "SELECT COUNT(*) AS totalrecords FROM forum f " + selection + " AND f.threadroot = -1;";
    // Row f supplies the thread's title and count, row f1 its latest posting with date and author.
    // With root 10, published reply 11 and unpublished reply 12, the full list joins f1 = 12 and
    // shows 3 postings, while the published list joins f1 = 11 and shows 2. There is no threadroot
    // test here: the inner join does that work, because RecountThread writes the latest ids to
    // root rows, and a reply's NULL matches no elementid.
    const std::string resultsQuery =
        std::string("SELECT f.threadid, f.title AS threadtitle, f.published, f1.date, f.") +
        (published ? "publishedpostings" : "postings") +
        " AS postings, CASE WHEN s.userid IS NULL THEN 0 ELSE -1 END AS registereduser, "
        "CASE WHEN s.userid IS NULL THEN f1.postername "
        "ELSE TRIM(CONCAT(s.title, ' ', s.firstname, ' ', s.lastname)) END AS postername "
        "FROM forum f INNER JOIN forum f1 ON " +
        (published ? "f.latestpublishedelementid = f1.elementid " : "f.latestelementid = f1.elementid ") +
        "LEFT JOIN security s ON f1.userid = s.userid " + selection + "ORDER BY f1.date DESC ";
    auto paging = std::make_shared<PagingInfo>();
    paging->ConfigureLimit(Utility().get(), totalQuery, resultsQuery, pageSize, startPoint);
    return paging;
}

std::shared_ptr<PagingInfo> Forum::GetThreadView(long featureId, long threadId, long pageSize, long startPoint,
                                                 long elementId, bool orderAsc) {
    // Decided once per call and built into the id query, so the ids collected for paging already
    // leave out what this user may not see.
    const bool moderator = CurrentUserMayModerate(featureId);
    // This statement collects the ids of all visible postings in the thread. The results statement
    // then loads full rows for the ids that take the place of @INLIST, so long texts aren't read
    // just to count pages.
    std::string totalQuery = "SELECT forum.elementid FROM forum WHERE forum.featureid=" + Id(featureId) +
                             " AND forum.threadid=" + Id(threadId) + " AND forum.removed = 0 " +
                             (moderator ? "" : "AND forum.published = -1 ") + "ORDER BY forum.elementid ";
    std::string resultsQuery = "SELECT f.elementid, f.title AS elementtitle, f.text, f.date, f.published, "
                               "f.richtextposting, f.ipaddress, " +
                               std::string(kAuthorColumns) +
                               "FROM forum f LEFT JOIN security s ON f.userid = s.userid "
                               "WHERE f.elementid IN (@INLIST) ORDER BY f.date";
    // Both statements end in their ORDER BY column, so DESC can simply be appended. They must turn
    // together: the first order decides which postings fall on a page, the second how they stand
    // within it.
    if (!orderAsc) {
        totalQuery += " DESC ";
        resultsQuery += " DESC ";
    }
    totalQuery += ";";
    resultsQuery += ";";
    auto paging = std::make_shared<PagingInfo>();
    // The column name tells the paging which field of the first statement holds the ids, so it has
    // to match the column selected there.
    paging->Configure(Utility().get(), totalQuery, resultsQuery, "elementid", pageSize, startPoint, elementId);
    return paging;
}

std::shared_ptr<PagingInfo> Forum::GetSearchResultsView(long featureId, long pageSize, long startPoint,
                                                        std::string_view searchString, bool advanced,
                                                        std::string_view allWords, std::string_view exactPhrase,
                                                        std::string_view anyWords, std::string_view withoutWords) {
    auto utility = Utility();
    if (!utility) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Forum", "The forum is shut down");
    }
    const bool moderator = CurrentUserMayModerate(featureId);
    auto parser = utility->DataBases()->GetSearchString();
    // The field names are qualified with forum because the parsed condition is placed in the id
    // query, where the searched table has no alias and f1 also has a title and a text. Renaming
    // the table there without changing these would make the condition fail or test the wrong row.
    parser->AddField("title", "forum.title", false, 0, "");
    parser->AddField("text", "forum.text", false, 0, "");
    if (advanced) {
        parser->Advanced(true);
        parser->AllWords(allWords);
        parser->ExactPhrase(exactPhrase);
        parser->AnyWords(anyWords);
        parser->WithoutWords(withoutWords);
    }
    // Fields, parts and phrase all have to be set before Parse, which turns them into the
    // condition. The phrase is copied out before ShutDown, while the parser is still usable.
    parser->SetSearchString(searchString);
    const std::string condition = parser->Parse();
    searchString_ = parser->Phrase();
    parser->ShutDown();

    // The join finds the thread's root: for reply 12 with threadid 10, f1 is row 10. This lets a
    // removed root, or for non-moderators an unpublished one, exclude its replies, whose own rows
    // don't record the root's state. When the phrase yields no condition, featureid=0 is added
    // beside the real feature id, say 5; no row can satisfy both, so a blank search finds nothing
    // instead of the whole forum.
    const std::string totalQuery =
        "SELECT forum.elementid FROM forum INNER JOIN forum f1 ON forum.threadid = f1.elementid "
        "WHERE forum.featureid=" +
        Id(featureId) + " AND forum.removed = 0 AND f1.removed = 0 " +
        (moderator ? "" : "AND forum.published = -1 AND f1.published = -1 ") +
        (condition.empty() ? std::string("AND forum.featureid=0 ") : "AND " + condition + " ") +
        "ORDER BY forum.date DESC;";
    const std::string resultsQuery = "SELECT f.title, f.text, f.date, f.threadid, f.elementid, f.published, " +
                                     std::string(kAuthorColumns) +
                                     "FROM forum f LEFT JOIN security s ON f.userid = s.userid "
                                     "WHERE f.elementid IN (@INLIST) ORDER BY f.date DESC;";
    auto paging = std::make_shared<PagingInfo>();
    paging->Configure(utility.get(), totalQuery, resultsQuery, "elementid", pageSize, startPoint, 0);
    return paging;
}

// Removed and unpublished postings are returned too, so callers must judge visibility themselves.
// A null result means the manager has no utility or the query gave none, and an empty recordset
// means the posting isn't in this forum.
std::shared_ptr<platform::Recordset> Forum::GetElementRs(long featureId, long elementId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery("SELECT * FROM forum WHERE featureid=" + Id(featureId) + " AND elementid=" +
                             Id(elementId) + ";")
              : nullptr;
}

std::shared_ptr<ForumElement> Forum::CreateElement(long featureId, std::string_view replyPrefix, long parentId,
                                                   long threadId, long userId, std::string_view posterName,
                                                   bool isRichTextPosting, std::string_view ipAddress) {
    auto utility = Utility();
    if (!utility) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Forum", "The forum is shut down");
    }
    std::string title;
    // A thread id above 0 means a reply. With prefix "Re:", the title "Hello" becomes "Re: Hello",
    // and "Re: Hello" stays as it is, so prefixes don't pile up along a chain of replies. If the
    // parent isn't in this forum the title stays empty for the caller to set.
    if (threadId > 0) {
        auto rs = GetElementRs(featureId, parentId);
        if (rs && !rs->Eof()) {
            title = platform::CStr(rs->Fields()["title"].Value());
            if (title.size() <= replyPrefix.size() || title.compare(0, replyPrefix.size(), replyPrefix) != 0) {
                title = std::string(replyPrefix) + " " + title;
            }
        }
    }
    auto db = utility->SiteDB();
    auto builder = utility->DataBases()->GetQueryBuilder();
    builder->AddBoolField("newposting", true);
    builder->AddStringField("title", title);
    builder->AddLongField("featureid", featureId);
    builder->AddLongField("threadid", threadId);
    builder->AddLongField("parentid", parentId);
    builder->AddLongField("userid", userId);
    builder->AddStringField("postername", posterName);
    builder->AddDateField("date", platform::Now());
    builder->AddBoolField("richtextposting", isRichTextPosting);
    builder->AddStringField("ipaddress", ipAddress);
    // A result of 0 or less means that no row was made; the caller then gets an element with id 0,
    // which loads as an empty posting, not a null pointer.
    const long elementId = static_cast<long>(builder->ExecuteSiteInsert(*db, "forum"));
    if (elementId <= 0) {
        return GetElement(featureId, 0);
    }
    // A new thread's root must carry its own id as threadid, and that id is known only after the
    // insert. Row 57 is thus inserted with no thread and then set to threadid 57 and threadroot
    // -1, which is what the thread count, the search join and the recount rely on.
    if (threadId <= 0) {
        db->ExecuteQuery("UPDATE forum SET threadid = " + Id(elementId) + ", threadroot = -1 WHERE elementid=" +
                         Id(elementId) + ";");
    }
    DeletePostingInstances(featureId, elementId);
    return GetElement(featureId, elementId);
}

// No query runs here. The element reads its row on first use, so an unknown id shows up later as
// ElementId() 0.
std::shared_ptr<ForumElement> Forum::GetElement(long featureId, long elementId) {
    auto element = std::make_shared<ForumElement>();
    element->Configure(Utility().get(), featureId, elementId);
    return element;
}

void Forum::DeleteElement(long featureId, long elementId) {
    auto utility = Utility();
    if (!utility) {
        return;
    }
    auto db = utility->SiteDB();
    // The lookup proves that the posting belongs to this forum and yields the thread to recount;
    // the default 0 for no match ends the call without a change. Removing a root doesn't mark its
    // replies: they keep removed = 0 and are hidden from the list and the search through the root.
    const long threadId = utility->DataBases()->GetLongFromQuery(
        "SELECT threadid FROM forum WHERE featureid=" + Id(featureId) + " AND elementid=" + Id(elementId) + ";",
        "threadid", db.get(), 0);
    if (threadId > 0) {
        db->ExecuteQuery("UPDATE forum SET removed = -1 WHERE featureid=" + Id(featureId) +
                         " AND elementid=" + Id(elementId) + ";");
        UpdateThreadCounts(threadId);
    }
}

// One pass counts all postings that aren't removed, the other just the published ones, each
// filling its own pair of columns. Call it after the posting's row is updated, since both passes
// read the stored flags.
void Forum::UpdateThreadCounts(long threadId) {
    RecountThread(threadId, false);
    RecountThread(threadId, true);
}

void Forum::RecountThread(long threadId, bool published) {
    auto utility = Utility();
    if (!utility) {
        return;
    }
    auto db = utility->SiteDB();
    // Ids are assigned in rising order, so the highest one is the latest posting. COALESCE covers
    // a thread with nothing left to count, where MAX gives NULL and the conversion below needs a
    // number.
    auto rs = db->RunQuery("SELECT COALESCE(MAX(elementid), 0) AS elementid, COUNT(*) AS postings FROM forum WHERE "
                           "threadid = " +
                           Id(threadId) + " AND removed = 0 " + (published ? "AND published = -1 " : "") +
                           "ORDER BY date DESC LIMIT 1;");
    long latest = 0;
    long postings = 0;
    if (rs && !rs->Eof()) {
        latest = platform::CLng(rs->Fields()["elementid"].Value());
        postings = platform::CLng(rs->Fields()["postings"].Value());
    }
    // The word selects the columns: empty gives latestelementid and postings, "published" gives
    // latestpublishedelementid and publishedpostings. A latest id of 0 matches no posting, so such
    // a thread drops out of the list's inner join.
    const std::string word = published ? "published" : "";
    db->ExecuteQuery("UPDATE forum SET latest" + word + "elementid = " + Id(latest) + ", " + word +
                     "postings = " + Id(postings) + " WHERE elementid = " + Id(threadId) + ";");
}

void Forum::DeletePostingInstances(long featureId, long elementId) {
    auto utility = Utility();
    if (!utility) {
        return;
    }
    // A site without query tables has no placed queries to delete.
    Visit* visit = utility->GetVisit();
    if (!visit || !utility->DataBases()->TableExists("wq_" + Id(visit->ContextSiteId()), "formtemplateinstance")) {
        return;
    }
    utility->Features()->FormTemplateInstances()->DeleteUnreferencedInstances(
        "forum", "text", "elementid", elementId, featureId, kForumRecordEmbedInstanceType, elementId, false, false);
}

// Creation, lookup and the posting's takeover of the files all build the path here, so they can't
// drift apart.
std::string Forum::TemporaryFolderPath(long featureId, long number) {
    return Id(featureId) + "\\elements\\temp\\" + Id(number);
}

bool Forum::TemporaryFolderIsCurrentUsers(long number) {
    auto utility = Utility();
    Visit* visit = utility ? utility->GetVisit() : nullptr;
    auto user = visit ? visit->CurrentUser() : nullptr;
    const long userId = user ? user->UserId() : 0;
    // The user test comes before the lookup for a reason: folders made by guests are recorded
    // under user 0, so asking for user 0 would let one guest match another's folder.
    return number > 0 && userId > 0 &&
           utility->Features()->TempAssignExists(ForumTempFolderTempAssignType, number, userId);
}

std::shared_ptr<FileFolder> Forum::CreateTemporaryRecordFileFolder(long featureId) {
    auto utility = Utility();
    Visit* visit = utility ? utility->GetVisit() : nullptr;
    if (!visit) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Forum", "The forum is shut down");
    }
    // The number names the folder and also keys the assignment, which is recorded before the
    // folder is made.
    const long number = visit->Site()->GetUniqueNumber();
    auto user = visit->CurrentUser();
    // The folder is the user's: only he may take it up again (a guest's cannot be).
    utility->Features()->AddTempAssign(ForumTempFolderTempAssignType, number, user ? user->UserId() : 0);
    return utility->FileManagement()->GetOrCreateRelativeFolder(TemporaryFolderPath(featureId, number), false);
}

std::shared_ptr<FileFolder> Forum::GetTemporaryRecordFileFolder(long featureId, long folderName) {
    // Someone else's folder and one that doesn't exist give the same null result. A true answer
    // also proves that the utility is present, so it can be used below without another test.
    if (!TemporaryFolderIsCurrentUsers(folderName)) {
        return nullptr;
    }
    return Utility()->FileManagement()->RelativeFolderExists(TemporaryFolderPath(featureId, folderName), false);
}

// Registering, unregistering and the query must use the same notification type, or a registration
// could be neither found nor removed.
void Forum::RegForPostingNotifications(long featureId, long userId) {
    if (auto utility = Utility()) {
        utility->Features()->AddUpdateNotification(featureId, userId, ForumPostingNotificationType);
    }
}

void Forum::UnregFromPostingNotifications(long featureId, long userId) {
    if (auto utility = Utility()) {
        utility->Features()->RemoveUpdateNotification(featureId, userId, ForumPostingNotificationType);
    }
}

bool Forum::HasRegForPostingNotifications(long featureId, long userId) {
    auto utility = Utility();
    return utility && utility->Features()->HasUpdateNotification(featureId, userId, ForumPostingNotificationType);
}

} // namespace wq
