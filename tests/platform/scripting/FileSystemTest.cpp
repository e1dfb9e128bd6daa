/*
 * Checks file and folder operations against a real temporary tree. Tests build the tree with Put,
 * call FileSystem with paths in mixed case and with either separator, then look at the disk or at
 * the error number raised. The failing calls matter as much as the working ones: many tests check
 * that a refused operation left its source and target as they were. The helpers that only split or
 * join path text are tested apart, without the fixture. Tests near the end cover moves between two
 * filesystems and paths that hold a NUL.
 */
#include "platform/scripting/FileSystem.h"

#include "platform/scripting/FileError.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

using wq::platform::Date;
using wq::platform::FileSystem;
using wq::test::ErrorNumberOf;
namespace ErrorNumber = wq::ErrorNumber;

namespace {

class FileSystemTest : public wq::test::TempTree {
protected:
    // Mode 0500 takes away writing but keeps search permission, so a folder treated this way can
    // still be entered. A failed assertion ends only this helper, not the test that called it.
    void MakeReadOnly(std::string_view relative) const { ASSERT_EQ(::chmod(At(relative).c_str(), 0500), 0); }
    FileSystem fso;
};

} // namespace

TEST_F(FileSystemTest, TellsFilesFromFolders) {
    Put("Site/Data.xml", "<x/>");
    EXPECT_TRUE(fso.FolderExists(At("site")));
    // Backslashes, other case and a trailing separator all lead to the same folder. An item of the
    // wrong kind gives false and no error, and so does an empty path.
    EXPECT_TRUE(fso.FolderExists(root_ + "\\SITE\\"));
    EXPECT_FALSE(fso.FolderExists(At("site\\data.xml")));
    EXPECT_TRUE(fso.FileExists(root_ + "\\site\\DATA.XML"));
    EXPECT_FALSE(fso.FileExists(At("site")));
    EXPECT_FALSE(fso.FileExists(At("site\\missing.xml")));
    EXPECT_FALSE(fso.FileExists(""));
}

TEST_F(FileSystemTest, CreatesOneFolderOrAWholePath) {
    fso.CreateFolder(At("one"));
    EXPECT_TRUE(fso.FolderExists(At("one")));
    EXPECT_EQ(ErrorNumberOf([&] { fso.CreateFolder(At("one")); }), ErrorNumber::FileAlreadyExists);
    // CreateFolder makes the last step only, so a missing parent is an error. CreateFolders below
    // makes every missing step.
    EXPECT_EQ(ErrorNumberOf([&] { fso.CreateFolder(At("missing\\two")); }), ErrorNumber::PathNotFound);

    fso.CreateFolders(root_ + "\\ONE\\a\\b\\c\\");
    EXPECT_TRUE(Exists("one/a/b/c"));   // the existing folder is found whatever its case
    fso.CreateFolders(At("one/a/b/c")); // an existing path is no error
    Put("file", "x");
    // A file standing where a folder is needed is reported as already existing, not as a missing
    // path.
    EXPECT_EQ(ErrorNumberOf([&] { fso.CreateFolders(At("file/sub")); }), ErrorNumber::FileAlreadyExists);
}

TEST_F(FileSystemTest, ListsAFolderSortedByName) {
    Put("f/b.TXT", "12345");
    Put("f/A.pdf", "");
    Put("f/c", "xy");
    Put("f/Zeta/x", "");
    Put("f/alpha/x", "");
    // The link leads nowhere, so it is neither a file nor a folder: the counts below leave it out.
    std::filesystem::create_symlink(At("f/nowhere"), At("f/dangling"));
    const auto folder = fso.GetFolder(root_ + "\\F\\");
    // The name comes back as spelled on disk, although the folder was asked for as F.
    EXPECT_EQ(folder.Name(), "f");
    EXPECT_EQ(folder.Path(), At("f"));
    const auto files = folder.Files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].Name(), "A.pdf");
    // The type is the extension in capitals followed by File, so A.pdf gives PDF File; a name
    // without an extension gives File alone.
    EXPECT_EQ(files[0].Type(), "PDF File");
    EXPECT_EQ(files[1].Name(), "b.TXT");
    EXPECT_EQ(files[1].Size(), 5.0);
    EXPECT_EQ(files[1].Type(), "TXT File");
    EXPECT_EQ(files[2].Name(), "c");
    EXPECT_EQ(files[2].Type(), "File");
    const auto subFolders = folder.SubFolders();
    ASSERT_EQ(subFolders.size(), 2u);
    // Sorting ignores case. By bytes Zeta would come first, since capitals stand before small
    // letters.
    EXPECT_EQ(subFolders[0].Name(), "alpha");
    EXPECT_EQ(subFolders[1].Name(), "Zeta");
    EXPECT_EQ(subFolders[1].Path(), At("f/Zeta"));

    EXPECT_EQ(ErrorNumberOf([&] { fso.GetFolder(At("missing")); }), ErrorNumber::PathNotFound);
    // An existing file is no folder, so the error is the same as for a missing path.
    EXPECT_EQ(ErrorNumberOf([&] { fso.GetFolder(At("f/c")); }), ErrorNumber::PathNotFound);
}

TEST_F(FileSystemTest, GetFileGivesSizeNameAndLocalModificationTime) {
    Put("Docs/Price List.csv", std::string(1234, 'x'));
    // tm counts years from 1900 and months from 0, so 121 and 2 mean March 2021. With tm_isdst at
    // -1, mktime works out itself whether summer time applies.
    std::tm local{};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 13;
    local.tm_min = 5;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    // The first entry is the access time, the second the modification time, set half a second
    // later. The date expected below is 13:05:09, so the fraction must be dropped and not rounded
    // up to 10.
    const struct timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, At("Docs/Price List.csv").c_str(), times, 0), 0);

    const auto file = fso.GetFile(root_ + "\\docs\\price list.CSV");
    EXPECT_EQ(file.Name(), "Price List.csv");
    EXPECT_EQ(file.Path(), At("Docs/Price List.csv"));
    EXPECT_EQ(file.Size(), 1234.0);
    EXPECT_EQ(file.DateLastModified(), Date::FromParts(2021, 3, 4, 13, 5, 9));

    EXPECT_EQ(ErrorNumberOf([&] { fso.GetFile(At("Docs/none.csv")); }), ErrorNumber::FileNotFound);
    // A folder given to GetFile counts as a missing file, the mirror of GetFolder.
    EXPECT_EQ(ErrorNumberOf([&] { fso.GetFile(At("Docs")); }), ErrorNumber::FileNotFound);
}

TEST_F(FileSystemTest, DeleteFolderTakesReadOnlyItemsOnlyWithForce) {
    Put("tree/a/b/file.txt", "x");
    Put("tree/top.txt", "x");
    Put("outside/keep.txt", "x");
    // The link leads out of the tree, so a delete that followed it would take keep.txt along.
    std::filesystem::create_directory_symlink(At("outside"), At("tree/a/link"));
    MakeReadOnly("tree/a/b/file.txt");
    // Removing an entry needs write permission on its folder, so with force the delete has to deal
    // with the mode of b as well as that of the file.
    MakeReadOnly("tree/a/b");

    // The read-only items lie deep in the tree while top.txt is free to go, so a delete that
    // checked as it went could already have removed top.txt.
    EXPECT_EQ(ErrorNumberOf([&] { fso.DeleteFolder(At("tree")); }), ErrorNumber::PermissionDenied);
    EXPECT_TRUE(Exists("tree/top.txt")); // refused before anything went
    fso.DeleteFolder(root_ + "\\TREE", true);
    EXPECT_FALSE(Exists("tree"));
    EXPECT_TRUE(Exists("outside/keep.txt")); // a link inside is removed, not followed

    EXPECT_EQ(ErrorNumberOf([&] { fso.DeleteFolder(At("tree")); }), ErrorNumber::PathNotFound);
    Put("plain.txt", "x");
    EXPECT_EQ(ErrorNumberOf([&] { fso.DeleteFolder(At("plain.txt")); }), ErrorNumber::PathNotFound);
}

TEST_F(FileSystemTest, DeleteFile) {
    Put("a.txt", "x");
    Put("ro.txt", "x");
    Put("dir/x", "x");
    MakeReadOnly("ro.txt");
    fso.DeleteFile(At("A.TXT"));
    EXPECT_FALSE(Exists("a.txt"));
    EXPECT_EQ(ErrorNumberOf([&] { fso.DeleteFile(At("a.txt")); }), ErrorNumber::FileNotFound);
    // On Linux the mode of the folder, not that of the file, decides whether a name can be
    // removed. The refusal therefore has to come from a check of the file's own mode.
    EXPECT_EQ(ErrorNumberOf([&] { fso.DeleteFile(At("ro.txt")); }), ErrorNumber::PermissionDenied);
    fso.DeleteFile(At("ro.txt"), true);
    EXPECT_FALSE(Exists("ro.txt"));
    // DeleteFile does not take folders; it reports them as missing files and leaves their contents
    // alone.
    EXPECT_EQ(ErrorNumberOf([&] { fso.DeleteFile(At("dir")); }), ErrorNumber::FileNotFound);
    EXPECT_TRUE(Exists("dir/x"));
}

TEST_F(FileSystemTest, CopyFile) {
    Put("src/Report.txt", "new text");
    Put("dst/report.txt", "old");
    // The mode is set explicitly so that the check on the copy further down has a known value to
    // compare.
    ASSERT_EQ(::chmod(At("src/Report.txt").c_str(), 0640), 0);

    // With overwriting off, the target is refused and keeps its old text.
    EXPECT_EQ(ErrorNumberOf([&] { fso.CopyFile(At("src/report.txt"), At("dst/report.txt"), false); }),
              ErrorNumber::FileAlreadyExists);
    EXPECT_EQ(Contents("dst/report.txt"), "old");
    // REPORT.txt must find the existing report.txt and replace its text. A second file beside it
    // would break the count of 1 for dst below.
    fso.CopyFile(root_ + "\\src\\report.txt", root_ + "\\dst\\REPORT.txt", true);
    EXPECT_EQ(Contents("dst/report.txt"), "new text");

    Put("out/other.txt", "");
    fso.CopyFile(At("src/Report.txt"), root_ + "\\OUT\\"); // into a folder, under the source's name
    EXPECT_EQ(Contents("out/Report.txt"), "new text");
    struct stat st;
    ASSERT_EQ(::stat(At("out/Report.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The copy takes over the modification time of its source as well as its mode.
    EXPECT_EQ(fso.GetFile(At("out/Report.txt")).DateLastModified(),
              fso.GetFile(At("src/Report.txt")).DateLastModified());

    EXPECT_EQ(ErrorNumberOf([&] { fso.CopyFile(At("src/none.txt"), At("dst/x.txt")); }), ErrorNumber::FileNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { fso.CopyFile(At("src/Report.txt"), At("nofolder/x.txt")); }),
              ErrorNumber::PathNotFound);
    // Without a trailing separator dst is taken as the name of the new file, and a folder already
    // has that name. Compare the copy to OUT above, which ends in a separator.
    EXPECT_EQ(ErrorNumberOf([&] { fso.CopyFile(At("src/Report.txt"), At("dst")); }), ErrorNumber::PermissionDenied);
    // No temporary file is left behind by the copies or the failures.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(At("dst")), {}), 1);
    // The two are other.txt and the copied Report.txt.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(At("out")), {}), 2);
}

TEST_F(FileSystemTest, CopyFolderCopiesTheWholeTree) {
    Put("src/a.txt", "a");
    Put("src/sub/deep/b.txt", "b");
    // The target is relative. The copy keeps the link as a link with the same text, so copy/alias
    // leads to copy/a.txt and not back into src.
    std::filesystem::create_symlink("a.txt", At("src/alias"));
    fso.CopyFolder(root_ + "\\SRC", At("copy"));
    EXPECT_EQ(Contents("copy/a.txt"), "a");
    EXPECT_EQ(Contents("copy/sub/deep/b.txt"), "b");
    EXPECT_EQ(std::filesystem::read_symlink(At("copy/alias")), "a.txt");

    // The trailing separator decides the target: without it the contents of src went into copy
    // itself, with it they go into copy/src.
    fso.CopyFolder(At("src"), At("copy") + "\\"); // into the folder, under the source's name
    EXPECT_EQ(Contents("copy/src/sub/deep/b.txt"), "b");

    Put("src/a.txt", "changed");
    // A target that already exists is refused when overwriting is off.
    EXPECT_EQ(ErrorNumberOf([&] { fso.CopyFolder(At("src"), At("copy"), false); }), ErrorNumber::FileAlreadyExists);
    fso.CopyFolder(At("src"), At("copy"), true); // merges and overwrites
    EXPECT_EQ(Contents("copy/a.txt"), "changed");

    // The target lies inside the source, so the copy would keep meeting its own output. It is
    // refused before the inner folder is made.
    EXPECT_EQ(ErrorNumberOf([&] { fso.CopyFolder(At("src"), At("src/sub/inner")); }), ErrorNumber::PermissionDenied);
    EXPECT_FALSE(Exists("src/sub/inner"));
    EXPECT_EQ(ErrorNumberOf([&] { fso.CopyFolder(At("none"), At("x")); }), ErrorNumber::PathNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { fso.CopyFolder(At("src"), At("no/such/x")); }), ErrorNumber::PathNotFound);
}

TEST_F(FileSystemTest, MoveFileAndFolder) {
    Put("a/one.txt", "1");
    Put("a/two.txt", "2");
    Put("b/x", "");
    fso.MoveFile(root_ + "\\A\\ONE.TXT", At("b/moved.txt"));
    EXPECT_FALSE(Exists("a/one.txt"));
    EXPECT_EQ(Contents("b/moved.txt"), "1");
    // The target ends in a separator, so the file keeps its name and lands as b/two.txt.
    fso.MoveFile(At("a/two.txt"), root_ + "\\b\\");
    EXPECT_EQ(Contents("b/two.txt"), "2");
    // A move does not replace an existing file: moved.txt still holds 1 afterwards, and two.txt
    // stays in b for the later steps.
    EXPECT_EQ(ErrorNumberOf([&] { fso.MoveFile(At("b/two.txt"), At("b/moved.txt")); }), ErrorNumber::FileAlreadyExists);
    EXPECT_EQ(Contents("b/moved.txt"), "1");
    EXPECT_EQ(ErrorNumberOf([&] { fso.MoveFile(At("b/none"), At("b/other")); }), ErrorNumber::FileNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { fso.MoveFile(At("b/two.txt"), At("nofolder/two.txt")); }), ErrorNumber::PathNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { fso.MoveFolder(At("b"), At("nofolder/b")); }), ErrorNumber::PathNotFound);

    fso.MoveFolder(At("b"), At("a/b"));
    EXPECT_EQ(Contents("a/b/two.txt"), "2");
    EXPECT_FALSE(Exists("b"));
    Put("c/x", "");
    EXPECT_EQ(ErrorNumberOf([&] { fso.MoveFolder(At("c"), At("a/b")); }), ErrorNumber::FileAlreadyExists);
    // The parent a/b exists since the move above, so the refusal is about moving a folder into
    // itself and not about a missing path.
    EXPECT_EQ(ErrorNumberOf([&] { fso.MoveFolder(At("a"), At("a/b/inner")); }), ErrorNumber::PermissionDenied);
    EXPECT_EQ(ErrorNumberOf([&] { fso.MoveFolder(At("none"), At("x")); }), ErrorNumber::PathNotFound);
}

TEST_F(FileSystemTest, AvailableSpace) {
    EXPECT_GT(fso.AvailableSpace(root_), 0.0);
    EXPECT_EQ(ErrorNumberOf([&] { fso.AvailableSpace(At("missing")); }), ErrorNumber::PathNotFound);
}

// These helpers work on the text alone, so the paths need not exist and no temporary folder is
// used.
TEST(FileSystemNames, PathTextHelpers) {
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
        const char* extension;
        const char* base;
    } cases[] = {
        {"a\\b\\c.txt", "a\\b", "c.txt", "txt", "c"},
        {"/var/wq/x.tar.gz", "/var/wq", "x.tar.gz", "gz", "x.tar"},
        {"a\\b\\", "a", "b", "", "b"},
        {"name", "", "name", "", "name"},
        {"/file", "/", "file", "", "file"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileSystem::GetParentFolderName(c.path), c.parent) << c.path;
        EXPECT_EQ(FileSystem::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(FileSystem::GetExtensionName(c.path), c.extension) << c.path;
        EXPECT_EQ(FileSystem::GetBaseName(c.path), c.base) << c.path;
    }
    // Exactly one separator joins the parts, however many they bring along. It follows the style
    // of the first part, a backslash when that has none, and an empty first part adds no
    // separator.
    EXPECT_EQ(FileSystem::BuildPath("C:\\wq\\", "\\errors"), "C:\\wq\\errors");
    EXPECT_EQ(FileSystem::BuildPath("/srv/wq", "errors"), "/srv/wq/errors");
    EXPECT_EQ(FileSystem::BuildPath("wq", "errors"), "wq\\errors");
    EXPECT_EQ(FileSystem::BuildPath("", "errors"), "errors");
}

TEST_F(FileSystemTest, MovesAcrossFilesystemsByCopying) {
    // A plain rename works only within one filesystem. The device numbers tell whether the two
    // folders really lie on different ones; if not, the test would prove nothing and is skipped.
    struct stat here, shm;
    if (::stat(root_.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second filesystem at /dev/shm";
    std::string other = "/dev/shm/wq-test-XXXXXX";
    // mkdtemp writes the final name over the X characters in place, so from here on other holds
    // the real path.
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    Put("tree/sub/a.txt", "a");
    Put("file.txt", "f");
    fso.MoveFolder(At("tree"), other + "/tree");
    fso.MoveFile(At("file.txt"), other + "/");
    EXPECT_FALSE(Exists("tree"));
    EXPECT_FALSE(Exists("file.txt"));
    EXPECT_TRUE(fso.FileExists(other + "/tree/sub/a.txt"));
    EXPECT_TRUE(fso.FileExists(other + "/file.txt"));
    // The way back is tested too, this time with a new name for the file.
    fso.MoveFile(other + "/file.txt", At("back.txt"));
    EXPECT_EQ(Contents("back.txt"), "f");
    // This folder lies outside the fixture's tree, so the test has to remove it itself.
    fso.DeleteFolder(other, true);
}

// Every call that reaches the disk refuses a path holding NUL (error 5), since the kernel would act on the part
// before it: deleting "keep.txt<NUL>.bak" must not delete keep.txt. The existence checks answer false.
TEST_F(FileSystemTest, PathsHoldingNulAreRefused) {
    using namespace std::string_literals;
    Put("keep.txt", "kept");
    Put("dir/x.txt", "x");
    // The s suffix keeps the whole literal. As a plain C string it would end at the NUL, and the
    // call would get the real name of keep.txt.
    const std::string file = At("keep.txt") + "\0.bak"s;
    const std::string folder = At("dir") + "\0/sub"s;
    // Nothing of this name exists, so the calls that create or copy to it would leave a visible
    // item if they acted on the part before the NUL.
    const std::string fresh = At("fresh") + "\0"s;
    // The deletes are forced and OpenTextFile may create its file, so neither a read-only item nor
    // a missing file can be the reason for the refusal.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"CreateFolder", [&] { fso.CreateFolder(fresh); }},
        {"CreateFolders", [&] { fso.CreateFolders(fresh); }},
        {"GetFolder", [&] { fso.GetFolder(folder); }},
        {"GetFile", [&] { fso.GetFile(file); }},
        {"DeleteFolder", [&] { fso.DeleteFolder(folder, true); }},
        {"DeleteFile", [&] { fso.DeleteFile(file, true); }},
        {"CopyFile from", [&] { fso.CopyFile(file, At("copy.txt")); }},
        {"CopyFile to", [&] { fso.CopyFile(At("keep.txt"), fresh); }},
        {"CopyFolder", [&] { fso.CopyFolder(At("dir"), fresh); }},
        {"MoveFile", [&] { fso.MoveFile(file, At("moved.txt")); }},
        {"MoveFolder", [&] { fso.MoveFolder(folder, At("moved")); }},
        {"CreateTextFile", [&] { fso.CreateTextFile(file); }},
        {"OpenTextFile", [&] { fso.OpenTextFile(file, wq::platform::IOMode::ForAppending, true); }},
        {"AvailableSpace", [&] { fso.AvailableSpace(folder); }},
    };
    for (const auto& [name, call] : calls) {
        // Adds the name of the call to a failure message, since all the calls share one check.
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorNumberOf(call), wq::ErrorNumber::InvalidProcedureCall);
    }
    EXPECT_FALSE(fso.FileExists(file));
    EXPECT_FALSE(fso.FolderExists(folder));
    // The text is compared, not just the existence of the file, because CreateTextFile or
    // OpenTextFile could have emptied or changed it.
    EXPECT_EQ(Contents("keep.txt"), "kept");
    EXPECT_EQ(Contents("dir/x.txt"), "x");
    EXPECT_FALSE(Exists("fresh"));
    EXPECT_FALSE(Exists("copy.txt"));
    EXPECT_FALSE(Exists("moved.txt"));
    EXPECT_FALSE(Exists("moved"));
}
