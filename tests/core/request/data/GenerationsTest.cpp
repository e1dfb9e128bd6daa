// Whose change of a table's generation file a watching process counts: it tells its own bumps by the file's time,
// without reading the file, and counts every other change of the file whatever the file holds, also while another
// process bumps the same table at the same time.

#include "core/request/data/Generations.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace wq::test {
namespace {

using namespace std::chrono_literals;

// Runs `work` in a process of its own (its own id, its own generations) and waits for it to end.
void InAnotherProcess(const std::function<void()>& work) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work();
        std::_Exit(0); // the kernel closes what it kept open, as at any process's end
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Waits until the generation has not moved for a while, and returns it.
std::uint64_t Settled(Generations& generations, std::string_view table) {
    std::uint64_t last = generations.Of("wq_7", table);
    for (auto quiet = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - quiet < 150ms;) {
        std::this_thread::sleep_for(10ms);
        if (const auto now = generations.Of("wq_7", table); now != last) {
            last = now;
            quiet = std::chrono::steady_clock::now();
        }
    }
    return last;
}

TEST(GenerationsTest, AWatcherCountsEveryChangeOfATableFileButItsOwnBumps) {
    TempFolder folder;
    Generations generations;
    generations.SetFolder(folder.Path().string());
    generations.Bump("wq_7", "text"); // the database's folder made
    ASSERT_TRUE(generations.StartWatch());
    const std::string file = folder.At("wq_7/text");
    const auto anotherProcessBumps = [&] {
        InAnotherProcess([&] {
            Generations other;
            other.SetFolder(folder.Path().string());
            other.Bump("wq_7", "text");
        });
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool counted; // beside this process's own bumps of the case, which count once each
        int ownBumps;
    };
    const Case cases[] = {
        {"this process's bump", [&] { generations.Bump("wq_7", "text"); }, false, 1},
        {"three bumps of this process at once",
         [&] {
             for (int i = 0; i < 3; ++i) {
                 generations.Bump("wq_7", "text");
             }
         },
         false, 3},
        {"another writer leaving this process's id in the file", [&] { std::ofstream(file) << ::getpid() << "\n"; },
         true, 0},
        {"its times set by another", [&] { ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0); }, true, 0},
        {"another process's bump", anotherProcessBumps, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Settled(generations, "text");
        const auto feature = generations.Of("wq_7", "feature");
        c.change();
        const auto after = Settled(generations, "text");
        if (c.counted) {
            EXPECT_GT(after, before + c.ownBumps);
        } else {
            EXPECT_EQ(after, before + c.ownBumps);
        }
        EXPECT_EQ(generations.Of("wq_7", "feature"), feature); // another table of the database stays
    }
    generations.StopWatch();
}

// A bump writes the files at their paths even when the ones it wrote before were removed or replaced since.
TEST(GenerationsTest, ABumpWritesItsFilesAgainAfterTheyWereRemovedOrReplaced) {
    TempFolder folder;
    Generations generations;
    generations.SetFolder(folder.Path().string());
    generations.Bump("wq_7", "text");
    const std::string own = std::to_string(::getpid()) + "\n";
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the database's folder removed", [&] { std::filesystem::remove_all(folder.At("wq_7")); }},
        {"the files replaced by others moved over them",
         [&] {
             for (const char* name : {"text", ".any"}) {
                 folder.Put(std::string("wq_7/") + name + ".new", "1\n");
                 std::filesystem::rename(folder.At(std::string("wq_7/") + name + ".new"),
                                         folder.At(std::string("wq_7/") + name));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const auto before = std::filesystem::file_time_type::clock::now() - 1ms;
        generations.Bump("wq_7", "text");
        EXPECT_EQ(folder.Contents("wq_7/text"), own);
        ASSERT_TRUE(std::filesystem::exists(folder.At("wq_7/.any")));
        EXPECT_GT(std::filesystem::last_write_time(folder.At("wq_7/.any")), before);
    }
}

// Two processes write one table and bump it at the same moment, round after round, while this one reads the
// table's generation and then its rows: once the round's changes are told, no read at the table's generation then
// holds older rows than the last written. (A watcher that took another process's change of the file for its own,
// when its own bump moved the counter before the other's write, would leave such a read standing.)
TEST(GenerationsTest, TwoProcessesBumpingOneTableAtOnceLeaveNoStaleReadStanding) {
    TempFolder folder;
    Generations generations;
    generations.SetFolder(folder.Path().string());
    generations.Bump("wq_7", "text");
    ASSERT_TRUE(generations.StartWatch());
    Settled(generations, "text");
    // shared by both processes: the table's rows (a number both write before they bump) and the rounds
    struct Shared {
        std::atomic<std::int64_t> rows{0};
        std::atomic<int> round{0};
        std::atomic<int> otherDone{0};
    };
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared;
    constexpr int kRounds = 1500;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Generations other;
        other.SetFolder(folder.Path().string());
        for (int round = 1; round <= kRounds; ++round) {
            while (shared->round.load() < round) {
            }
            ++shared->rows;
            other.Bump("wq_7", "text");
            shared->otherDone = round;
        }
        std::_Exit(0);
    }
    std::atomic<int> ownDone{0};
    std::atomic<int> ownRound{0};
    std::thread ownWriter([&] {
        for (int round = 1; round <= kRounds; ++round) {
            while (ownRound.load() < round) {
            }
            ++shared->rows;
            generations.Bump("wq_7", "text");
            ownDone = round;
        }
    });
    int stale = 0;
    for (int round = 1; round <= kRounds; ++round) {
        std::vector<std::pair<std::uint64_t, std::int64_t>> reads; // the generation, then the rows read
        ownRound = round;
        shared->round = round;
        while (ownDone.load() < round || shared->otherDone.load() < round) {
            const auto generation = generations.Of("wq_7", "text");
            const std::pair read(generation, shared->rows.load());
            if (reads.empty() || reads.back() != read) {
                reads.push_back(read);
            }
        }
        // the round's changes are told once a change made after them is: the watch takes them in order
        const auto marks = generations.Of("wq_7", "mark");
        std::ofstream(folder.At("wq_7/mark")) << "0\n";
        for (const auto until = std::chrono::steady_clock::now() + 5s;
             generations.Of("wq_7", "mark") == marks && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(100us);
        }
        ASSERT_GT(generations.Of("wq_7", "mark"), marks);
        const auto now = generations.Of("wq_7", "text");
        for (const auto& [generation, rows] : reads) {
            stale += generation == now && rows != shared->rows.load() ? 1 : 0;
        }
    }
    ownWriter.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(shared->rows.load(), 2 * kRounds);
    EXPECT_EQ(stale, 0) << "reads kept at the table's generation of their round are stale";
    generations.StopWatch();
    ::munmap(memory, sizeof(Shared));
}

// A stamp of many tables of two databases, checked as one (GenerationStamp): it stands after writes to other tables
// of its databases, to another database and to the same tables of another database, however many in a row, and
// falls with a write to any one of its tables, to every table of one of its databases or to everything, made in
// this process or in another one (told by the watch); once fallen it stays fallen.
TEST(GenerationsTest, AStampOfManyTablesStandsUntilAnyOneOfItsTablesIsWritten) {
    TempFolder folder;
    Generations generations;
    generations.SetFolder(folder.Path().string());
    generations.Bump("wq_7", "t0"); // the databases' folders made
    generations.Bump("wq_wendquill", "site");
    ASSERT_TRUE(generations.StartWatch());
    std::vector<std::pair<std::string, std::string>> tables;
    for (int i = 0; i < 40; ++i) {
        tables.emplace_back("wq_7", "t" + std::to_string(i));
    }
    tables.emplace_back("wq_wendquill", "site");
    tables.emplace_back("wq_wendquill", "installation");
    const auto bump = [&](const char* database, const char* table) {
        return [&generations, database, table] { generations.Bump(database, table); };
    };
    const auto elsewhere = [&](const char* database, const char* table) {
        return [&folder, &generations, database, table] {
            const auto marks = generations.Of("wq_7", "mark");
            InAnotherProcess([&] {
                Generations other;
                other.SetFolder(folder.Path().string());
                other.Bump(database, table);
                other.Bump("wq_7", "mark"); // after it: once the mark is told, so is the write
            });
            for (const auto until = std::chrono::steady_clock::now() + 5s;
                 generations.Of("wq_7", "mark") == marks && std::chrono::steady_clock::now() < until;) {
                std::this_thread::sleep_for(1ms);
            }
            ASSERT_GT(generations.Of("wq_7", "mark"), marks);
        };
    };
    struct Step {
        std::function<void()> write;
        bool holds;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"nothing written", {{[] {}, true}}},
        {"other tables of its databases, again and again",
         {{bump("wq_7", "other"), true}, {bump("wq_7", "other"), true}, {bump("wq_wendquill", "text"), true}}},
        {"another database, and its table of the same name", {{bump("wq_8", "t3"), true}, {bump("wq_8", ""), true}}},
        {"its first table", {{bump("wq_7", "t0"), false}}},
        {"a table in the middle, after another table's write",
         {{bump("wq_7", "x"), true}, {bump("wq_7", "t17"), false}}},
        {"its last table of the site", {{bump("wq_7", "T39"), false}}},
        {"a table of the master database", {{bump("wq_wendquill", "installation"), false}}},
        {"every table of a database", {{[&] { generations.Bump("wq_7"); }, false}}},
        {"everything", {{[&] { generations.BumpAll(); }, false}}},
        {"another process's write to another table, then to one of its tables",
         {{elsewhere("wq_7", "other"), true}, {elsewhere("wq_7", "t23"), false}}},
        {"another process's write to every table of the master database", {{elsewhere("wq_wendquill", ""), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GenerationStamp::Marks marks;
        for (const auto& [database, table] : tables) {
            const auto counter = generations.CounterOf(database, table);
            marks.emplace_back(counter, generations.Of(counter));
        }
        GenerationStamp stamp(marks);
        ASSERT_TRUE(stamp.Holds(generations));
        ASSERT_TRUE(stamp.Holds(generations)); // the quick look
        bool fell = false;
        for (const Step& step : c.steps) {
            step.write();
            // twice: the first check after a write compares the tables, the next one looks at the databases
            EXPECT_EQ(stamp.Holds(generations), step.holds && !fell);
            EXPECT_EQ(stamp.Holds(generations), step.holds && !fell);
            fell = fell || !step.holds;
        }
    }
    generations.StopWatch();
}

} // namespace
} // namespace wq::test
