/*
 * Runs the file management of a visit against a real directory tree: resolving paths, making and
 * deleting folders, text files, zipping, copying and moving. Each test gets emptied folders and a
 * freshly configured visit, calls the manager with relative, URL or full paths, and then checks
 * the disk directly. Scheduled deletions go to a recorder that the visit's features factory
 * supplies, so they can be read back from a list. A good part of the checks concerns what must not
 * happen, such as a path leaving its folder, a second folder in another case or a half-written
 * archive.
 */
#include "tests/core/request/RequestFixture.h"

#include "core/features/Features.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "platform/scripting/FileError.h"
#include "platform/zip/ZipArchive.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <vector>

namespace wq::test {
namespace {

namespace fs = std::filesystem;

// Records the scheduled-task calls instead of writing the master schedule table.
struct ScheduleRecorder : Features {
    // One recorded call. what is "set" or "delete", and time means something only for "set".
    struct Call {
        std::string what;
        FeatureTaskTypeEnum type;
        platform::Date time;
        std::string text;
    };
    // Not owned. It points at the fixture's list, which has to outlive every recorder the factory
    // makes.
    std::vector<Call>* calls;
    explicit ScheduleRecorder(std::vector<Call>* c) : calls(c) {}
    // File storage schedules for no site and no feature, without a schedule text.
    void SetScheduledTask(long siteId, long featureId, FeatureTaskTypeEnum type, std::string_view schedule,
                          std::string_view text, platform::Date time) override {
        EXPECT_EQ(siteId, 0);
        EXPECT_EQ(featureId, 0);
        EXPECT_EQ(schedule, "");
        // text is only a view of the caller's characters, so it is copied into a string before the
        // call returns.
        calls->push_back({"set", type, time, std::string(text)});
    }
    void DeleteScheduledTask(long siteId, long featureId, FeatureTaskTypeEnum type, std::string_view text) override {
        EXPECT_EQ(siteId, 0);
        EXPECT_EQ(featureId, 0);
        calls->push_back({"delete", type, {}, std::string(text)});
    }
};

class FileManagementTest : public RequestTest {
protected:
    // The folders are removed first, as the root outlives a single test. The features factory is
    // in place before the visit is configured, so this visit's scheduling ends in calls_. The
    // ASSERT stops a test that would have no manager to call.
    void SetUp() override {
        for (const char* folder : {"wwwroot", "sites_secure", "errors", "outside"}) {
            fs::remove_all(root_->Path() / folder);
        }
        visit_ = std::make_unique<Visit>();
        visit_->SetFeaturesFactory([this] { return std::make_shared<ScheduleRecorder>(&calls_); });
        visit_->Configure2(kChildSite, 7);
        fm_ = visit_->FileManagement();
        ASSERT_TRUE(fm_);
    }
    void TearDown() override {
        // The test's own reference goes before the visit is shut down. The clock is reset
        // afterwards, because it is global and a time fixed by one test would otherwise reach the
        // next.
        fm_.reset();
        visit_->ShutDown();
        platform::SetClock({});
    }

    static std::string Root() { return root_->Path().string(); }
    static std::string Site() { return Root() + "/wwwroot/sites/91002"; }
    static std::string Secure() { return Root() + "/sites_secure/91002"; }
    // The first error log in the folder, whatever its day.
    static std::string AnyErrorLog() {
        // Returns in the first pass of the loop. The order of a directory_iterator is unspecified,
        // so this is meant for a folder with one log. An empty folder gives an empty string, but a
        // missing one makes the iterator throw, so call it only after an error should have been
        // logged.
        for (const auto& entry : fs::directory_iterator(root_->Path() / "errors")) {
            return ReadFile(entry.path());
        }
        return {};
    }

    std::unique_ptr<Visit> visit_;
    std::shared_ptr<FileManagement> fm_;
    std::vector<ScheduleRecorder::Call> calls_;
};

TEST_F(FileManagementTest, LocationsResolveBelowTheSiteFolders) {
    struct Case {
        const char* relative;
        long location;
        std::string expected;
    };
    // Both separators are accepted and a closing one is dropped. A ".." is allowed as long as the
    // result stays inside: a\..\b.txt is just b.txt. An empty path means the folder itself. The
    // locations 3 and -1 do not exist and give an empty string, not an error.
    const Case cases[] = {
        {"a.xml", FileLocationQueryCache, Root() + "/sites_secure/querycache/91002/a.xml"},
        {"files\\x\\a.txt", FileLocationSite, Site() + "/files/x/a.txt"},
        {"files/x", FileLocationSite, Site() + "/files/x"},
        {"docs\\", FileLocationSecureSite, Secure() + "/docs"},
        {"a\\..\\b.txt", FileLocationSite, Site() + "/b.txt"},
        {"", FileLocationSite, Site()},
        {"a.xml", 3, ""},
        {"a.xml", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.relative) + " @" + std::to_string(c.location));
        EXPECT_EQ(fm_->ResolvePathByLocation(c.relative, c.location), c.expected);
    }
    // The flag chooses between the two trees of the same site, true for the secure one.
    EXPECT_EQ(fm_->ResolvePath("x", true), Secure() + "/x");
    EXPECT_EQ(fm_->ResolvePath("x", false), Site() + "/x");
    EXPECT_EQ(fm_->SecureRoot(), Root() + "/sites_secure");
}

TEST_F(FileManagementTest, PathsThatLeadOutOfTheirFolderAreRefused) {
    // Another site's files, reachable only by walking out of this site's folder.
    WriteFile(root_->Path() / "wwwroot/sites/91001/secret.txt", "root site");
    WriteFile(root_->Path() / "sites_secure/91001/secret.txt", "root site");
    fs::create_directories(Site());
    fs::create_directories(root_->Path() / "outside");
    // A link inside the site folder that points out of it. Its path text looks harmless, so only a
    // check that follows links can refuse it.
    fs::create_symlink(root_->Path() / "outside", fs::path(Site()) / "link");
    // Each of these leaves the site folder in its own way. The fourth goes down one step and up
    // two, so from sites/91002 it ends at sites/91001. A test for a leading ".." alone would let
    // it pass.
    const char* escapes[] = {"..\\..\\x", "../../x", "..\\91001\\secret.txt", "a\\..\\..\\91001", ".."};
    for (const char* relative : escapes) {
        SCOPED_TRACE(relative);
        for (long location : {FileLocationSite, FileLocationSecureSite, FileLocationQueryCache}) {
            EXPECT_EQ(ErrorNumberOf([&] { fm_->ResolvePathByLocation(relative, location); }),
                      ErrorNumber::PathFileAccessError)
                << "at " << location;
        }
        // A path that leads out raises an error even for a mere question. Answering false would
        // make it look like a folder that is simply absent.
        EXPECT_THROW(fm_->FolderExists(relative, true), Error);
    }
    // A link inside the site folder does not lead out either.
    for (const std::string& relative : {std::string("link\\x"), std::string("link")}) {
        SCOPED_TRACE(relative);
        EXPECT_THROW(fm_->GetOrCreateFolder(relative), Error);
        EXPECT_THROW(fm_->DeleteFolderByLocation(relative, FileLocationSite), Error);
        // The last argument asks for missing folders to be made, so without the refusal n.txt
        // would be written into outside. The check on that folder below would show it.
        EXPECT_THROW(fm_->CreateTextFile(relative + "\\n.txt", false, true), Error);
    }
    for (const char* relative : escapes) {
        SCOPED_TRACE(relative);
        // Appending a name makes the path one that would have to be created, so the refusal must
        // not depend on the target already existing.
        EXPECT_THROW(fm_->GetOrCreateFolder(std::string(relative) + "\\made"), Error);
        EXPECT_THROW(fm_->DeleteFileByLocation(relative, FileLocationSite), Error);
        EXPECT_THROW(fm_->CreateTextFile(std::string(relative) + "\\n.txt", true, true), Error);
    }
    // The errors alone do not prove that nothing was done first. These checks look for folders
    // made on the way, for the other site's file and for anything written through the link.
    EXPECT_FALSE(fs::exists(root_->Path() / "wwwroot/sites/x"));
    EXPECT_FALSE(fs::exists(root_->Path() / "wwwroot/x"));
    EXPECT_TRUE(fs::exists(root_->Path() / "wwwroot/sites/91001/secret.txt"));
    EXPECT_TRUE(fs::is_empty(root_->Path() / "outside"));

    // The URL-path look-ups just do not find such files.
    for (const char* url : {"../../91001/secret.txt", "../../../wwwroot/sites/91001/secret.txt", "../link/x"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(fm_->GetSecureFilePath(url), "");
        EXPECT_FALSE(fm_->GetSiteFile(url, false));
        EXPECT_FALSE(fm_->GetSiteFile(url, true));
    }
}

TEST_F(FileManagementTest, FoldersAreMadeOnDemandAndNamedByTheirUrlPath) {
    EXPECT_FALSE(fm_->FolderExists("Files\\Gallery"));
    // A look-up returns null for a folder that is not there. The making is left to
    // GetOrCreateFolder below.
    EXPECT_EQ(fm_->GetRelativeFolder("Files\\Gallery", false), nullptr);

    auto made = fm_->GetOrCreateFolder("Files\\Gallery");
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(Site() + "/Files/Gallery"));
    EXPECT_EQ(made->FolderPath(), Site() + "/Files/Gallery");
    EXPECT_EQ(made->RelativePath(), "../Files/Gallery");
    EXPECT_EQ(made->Name(), "Gallery");

    // Stored names in another case and with "/" find the same folder.
    EXPECT_TRUE(fm_->FolderExists("files/gallery"));
    auto again = fm_->GetOrCreateFolder("files\\gallery");
    ASSERT_TRUE(again);
    // FolderPath gives the name as it stands on disk, Files/Gallery, while RelativePath further
    // down keeps the case the caller used. Code that compares the two has to allow for that.
    EXPECT_EQ(again->FolderPath(), Site() + "/Files/Gallery");
    EXPECT_EQ(again->Name(), "Gallery");
    EXPECT_EQ(again->RelativePath(), "../files/gallery");
    // On a file system that tells case apart, files beside Files would be a second folder, and
    // uploads would be split between them. Counting the entries shows there is one.
    int folders = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Site())) {
        ++folders;
    }
    EXPECT_EQ(folders, 1) << "no second folder in another case";

    auto secure = fm_->GetOrCreateFolder("mail\\7", true);
    ASSERT_TRUE(secure);
    EXPECT_TRUE(fs::is_directory(Secure() + "/mail/7"));

    struct Case {
        const char* relative;
        const char* url;
    };
    // A relative path gets one "../" in front, so "..\files\x" becomes "../../files/x". A path
    // that starts with two steps up comes out with only one, the same as plain "files\x".
    const Case cases[] = {
        {"..\\..\\files\\x", "../files/x"},
        {"files\\x", "../files/x"},
        {"files/x", "../files/x"},
        {"..\\files\\x", "../../files/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileManagement::RelativeUrlPath(c.relative), c.url) << c.relative;
    }

    fm_->DeleteRelativeFolder("files\\gallery", false);
    EXPECT_FALSE(fs::exists(Site() + "/Files/Gallery"));
    fm_->DeleteRelativeFolder("files\\gallery", false); // gone already: nothing happens
    // Deleting mail takes its subfolder 7 along, so the folder need not be emptied first.
    fm_->DeleteFolderByLocation("mail", FileLocationSecureSite);
    EXPECT_FALSE(fs::exists(Secure() + "/mail"));
    fm_->DeleteFolderByLocation("mail", 7); // no such location: nothing happens
}

TEST_F(FileManagementTest, SecureAndSiteFilesByUrlPath) {
    WriteFile(Secure() + "/docs/Report.pdf", "%PDF");
    WriteFile(Site() + "/files/a.txt", "a");
    struct Case {
        const char* url;
        std::string secure;
    };
    // A URL path must begin with "../" to be looked up. Without it, or with nothing behind it, the
    // answer is an empty string, the same as for a missing file. The path returned has the
    // spelling on disk, not that of the URL.
    const Case cases[] = {
        {"../docs/Report.pdf", Secure() + "/docs/Report.pdf"},
        {"../docs/report.PDF", Secure() + "/docs/Report.pdf"}, // found whatever the case
        {"../docs/missing.pdf", ""},
        {"docs/Report.pdf", ""},
        {"/docs/Report.pdf", ""},
        {"../", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(fm_->GetSecureFilePath(c.url), c.secure);
    }
    auto file = fm_->GetSiteFile("../files/a.txt", false);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Path(), Site() + "/files/a.txt");
    // The file lies in the open tree only. Asked for as a secure file, the same URL finds nothing,
    // so the two trees are never searched in place of each other.
    EXPECT_FALSE(fm_->GetSiteFile("../files/a.txt", true));
    EXPECT_FALSE(fm_->GetSiteFile("files/a.txt", false));
    auto secureFile = fm_->GetSiteFile("../docs/Report.pdf", true);
    ASSERT_TRUE(secureFile);
    EXPECT_EQ(secureFile->Size(), 4);
}

TEST_F(FileManagementTest, TextFilesAtLocations) {
    {
        // The first flag chooses the secure tree and the second allows the missing folder cache to
        // be made. The stream is closed before the file is read back, so that nothing is still
        // waiting in a buffer.
        auto stream = fm_->CreateTextFile("cache\\list.txt", true, true);
        stream.Write("Grüße, 東京");
        stream.Close();
    }
    EXPECT_EQ(ReadFile(Secure() + "/cache/list.txt"), "Grüße, 東京"); // UTF-8 on disk
    {
        auto stream = fm_->CreateTextFileByLocation("q.xml", FileLocationQueryCache, true);
        stream.Write("<q/>");
        stream.Close();
    }
    auto read = fm_->OpenTextFileByLocation("q.xml", FileLocationQueryCache);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ReadAll(), "<q/>");
    // Overwrites; without the folder flag a missing folder is an error.
    {
        // The folder exists by now, so this succeeds without the folder flag. The shorter text
        // must be all that is left of the file.
        auto stream = fm_->CreateTextFile("cache\\list.txt", true, false);
        stream.Write("new");
        stream.Close();
    }
    EXPECT_EQ(ReadFile(Secure() + "/cache/list.txt"), "new");
    EXPECT_THROW(fm_->CreateTextFile("nofolder\\x.txt", false, false), Error);
    // Location 5 does not exist. Creating there is an error, as the caller would otherwise write
    // to nothing, while opening there just returns nothing, like a missing file.
    EXPECT_THROW(fm_->CreateTextFileByLocation("x.txt", 5, true), Error);
    EXPECT_FALSE(fm_->OpenTextFileByLocation("missing.txt", FileLocationSite));
    EXPECT_FALSE(fm_->OpenTextFileByLocation("q.xml", 5));

    // Deleting by location removes read-only files too; a missing one is no error.
    fs::permissions(Secure() + "/cache/list.txt", fs::perms::owner_read);
    fm_->DeleteFileByLocation("cache\\list.txt", FileLocationSecureSite);
    EXPECT_FALSE(fs::exists(Secure() + "/cache/list.txt"));
    fm_->DeleteFileByLocation("cache\\list.txt", FileLocationSecureSite);
    fm_->DeleteFileByPath(Site() + "/nothing.txt");
    fm_->DeleteFolderByPath(Site() + "/nothing");
    // SetUp removed this folder, so its absence shows that none of the misses above wrote an error
    // log.
    EXPECT_FALSE(fs::exists(root_->Path() / "errors"));
}

TEST_F(FileManagementTest, TemporaryNamesUploadFolderSpaceAndMimeTypes) {
    const std::string upload = fm_->GetTempUploadPath();
    EXPECT_EQ(upload, Root() + "/sites_secure/temp");
    EXPECT_TRUE(fs::is_directory(upload));
    // The folder exists on this second call, and the path must be the same.
    EXPECT_EQ(fm_->GetTempUploadPath(), upload);

    const std::string name = fm_->CreateTempFileName();
    // The name is 32 capital hex digits in groups of 8, 4, 4, 4 and 12, followed by .tmp. Two
    // calls must differ, or two uploads could overwrite each other.
    EXPECT_TRUE(
        std::regex_match(name, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.tmp")))
        << name;
    EXPECT_NE(fm_->CreateTempFileName(), name);

    EXPECT_GT(fm_->GetAvailableSpace(), 0.0);

    struct Case {
        const char* extension;
        const char* type;
    };
    // The extension may come with or without its dot and in any case. An unknown or empty one gets
    // a fallback type, so the caller always has something to send.
    const Case cases[] = {
        {"pdf", "application/pdf"},    {".PDF", "application/pdf"},
        {"txt", "text/plain"},         {"wqnosuch", "application/x-unknown"},
        {"", "application/x-unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fm_->GetMimeType(c.extension), c.type) << c.extension;
    }
}

TEST_F(FileManagementTest, DeletionsAreScheduledRelativeToTheInstallation) {
    // The clock is fixed at half past eleven at night, so that adding an hour has to carry into
    // the next day.
    platform::SetClock(platform::FixedClock(LocalTime(4, 23, 30, 0)));
    const platform::Date given = platform::Date::FromParts(2026, 5, 1, 8, 0, 0);

    fm_->ScheduleFileDelete2(Site() + "/files/a.txt", platform::Date{});
    // Mixed separators are deliberate: the recorded text must have forward slashes only. The
    // folder in the next call ends in a slash, which must be gone too, or the cancellation without
    // it would not match the scheduled text.
    fm_->ScheduleFileDeleteAt(Root() + "\\sites_secure\\temp\\b.tmp", given);
    fm_->ScheduleFolderDeleteAt(Site() + "/export/", platform::Date{});
    fm_->CancelScheduledFileDelete(Site() + "/files/a.txt");
    fm_->CancelScheduledFolderDelete(Site() + "/export");
    fm_->ScheduleFileDelete(Site() + "/files/c.txt");
    // An ASSERT, because the lines below index into the list and would read past its end if a call
    // were missing.
    ASSERT_EQ(calls_.size(), 6u);

    EXPECT_EQ(calls_[0].what, "set");
    EXPECT_EQ(calls_[0].type, FeatureTaskTypeFileManagementDeleteFile);
    EXPECT_EQ(calls_[0].text, "/wwwroot/sites/91002/files/a.txt");
    // The zero date means an hour from now, into the next day here.
    EXPECT_EQ(calls_[0].time.Parts(), platform::Date::FromParts(2026, 3, 5, 0, 30, 0).Parts());

    EXPECT_EQ(calls_[1].type, FeatureTaskTypeFileManagementDeleteFile);
    EXPECT_EQ(calls_[1].text, "/sites_secure/temp/b.tmp");
    // A date that is given is passed on as it is, without the hour added.
    EXPECT_EQ(calls_[1].time.Parts(), given.Parts());

    EXPECT_EQ(calls_[2].type, FeatureTaskTypeFileManagementDeleteFolder);
    EXPECT_EQ(calls_[2].text, "/wwwroot/sites/91002/export");

    EXPECT_EQ(calls_[3].what, "delete");
    EXPECT_EQ(calls_[3].type, FeatureTaskTypeFileManagementDeleteFile);
    EXPECT_EQ(calls_[3].text, "/wwwroot/sites/91002/files/a.txt");
    EXPECT_EQ(calls_[4].type, FeatureTaskTypeFileManagementDeleteFolder);
    EXPECT_EQ(calls_[4].text, "/wwwroot/sites/91002/export");
    EXPECT_EQ(calls_[5].what, "set");
    EXPECT_EQ(calls_[5].type, FeatureTaskTypeFileManagementDeleteFile);
    EXPECT_EQ(calls_[5].text, "/wwwroot/sites/91002/files/c.txt");
    EXPECT_EQ(calls_[5].time.Parts(), calls_[0].time.Parts());

    // Paths outside the installation cannot be expressed relative to it, and are refused.
    calls_.clear();
    // Root()+"x/y" begins with the same characters as the root but is another folder, so comparing
    // the text alone would accept it. The root itself is refused as well, which keeps a scheduled
    // deletion from naming the whole installation.
    for (const std::string& path :
         {std::string("/etc/passwd"), Root() + "/../x", Root(), Root() + "x/y", std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(fm_->ScheduleFileDeleteAt(path, given), Error);
        EXPECT_THROW(fm_->CancelScheduledFolderDelete(path), Error);
    }
    // The refusal comes before the features manager is called, for scheduling and cancelling
    // alike.
    EXPECT_TRUE(calls_.empty());
}

TEST_F(FileManagementTest, ScheduledDeletesNeedTheFeaturesManager) {
    // No features factory is set on this visit, so the recorder is not used.
    Visit plain; // the real features manager: its schedule is not in this build
    plain.Configure2(kChildSite, 0);
    const std::string description =
        ErrorDescriptionOf([&] { plain.FileManagement()->ScheduleFileDelete2(Site() + "/a.txt", platform::Date{}); });
    // Only the name of the call is looked for, so the rest of the message may change freely. The
    // error must reach the caller of ScheduleFileDelete2 and not be swallowed on the way.
    EXPECT_NE(description.find("Features.SetScheduledTask"), std::string::npos) << description;
    plain.ShutDown();
}

TEST_F(FileManagementTest, ZipFolderWritesTheArchiveOrReportsWhy) {
    WriteFile(Site() + "/export/a.txt", "alpha");
    WriteFile(Site() + "/export/sub/b.txt", "beta");
    const std::string zip = Secure() + "/export.zip";
    fs::create_directories(Secure());
    EXPECT_TRUE(fm_->ZipFolder(Site() + "/export", zip));
    // No archive under a temporary name may be left beside the finished one.
    EXPECT_FALSE(fs::exists(Secure() + "/_temp_export.zip"));
    // Unpacking into another folder proves that the archive is readable and holds paths relative
    // to export, including the subfolder.
    platform::ZipArchive::Unzip(zip, root_->Path() / "outside");
    EXPECT_EQ(ReadFile(root_->Path() / "outside/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(root_->Path() / "outside/sub/b.txt"), "beta");

    // A missing source and a missing target folder both give false. The target folder is not made
    // on the way, unlike the new folder in UnzipToNewFolder.
    EXPECT_FALSE(fm_->ZipFolder(Site() + "/missing", Secure() + "/m.zip"));
    EXPECT_FALSE(fm_->ZipFolder(Site() + "/export", Secure() + "/nofolder/m.zip"));
    EXPECT_FALSE(fs::exists(Secure() + "/m.zip"));

    // A name an archive cannot hold is reported, and nothing is written.
    WriteFile(Site() + "/export/bad\\name.txt", "x");
    EXPECT_FALSE(fm_->ZipFolder(Site() + "/export", Secure() + "/bad.zip"));
    EXPECT_FALSE(fs::exists(Secure() + "/bad.zip"));
    // The return value says only that it failed. The reason is in the error log, which has lines
    // ending in CR LF, so the search includes them.
    const std::string log = AnyErrorLog();
    EXPECT_NE(log.find("Location:FileManagement.CompressionError\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Message:Bad File Name: "), std::string::npos) << log;
}

TEST_F(FileManagementTest, UnzipToNewFolderOnlyIntoAFolderThatIsNotThere) {
    WriteFile(Site() + "/export/a.txt", "alpha");
    WriteFile(Site() + "/export/sub/b.txt", "beta");
    const std::string zip = Secure() + "/export.zip";
    fs::create_directories(Secure());
    ASSERT_TRUE(fm_->ZipFolder(Site() + "/export", zip));

    // Neither import nor new exists yet, so the parent folder has to be made too.
    EXPECT_TRUE(fm_->UnzipToNewFolder(zip, Site() + "/import/new"));
    EXPECT_EQ(ReadFile(Site() + "/import/new/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(Site() + "/import/new/sub/b.txt"), "beta");

    // An existing folder is left as it is; a missing archive does nothing.
    WriteFile(Site() + "/import/new/a.txt", "mine");
    EXPECT_FALSE(fm_->UnzipToNewFolder(zip, Site() + "/import/new"));
    EXPECT_EQ(ReadFile(Site() + "/import/new/a.txt"), "mine");
    EXPECT_FALSE(fm_->UnzipToNewFolder(Secure() + "/missing.zip", Site() + "/import/other"));
    EXPECT_FALSE(fs::exists(Site() + "/import/other"));
    // An existing target and a missing archive are ordinary refusals and leave no log. Only the
    // damaged archive below does.
    EXPECT_FALSE(fs::exists(root_->Path() / "errors"));

    // An archive that is not one is reported, and nothing is left behind.
    WriteFile(Secure() + "/broken.zip", "not a zip");
    EXPECT_FALSE(fm_->UnzipToNewFolder(Secure() + "/broken.zip", Site() + "/import/broken"));
    // A folder left behind would block the next attempt, since unpacking is refused when the
    // target exists.
    EXPECT_FALSE(fs::exists(Site() + "/import/broken"));
    EXPECT_NE(AnyErrorLog().find("Location:FileManagement.CompressionError\r\n"), std::string::npos) << AnyErrorLog();
}

TEST_F(FileManagementTest, CopyFileFolderAsksBeforeEachOverwrite) {
    auto source = fm_->GetOrCreateFolder("texts\\waiting");
    auto target = fm_->GetOrCreateFolder("texts\\current");
    ASSERT_TRUE(source && target);
    // One fixed time for all source files, an hour back, so that files written during the test
    // cannot have it by chance. Size and time together decide whether two files count as
    // identical.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"a.txt", "B.txt", "c.txt", "d.txt"}) {
        WriteFile(Site() + "/texts/waiting/" + name, std::string("new ") + name);
        fs::last_write_time(Site() + "/texts/waiting/" + name, when);
    }
    WriteFile(Site() + "/texts/current/a.txt", "old a");     // differs
    WriteFile(Site() + "/texts/current/c.txt", "new c.txt"); // the same size and time: identical
    fs::last_write_time(Site() + "/texts/current/c.txt", when);
    WriteFile(Site() + "/texts/current/d.txt", "new d.txt"); // the same size, another time
    WriteFile(Site() + "/texts/waiting/sub/e.txt", "e");

    // The first differing file comes back and waits; the files after it wait for the next call.
    auto response = fm_->CopyFileFolder(*source, *target, "", false);
    ASSERT_TRUE(response);
    const std::string xml = response->documentElement()->xml();
    // rfind with position 0 tests whether the text starts with this. The dates vary from run to
    // run, so the checks go around them and compare the sizes: 9 bytes for "new a.txt" and 5 for
    // "old a".
    EXPECT_EQ(xml.rfind("<CopyFolderResponse><Overwrite><SourceFile Name=\"a.txt\" DateLastModified=\"", 0), 0u) << xml;
    EXPECT_NE(xml.find("Size=\"9\"/><ObjectFile Name=\"a.txt\" DateLastModified=\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("Size=\"5\"/></Overwrite></CopyFolderResponse>"), std::string::npos) << xml;
    EXPECT_EQ(ReadFile(Site() + "/texts/current/a.txt"), "old a");
    // That B.txt is still missing shows the order ignores case: sorted by bytes, the capital B
    // would come before a and would have been copied already.
    EXPECT_FALSE(fs::exists(Site() + "/texts/current/B.txt"));

    // Yes for a.txt: copied; B.txt, which the target lacks, too; c.txt is identical; d.txt is asked.
    response = fm_->CopyFileFolder(*source, *target, "A.TXT", true);
    ASSERT_TRUE(response);
    EXPECT_NE(response->documentElement()->xml().find("<SourceFile Name=\"d.txt\""), std::string::npos);
    EXPECT_EQ(ReadFile(Site() + "/texts/current/a.txt"), "new a.txt");
    EXPECT_EQ(ReadFile(Site() + "/texts/current/B.txt"), "new B.txt");
    // No for d.txt: it stays, and nothing is left to ask. Files are copied, not subfolders.
    EXPECT_EQ(fm_->CopyFileFolder(*source, *target, "d.txt", false), nullptr);
    // Both d.txt hold the same nine characters, so the content cannot show whether it was left
    // alone. The time can.
    EXPECT_NE(fs::last_write_time(Site() + "/texts/current/d.txt"), when);
    EXPECT_FALSE(fs::exists(Site() + "/texts/current/sub"));

    // No start file and overwrite: the whole folder over the target, at once.
    EXPECT_EQ(fm_->CopyFileFolder(*source, *target), nullptr);
    EXPECT_EQ(ReadFile(Site() + "/texts/current/d.txt"), "new d.txt");
    EXPECT_EQ(ReadFile(Site() + "/texts/current/sub/e.txt"), "e");
}

TEST_F(FileManagementTest, CopyFileBetweenFoldersTakesTheLinkedFilesOnly) {
    auto previous = fm_->GetOrCreateFolder("5\\previous");
    auto current = fm_->GetOrCreateFolder("5\\current");
    auto conflict = fm_->GetOrCreateFolder("5\\previoustocurrent");
    ASSERT_TRUE(previous && current && conflict);
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The four files stand for the possible outcomes: absent from the target, different there,
    // identical there, and not linked from the text.
    for (const char* name : {"my photo.jpg", "plan.pdf", "same.txt", "unlinked.txt"}) {
        WriteFile(Site() + "/5/previous/" + name, std::string("previous ") + name);
        fs::last_write_time(Site() + "/5/previous/" + name, when);
    }
    WriteFile(Site() + "/5/current/plan.pdf", "current plan");
    WriteFile(Site() + "/5/current/same.txt", "previous same.txt");
    fs::last_write_time(Site() + "/5/current/same.txt", when);
    // The link writes the space as %20, so it must be decoded before it can match my photo.jpg on
    // disk.
    const std::string html = "<img src=\"../5/previous/my%20photo.jpg\"><a href=\"../5/previous/plan.pdf\">plan</a>"
                             "<a href=\"../5/previous/same.txt\">same</a>";

    // Returns true when at least one linked file differs. That file goes to the conflict folder
    // and the current one stays, so nothing is lost before someone decides.
    EXPECT_TRUE(fm_->CopyFileBetweenFolders(*previous, *current, *conflict, html));
    EXPECT_EQ(ReadFile(Site() + "/5/current/my photo.jpg"), "previous my photo.jpg");
    EXPECT_EQ(ReadFile(Site() + "/5/current/plan.pdf"), "current plan"); // differs: it waits
    EXPECT_EQ(ReadFile(Site() + "/5/previoustocurrent/plan.pdf"), "previous plan.pdf");
    EXPECT_FALSE(fs::exists(Site() + "/5/previoustocurrent/same.txt"));
    EXPECT_FALSE(fs::exists(Site() + "/5/current/unlinked.txt"));
    // Nothing differs any more once the links point at copied or identical files only.
    EXPECT_FALSE(fm_->CopyFileBetweenFolders(*previous, *current, *conflict, "<a href=\"../5/previous/same.txt\">"));
}

TEST_F(FileManagementTest, FolderContentsAreCopiedAndFoldersMovedBetweenLocations) {
    WriteFile(Site() + "/7/records/1/a.txt", "a");
    WriteFile(Site() + "/7/records/top.txt", "top");
    fs::create_directories(Site() + "/7/copy");
    // The last flag says whether subfolders are copied too. With false only top.txt arrives, and
    // with true folder 1 follows.
    fm_->CopyFolderContents("7\\records", "7\\copy", false, false);
    EXPECT_EQ(ReadFile(Site() + "/7/copy/top.txt"), "top");
    EXPECT_FALSE(fs::exists(Site() + "/7/copy/1"));
    fm_->CopyFolderContents("7\\records", "7\\copy", false, true);
    EXPECT_EQ(ReadFile(Site() + "/7/copy/1/a.txt"), "a");
    fm_->CopyFolderContents("7\\records", "7\\missing", false, true); // no target folder: nothing
    EXPECT_FALSE(fs::exists(Site() + "/7/missing"));

    // The record files become secure, replacing what was there, and go back again.
    WriteFile(Secure() + "/7/records/old.txt", "old");
    // Despite its name this moves the folder from the site tree to the secure one.
    // GetSecureSiteFolder below does the reverse. The calls change the disk, so they are not mere
    // look-ups.
    fm_->GetSiteFolder("7\\records");
    EXPECT_FALSE(fs::exists(Site() + "/7/records"));
    EXPECT_EQ(ReadFile(Secure() + "/7/records/1/a.txt"), "a");
    EXPECT_FALSE(fs::exists(Secure() + "/7/records/old.txt"));
    fm_->GetSecureSiteFolder("7\\records");
    EXPECT_FALSE(fs::exists(Secure() + "/7/records"));
    EXPECT_EQ(ReadFile(Site() + "/7/records/top.txt"), "top");
    // The secure copy is gone by now. Clearing the target before checking for a source would lose
    // the records here.
    fm_->GetSecureSiteFolder("7\\records"); // nothing left to move back: nothing happens
    EXPECT_TRUE(fs::exists(Site() + "/7/records/top.txt"));
    // The move keeps the rule for paths that lead out, as it deletes at one end and replaces at
    // the other.
    EXPECT_THROW(fm_->GetSiteFolder("..\\..\\91001"), Error);
}

TEST_F(FileManagementTest, ShutDownReleasesIt) {
    // The fixture still holds a reference, so the manager object itself lives on after the
    // shutdown. It must then refuse work with an error, and the visit must no longer hand it out.
    // TearDown calls ShutDown a second time, so repeating it has to be harmless.
    visit_->ShutDown();
    EXPECT_EQ(visit_->FileManagement(), nullptr);
    EXPECT_THROW(fm_->ResolvePath("x", false), Error);
}

} // namespace
} // namespace wq::test
