// The folder watch sees every kind of change anywhere in its tree, in folders made after it began as well, and
// nothing when files are only read; a folder that is not there cannot be watched.

#include "platform/os/FolderWatch.h"
#include "platform/scripting/FileError.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wq::platform {
namespace {

using namespace std::chrono_literals;

TEST(FolderWatchTest, SeesChangesAnywhereInTheTreeAndNothingElse) {
    const test::TempFolder folder;
    const test::TempFolder outside;
    // Both files are put in place before the watch is made, so the first Wait below has nothing to
    // report.
    folder.Put("W3SVC/AppPools/DefaultAppPool.xml", "pool");
    folder.Put("W3SVC/1.xml", "one");
    FolderWatch watch(folder.Path().string());
    EXPECT_EQ(watch.Folder(), folder.Path().string());
    EXPECT_FALSE(watch.Wait(50ms)) << "nothing happened yet";

    namespace fs = std::filesystem;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool seen;
    };
    const Step steps[] = {
        {"a file read", [&] { (void)folder.Contents("W3SVC/1.xml"); }, false},
        {"a file written in the folder itself", [&] { folder.Put("W3SVC.xml", "service"); }, true},
        {"a file written two folders down", [&] { folder.Put("W3SVC/AppPools/DefaultAppPool.xml", "x"); }, true},
        {"a file renamed over another",
         [&] {
             // This step makes several changes, the write of the temporary file and then the
             // rename, so one Wait may not take them all.
             folder.Put("W3SVC/.1.xml.tmp", "new one");
             fs::rename(folder.At("W3SVC/.1.xml.tmp"), folder.At("W3SVC/1.xml"));
         },
         true},
        {"a file removed", [&] { fs::remove(folder.At("W3SVC/1.xml")); }, true},
        {"folders made within one another", [&] { fs::create_directories(folder.At("SMTPSVC/1/Routes")); }, true},
        {"a file written in a folder made after the watch began", [&] { folder.Put("SMTPSVC/1/Routes/r", "r"); }, true},
        {"a folder made outside the tree", [&] { fs::create_directories(outside.At("moved/inner")); }, false},
        {"a folder moved in", [&] { fs::rename(outside.At("moved"), folder.At("moved")); }, true},
        {"a file written in a folder that was moved in", [&] { folder.Put("moved/inner/f", "f"); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // A change that should be seen gets up to two seconds to arrive, while an expected silence
        // costs only its 100 ms.
        EXPECT_EQ(watch.Wait(step.seen ? 2000ms : 100ms), step.seen);
        // Changes left over from this step would make the next Wait return true, failing a step
        // that expects silence or passing one whose own change was missed.
        while (watch.Wait(50ms)) {
            // the rest of the same change
        }
    }
}

TEST(FolderWatchTest, TellsWhichFilesChangedAndWhichWereWrittenWhole) {
    const test::TempFolder folder;
    FolderWatch watch(folder.Path().string());
    folder.Put("a", "1");
    // A null times argument sets both times to now and leaves the content alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.At("a").c_str(), nullptr, 0), 0); // its times set
    std::filesystem::remove(folder.At("a"));
    FolderWatch::Changes changes;
    // The same object goes into each call and must hold all four changes at the end, so Wait has
    // to add to it, and the last call, which times out, must not empty it.
    while (watch.Wait(200ms, &changes)) {
        // until every change is in
    }
    std::vector<std::string> seen;
    for (const auto& change : changes.changes) {
        // Only the name after the last slash is kept, since the temporary folder's path differs
        // from run to run.
        seen.push_back(change.path.substr(change.path.rfind('/') + 1) + (change.written ? " written" : "") +
                       (change.attributes ? " attributes" : ""));
    }
    // made, written and closed, its time set, removed
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a written", "a attributes", "a"}));
    EXPECT_FALSE(changes.overflow);
}

TEST(FolderWatchTest, AFolderThatIsNotThereCannotBeWatched) {
    const test::TempFolder folder;
    folder.Put("file", "x");
    // The second name does exist, but as a plain file, and it must give the same error as a
    // missing one.
    for (const char* missing : {"nothing-here", "file"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(test::ErrorNumberOf([&] { FolderWatch watch(folder.At(missing)); }), ErrorNumber::PathNotFound);
    }
}

} // namespace
} // namespace wq::platform
