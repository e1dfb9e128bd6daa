// Answers kept per thread from query-cached reads (ReadsMemo): under a CachedReadsOnly guard an answer made of kept
// reads is given again without its work and without the server, until a write through DB to a database it read,
// the end of the life of the oldest of its reads, or the query cache emptied; nothing is kept without the guard,
// from a refused try, from work that read nothing or that gave no answer.

#include "core/request/data/ReadsMemo.h"
#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/QueryCache.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"
#include "tests/core/request/data/DataAccessFixture.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace wq::test {
namespace {

class ReadsMemoTest : public CachedDataTest {
protected:
    static constexpr const char* kKept = "SELECT Id, Name FROM Items WHERE Id = 2;";

    // The name of item 2 as `db` reads it, counting the runs of the work.
    std::optional<std::string> ReadName(DB& db) {
        ++runs;
        auto rows = db.RunQuery(kKept);
        if (!rows || rows->Eof()) {
            return std::nullopt;
        }
        return platform::CStr(rows->Fields()["Name"].Value());
    }
    std::optional<std::string> Ask(DB& db) {
        return memo.Get([] { return 2L; }, [&] { return ReadName(db); });
    }

    ReadsMemo<long, std::string> memo;
    int runs = 0;
};

TEST_F(ReadsMemoTest, AnAnswerMadeOfKeptReadsIsGivenAgainUntilAWriteToWhatItRead) {
    ASSERT_NE(Web().RunQuery(kKept), nullptr); // kept by a visit without the guard
    {
        CachedReadsOnly guard;
        EXPECT_EQ(Ask(Web()), "b");
        test::StatementLog log(admin);
        EXPECT_EQ(Ask(Web()), "b");
        EXPECT_EQ(Ask(Web()), "b");
        EXPECT_EQ(runs, 1);
        EXPECT_THAT(log.Statements(), ::testing::IsEmpty());
        EXPECT_FALSE(guard.Refused());
    }
    // without the guard the work runs every time
    EXPECT_EQ(Ask(Web()), "b");
    EXPECT_EQ(runs, 2);

    // a write through DB by another visit: the rows are old, so is the answer
    EXPECT_EQ(Web().ExecuteQuery("UPDATE Items SET Name = 'B' WHERE Id = 2;"), 1);
    ASSERT_NE(Web().RunQuery(kKept), nullptr);
    {
        CachedReadsOnly guard;
        EXPECT_EQ(Ask(Web()), "B");
        EXPECT_EQ(runs, 3);
        EXPECT_EQ(Ask(Web()), "B");
        EXPECT_EQ(runs, 3);
    }

    // the query cache emptied: nothing worked out before holds
    QueryCache::Instance().Clear();
    ASSERT_NE(Web().RunQuery(kKept), nullptr);
    {
        CachedReadsOnly guard;
        EXPECT_EQ(Ask(Web()), "B");
        EXPECT_EQ(runs, 4);
    }
}

TEST_F(ReadsMemoTest, AnAnswerEndsWithTheLifeOfItsOldestRead) {
    QueryCache::Instance().Configure(1 << 20, std::chrono::seconds(1));
    ASSERT_NE(Web().RunQuery(kKept), nullptr);
    {
        CachedReadsOnly guard;
        EXPECT_EQ(Ask(Web()), "b");
        EXPECT_EQ(Ask(Web()), "b");
        EXPECT_EQ(runs, 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // the read left the query cache by age: under the guard the work runs again and its read is refused
    {
        CachedReadsOnly guard;
        EXPECT_EQ(Ask(Web()), std::nullopt);
        EXPECT_EQ(runs, 2);
        EXPECT_TRUE(guard.Refused());
    }
    // read anew without the guard, then kept again
    ASSERT_NE(Web().RunQuery(kKept), nullptr);
    {
        CachedReadsOnly guard;
        EXPECT_EQ(Ask(Web()), "b");
        EXPECT_EQ(Ask(Web()), "b");
        EXPECT_EQ(runs, 3);
    }
}

TEST_F(ReadsMemoTest, NothingIsKeptOfARefusedTryOfWorkThatReadNothingOrGaveNoAnswer) {
    ASSERT_NE(Web().RunQuery(kKept), nullptr);
    struct Case {
        const char* what;
        std::function<std::optional<std::string>(DB&)> work;
    };
    const Case cases[] = {
        {"a try refused after the kept read",
         [](DB& db) -> std::optional<std::string> {
             auto rows = db.RunQuery(kKept);
             (void)db.RunQuery("SELECT Name FROM Items WHERE Id = 3;"); // not kept: refused
             return rows ? std::optional<std::string>("b") : std::nullopt;
         }},
        {"work that read nothing", [](DB&) -> std::optional<std::string> { return "constant"; }},
        {"work that gave no answer",
         [](DB& db) -> std::optional<std::string> {
             (void)db.RunQuery(kKept);
             return std::nullopt;
         }},
    };
    long key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++key;
        int calls = 0;
        for (int i = 0; i < 2; ++i) {
            CachedReadsOnly guard;
            (void)memo.Get([key] { return key; },
                           [&] {
                               ++calls;
                               return c.work(Web());
                           });
        }
        EXPECT_EQ(calls, 2);
    }
}

TEST_F(ReadsMemoTest, TheReadsOfAnInnerAnswerCountForTheOuterOne) {
    ASSERT_NE(Web().RunQuery(kKept), nullptr);
    ReadsMemo<long, std::string> outer;
    int outerRuns = 0;
    const auto askOuter = [&] {
        return outer.Get([] { return 1L; },
                         [&]() -> std::optional<std::string> {
                             ++outerRuns;
                             const auto name = Ask(Web());
                             return name ? std::optional<std::string>("<" + *name + ">") : std::nullopt;
                         });
    };
    {
        CachedReadsOnly guard;
        EXPECT_EQ(askOuter(), "<b>");
        EXPECT_EQ(askOuter(), "<b>");
        EXPECT_EQ(outerRuns, 1);
    }
    // the inner answer kept, the outer one asked first: it must still see the inner one's read
    outer = ReadsMemo<long, std::string>();
    {
        CachedReadsOnly guard;
        EXPECT_EQ(askOuter(), "<b>");
        EXPECT_EQ(outerRuns, 2);
        EXPECT_EQ(askOuter(), "<b>"); // kept: the inner answer's read was told to it
        EXPECT_EQ(outerRuns, 2);
    }
    EXPECT_EQ(Web().ExecuteQuery("UPDATE Items SET Name = 'B' WHERE Id = 2;"), 1);
    ASSERT_NE(Web().RunQuery(kKept), nullptr);
    {
        CachedReadsOnly guard;
        EXPECT_EQ(askOuter(), "<B>");
    }
}

} // namespace
} // namespace wq::test
