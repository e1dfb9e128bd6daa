// The forum on the set-up's root site: its table, threads and replies with their titles and counts, the lists,
// thread pages and searches as moderators and others see them, the rights of a save (outside a web request, per
// rich-text right, by a stranger), temporary folders bound to their user and moved into a posting, and the posting
// notifications.

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/ForumFixture.h"
#include "tests/support/SchemaProbe.h"
#include "tests/support/StatementLog.h"

#include "core/request/files/FileFolder.h"
#include "core/search/Forum.h"
#include "core/search/ForumElement.h"
#include "core/search/PagingInfo.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Works from two sides: postings are saved and read through visits opened for a given user, so the
// rights of that user apply, while the stored rows are checked through Admin() straight from the
// database. Tests compare against the ids that Post returns, since the table's auto-increment
// keeps counting after a DELETE.
class ForumTest : public ForumSiteTest {
protected:
    // An empty table before each test matters because lists and searches are compared as whole
    // results; a posting left by an earlier test would appear in them as an extra row.
    void SetUp() override { Admin().Exec("DELETE FROM " + Db() + ".forum"); }

    // A posting saved by the user: a new thread (parent 0) or a reply.
    static long Post(long userId, long parentId, long threadId, const std::string& title, const std::string& text,
                     bool published, const std::string& posterName = "") {
        // Each posting gets its own visit, so one test can post as several users in turn. A user
        // id of 0 is a guest, who is then known by posterName.
        auto visit = WebVisit(userId, forum);
        auto element = visit->Features()->Forum()->CreateElement(forum, "Re:", parentId, threadId, userId, posterName,
                                                                 true, "2001:db8::1234:5678:9abc:def0");
        // Checked before the setters run, so a failure while creating the element is told apart
        // from a failure while saving it.
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        element->Title(title);
        element->Text(text);
        element->Published(published);
        element->Update();
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        return element->ElementId();
    }
    // Reads the stored row, not the object in memory. The columns come back joined by "|", with a
    // true BOOL shown as -1 and a false one as 0; an id without a row fails at at(0).
    static std::string Row(long elementId, const std::string& columns) {
        return Admin().Rows("SELECT " + columns + " FROM " + Db() + ".forum WHERE elementid = " + N(elementId))
            .at(0);
    }
    // "id:title" of each row of the page, in order.
    static std::vector<std::string> Rows(PagingInfo& paging, const std::string& idColumn,
                                         const std::string& titleColumn) {
        // A missing recordset gives an empty list, the same as one without rows. The loop moves
        // the recordset to its end, and the id and title columns are parameters because the thread
        // list, thread page and search name them differently.
        std::vector<std::string> rows;
        for (auto rs = paging.GetResultsRs(); rs && !rs->Eof(); rs->MoveNext()) {
            rows.push_back(platform::CStr(rs->Fields()[std::string_view(idColumn)].Value()) + ":" +
                           platform::CStr(rs->Fields()[std::string_view(titleColumn)].Value()));
        }
        return rows;
    }
};

// 45 characters hold the longest text form of an IPv6 address, one with an embedded IPv4 part; a
// full one without it takes 39. The address that Post saves has 29 and must come back uncut.
TEST_F(ForumTest, TheTableIsMadeOnceWithRoomForIpv6Addresses) {
    EXPECT_EQ(SchemaProbe().Column(Db(), "forum", "ipaddress"), "varchar(45)|''|NO");
    EXPECT_EQ(SchemaProbe().Index(Db(), "forum", "threadroot_idx"), "threadroot");
    auto visit = SiteDatabaseFixture::SiteVisit(site);
    StatementLog log(Admin());
    visit->Features()->Forum()->CreateDbTables(site); // already there: nothing changes
    // Exactly one statement is expected, compared word for word, so a changed column, default or
    // index has to be changed here as well. IF NOT EXISTS leaves an existing table as it is and
    // would not add a new column to it.
    EXPECT_THAT(log.Statements("CREATE TABLE"),
                ElementsAre("CREATE TABLE IF NOT EXISTS forum(elementid INT AUTO_INCREMENT, threadid INT DEFAULT 0 NOT "
                            "NULL, parentid INT DEFAULT 0 NOT NULL, userid INT DEFAULT 0 NOT NULL, title VARCHAR(255) "
                            "DEFAULT '' NOT NULL, text LONGTEXT, date DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, "
                            "published BOOL DEFAULT 0 NOT NULL, featureid INT DEFAULT 0 NOT NULL, removed BOOL DEFAULT 0 "
                            "NOT NULL, subscribersmailed BOOL DEFAULT 0 NOT NULL, newposting BOOL DEFAULT 0 NOT NULL, "
                            "postername VARCHAR(255) DEFAULT '' NOT NULL, richtextposting BOOL DEFAULT 0 NOT NULL, "
                            "ipaddress VARCHAR(45) DEFAULT '' NOT NULL, latestelementid INT, latestpublishedelementid "
                            "INT, postings INT, publishedpostings INT, threadroot BOOL DEFAULT 0 NOT NULL, PRIMARY KEY "
                            "(elementid), INDEX threadid_idx(threadid), INDEX featureid_idx(featureid), INDEX "
                            "threadroot_idx(threadroot) )"));
    EXPECT_FALSE(visit->IsShutDown());
    const long root = Post(memberId, 0, 0, "Hello", "Text", true);
    EXPECT_EQ(Row(root, "ipaddress"), "2001:db8::1234:5678:9abc:def0");
}

// The counts are kept in the row of the thread's root, so a save or deletion of a reply also has
// to update that row.
TEST_F(ForumTest, RepliesTakeTheirTitleAndTheThreadKeepsItsCounts) {
    const long root = Post(memberId, 0, 0, "Holiday", "Where to?", true);
    // A new thread is passed in with thread 0, but its stored threadid is its own elementid, which
    // is what replies then pass as their thread.
    EXPECT_EQ(Row(root, "threadid, threadroot, parentid, published, newposting, userid"),
              N(root) + "|-1|0|-1|0|" + N(memberId));
    const long reply = Post(memberId, root, root, "", "The sea.", true);
    // The parent is the reply, the thread still the root. The title expected below is "Re:
    // Holiday" again, so the prefix does not pile up with the depth of the reply.
    const long replyToReply = Post(webmasterId, reply, root, "", "The hills.", true);
    const long guest = Post(0, root, root, "", "Guest words.", false, "A guest");
    EXPECT_EQ(Row(reply, "title, threadroot, threadid"), "Re: Holiday|0|" + N(root));
    EXPECT_EQ(Row(replyToReply, "title"), "Re: Holiday");
    EXPECT_EQ(Row(guest, "title, published, postername"), "Re: Holiday|0|A guest");
    // A title that is nothing but the prefix is still given one in its reply: "Re:" becomes "Re:
    // Re:".
    const long bare = Post(memberId, 0, 0, "Re:", "Just the prefix.", true);
    EXPECT_EQ(Row(Post(memberId, bare, bare, "", "x", true), "title"), "Re: Re:");

    const std::string counts = "latestelementid, postings, latestpublishedelementid, publishedpostings";
    // Root, two replies and the guest's posting make 4, of which 3 are published. The guest's is
    // the latest of all, but being unpublished it leaves replyToReply as the latest published one.
    EXPECT_EQ(Row(root, counts), N(guest) + "|4|" + N(replyToReply) + "|3");
    auto visit = WebVisit(webmasterId, forum);
    visit->Features()->Forum()->DeleteElement(forum, replyToReply);
    // Removing the latest published posting makes the one before it, reply, take its place and
    // lowers both counts. Removing the unpublished guest posting next lowers only the total, from
    // 3 to 2, and moves only the overall latest.
    EXPECT_EQ(Row(root, counts), N(guest) + "|3|" + N(reply) + "|2");
    visit->Features()->Forum()->DeleteElement(forum, guest);
    EXPECT_EQ(Row(root, counts), N(reply) + "|2|" + N(reply) + "|2");
    // The posting exists but the forum id does not match, so the deletion must leave both the row
    // and the root's counts alone.
    visit->Features()->Forum()->DeleteElement(forum + 1, reply); // not this forum's: nothing
    visit->Features()->Forum()->DeleteElement(forum, 999999);
    EXPECT_EQ(Row(root, counts), N(reply) + "|2|" + N(reply) + "|2");
    EXPECT_EQ(Row(guest, "removed"), "-1"); // rows are never deleted
}

TEST_F(ForumTest, ListsThreadsAndSearchesShowModeratorsEveryPostingAndOthersThePublishedOnes) {
    const long open = Post(memberId, 0, 0, "Kingfisher spotted", "By the pond.", true);
    const long reply = Post(memberId, open, open, "", "A kingfisher again.", true);
    const long waiting = Post(0, open, open, "", "A guest's kingfisher.", false, "Guest");
    const long hiddenThread = Post(0, 0, 0, "Kingfisher rumour", "Unconfirmed.", false, "Guest");
    const long removedThread = Post(memberId, 0, 0, "Old kingfisher", "Gone.", true);
    // Only the root of this thread is deleted below. The reply holds the search word and is
    // published, yet it appears in no expected list, not even the moderator's: removing a root
    // hides its replies.
    const long removedReply = Post(memberId, removedThread, removedThread, "", "kingfisher too", true);
    {
        auto visit = WebVisit(webmasterId, forum);
        visit->Features()->Forum()->DeleteElement(forum, removedThread);
    }
    struct Case {
        std::string what;
        long user;
        std::vector<std::string> threads, threadPage, found;
    };
    const std::string t = "Re: Kingfisher spotted";
    // Threads and search results are expected newest first, the postings of a thread page oldest
    // first. The member and the visitor see the same rows, as neither sees the guest's unpublished
    // ones.
    const std::vector<Case> cases = {
        {"a moderator", webmasterId,
         {N(hiddenThread) + ":Kingfisher rumour", N(open) + ":Kingfisher spotted"},
         {N(open) + ":Kingfisher spotted", N(reply) + ":" + t, N(waiting) + ":" + t},
         {N(hiddenThread) + ":Kingfisher rumour", N(waiting) + ":" + t, N(reply) + ":" + t,
          N(open) + ":Kingfisher spotted"}},
        {"a member", memberId,
         {N(open) + ":Kingfisher spotted"},
         {N(open) + ":Kingfisher spotted", N(reply) + ":" + t},
         {N(reply) + ":" + t, N(open) + ":Kingfisher spotted"}},
        {"a visitor", 0,
         {N(open) + ":Kingfisher spotted"},
         {N(open) + ":Kingfisher spotted", N(reply) + ":" + t},
         {N(reply) + ":" + t, N(open) + ":Kingfisher spotted"}},
    };
    // Distinct dates, so that the orders by date are the orders of posting.
    long second = 0;
    // The column holds whole seconds, so postings saved in quick succession could tie. The list
    // gives open 10:01, reply 10:02 and so on up to removedReply at 10:06.
    for (const long id : {open, reply, waiting, hiddenThread, removedThread, removedReply}) {
        Admin().Exec("UPDATE " + Db() + ".forum SET date = '2026-01-01 10:00:00' + INTERVAL " + N(++second) +
                     " MINUTE WHERE elementid = " + N(id));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto visit = WebVisit(c.user, forum);
        auto forumManager = visit->Features()->Forum();
        const bool moderator = c.user == webmasterId;
        // Here the caller says whether to list published threads only. The thread page and the
        // search below take no such flag and must find out from the visit's user.
        auto threads = forumManager->GetThreadsView2(forum, !moderator, 20, 0);
        EXPECT_EQ(Rows(*threads, "threadid", "threadtitle"), c.threads);
        auto thread = forumManager->GetThreadView(forum, open);
        EXPECT_EQ(Rows(*thread, "elementid", "elementtitle"), c.threadPage);
        auto found = forumManager->GetSearchResultsView(forum, 10, 0, "kingfisher");
        EXPECT_EQ(Rows(*found, "elementid", "title"), c.found);
        EXPECT_EQ(forumManager->SearchString(), "kingfisher");
        // The last argument excludes a word: "pond" stands only in the opening posting, so one
        // result drops out, leaving 3 of 4 for the moderator and 1 of 2 for the others.
        auto byParts = forumManager->GetSearchResultsView(forum, 10, 0, "", true, "kingfisher", "", "", "pond");
        EXPECT_EQ(Rows(*byParts, "elementid", "title").size(), c.found.size() - 1);
        // SearchString tells of the latest search, with the separate parts joined into one string,
        // so it is read before the next search is made.
        EXPECT_EQ(forumManager->SearchString(), "kingfisher -pond");
        // The word OR with nothing to join gives an empty list, and the check after it shows that
        // the visit goes on running.
        EXPECT_THAT(Rows(*forumManager->GetSearchResultsView(forum, 10, 0, "OR"), "elementid", "title"), IsEmpty());
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // The latest posting of a thread is its list row's date and author; a posting's own page opens with it.
    auto visit = WebVisit(webmasterId, forum);
    auto threads = visit->Features()->Forum()->GetThreadsView2(forum, false, 20, 0);
    auto rs = threads->GetResultsRs();
    std::vector<std::string> latest;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        latest.push_back(platform::CStr(rs->Fields()["postername"].Value()) + "|" +
                         platform::CStr(rs->Fields()["registereduser"].Value()) + "|" +
                         platform::CStr(rs->Fields()["postings"].Value()));
    }
    // The rumour thread comes first with its single posting. The other one shows "Guest" although
    // a member opened it, because its latest of 3 postings is the guest's.
    EXPECT_THAT(latest, ElementsAre("Guest|0|1", "Guest|0|3"));
    // With two postings to a page, open and reply fill page 1 and waiting, the third, falls on
    // page 2. The posting asked for decides the page, although 0 is passed before it.
    auto page = visit->Features()->Forum()->GetThreadView(forum, open, 2, 0, waiting);
    EXPECT_EQ(page->PageNumber(), 2);
    EXPECT_THAT(Rows(*page, "elementid", "elementtitle"), ElementsAre(N(waiting) + ":" + t));
}

TEST_F(ForumTest, ASaveNeedsAWebRequestAndTheRightsOfItsUser) {
    // One markup for two users: script is dropped for both, while the image and the link survive
    // only for the webmaster. The stored text is checked, so the filtering has to happen by the
    // time of the save.
    const std::string markup = "<p onclick=\"x()\">Hi<script>alert(1)</script><img src=\"a.png\"><a href=\"/\">l</a></p>";
    const long own = Post(memberId, 0, 0, "Mine", markup, true);
    const std::string memberText = Row(own, "text");
    EXPECT_THAT(memberText, AllOf(Not(HasSubstr("<script")), Not(HasSubstr("<img")), Not(HasSubstr("<a "))));
    const long moderated = Post(webmasterId, 0, 0, "Webmaster's", markup, true);
    EXPECT_THAT(Row(moderated, "text"), AllOf(Not(HasSubstr("<script")), HasSubstr("<img"), HasSubstr("<a ")));

    const std::string before = Row(own, "title, text, published");
    // A stranger: error 70, nothing written.
    {
        auto visit = WebVisit(outsiderId, forum);
        // A stranger may load the posting and set its title in memory; the refusal comes from
        // Update, which raises the error.
        auto element = visit->Features()->Forum()->GetElement(forum, own);
        element->Title("Taken over");
        EXPECT_EQ(ErrorNumberOf([&] { element->Update(); }), kForumPermissionDenied);
        auto guestVisit = WebVisit(0, forum);
        auto asGuest = guestVisit->Features()->Forum()->GetElement(forum, own);
        asGuest->Text("Guest edit");
        EXPECT_EQ(ErrorNumberOf([&] { asGuest->Update(); }), kForumPermissionDenied);
    }
    EXPECT_EQ(Row(own, "title, text, published"), before);
    // Outside a web request nothing is written.
    {
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        auto element = visit->Features()->Forum()->GetElement(forum, own);
        element->Title("Background");
        // Unlike the stranger's save, this one raises no error: Update returns quietly and the row
        // stays as it was.
        element->Update();
    }
    EXPECT_EQ(Row(own, "title, text, published"), before);
    // The author edits but cannot unpublish; a moderator can.
    {
        auto visit = WebVisit(memberId, forum);
        auto element = visit->Features()->Forum()->GetElement(forum, own);
        element->Title("Mine, edited");
        element->Title(""); // an empty let keeps the title
        // The author's wish to unpublish is ignored without an error, and the new title from the
        // same save is still written.
        element->Published(false);
        element->Update();
    }
    EXPECT_EQ(Row(own, "title, published"), "Mine, edited|-1");
    {
        auto visit = WebVisit(webmasterId, forum);
        auto element = visit->Features()->Forum()->GetElement(forum, own);
        element->Published(false);
        element->Update();
        EXPECT_FALSE(element->Published());
    }
    EXPECT_EQ(Row(own, "published"), "0");
    // A posting that does not exist loads as element 0.
    auto visit = WebVisit(memberId, forum);
    // The caller gets an object, not a null pointer, so a missing posting is recognised by its id
    // of 0.
    EXPECT_EQ(visit->Features()->Forum()->GetElement(forum, 999999)->ElementId(), 0);
}

TEST_F(ForumTest, TemporaryFoldersBelongToTheirUserAndMoveIntoThePosting) {
    long number = 0;
    std::string tempRelative;
    {
        auto visit = WebVisit(memberId, forum);
        auto folder = visit->Features()->Forum()->CreateTemporaryRecordFileFolder(forum);
        // Stops the test here, as the next lines use the folder.
        ASSERT_NE(folder, nullptr);
        // The folder's own name is its number, the key by which it is later fetched and assigned.
        number = std::stol(std::filesystem::path(folder->FolderPath()).filename().string());
        tempRelative = folder->RelativePath();
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before the folder is moved.
        std::ofstream(std::filesystem::path(folder->FolderPath()) / "pic.jpg") << "jpeg";
        EXPECT_NE(visit->Features()->Forum()->GetTemporaryRecordFileFolder(forum, number), nullptr);
        EXPECT_EQ(visit->Features()->Forum()->GetTemporaryRecordFileFolder(forum, number + 1000), nullptr);
    }
    const long posting =
        Post(memberId, 0, 0, "With a picture", "<p>See " + tempRelative + "/pic.jpg</p>", true);
    // Another user, and a visitor, may neither see nor take the folder.
    for (const long stranger : {outsiderId, 0L}) {
        // Both values have to be of type long for the braced list, hence 0L for the visitor.
        SCOPED_TRACE(stranger);
        auto visit = WebVisit(stranger, forum);
        EXPECT_EQ(visit->Features()->Forum()->GetTemporaryRecordFileFolder(forum, number), nullptr);
        // The posting can be loaded, but assigning a folder of someone else raises no error to the
        // caller; it is only reported, and the text keeps its temporary path.
        visit->Features()->Forum()->GetElement(forum, posting)->AssignTemporaryFileFolder(number);
        EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("temp folder not found"));
    }
    EXPECT_THAT(Row(posting, "text"), HasSubstr(tempRelative));
    auto visit = WebVisit(memberId, forum);
    auto element = visit->Features()->Forum()->GetElement(forum, posting);
    element->AssignTemporaryFileFolder(number);
    auto own = element->GetFileFolder();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(own->FolderPath()) / "pic.jpg"));
    EXPECT_EQ(visit->Features()->Forum()->GetTemporaryRecordFileFolder(forum, number), nullptr);
    // Assigning also replaces the temporary path in the stored text with that of the posting's own
    // folder, with no Update called here; otherwise the text would point to a folder that is gone.
    EXPECT_EQ(Row(posting, "text"), "<p>See " + own->RelativePath() + "/pic.jpg</p>");
    // Temporary folders lie in "temp" beside the postings' own folders. The numbered one must have
    // vanished, so the files were moved and not merely copied.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(own->FolderPath()).parent_path() / "temp" /
                                         N(number)));
}

TEST_F(ForumTest, UsersRegisterForPostingNotifications) {
    auto visit = WebVisit(memberId, forum);
    auto forumManager = visit->Features()->Forum();
    EXPECT_FALSE(forumManager->HasRegForPostingNotifications(forum, memberId));
    forumManager->RegForPostingNotifications(forum, memberId);
    // Registering twice is allowed and does not count up: the single unregistration below is
    // enough to end it. That also leaves the member unregistered, as the first check of this test
    // expects to find things.
    forumManager->RegForPostingNotifications(forum, memberId);
    EXPECT_TRUE(forumManager->HasRegForPostingNotifications(forum, memberId));
    EXPECT_FALSE(forumManager->HasRegForPostingNotifications(forum, outsiderId));
    forumManager->UnregFromPostingNotifications(forum, memberId);
    EXPECT_FALSE(forumManager->HasRegForPostingNotifications(forum, memberId));
}

} // namespace
} // namespace wq::test
