#include "platform/scripting/Paths.h"

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using wq::platform::Paths;

namespace {

class PathsTest : public wq::test::TempTree {};

using wq::test::ScopedEnv;

} // namespace

TEST_F(PathsTest, BackslashesBecomeSlashes) {
    EXPECT_EQ(Paths::Local("..\\..\\files\\x.xml"), "../../files/x.xml");
    EXPECT_EQ(Paths::Local("C:\\a/b"), "C:/a/b");
}

TEST_F(PathsTest, ResolvesNamesCaseInsensitively) {
    Put("Sites/Files/Report.TXT", "x");
    Put("Sites/Größe/a.txt", "x");
    EXPECT_EQ(Paths::Resolve(At("sites\\files\\report.txt")), At("Sites/Files/Report.TXT"));
    EXPECT_EQ(Paths::Resolve(At("SITES/größe/A.TXT")), At("Sites/Größe/a.txt"));
    // The exact name wins when it exists.
    Put("Sites/files/report.txt", "y");
    EXPECT_EQ(Paths::Resolve(At("Sites/files/report.txt")), At("Sites/files/report.txt"));
    // A missing step keeps the spelling found so far and the rest as written.
    // A missing step keeps the spelling found so far and the rest as written; of two matches the first by byte
    // order wins.
    EXPECT_EQ(Paths::Resolve(At("sites\\FILES\\New\\Sub.txt")), At("Sites/Files/New/Sub.txt"));
    EXPECT_EQ(Paths::Resolve(At("sites\\Files\\..\\files")), At("Sites/Files/../files"));
}

TEST_F(PathsTest, IsInsideRejectsEscapes) {
    Put("base/sub/a.txt", "x");
    Put("base2/b.txt", "x");
    Put("outside/secret.txt", "x");
    std::filesystem::create_directory_symlink(At("outside"), At("base/link"));
    std::filesystem::create_directory_symlink(At("base/sub"), At("base/innerlink"));
    const std::string base = At("base");
    struct Case {
        std::string path;
        bool inside;
    } cases[] = {
        {At("base"), true},
        {At("base/"), true},
        {At("base/sub/a.txt"), true},
        {At("base/new/not/yet.txt"), true},
        {"sub\\a.txt", true},
        {"SUB\\A.TXT", true},
        {At("base/sub/../sub/a.txt"), true},
        {At("base/innerlink/a.txt"), true},
        {At("base/../outside/secret.txt"), false},
        {"..\\outside\\secret.txt", false},
        {"sub\\..\\..\\outside", false},
        {At("base2/b.txt"), false},
        {At("base/link/secret.txt"), false},
        {At("base/link"), false},
        // A step that does not exist yet is a folder about to be created: ".." leads back and the link is followed.
        {At("base/missing/../link/secret.txt"), false},
        {"missing\\..\\link\\new", false},
        {At("base/missing/../sub/a.txt"), true},
        // ".." after a link steps up from where the link leads, as the kernel does.
        {At("base/link/../base/sub"), true},
        {"/etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Paths::IsInside(base, c.path), c.inside) << c.path;
    EXPECT_FALSE(Paths::IsInside("", At("base")));
    EXPECT_TRUE(Paths::IsInside(At("BASE\\"), At("base\\sub")));
    // A base reached through a link: paths written below it and below its target are inside, links below it still
    // lead out.
    std::filesystem::create_directory_symlink(At("base"), At("baselink"));
    EXPECT_TRUE(Paths::IsInside(At("baselink"), At("baselink/sub/a.txt")));
    EXPECT_TRUE(Paths::IsInside(At("baselink/"), At("base/sub/a.txt")));
    EXPECT_TRUE(Paths::IsInside(At("base"), At("baselink/innerlink/a.txt")));
    EXPECT_FALSE(Paths::IsInside(At("baselink"), At("baselink/link/secret.txt")));
    EXPECT_FALSE(Paths::IsInside(At("baselink"), At("baselink/../outside")));
}

TEST_F(PathsTest, WQPathComesFromTheEnvironmentOrTheLibraryFolder) {
    {
        ScopedEnv root("WQ_ROOT", (At("install") + "/").c_str());
        EXPECT_EQ(Paths::WQPath(), At("install"));
    }
    ScopedEnv root("WQ_ROOT", nullptr);
    // The tests link the platform statically: the library is the test program, in build/tests.
    const auto program = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(Paths::WQPath(), program.parent_path().parent_path().string());
}

TEST_F(PathsTest, FoldsNamesAsACaseInsensitiveFilesystem) {
    EXPECT_TRUE(Paths::SameName("Straße.TXT", "straße.txt"));
    EXPECT_TRUE(Paths::SameName("ÄÖÜ", "äöü"));
    EXPECT_FALSE(Paths::SameName("a.txt", "b.txt"));
    EXPECT_EQ(Paths::FoldName("AbC\xFF"), "abc\xFF"); // an invalid byte stays as it is
}

// The kernel reads a path only up to a NUL, so a path holding one means something else on disk than in the check:
// below a folder not made yet, "..<NUL>" looks like a new name but reaches the parent.
TEST_F(PathsTest, PathWithNulIsNeverInsideAndNotResolved) {
    Put("base/a.txt", "x");
    using namespace std::string_literals;
    for (const std::string& base : {At("base"), At("base/missing")}) {
        for (const std::string& path : {"..\0"s, "a.txt\0/../.."s, base + "/..\0"s, "\0"s}) {
            SCOPED_TRACE(base + " " + path);
            EXPECT_FALSE(Paths::IsInside(base, path));
            EXPECT_FALSE(Paths::IsInside(path, base));
        }
    }
    EXPECT_EQ(wq::test::ErrorNumberOf([&] { Paths::Resolve(At("base/a.txt\0.xml"s)); }), 5);
}
