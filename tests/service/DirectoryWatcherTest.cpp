// The folder watch: a change anywhere in the tree is reported, changes during the handler give one further call,
// a pause or stop from the pump ends the loop, a continue reports nothing of the pause, and closing twice is safe.

#include "service/DirectoryWatcher.h"

#include "platform/automation/Error.h"
#include "service/IDirectoryChangeHandler.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace wq::service::testing {
namespace {

class CountingHandler : public IDirectoryChangeHandler {
public:
    void DoStartContinueChecks() override {}
    void HandleChange() override {
        ++changes;
        if (during) {
            during();
        }
    }
    int changes = 0;
    std::function<void()> during;
};

class DirectoryWatcherTest : public test::TempTree {
protected:
    // The pump counts its calls and runs `onPump` with the number of the call.
    void SetUp() override {
        watcher.Configure(At(""), &handler, [this] {
            ++pumps;
            if (onPump) {
                onPump(pumps);
            }
        });
    }
    DirectoryWatcher watcher;
    CountingHandler handler;
    int pumps = 0;
    std::function<void(int)> onPump;
};

TEST_F(DirectoryWatcherTest, AFileInASubfolderIsReportedLikeOneInTheFolder) {
    struct Case {
        const char* name;
        const char* file;
    };
    for (const Case c : {Case{"in the folder", "1.xml"}, Case{"in a subfolder", "schedule/marker"},
                         Case{"in a folder made after the start", "new/deeper/file"}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(At("schedule"));
        handler.changes = 0;
        pumps = 0;
        onPump = [&](int pump) {
            if (pump == 2) {
                Put(c.file, "x");
            }
            if (pump > 40) {
                watcher.StopWatch(); // not reported within 4 s: fails below
            }
        };
        handler.during = [&] { watcher.StopWatch(); };
        watcher.StartWatch();
        EXPECT_EQ(handler.changes, 1);
        EXPECT_LT(pumps, 40);
        std::filesystem::remove_all(At("new"));
    }
}

TEST_F(DirectoryWatcherTest, ChangesDuringTheHandlerGiveOneFurtherCall) {
    onPump = [&](int pump) {
        if (pump == 1) {
            Put("1.xml", "x");
        }
        if (pump > 30) {
            watcher.PauseWatch();
        }
    };
    handler.during = [&] {
        if (handler.changes == 1) {
            for (int i = 0; i < 20; ++i) {
                Put("many/" + std::to_string(i), "x"); // the service's own writes and deletions alike
            }
        }
    };
    watcher.StartWatch();
    EXPECT_EQ(handler.changes, 2);
}

TEST_F(DirectoryWatcherTest, APauseFromThePumpEndsTheLoopWithoutAFurtherWait) {
    onPump = [&](int pump) {
        if (pump == 3) {
            watcher.PauseWatch();
        }
    };
    const auto start = std::chrono::steady_clock::now();
    watcher.StartWatch();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(handler.changes, 0);
    EXPECT_FALSE(watcher.Watching());
    EXPECT_TRUE(watcher.IsOpen()) << "a pause keeps the watch";
    EXPECT_GE(took, std::chrono::milliseconds(280)); // three steps of 100 ms
    EXPECT_LT(took, std::chrono::milliseconds(1000));
}

TEST_F(DirectoryWatcherTest, AChangeSeenBeforeAPauseIsStillReported) {
    Put("early", "");
    onPump = [&](int pump) {
        if (pump == 1) {
            Put("1.xml", "x");
        } else if (pump == 2) {
            watcher.PauseWatch(); // the wait before this pump saw the file
        }
    };
    watcher.StartWatch();
    EXPECT_EQ(handler.changes, 1);
    EXPECT_EQ(pumps, 3) << "the loop ends after the next wait";
}

TEST_F(DirectoryWatcherTest, AContinueReportsNothingThatChangedDuringThePause) {
    onPump = [&](int) { watcher.PauseWatch(); };
    watcher.StartWatch();
    Put("while-paused.xml", "x");
    pumps = 0;
    onPump = [&](int pump) {
        if (pump == 5) {
            watcher.StopWatch();
        }
    };
    watcher.ContinueWatch();
    EXPECT_EQ(handler.changes, 0);
    EXPECT_FALSE(watcher.IsOpen());
    // one pump in closing the kept watch, four steps of the new loop, and the stop's own pump
    EXPECT_EQ(pumps, 6);
}

TEST_F(DirectoryWatcherTest, AStopDeliveredWhileAContinueClosesTheKeptWatchEndsIt) {
    onPump = [&](int) { watcher.PauseWatch(); };
    watcher.StartWatch();
    pumps = 0;
    onPump = [&](int) { watcher.StopWatch(); };
    const auto start = std::chrono::steady_clock::now();
    watcher.ContinueWatch();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(pumps, 1);
    EXPECT_FALSE(watcher.IsOpen());
    EXPECT_FALSE(watcher.Watching());
}

TEST_F(DirectoryWatcherTest, StopWithoutAWatchChangesNothingAndAMissingFolderRaises) {
    watcher.StopWatch();
    EXPECT_EQ(pumps, 0);
    EXPECT_FALSE(watcher.IsOpen());

    DirectoryWatcher missing;
    missing.Configure(At("gone"), &handler, [] {});
    try {
        missing.StartWatch();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 76);
    }
    EXPECT_FALSE(missing.IsOpen());
}

} // namespace
} // namespace wq::service::testing
