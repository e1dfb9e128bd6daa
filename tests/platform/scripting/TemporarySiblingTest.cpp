// Temporaries beside a target: private, gone with their object unless renamed away, and removed by the next
// writer of the same target once the process that wrote them has ended, never while it runs.

#include "platform/scripting/TemporarySibling.h"

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

namespace wq::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;

class TemporarySiblingTest : public wq::test::TempTree {
protected:
    static unsigned Mode(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    // The pid of a process that has ended.
    static pid_t EndedPid() {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        return child;
    }
};

TEST_F(TemporarySiblingTest, FilesAndFoldersArePrivateAndGoWithTheirObject) {
    const std::string base = At("settings.conf");
    std::string filePath;
    std::string folderPath;
    {
        const TemporarySibling file(base, TemporarySibling::Kind::File, "Test");
        const TemporarySibling folder(base, TemporarySibling::Kind::Folder, "Test");
        filePath = file.Path();
        folderPath = folder.Path();
        const std::string pid = std::to_string(::getpid());
        EXPECT_THAT(filePath, MatchesRegex(base + "\\." + pid + "-[0-9]+\\.wqtmp"));
        EXPECT_THAT(folderPath, MatchesRegex(base + "\\." + pid + "-[0-9]+\\.wqtmp"));
        EXPECT_NE(filePath, folderPath);
        EXPECT_EQ(Mode(filePath), 0600u);
        EXPECT_EQ(Mode(folderPath), 0700u);
        EXPECT_GE(file.Fd(), 0);
        EXPECT_EQ(folder.Fd(), -1);
        Put(fs::path(folderPath).filename().string() + "/inside/x.txt", "x");
    }
    EXPECT_FALSE(fs::exists(filePath));
    EXPECT_FALSE(fs::exists(folderPath));
}

TEST_F(TemporarySiblingTest, RenameMovesItIntoPlaceAndNoReplaceKeepsAnExistingTarget) {
    const std::string target = At("data.xml");
    {
        TemporarySibling file(target, TemporarySibling::Kind::File, "Test");
        ASSERT_EQ(::write(file.Fd(), "new", 3), 3);
        ASSERT_TRUE(file.RenameTo(target));
        EXPECT_EQ(file.Path(), "");
    }
    EXPECT_EQ(Contents("data.xml"), "new");

    fs::create_directory(At("out"));
    std::string left;
    {
        TemporarySibling folder(At("out"), TemporarySibling::Kind::Folder, "Test");
        left = folder.Path();
        EXPECT_FALSE(folder.RenameTo(At("out"), false));
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_TRUE(fs::is_empty(At("out")));
    EXPECT_FALSE(fs::exists(left));
}

// Of the names beside a base, only temporaries of that base whose writer has ended go.
TEST_F(TemporarySiblingTest, StaleTemporariesOfTheSameBaseGoAndNothingElse) {
    const std::string ended = std::to_string(EndedPid());
    const std::string running = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    Put("outside/keep.txt", "outside");
    const TemporarySibling live(At("site.zip"), TemporarySibling::Kind::File, "Test");
    const std::string liveName = fs::path(live.Path()).filename().string();

    struct Case {
        std::string name;
        bool folder;
        bool stays;
    };
    const Case cases[] = {
        {"site.zip." + ended + "-1.wqtmp", false, false},
        {"site.zip." + ended + "-2.wqtmp", true, false},      // a folder, with what is in it
        {"site.zip." + self + "-999999.wqtmp", false, false}, // this pid, left by an earlier process
        {"site.zip." + running + "-1.wqtmp", false, true},    // its writer still runs
        {liveName, false, true},                              // this process writes it
        {"site.zip.bak", false, true},
        {"site.zip." + ended + ".wqtmp", false, true},
        {"site.zip." + ended + "-x.wqtmp", false, true},
        {"site.zip." + ended + "-1-2.wqtmp", false, true},
        {"other.zip." + ended + "-1.wqtmp", false, true},
        {"site." + ended + "-1.wqtmp", false, true},
    };
    for (const auto& c : cases) {
        if (c.name == liveName) {
            continue;
        }
        Put(c.folder ? c.name + "/sub/x.txt" : c.name, "x");
    }
    // A link with a stale name goes itself; what it points to stays.
    const std::string linkName = "site.zip." + ended + "-3.wqtmp";
    fs::create_directory_symlink(At("outside"), At(linkName));

    const TemporarySibling next(At("site.zip"), TemporarySibling::Kind::File, "Test");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exists(c.name), c.stays);
    }
    EXPECT_FALSE(Exists(linkName));
    EXPECT_EQ(Contents("outside/keep.txt"), "outside");
}

TEST_F(TemporarySiblingTest, BaseHoldingNulIsRefused) {
    using namespace std::string_literals;
    EXPECT_EQ(wq::test::ErrorNumberOf(
                  [&] { TemporarySibling(At("a.xml") + "\0/../x"s, TemporarySibling::Kind::File, "Test"); }),
              5);
    EXPECT_TRUE(fs::is_empty(Path()));
}

} // namespace
} // namespace wq::platform
