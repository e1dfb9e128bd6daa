// The queue the writers take their batches from: a full batch is due at once to any taker, a part batch only to the
// main taker while no taker is busy (after its linger); beyond the bound items are refused; Hurry and Stop make what waits due, and Take gives
// nothing once the queue has stopped and is empty. Many producers and takers lose and repeat nothing.

#include "platform/os/BatchQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

namespace wq::platform {
namespace {

using ::testing::ElementsAre;
using Queue = BatchQueue<int>;
constexpr std::chrono::milliseconds kNoWait{0};

TEST(BatchQueueTest, AFullBatchIsDueAtOnceAndAPartOneWhileNoTakerIsBusy) {
    Queue queue(100, 3);
    std::vector<int> first, second;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(queue.Add(i), Queue::Added::Queued);
    }
    ASSERT_TRUE(queue.Take(first, kNoWait, true));
    EXPECT_THAT(first, ElementsAre(1, 2, 3));
    EXPECT_FALSE(queue.Take(second, kNoWait, false)) << "a part batch waits while a taker is busy";
    queue.Add(5);
    queue.Add(6);
    ASSERT_TRUE(queue.Take(second, kNoWait, false)) << "full again";
    EXPECT_THAT(second, ElementsAre(4, 5, 6));
    queue.Done();
    queue.Add(7);
    first.clear();
    EXPECT_FALSE(queue.Take(first, kNoWait, true));
    queue.Done(); // no taker busy now
    EXPECT_FALSE(queue.Take(second, kNoWait, false)) << "a part batch is the main taker's";
    ASSERT_TRUE(queue.Take(first, kNoWait, true));
    EXPECT_THAT(first, ElementsAre(7));
    queue.Done();
    EXPECT_EQ(queue.Waiting(), 0U);
}

TEST(BatchQueueTest, APartBatchLingersAndHurryOrStopMakeItDue) {
    Queue queue(100, 10, std::chrono::milliseconds(200));
    std::vector<int> batch;
    queue.Add(1);
    EXPECT_FALSE(queue.Take(batch, std::chrono::milliseconds(20), true));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(queue.Take(batch, std::chrono::seconds(5), true));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_THAT(batch, ElementsAre(1));
    queue.Done();

    batch.clear();
    queue.Add(2);
    queue.Hurry();
    ASSERT_TRUE(queue.Take(batch, kNoWait, true));
    EXPECT_THAT(batch, ElementsAre(2));
    queue.Done();

    batch.clear();
    queue.Add(3);
    queue.Stop();
    EXPECT_EQ(queue.Add(4), Queue::Added::Stopped);
    ASSERT_TRUE(queue.Take(batch, kNoWait, true));
    EXPECT_THAT(batch, ElementsAre(3));
    queue.Done();
    batch.clear();
    EXPECT_FALSE(queue.Take(batch, std::chrono::seconds(5), true)) << "stopped and empty: at once";
}

TEST(BatchQueueTest, BeyondTheBoundItemsAreRefused) {
    Queue queue(5, 2);
    int refused = 0;
    for (int i = 0; i < 8; ++i) {
        refused += queue.Add(i) == Queue::Added::Full;
    }
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(queue.Waiting(), 5U);
}

TEST(BatchQueueTest, ManyProducersAndTakersLoseAndRepeatNothing) {
    constexpr int kProducers = 6;
    constexpr int kEach = 20000;
    Queue queue(1000000, 256);
    std::vector<std::vector<int>> taken(3);
    std::vector<std::thread> takers;
    for (auto& mine : taken) {
        takers.emplace_back([&queue, &mine, main = takers.empty()] {
            std::vector<int> batch;
            for (;;) {
                if (!queue.Take(batch, std::chrono::milliseconds(50), main)) {
                    if (queue.Stopping() && queue.Waiting() == 0) {
                        return;
                    }
                    continue;
                }
                mine.insert(mine.end(), batch.begin(), batch.end());
                batch.clear();
                queue.Done();
            }
        });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kEach; ++i) {
                queue.Add(p * kEach + i);
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    queue.Stop();
    for (auto& taker : takers) {
        taker.join();
    }
    std::vector<int> all;
    for (const auto& mine : taken) {
        all.insert(all.end(), mine.begin(), mine.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<int> expected(kProducers * kEach);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(all, expected);
}

} // namespace
} // namespace wq::platform
