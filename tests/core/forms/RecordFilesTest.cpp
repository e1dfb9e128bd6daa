// A record's file folders and the form's own folders and lookups on the set-up's root site, at both file locations:
// the temporary copy (files but no subfolders), applying it (the record folder replaced, the paths of rich text,
// image and file columns rewritten, no UPDATE for a form without such fields), upload folders and another record's
// temporary folder moved in, the form's upload and default folders, and the lookups by user and by field value.
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/Common.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace fs = std::filesystem;

// Helpers that touch the disk directly, so the tests see the real files and not what the folder
// objects say about them.
class RecordFilesTest : public FormFixtureTest {
protected:
    // The same relative path exists at two locations, and the flag picks the plain or the secure
    // one.
    static fs::path Folder(Visit& visit, const std::string& relative, bool secure) {
        return visit.FileManagement()->ResolvePath(relative, secure);
    }
    // Creates missing parent folders, and replaces the text of a file that is already there.
    static void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // Returns the whole text with its white space. A file that cannot be opened reads as empty, so
    // comparing with a non-empty text also proves that it exists.
    static std::string Read(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Unless told otherwise the user joins group 2; with false the user belongs to no group, which
    // the lookups by user rely on.
    static long AddUser(const std::string& name, bool member = true) {
        Admin().Exec("INSERT INTO " + Db() + ".security(username) VALUES('" +
                     Common::SqlEscape(platform::Variant(name)) + "')");
        const long id = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
        if (member) {
            Admin().Exec("INSERT INTO " + Db() + ".usergroup(userid, groupid) VALUES(" + N(id) + ", 2)");
        }
        return id;
    }
};

// Takes one record through an edit: apply with nothing to apply, make the copy, change it, apply
// it. Each step is checked at both locations.
TEST_F(RecordFilesTest, EditingWorksOnACopyThatReplacesTheRecordFolderAtBothLocations) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Albums");
    const long body = AddField(*visit, form, "dhtml", "Body");
    const long picture = AddField(*visit, form, "image", "Picture");
    const long record = AddRecord(*visit, form);
    const std::string f = N(form), r = N(record);
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure);
        const fs::path own = Folder(*visit, f + "/records/" + r, secure);
        Write(own / "photo.jpg", "old");
        Write(own / "sub" / "inner.txt", "x");
    }
    auto rec = Forms(*visit)->GetRecord(form, record);
    // Nothing to apply before an edit has begun.
    rec->ApplyTempFileFolderChanges();
    // With no temporary folder, applying must do nothing. Replacing the record's folder regardless
    // would have lost its files.
    EXPECT_TRUE(fs::exists(Folder(*visit, f + "/records/" + r + "/sub/inner.txt", false)));
    // Asking for the temporary folder does not create it; before CreateTempDirs the answer is
    // null.
    EXPECT_EQ(rec->GetTempFileFolder(), nullptr);

    rec->CreateTempDirs();
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure);
        auto temp = rec->GetTempFileFolder(secure);
        ASSERT_NE(temp, nullptr);
        // The relative path is the same at both locations, so it alone does not tell where a file
        // lies.
        EXPECT_EQ(temp->RelativePath(), "../" + f + "/records/temp/" + r);
        const fs::path copy = Folder(*visit, f + "/records/temp/" + r, secure);
        EXPECT_EQ(Read(copy / "photo.jpg"), "old");
        // Only files are copied, so the subfolder is missing from the copy.
        EXPECT_FALSE(fs::exists(copy / "sub"));
        // Only the copy is changed, so reading "new" in the record's folder later proves that the
        // copy got there.
        Write(copy / "photo.jpg", "new");
    }
    // The record's columns name the copy while it is edited; another record's similar path stays.
    Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(body) + " = '<img src=\"../" + f + "/records/temp/" + r +
                 "/photo.jpg\"><img src=\"../" + f + "/records/temp/" + r + "5/x.jpg\">', field_" + N(picture) +
                 " = '../" + f + "/records/temp/" + r + "/photo.jpg' WHERE replyid = " + r);
    // Only the path of this record's own temporary folder may be rewritten. For record 7,
    // "temp/7/photo.jpg" becomes "7/photo.jpg", while "temp/75/x.jpg" stays, so the match must
    // include the slash after the id.
    rec->ApplyTempFileFolderChanges();
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure);
        EXPECT_EQ(Read(Folder(*visit, f + "/records/" + r + "/photo.jpg", secure)), "new");
        // The folder is replaced and not merged: the subfolder that was never copied is gone after
        // applying.
        EXPECT_FALSE(fs::exists(Folder(*visit, f + "/records/" + r + "/sub", secure)));
        EXPECT_FALSE(fs::exists(Folder(*visit, f + "/records/temp/" + r, secure)));
    }
    EXPECT_EQ(RecordColumn(form, record, "field_" + N(body)), "<img src=\"../" + f + "/records/" + r +
                                                                  "/photo.jpg\"><img src=\"../" + f + "/records/temp/" +
                                                                  r + "5/x.jpg\">");
    EXPECT_EQ(RecordColumn(form, record, "field_" + N(picture)), "../" + f + "/records/" + r + "/photo.jpg");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Unlike applying an edit, moving a folder in merges: files of the same name are overwritten and
// the others stay.
TEST_F(RecordFilesTest, UploadAndOtherRecordsFoldersMoveInKeepingWhatIsThere) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Uploads");
    const long file = AddField(*visit, form, "file", "Document");
    const long record = AddRecord(*visit, form);
    const long other = AddRecord(*visit, form);
    const std::string f = N(form), r = N(record);
    auto forms = Forms(*visit);
    // The upload folder is made before its record is known, so it is named by a number of its own,
    // which the caller keeps to hand the files over later.
    auto upload = forms->GetForm(form)->CreateTemporaryRecordFileFolder(true);
    ASSERT_NE(upload, nullptr);
    const long number = std::stol(upload->Name());
    EXPECT_EQ(upload->RelativePath(), "../" + f + "/records/new/" + N(number));
    // The folder was asked for at the secure location, yet its number is found at the plain one as
    // well.
    EXPECT_NE(forms->GetForm(form)->GetTemporaryRecordFileFolder(number, false), nullptr);
    // Each call gives a new number, so two uploads do not share a folder.
    EXPECT_NE(forms->GetForm(form)->CreateTemporaryRecordFileFolder()->Name(), upload->Name());
    // An unknown number gives null, and the next check makes sure that asking did not create the
    // directory.
    EXPECT_EQ(forms->GetForm(form)->GetTemporaryRecordFileFolder(number + 100000, false), nullptr);
    EXPECT_FALSE(fs::exists(Folder(*visit, f + "/records/new/" + N(number + 100000), false)));
    // a.pdf exists on both sides and kept.pdf only in the record's folder, which covers
    // overwriting and keeping in one move.
    Write(Folder(*visit, f + "/records/new/" + N(number) + "/a.pdf", true), "upload");
    Write(Folder(*visit, f + "/records/" + r + "/a.pdf", true), "before");
    Write(Folder(*visit, f + "/records/" + r + "/kept.pdf", true), "kept");
    // Until the move the column names the upload folder; afterwards it must name the record's
    // folder, or the link would point to a file that is gone.
    Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(file) + " = '../" + f + "/records/new/" + N(number) +
                 "/a.pdf' WHERE replyid = " + r);
    auto rec = forms->GetRecord(form, record);
    rec->AssignTemporaryFileFolder(number);
    EXPECT_EQ(Read(Folder(*visit, f + "/records/" + r + "/a.pdf", true)), "upload");
    EXPECT_EQ(Read(Folder(*visit, f + "/records/" + r + "/kept.pdf", true)), "kept");
    // The upload folder disappears at both locations, including the plain one, where the test had
    // put no file.
    EXPECT_FALSE(fs::exists(Folder(*visit, f + "/records/new/" + N(number), true)));
    EXPECT_FALSE(fs::exists(Folder(*visit, f + "/records/new/" + N(number), false)));
    EXPECT_EQ(RecordColumn(form, record, "field_" + N(file)), "../" + f + "/records/" + r + "/a.pdf");

    // The same kind of move with the temporary folder of another record as its source, which also
    // has to be gone afterwards.
    Write(Folder(*visit, f + "/records/temp/" + N(other) + "/b.pdf", false), "other's");
    rec->AssignOtherRecordsTemporaryFolder(other);
    EXPECT_EQ(Read(Folder(*visit, f + "/records/" + r + "/b.pdf", false)), "other's");
    EXPECT_FALSE(fs::exists(Folder(*visit, f + "/records/temp/" + N(other), false)));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The form has only a text field, so no column can hold a file path and the move has nothing to
// rewrite.
TEST_F(RecordFilesTest, AFormWithoutFileFieldsMovesFoldersWithoutAnUpdateAndHasItsDefaultFolder) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Plain");
    AddField(*visit, form, "text", "Name");
    const long record = AddRecord(*visit, form);
    // The folder is made by hand under a chosen number and only at the plain location, so the move
    // has to cope with the secure one missing.
    Write(Folder(*visit, N(form) + "/records/new/42/x.txt", false), "x");
    // Started after the record was added, so an UPDATE in the log could only come from the move.
    StatementLog log(Admin());
    Forms(*visit)->GetRecord(form, record)->AssignTemporaryFileFolder(42);
    EXPECT_TRUE(fs::exists(Folder(*visit, N(form) + "/records/" + N(record) + "/x.txt", false)));
    EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());

    // Asking for the default folder creates it, unlike the temporary folder of a record.
    auto folder = Forms(*visit)->GetForm(form)->GetDefaultFileFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->RelativePath(), "../" + N(form) + "/records/Default");
    EXPECT_TRUE(fs::is_directory(Folder(*visit, N(form) + "/records/Default", false)));
    auto secureForm = Forms(*visit)->GetForm(form);
    // The setting is saved and the form fetched again before the folder is asked for, and the
    // folder then appears at the secure location.
    secureForm->SecureFiles(true);
    secureForm->Update();
    Forms(*visit)->GetForm(form)->GetDefaultFileFolder();
    EXPECT_TRUE(fs::is_directory(Folder(*visit, N(form) + "/records/Default", true)));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Plays an upload in two visits: one makes the form and the upload folder, the next posts the
// record and takes the file over.
TEST_F(RecordFilesTest, AUserSeesThePostedRecordWithItsFileInTheRecordFolder) {
    // Declared outside the block because the ids and the folder number have to outlive the first
    // visit.
    long form = 0, title = 0, picture = 0, number = 0;
    {
        auto visit = FormVisit();
        form = InsertForm(*visit, "Gallery");
        title = AddField(*visit, form, "text", "Title");
        picture = AddField(*visit, form, "image", "Picture");
        // Makes the title fill the record's navigationfield column, which is checked together with
        // the fields below.
        UseAsNavigationField(*visit, form, title);
        auto upload = Forms(*visit)->GetForm(form)->CreateTemporaryRecordFileFolder();
        number = std::stol(upload->Name());
        // Five characters, so the stored file size must be 5.
        Write(fs::path(upload->FolderPath()) / "sunset.jpg", "12345");
    }
    SiteDatabaseFixture::UseTestInstallation();
    auto context = std::make_shared<platform::asp::FakeScriptingContext>();
    context->Request().SetServerVariable("HTTP_HOST", "localhost");
    context->Request().SetServerVariable("URL", "/sites/" + N(site) + "/default.wq");
    const std::string path = "../" + N(form) + "/records/new/" + N(number) + "/sunset.jpg";
    // The values are encoded as a browser posts them: plus for a space, %26 for the ampersand and
    // %2F for a slash. The title must arrive as "Sunset & sea".
    context->Request().PostForm("Field_" + N(title) + "=Sunset+%26+sea&Field_" + N(picture) + "=" +
                                platform::Replace(path, "/", "%2F"));
    auto visit = std::make_shared<Visit>();
    visit->SetFeaturesFactory([] { return std::make_shared<FormPageFeatures>(); });
    visit->OnStartPage(context);
    visit->Configure2(site);
    ScopedVisit scoped(visit);
    // The record comes first because its id names the folder the file moves to. The posted fields
    // are stored next, still with the upload path, and the move then rewrites that path.
    auto record = Forms(*visit)->GetForm(form)->CreateRecord3(0, "", "192.0.2.1", "", 0, "192.0.2.2");
    ASSERT_NE(record, nullptr);
    const long id = record->replyId();
    record->UpdateWithRequestForm(false, 0, 0, form, "", "http://localhost/", "192.0.2.1", "", "192.0.2.2");
    record->AssignTemporaryFileFolder(number);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // CONCAT_WS leaves out NULL values, so a column that was not filled shortens the text and the
    // comparison fails.
    EXPECT_EQ(RecordColumn(form, id,
                           "CONCAT_WS('|', field_" + N(title) + ", navigationfield, field_" + N(picture) + ", field_" +
                               N(picture) + "_filesize, field_" + N(picture) + "_filetype)"),
              "Sunset & sea|Sunset & sea|../" + N(form) + "/records/" + N(id) + "/sunset.jpg|5|jpg");
    // Built from the installation's root and not through the file management, so the check does
    // not depend on the code that moved the file.
    const fs::path file =
        fs::path(std::getenv("WQ_ROOT")) / "wwwroot" / "sites" / N(site) / N(form) / "records" / N(id) / "sunset.jpg";
    EXPECT_EQ(Read(file), "12345");
}

// Checks the form's queries by user and by field value, with inputs that find records, find none,
// or cannot be used at all.
TEST_F(RecordFilesTest, LookupsCountAndFindTheRecordsOfUsersAndFieldValues) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Lookups");
    const long name = AddField(*visit, form, "text", "Name");
    const long count = AddField(*visit, form, "integer", "Count");
    const long when = AddField(*visit, form, "date", "When");
    const long ann = AddUser("Annie");
    const long dan = AddUser("Dan");
    // Zed is a member without records, and the last user has neither a group nor records although
    // the name contains "an".
    AddUser("Zed");
    AddUser("Anonymous stranger", false);
    for (int i = 0; i < 3; ++i) {
        AddRecord(*visit, form, {{name, "x"}}, dan);
    }
    // The quote in the name has to be escaped both when it is stored and when it is searched for.
    const long obrien = AddRecord(*visit, form, {{name, "O'Brien"}, {count, "2"}}, ann);
    const long four = AddRecord(*visit, form, {{count, "4"}}, ann);
    auto f = Forms(*visit)->GetForm(form);
    EXPECT_EQ(f->GetTotalRepliesForUser(dan), 3);
    // Ann has two records, and the one added first is returned. A user without records gives 0.
    EXPECT_EQ(platform::CLng(f->GetFirstReplyIdForUser(ann)), obrien);
    EXPECT_EQ(platform::CLng(f->GetFirstReplyIdForUser(999999)), 0);

    std::vector<std::string> rows;
    // The filter matches anywhere in the name and ignores case: "an" finds Annie and Dan.
    for (auto rs = f->GetRepliesPerUserRs("an"); !rs->Eof(); rs->MoveNext()) {
        rows.push_back(Common::GetFieldStr(rs->Fields()["username"]) + " " +
                       Common::GetFieldStr(rs->Fields()["replies"]));
    }
    EXPECT_THAT(rows, ElementsAre("Annie 2", "Dan 3"));
    // The current user of a job controls no group: nobody is listed.
    EXPECT_TRUE(f->GetRepliesPerUserRs("", true)->Eof());
    // The webmaster controls groups: the members of one of them are listed, each record counted once although
    // Annie and Dan belong to two groups that pass.
    visit->SetCurrentUser2(
        std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'webmaster'")),
        "192.0.2.9");
    const std::string controlled =
        Common::CleanIdList(visit->UserGroups()->GetControlledGroupIdList(*visit->CurrentUser()));
    std::string group;
    // Looks for a controlled group other than 0 and 2, since the users are already in 2 and need a
    // second membership. From "0,2,5" it picks 5.
    for (std::size_t start = 0; start < controlled.size();) {
        const auto comma = controlled.find(',', start);
        const std::string id = controlled.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (id != "0" && id != "2") {
            group = id;
            break;
        }
        // Without a further comma the start is set to the end of the text, which ends the loop and
        // leaves the group empty for the assertion below.
        start = comma == std::string::npos ? controlled.size() : comma + 1;
    }
    ASSERT_FALSE(group.empty()) << controlled;
    // Two memberships per user would double the counts if the query joined on groups without care:
    // Annie would show 4 and not 2.
    for (const long user : {ann, dan}) {
        Admin().Exec("INSERT INTO " + Db() + ".usergroup(userid, groupid) VALUES(" + N(user) + ", " + group + ")");
    }
    rows.clear();
    for (auto rs = f->GetRepliesPerUserRs("", true); !rs->Eof(); rs->MoveNext()) {
        rows.push_back(Common::GetFieldStr(rs->Fields()["username"]) + " " +
                       Common::GetFieldStr(rs->Fields()["replies"]));
    }
    // Other users in the webmaster's groups may be listed too, so only these two are required.
    EXPECT_THAT(rows, ::testing::IsSupersetOf({"Annie 2", "Dan 3"}));
    EXPECT_THAT(rows, ::testing::Not(::testing::Contains(::testing::HasSubstr("Anonymous"))));

    // An empty list expects a recordset without rows, while -1 expects null because the value or
    // the field cannot be used. Whole-number fields round halves to the even neighbour: 2.5 finds
    // the record with 2, and 3.5 the one with 4.
    struct Case {
        long field;
        platform::Variant criteria;
        std::vector<long> found; // {-1}: nothing at all
    } cases[] = {
        {name, platform::Variant("O'Brien"), {obrien}},
        {name, platform::Variant("x' OR '1'='1"), {}},
        {count, platform::Variant(2.5), {obrien}},
        {count, platform::Variant(3.5), {four}},
        {count, platform::Variant("abc"), {-1}},
        {count, platform::Variant("123456789012345678901234567890"), {-1}},
        {when, platform::Variant("2020-01-01"), {-1}},
        {999999, platform::Variant("x"), {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::CStr(c.criteria));
        auto rs = f->GetRecordWithCriteriaRs(c.field, c.criteria);
        // Null has to be handled before the recordset is read; a caller of this lookup needs the
        // same check.
        if (c.found == std::vector<long>{-1}) {
            EXPECT_EQ(rs, nullptr);
            continue;
        }
        ASSERT_NE(rs, nullptr);
        std::vector<long> ids;
        for (; !rs->Eof(); rs->MoveNext()) {
            ids.push_back(platform::CLng(rs->Fields()["replyid"].Value()));
        }
        EXPECT_EQ(ids, c.found);
    }
    auto reply = f->GetReplyRs(four);
    ASSERT_FALSE(reply->Eof());
    EXPECT_EQ(Common::GetFieldStr(reply->Fields()["field_" + N(count)]), "4");
    // An unknown record id gives an empty recordset here and not null, unlike the lookup by field
    // value.
    EXPECT_TRUE(f->GetReplyRs(999999)->Eof());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
