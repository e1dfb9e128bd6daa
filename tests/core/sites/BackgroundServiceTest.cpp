// The background request queue in a temporary installation: writers never share a file name and
// never leave half a file, the dispatcher hands each request to its handler once and sets aside
// what it cannot handle, scripts start detached with their exact arguments, and the pages'
// shell-execute starts nothing outside the scripts folder.
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TempFolder.h"

#include "core/request/visit/Visit.h"
#include "core/sites/BackgroundService.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Dictionary.h"
#include "platform/os/FolderLock.h"
#include "platform/os/StopRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace wq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

constexpr long kSite = 91001;

// Rows are prepared and checked over this connection and not through a visit, so the checks still
// work after a visit under test has shut down.
AdminConnection& Admin() {
    return SiteDatabaseFixture::Admin();
}

class BackgroundServiceTest : public SiteDatabaseTest {
protected:
    // Every test starts from an empty queue. The listed folders are removed with all they hold,
    // but only BackgroundService and scripts are made again. A test that needs one of the others
    // creates it itself or through Put, and BackgroundService/unhandled is absent until a request
    // is set aside.
    void SetUp() override {
        root_ = SiteDatabaseFixture::UseTestInstallation();
        for (const char* folder : {"BackgroundService", "scripts", "errors", "wwwroot", "sites_secure", "outside"}) {
            fs::remove_all(At(folder));
        }
        fs::create_directories(At("BackgroundService"));
        fs::create_directories(At("scripts"));
        // A status row left by an earlier test would decide whether a site map request starts its
        // script.
        Admin().Exec("DELETE FROM wq_91001.taskstatus");
    }

    std::string At(std::string_view relative) const { return root_ + "/" + std::string(relative); }
    void Put(std::string_view relative, std::string_view text) const {
        fs::create_directories(fs::path(At(relative)).parent_path());
        std::ofstream(At(relative), std::ios::binary) << text;
    }
    // A request file written by hand.
    void Request(std::string_view name, std::string_view xml) const {
        Put("BackgroundService/" + std::string(name), xml);
    }
    // The files directly in the request folder.
    std::vector<std::string> Requests() const { return FileNames("BackgroundService"); }
    std::vector<std::string> Unhandled() const { return FileNames("BackgroundService/unhandled"); }
    // A folder that does not exist gives an empty list, just like an empty one. Tests that mean
    // "was never created" therefore ask fs::exists instead.
    std::vector<std::string> FileNames(std::string_view folder) const {
        std::vector<std::string> names;
        if (fs::is_directory(At(folder))) {
            for (const auto& entry : fs::directory_iterator(At(folder))) {
                // Subfolders are skipped, which keeps "writing" and "unhandled" out of the list
                // that Requests returns.
                if (entry.is_regular_file()) {
                    names.push_back(entry.path().filename().string());
                }
            }
        }
        // The directory iterator promises no order. The sort is by text, so "10.xml" would come
        // before "2.xml"; the tests that compare ordered lists stay below ten files.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every error report written so far.
    // An executable fake in the scripts folder that appends its arguments and working folder to
    // the file "scriptlog" of the installation.
    void FakeScript(std::string_view name) const {
        // "$*" joins the arguments with single blanks, and a call without arguments logs an empty
        // part before the bar, as in " | /folder". The name may contain a subfolder, which Put
        // creates.
        Put("scripts/" + std::string(name), "#!/bin/sh\necho \"$* | $(pwd)\" >> " + At("scriptlog") + "\n");
        ::chmod(At("scripts/" + std::string(name)).c_str(), 0755);
        // SetUp does not remove the log, so lines from an earlier test would otherwise be counted
        // by ScriptLog.
        fs::remove(At("scriptlog"));
    }
    // The lines of the script log once `count` of them have been written (the scripts run on their own).
    std::vector<std::string> ScriptLog(std::size_t count) const {
        std::vector<std::string> lines;
        // The wait is bounded: 500 rounds of 10 ms, about five seconds. If the scripts do not
        // write enough by then, the shorter list is returned and the caller's matcher fails, where
        // an endless wait would hang the run.
        for (int i = 0; i < 500; ++i) {
            // Each round reads the log again from its start, so the lines of the previous round
            // must go first or they would be counted twice.
            lines.clear();
            std::ifstream in(At("scriptlog"));
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
            if (lines.size() >= count) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }
    // Each call is a dispatcher run with a visit of its own, so a run that shuts its visit down
    // does not spoil the next one.
    static void Process() { SiteDatabaseFixture::BackgroundVisit()->BackgroundService()->ProcessRequests(); }
    // Inserts a type 0 task row for the feature. The dispatcher reads its status: with 1 the
    // script counts as running and is not started, with 2 it is started.
    static void SetSiteMapStatus(long featureId, long status) {
        Admin().Exec("INSERT INTO wq_91001.taskstatus(featureid, type, status, statustime, token) VALUES(" +
                     std::to_string(featureId) + ", 0, " + std::to_string(status) + ", NOW(), '')");
    }

    std::string root_;
};

// ---------------------------------------------------------------- the queue

TEST_F(BackgroundServiceTest, ARequestTakesTheFirstFreeNumberAndIsWrittenWhole) {
    // Numbers 1 and 3 are taken, so the first new request must fill the gap at 2 and the next,
    // with 1 to 3 taken, must get 4.
    Request("1.xml", "<a />");
    Request("3.xml", "<c />");
    auto visit = SiteDatabaseFixture::BackgroundVisit();
    auto queue = visit->BackgroundService();
    EXPECT_EQ(queue->GetFolderPath(), At("BackgroundService"));
    EXPECT_EQ(queue->QueueRequest("<BuildSiteMap SiteId=\"1\" FeatureId=\"2\" />"), "2.xml");
    EXPECT_EQ(FileContents(At("BackgroundService/2.xml")), "<BuildSiteMap SiteId=\"1\" FeatureId=\"2\" />");
    // The two bytes are one UTF-8 character. Reading them back unchanged shows that the text is
    // written as it is, without conversion.
    EXPECT_EQ(queue->QueueRequest("<b>\xC3\xA9</b>"), "4.xml");
    EXPECT_EQ(FileContents(At("BackgroundService/4.xml")), "<b>\xC3\xA9</b>");
    // The temporary names are gone; the writing folder is never read as requests.
    EXPECT_THAT(FileNames("BackgroundService/writing"), IsEmpty());
    EXPECT_THAT(Requests(), ElementsAre("1.xml", "2.xml", "3.xml", "4.xml"));
}

TEST_F(BackgroundServiceTest, WithoutTheRequestFolderNothingIsWrittenAndItIsReported) {
    fs::remove_all(At("BackgroundService"));
    auto visit = SiteDatabaseFixture::MasterVisit();
    // An empty name is how QueueRequest tells its caller that nothing was written. The folder is
    // not created on the way, and the failure is reported without shutting the visit down.
    EXPECT_EQ(visit->BackgroundService()->QueueRequest("<a />"), "");
    EXPECT_FALSE(fs::exists(At("BackgroundService")));
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("Location:BackgroundService.QueueRequest"));
    EXPECT_FALSE(visit->IsShutDown());
}

// Requests queued under a hold are written, in their order, only by its Commit; a hold ended without it (the work rolled
// back) drops them; a hold made inside another joins it; after the visit has shut down nothing is written.
TEST_F(BackgroundServiceTest, AHoldWritesItsRequestsOnlyAfterItsCommit) {
    auto visit = SiteDatabaseFixture::BackgroundVisit();
    auto queue = visit->BackgroundService();
    {
        BackgroundService::Hold hold(*queue);
        EXPECT_TRUE(queue->Held());
        // Under a hold there is no file yet and therefore no name to return; the numbers are given
        // out by Commit.
        EXPECT_EQ(queue->QueueRequest("<a />"), "");
        {
            BackgroundService::Hold inner(*queue);
            EXPECT_EQ(queue->QueueRequest("<b />"), "");
            EXPECT_THAT(inner.Commit(), IsEmpty()); // the outer hold decides
        }
        // The end of the inner hold must not release the queue, because the outer one is still
        // open.
        EXPECT_TRUE(queue->Held());
        // The count includes the request queued while the inner hold was open, since both went to
        // the same list.
        EXPECT_EQ(hold.Kept(), 2u);
        EXPECT_THAT(Requests(), IsEmpty());
        // The names come back in the order of queueing, <a /> before <b />, which the file
        // contents below confirm.
        EXPECT_THAT(hold.Commit(), ElementsAre("1.xml", "2.xml"));
        EXPECT_FALSE(queue->Held());
        EXPECT_THAT(hold.Commit(), IsEmpty()); // once
        EXPECT_EQ(queue->QueueRequest("<c />"), "3.xml"); // after the commit requests are written at once
    }
    EXPECT_EQ(FileContents(At("BackgroundService/1.xml")), "<a />");
    EXPECT_EQ(FileContents(At("BackgroundService/2.xml")), "<b />");
    {
        // This hold reaches the end of its block without a Commit, so its destructor drops <d />.
        BackgroundService::Hold rolledBack(*queue);
        queue->QueueRequest("<d />");
    }
    EXPECT_FALSE(queue->Held());
    // The dropped request used up no number: with 1 to 3 on disk the next file is 4.
    EXPECT_EQ(queue->QueueRequest("<e />"), "4.xml");
    EXPECT_EQ(FileContents(At("BackgroundService/4.xml")), "<e />");
    {
        BackgroundService::Hold hold(*queue);
        queue->QueueRequest("<f />");
        // The shutdown comes between queueing and Commit, so Commit has a request in hand and must
        // still write nothing.
        visit->ShutDown();
        EXPECT_THAT(hold.Commit(), IsEmpty());
    }
    EXPECT_THAT(Requests(), ElementsAre("1.xml", "2.xml", "3.xml", "4.xml"));
    EXPECT_THAT(FileNames("BackgroundService/writing"), IsEmpty());
}

TEST_F(BackgroundServiceTest, WritersInThreadsAndProcessesAtOnceGetDistinctCompleteFiles) {
    constexpr int kThreads = 10;
    constexpr int kEach = 5;
    // The long text gives every request a body of 40000 characters, so a file cut short or mixed
    // with another writer's would differ from each expected text.
    const std::string filler(40000, 'x');
    // Runs ten threads that queue five requests each and returns when all have finished. The id
    // built from writer, thread and round, such as "parent-3-1", makes each request unique.
    const auto write = [&](const std::string& who) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Each thread configures and shuts down a visit of its own, so the writers meet
                // only in the folder and not in a shared queue object.
                Visit visit;
                visit.Configure4();
                for (int i = 0; i < kEach; ++i) {
                    const std::string id = who + "-" + std::to_string(t) + "-" + std::to_string(i);
                    visit.BackgroundService()->QueueRequest("<R n=\"" + id + "\">" + filler + "</R>");
                }
                visit.ShutDown();
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    };
    // The fork comes before this test starts any thread, because a child process inherits only the
    // thread that called fork. Parent and child then write at the same time.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, so it neither goes on with the rest of the test nor runs
        // the exit handlers it inherited from the parent.
        write("child");
        ::_exit(0);
    }
    write("parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Failed checks in the child would not reach this process's test result; its exit status is
    // what the parent can see.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::set<std::string> expected;
    std::set<std::string> found;
    std::set<std::string> names;
    for (const std::string who : {"parent", "child"}) {
        for (int t = 0; t < kThreads; ++t) {
            for (int i = 0; i < kEach; ++i) {
                expected.insert("<R n=\"" + who + "-" + std::to_string(t) + "-" + std::to_string(i) + "\">" + filler +
                                "</R>");
            }
        }
    }
    // Two processes with ten threads and five requests each make 100 files, which must be named
    // 1.xml to 100.xml without a gap.
    for (int n = 1; n <= 2 * kThreads * kEach; ++n) {
        names.insert(std::to_string(n) + ".xml");
    }
    for (const auto& name : Requests()) {
        EXPECT_TRUE(names.count(name)) << name;
        found.insert(FileContents(At("BackgroundService/" + name)));
    }
    // Each name found is one of the expected names, so an equal count means that all numbers are
    // used. The comparison of the contents then shows that no request was lost or overwritten by
    // another.
    EXPECT_EQ(Requests().size(), names.size());
    EXPECT_EQ(found, expected);
}

// ---------------------------------------------------------------- the dispatcher

TEST_F(BackgroundServiceTest, AWebRequestOrASecondRunHandlesNothing) {
    // A run that took up this broken request would move it to "unhandled", so finding it still
    // queued proves that no run touched it.
    Request("1.xml", "<nonsense");
    {
        Visit web;
        // Starting the visit from a scripting context makes it a page's visit, for which
        // ProcessRequests must do nothing.
        web.OnStartPage(std::make_shared<platform::asp::FakeScriptingContext>());
        web.BackgroundService()->ProcessRequests();
        web.ShutDown();
    }
    {
        // Holding the lock on the request folder plays the part of another dispatcher run in
        // progress. The lock goes at the end of the block.
        const platform::FolderLock otherRun(At("BackgroundService"));
        ASSERT_TRUE(otherRun.Held());
        Process();
    }
    EXPECT_THAT(Requests(), ElementsAre("1.xml"));
    EXPECT_FALSE(fs::exists(At("BackgroundService/unhandled")));
    // The same request is taken once the lock is free and the visit is a background one, so it was
    // those two conditions that kept it queued before.
    Process();
    EXPECT_THAT(Requests(), IsEmpty());
}

TEST_F(BackgroundServiceTest, WhatCannotBeHandledLeavesADatedCopyInUnhandled) {
    // The first two texts cannot be parsed, while the last two are sound XML whose tag has no
    // handler. The lower-case tag shows that tag names are compared with regard to case.
    struct Case {
        const char* name;
        const char* xml;
    } const cases[] = {
        {"not well-formed", "<BuildSiteMap SiteId=\"1\""},
        {"not XML at all", "just text"},
        {"a tag in another case", "<buildsitemap SiteId=\"91001\" FeatureId=\"5\" />"},
        {"an unknown tag", "<Unknown />"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the copy of the previous case, so the count of one below belongs to this case
        // alone.
        fs::remove_all(At("BackgroundService/unhandled"));
        Request("1.xml", c.xml);
        Process();
        EXPECT_THAT(Requests(), IsEmpty());
        const auto copies = Unhandled();
        ASSERT_EQ(copies.size(), 1u);
        // The copy is named by the date, a GUID in capitals and .txt, so repeated failures of
        // 1.xml do not overwrite each other.
        EXPECT_THAT(copies[0],
                    MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                 "[0-9A-F]{12}\\.txt"));
        EXPECT_EQ(FileContents(At("BackgroundService/unhandled/" + copies[0])), c.xml);
    }
    // Being set aside for an unknown or unreadable text is not an error and leaves no report,
    // unlike a handler that fails.
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

TEST_F(BackgroundServiceTest, SiteMapRequestsStartTheScriptUnlessItIsRunning) {
    FakeScript("SiteMapXml");
    // Status 1 marks the site map task as running, so the first request must not start the script
    // a second time.
    SetSiteMapStatus(5, 1);
    Request("1.xml", "<BuildSiteMap SiteId=\"91001\" FeatureId=\"5\" />");
    Process();
    EXPECT_THAT(Requests(), IsEmpty()); // removed, though nothing started

    Admin().Exec("UPDATE wq_91001.taskstatus SET status = 2");
    Request("1.xml", "<BuildSiteMap SiteId=\"91001\" FeatureId=\"5\" />");
    Process();
    EXPECT_THAT(Requests(), IsEmpty());
    // Only the second request started the script.
    EXPECT_THAT(ScriptLog(1), ElementsAre("/siteid 91001 /featureid 5 | " + root_));
    EXPECT_THAT(Unhandled(), IsEmpty());
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

TEST_F(BackgroundServiceTest, ASiteMapRequestWithoutTheScriptProgramIsReportedAndRemoved) {
    // SetUp left the scripts folder empty and no fake is made here, so there is nothing to start.
    // The request still counts as handled: it is removed without a copy, and the report is the
    // only trace.
    Request("1.xml", "<BuildSiteMap SiteId=\"91001\" FeatureId=\"5\" />");
    Process();
    EXPECT_THAT(Requests(), IsEmpty());
    EXPECT_THAT(Unhandled(), IsEmpty());
    const std::string reports = SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(reports, HasSubstr("Location:BackgroundService.RunScript"));
    EXPECT_THAT(reports, HasSubstr("SiteMapXml.wsf is not built yet"));
}

TEST_F(BackgroundServiceTest, ARefusedRequestIsReportedAndSetAsideAndTheNextIsStillHandled) {
    Put("wwwroot/sites/91001/export/a.txt", "alpha");
    // The source lies outside the installation, so this request is refused. The valid one after it
    // shows that a refusal does not end the run.
    Request("1.xml", "<Zip src=\"/etc\" obj=\"sites_secure/SiteExports/etc.zip\" />");
    Request("2.xml", "<Zip src=\"wwwroot/sites/91001/export\" obj=\"sites_secure/SiteExports/91001.zip\" />");
    fs::create_directories(At("sites_secure/SiteExports"));
    Process();
    EXPECT_THAT(Requests(), IsEmpty());
    EXPECT_EQ(Unhandled().size(), 1u);
    EXPECT_FALSE(fs::exists(At("sites_secure/SiteExports/etc.zip")));
    EXPECT_TRUE(fs::is_regular_file(At("sites_secure/SiteExports/91001.zip")));
    const std::string reports = SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(reports, HasSubstr("Location:BackgroundService.HandleRequests"));
    // The report names the tag and the file name of the copy, which lets a maintainer match a
    // report to its file in "unhandled".
    EXPECT_THAT(reports, HasSubstr("Message:sRequestTagName: Zip, unhandled copy: " + Unhandled()[0]));
}

TEST_F(BackgroundServiceTest, AStopOfTheServiceLeavesTheRequestsNotYetStartedQueued) {
    Put("wwwroot/sites/91001/export/a.txt", "alpha");
    fs::create_directories(At("sites_secure/SiteExports"));
    Request("1.xml", "<Zip src=\"wwwroot/sites/91001/export\" obj=\"sites_secure/SiteExports/1.zip\" />");
    Request("2.xml", "<Zip src=\"wwwroot/sites/91001/export\" obj=\"sites_secure/SiteExports/2.zip\" />");
    // The stop request is set through static calls and outlasts the run, so it must be cleared
    // before the next Process and before other tests. It is set before the run starts, so not even
    // the first request may be taken up.
    platform::StopRequest::Request();
    Process();
    platform::StopRequest::Clear();
    EXPECT_THAT(Requests(), ElementsAre("1.xml", "2.xml"));
    EXPECT_THAT(Unhandled(), IsEmpty());
    EXPECT_FALSE(fs::exists(At("sites_secure/SiteExports/1.zip")));
    Process(); // the next start
    EXPECT_THAT(Requests(), IsEmpty());
    EXPECT_TRUE(fs::is_regular_file(At("sites_secure/SiteExports/2.zip")));
}

TEST_F(BackgroundServiceTest, ZipRequestsPackOnlyOneSitesFoldersIntoItsFoldersOrTheExports) {
    Put("wwwroot/sites/91001/export/a.txt", "alpha");
    Put("wwwroot/sites/91002/b.txt", "beta");
    Put("sites_secure/91001/c.txt", "gamma");
    Put("outside/d.txt", "delta");
    fs::create_directories(At("sites_secure/SiteExports"));
    // The link's own path lies inside the site, so the request can be refused only if the place it
    // leads to is examined.
    fs::create_symlink(At("outside"), At("wwwroot/sites/91001/link"));
    // A packed case must leave the archive and no copy in "unhandled"; a refused one must leave no
    // archive and exactly one copy. Both relative and absolute sources are tried.
    struct Case {
        const char* name;
        std::string src;
        std::string obj;
        bool packed;
    } const cases[] = {
        {"the web folder into the exports", "wwwroot/sites/91001/export", "sites_secure/SiteExports/1.zip", true},
        {"the secure folder into the web folder", At("sites_secure/91001"), "wwwroot/sites/91001/2.zip", true},
        {"backslashes", "wwwroot\\sites\\91001\\export", "sites_secure\\91001\\3.zip", true},
        {"a folder outside the installation", "/etc", "sites_secure/SiteExports/4.zip", false},
        {"the folder of every site", "wwwroot/sites", "sites_secure/SiteExports/5.zip", false},
        {"another site by dot-dot", "wwwroot/sites/91001/../91002", "wwwroot/sites/91001/6.zip", false},
        {"into another site", "wwwroot/sites/91001/export", "wwwroot/sites/91002/7.zip", false},
        {"into the installation", "wwwroot/sites/91001/export", "templates/8.zip", false},
        {"a link out of the site", "wwwroot/sites/91001/link", "sites_secure/SiteExports/9.zip", false},
        {"no source", "", "sites_secure/SiteExports/10.zip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(At("BackgroundService/unhandled"));
        Request("1.xml", "<Zip src=\"" + c.src + "\" obj=\"" + c.obj + "\" />");
        Process();
        std::string obj = c.obj;
        // The request may spell its target with backslashes, but the file is looked up with
        // slashes: sites_secure\91001\3.zip is found as sites_secure/91001/3.zip.
        std::replace(obj.begin(), obj.end(), '\\', '/');
        EXPECT_EQ(fs::exists(At(obj)), c.packed);
        EXPECT_THAT(Requests(), IsEmpty());
        EXPECT_EQ(Unhandled().size(), c.packed ? 0u : 1u);
    }
}

TEST_F(BackgroundServiceTest, AFailedStatementSetsTheRequestAsideAndEndsTheRun) {
    // The log data of a site whose database does not exist: the first statement fails.
    Request("1.xml", "<DeleteLogData SiteId=\"91001\" FeatureId=\"3\" Token=\"T\" ObjSiteId=\"91777\" "
                     "FinishDate=\"2026-03-15 00:00:00\" />");
    Request("2.xml", "<Unknown />");
    {
        // The visit is kept here, where Process would discard it, because the test has to see that
        // the failed statement shut it down.
        auto visit = SiteDatabaseFixture::BackgroundVisit();
        visit->BackgroundService()->ProcessRequests();
        EXPECT_TRUE(visit->IsShutDown());
    }
    // The failing request has already left the queue when the run ends, so the next run does not
    // meet it again, while 2.xml waits untouched.
    EXPECT_THAT(Requests(), ElementsAre("2.xml"));
    EXPECT_EQ(Unhandled().size(), 1u);
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("wq_91777"));
    Process(); // the next run does the rest
    EXPECT_THAT(Requests(), IsEmpty());
    // One copy from each run: the failed statement's request and the unknown tag.
    EXPECT_EQ(Unhandled().size(), 2u);
}

// A delivery request the site cannot answer (this site has no shop) is set aside with its error. (Deliveries made
// and not made: tests/core/shop/DeliveryComponentsTest.)
TEST_F(BackgroundServiceTest, ADeliveryRequestTheSiteCannotAnswerIsSetAsideWithItsError) {
    // The site's database exists but lacks the shop's tables, so the handler gets as far as its
    // queries and fails there.
    Request("1.xml", "<DeliveryComponentRequest SiteId=\"91001\" />");
    Process();
    EXPECT_THAT(Requests(), IsEmpty());
    EXPECT_EQ(Unhandled().size(), 1u);
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("customerorder"));
}

// The site archive requests reach their runners, which find no requested task for these tokens; the files go.
TEST_F(BackgroundServiceTest, SiteArchiveRequestsReachTheirRunnersAndGo) {
    const std::string token = "Token=\"00000000-0000-0000-0000-000000000000\"";
    Request("1.xml", "<ExportSite SiteId=\"91001\" FeatureId=\"1\" ExportSiteId=\"91001\" " + token + " />");
    Request("2.xml", "<DeleteSiteExport SiteId=\"91001\" FeatureId=\"1\" " + token + " />");
    Request("3.xml", "<ImportSite SiteId=\"91001\" FeatureId=\"1\" " + token +
                         " ParentSiteId=\"91001\" ParentSiteUserId=\"0\">a.zip</ImportSite>");
    Process();
    EXPECT_THAT(Requests(), IsEmpty());
    // The folder must not even exist, which shows that none of the three requests was set aside at
    // any time during the run.
    EXPECT_FALSE(fs::exists(At("BackgroundService/unhandled")));
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

// A web-server update is performed by the installation's IIS object, which clears the request's
// outstanding row; the file goes.
TEST_F(BackgroundServiceTest, WebServerUpdatesArePerformedAndTheirOutstandingRowCleared) {
    SiteDatabaseFixture::Admin().Exec(
        "INSERT INTO wq_wendquill.outstandingiisupdate(siteid, filename) VALUES(91001, '1.xml')");
    // The file name must equal the one in the row above, as the row is found by it. The type is
    // one that does not exist, and the row must be cleared all the same.
    Request("1.xml", "<WebServerUpdate Type=\"NoSuchType\" SiteId=\"91001\" />");
    Process();
    EXPECT_THAT(Requests(), IsEmpty());
    EXPECT_FALSE(fs::exists(At("BackgroundService/unhandled")));
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar(
                  "SELECT COUNT(*) FROM wq_wendquill.outstandingiisupdate WHERE filename = '1.xml'"),
              "0");
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

// ---------------------------------------------------------------- programs

TEST_F(BackgroundServiceTest, ShellTwoStartsOnlyProgramsOfTheScriptsFolder) {
    FakeScript("my tools/rec");
    FakeScript("rec2");
    Put("scripts/plain", "#!/bin/sh\n");
    std::error_code ec;
    // The bare-name case expects this folder in its log line, so it is read before anything is
    // started.
    const std::string current = fs::current_path(ec).string();
    auto visit = SiteDatabaseFixture::BackgroundVisit();
    auto service = visit->BackgroundService();
    // The results are 33 for a started program, 2 for one that does not exist and 5 for one that
    // is refused or cannot be executed. Without a working folder, a program given by its path runs
    // in its own folder and a bare name in the current one.
    struct Case {
        const char* name;
        std::string program;
        std::optional<std::string> workDir;
        long result;
        std::string logged;
    } const cases[] = {
        {"a quoted path with blanks", "\"" + At("scripts/my tools/rec") + "\"  a  b", std::nullopt, 33,
         "a b | " + At("scripts/my tools")},
        {"a bare name", "rec2 x", std::nullopt, 33, "x | " + current},
        {"a given working folder", "rec2", At("wwwroot"), 33, " | " + At("wwwroot")},
        {"a missing program", "nothing", std::nullopt, 2, ""},
        {"a program outside", "/bin/echo hi", std::nullopt, 5, ""},
        {"out by dot-dot", "../registry.conf", std::nullopt, 5, ""},
        {"the scripts folder itself", At("scripts"), std::nullopt, 5, ""},
        {"not executable", "plain", std::nullopt, 5, ""},
    };
    fs::create_directories(At("wwwroot"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(At("scriptlog"));
        EXPECT_EQ(service->Shell2(c.program, 4, c.workDir), c.result);
        // An empty text marks a case in which nothing starts. Waiting for a log line there would
        // use up the full five seconds, so the result code alone is checked.
        if (!c.logged.empty()) {
            EXPECT_THAT(ScriptLog(1), ElementsAre(c.logged));
        }
    }
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

TEST_F(BackgroundServiceTest, AProgramThatCannotStartIsReported) {
    // Put sets no execute permission, so the file is found but cannot be started.
    Put("scripts/plain", "#!/bin/sh\n");
    auto visit = SiteDatabaseFixture::BackgroundVisit();
    // The reported command is the program and its arguments joined by blanks, and the visit stays
    // usable after the failure.
    visit->BackgroundService()->Shell(At("scripts/plain"), {"/x", "1"});
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(),
                HasSubstr("Message:error on command: " + At("scripts/plain") + " /x 1"));
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("Location:BackgroundService.DoShell"));
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
