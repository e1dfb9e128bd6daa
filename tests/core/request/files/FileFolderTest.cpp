/*
 * Runs a FileFolder against real files below a temporary installation root and looks at both its
 * answers and what is left on disk. Each test starts from emptied site trees, gets its folder by a
 * relative path from the visit's file management, and then lists, fills, prunes or deletes it. The
 * files are made and checked directly through the file system, so a mistake in FileFolder cannot
 * hide itself. Names with another case, names that lead out of the folder and files that are
 * missing are covered along with the plain cases.
 */
#include "tests/core/request/RequestFixture.h"

#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Error.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace wq::test {
namespace {

namespace fs = std::filesystem;

class FileFolderTest : public RequestTest {
protected:
    // root_ can be reached from the static Site(), so it is shared and files of an earlier test
    // would still be there. Both trees are removed before the visit is configured.
    void SetUp() override {
        fs::remove_all(root_->Path() / "wwwroot");
        fs::remove_all(root_->Path() / "sites_secure");
        visit_ = std::make_unique<Visit>();
        visit_->Configure2(kChildSite, 7);
    }
    void TearDown() override { visit_->ShutDown(); }

    // A function that returns a value cannot use ASSERT, so a missing folder is reported here with
    // EXPECT.
    std::shared_ptr<FileFolder> Folder(std::string_view relative) {
        auto folder = visit_->FileManagement()->GetOrCreateFolder(relative);
        EXPECT_TRUE(folder);
        return folder;
    }
    static fs::path Site() { return root_->Path() / "wwwroot/sites/91002"; }

    std::unique_ptr<Visit> visit_;
};

TEST_F(FileFolderTest, ListsTheFolderAsXml) {
    auto folder = Folder("files\\Gallery");
    WriteFile(Site() / "files/Gallery/b.txt", "abc");
    WriteFile(Site() / "files/Gallery/A & B.pdf", "%PDF");
    WriteFile(Site() / "files/Gallery/thumbs/c", "");
    WriteFile(Site() / "files/Gallery/thumbs/deep/d.png", "12345678");
    fs::create_directories(Site() / "files/Gallery/empty");

    // Without the argument only the files of the folder itself are listed. Sizes are in bytes, the
    // type comes from the extension in capitals, and the ampersand in the name must be escaped in
    // the XML.
    EXPECT_EQ(folder->GetFolderXmlDom2()->documentElement()->xml(),
              "<Folder foldername=\"Gallery\" relativepath=\"../files/Gallery\">"
              "<File filename=\"A &amp; B.pdf\" size=\"4\" type=\"PDF File\"/>"
              "<File filename=\"b.txt\" size=\"3\" type=\"TXT File\"/>"
              "</Folder>");
    // With true the subfolders come too, before the files at each level, and an empty one is still
    // listed. The file c has no extension, so its type is just "File".
    EXPECT_EQ(folder->GetFolderXmlDom2(true)->documentElement()->xml(),
              "<Folder foldername=\"Gallery\" relativepath=\"../files/Gallery\">"
              "<Folder foldername=\"empty\"/>"
              "<Folder foldername=\"thumbs\">"
              "<Folder foldername=\"deep\"><File filename=\"d.png\" size=\"8\" type=\"PNG File\"/></Folder>"
              "<File filename=\"c\" size=\"0\" type=\"File\"/>"
              "</Folder>"
              "<File filename=\"A &amp; B.pdf\" size=\"4\" type=\"PDF File\"/>"
              "<File filename=\"b.txt\" size=\"3\" type=\"TXT File\"/>"
              "</Folder>");

    // A link back up the tree is listed, not followed round and round.
    fs::create_directory_symlink(Site() / "files/Gallery", Site() / "files/Gallery/thumbs/deep/up");
    // up points at Gallery, which contains thumbs/deep/up again, so following it would never end.
    // The expected piece shows up as an element without content.
    const std::string xml = folder->GetFolderXmlDom2(true)->documentElement()->xml();
    EXPECT_NE(xml.find("<Folder foldername=\"deep\"><Folder foldername=\"up\"/><File filename=\"d.png\""),
              std::string::npos)
        << xml;
}

TEST_F(FileFolderTest, IsEmptyCountsFilesOnly) {
    auto folder = Folder("files\\e");
    EXPECT_TRUE(folder->IsEmpty());
    fs::create_directories(Site() / "files/e/sub");
    WriteFile(Site() / "files/e/sub/x.txt", "x");
    EXPECT_TRUE(folder->IsEmpty());
    WriteFile(Site() / "files/e/y.txt", "y");
    EXPECT_FALSE(folder->IsEmpty());
    fs::remove_all(Site() / "files/e");
    EXPECT_TRUE(folder->IsEmpty()); // a folder that has gone holds nothing
}

TEST_F(FileFolderTest, InsertFileCopiesUnderItsOwnOrAGivenName) {
    auto folder = Folder("files\\in");
    const std::string upload = visit_->FileManagement()->GetTempUploadPath();
    WriteFile(upload + "/u1.tmp", "first");
    WriteFile(upload + "/u2.tmp", "second");

    // With the path alone the upload keeps its name and stays where it was. The next call passes
    // true, which removes the source after copying, and a new name.
    auto element = folder->InsertFile2(upload + "/u1.tmp");
    ASSERT_TRUE(element);
    EXPECT_EQ(element->xml(), "<File filename=\"u1.tmp\" size=\"5\" type=\"TMP File\"/>");
    EXPECT_TRUE(fs::exists(upload + "/u1.tmp"));

    element = folder->InsertFile2(upload + "/u2.tmp", true, "Photo 1.jpg");
    ASSERT_TRUE(element);
    EXPECT_EQ(element->xml(), "<File filename=\"Photo 1.jpg\" size=\"6\" type=\"JPG File\"/>");
    EXPECT_EQ(ReadFile(Site() / "files/in/Photo 1.jpg"), "second");
    EXPECT_FALSE(fs::exists(upload + "/u2.tmp"));

    // The same name again replaces the copy.
    WriteFile(upload + "/u3.tmp", "third");
    ASSERT_TRUE(folder->InsertFile2(upload + "/u3.tmp", false, "Photo 1.jpg"));
    EXPECT_EQ(ReadFile(Site() / "files/in/Photo 1.jpg"), "third");

    EXPECT_EQ(folder->InsertFile2(upload + "/missing.tmp"), nullptr);

    // A file of the folder inserted onto itself, source to be deleted: the one copy stays.
    ASSERT_TRUE(folder->InsertFile2((Site() / "files/in/photo 1.JPG").string(), true));
    EXPECT_EQ(ReadFile(Site() / "files/in/Photo 1.jpg"), "third");

    // A new name must name a file in this folder.
    for (const char* name : {"../x.jpg", "..\\x.jpg", "sub/x.jpg", "..", "."}) {
        SCOPED_TRACE(name);
        // The call asks for the source to be deleted, so the refusal has to come before anything
        // is touched: u1.tmp must still exist below.
        EXPECT_EQ(ErrorNumberOf([&] { folder->InsertFile2(upload + "/u1.tmp", true, name); }),
                  ErrorNumber::InvalidProcedureCall);
    }
    EXPECT_TRUE(fs::exists(upload + "/u1.tmp"));
    EXPECT_FALSE(fs::exists(Site() / "files/x.jpg"));
}

TEST_F(FileFolderTest, DeleteFileTakesPlainNamesOnly) {
    auto folder = Folder("files\\del");
    WriteFile(Site() / "files/del/a.txt", "a");
    WriteFile(Site() / "files/keep.txt", "k");
    fs::permissions(Site() / "files/del/a.txt", fs::perms::owner_read);

    EXPECT_TRUE(folder->DeleteFile("A.TXT")); // names in any case, read-only too
    EXPECT_FALSE(fs::exists(Site() / "files/del/a.txt"));
    EXPECT_FALSE(folder->DeleteFile("a.txt"));
    // keep.txt lies one level above the folder, so the first two names would reach it if
    // separators were accepted. The answer is false, not an error.
    for (const char* name : {"../keep.txt", "..\\keep.txt", "", ".."}) {
        EXPECT_FALSE(folder->DeleteFile(name)) << name;
    }
    EXPECT_TRUE(fs::exists(Site() / "files/keep.txt"));
}

TEST_F(FileFolderTest, ClearPruneAndDelete) {
    auto folder = Folder("records");
    // 2024x begins with digits but is not a number as a whole, so it must outlive the pruning that
    // takes 12 and 7.
    for (const char* file : {"a.txt", "12/r.txt", "7/s.txt", "thumbs/t.png", "2024x/u.txt"}) {
        WriteFile(Site() / "records" / file, "x");
    }
    folder->DeleteNumericSubFolders();
    EXPECT_FALSE(fs::exists(Site() / "records/12"));
    EXPECT_FALSE(fs::exists(Site() / "records/7"));
    EXPECT_TRUE(fs::exists(Site() / "records/thumbs/t.png"));
    EXPECT_TRUE(fs::exists(Site() / "records/2024x/u.txt"));
    EXPECT_TRUE(fs::exists(Site() / "records/a.txt"));

    // Clear empties the folder but leaves it standing, while DeleteFolder below takes the folder
    // itself away.
    folder->Clear();
    EXPECT_TRUE(fs::is_directory(Site() / "records"));
    EXPECT_TRUE(fs::is_empty(Site() / "records"));

    folder->DeleteFolder();
    EXPECT_FALSE(fs::exists(Site() / "records"));
}

} // namespace
} // namespace wq::test
