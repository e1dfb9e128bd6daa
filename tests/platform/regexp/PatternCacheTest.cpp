/*
 * Tests the cache of compiled patterns, alone and under several threads. Get returns a shared
 * pointer to the entry for a pattern and its flags, compiling it if it is absent and dropping the
 * least recently used entry when the cache is full. Holders keep a dropped pattern alive, which is
 * what lets threads search while others evict.
 */
#include "platform/regexp/PatternCache.h"
#include "platform/regexp/RegExp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using wq::platform::CompiledPattern;
using wq::platform::PatternCache;
using wq::platform::RegExp;

namespace {

// The anchors and the "=" tie each pattern to its own number, so pattern 1 does not match "p12=5".
std::string NumberedPattern(int i) {
    return "^p" + std::to_string(i) + "=(\\d+)$";
}

} // namespace

TEST(PatternCache, OneEntryPerPatternAndFlags) {
    PatternCache cache(8);
    const auto plain = cache.Get("a+", 0);
    // Pointers are compared, so this asks for the very same object and not just an equal one.
    EXPECT_EQ(cache.Get("a+", 0), plain);
    const auto folded = cache.Get("a+", CompiledPattern::IgnoreCase);
    EXPECT_NE(folded, plain);
    EXPECT_NE(cache.Get("a+", CompiledPattern::MultiLine), folded);
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_THROW(cache.Get("(", 0), wq::Error);
    EXPECT_EQ(cache.Size(), 3u); // a bad pattern is not kept
}

TEST(PatternCache, DropsTheLeastRecentlyUsedAndKeepsHeldPatternsValid) {
    PatternCache cache(3);
    const auto first = cache.Get(NumberedPattern(0), 0);
    const auto second = cache.Get(NumberedPattern(1), 0);
    cache.Get(NumberedPattern(2), 0);
    // The order of use is now 1, 2, 0, which makes pattern 1 the next to go although 0 was added
    // first.
    EXPECT_EQ(cache.Get(NumberedPattern(0), 0), first); // now the most recently used
    cache.Get(NumberedPattern(3), 0);                   // drops pattern 1
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_EQ(cache.Get(NumberedPattern(0), 0), first);
    // The old object is still held by "second", so a new one can't have landed at its address and
    // the comparison is sound.
    EXPECT_NE(cache.Get(NumberedPattern(1), 0), second); // compiled again
    // The dropped one still works for whoever holds it.
    const auto m = second->Search("p1=42", 0, false);
    ASSERT_TRUE(m);
    EXPECT_EQ(m.Start(1), 3u);
}

TEST(PatternCache, ManyThreadsOnASmallCache) {
    // More patterns than entries, so threads evict what others still use.
    PatternCache cache(8);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                // 7 and 24 share no factor, so each thread goes through all 24 numbers, thread 0
                // as 0, 7, 14, 21, 4. Even and odd threads pair a number with opposite flags,
                // which makes 48 keys for 8 entries.
                const int n = (i * 7 + t) % 24;
                const auto compiled = cache.Get(NumberedPattern(n), (i & 1) ? CompiledPattern::IgnoreCase : 0);
                // The text carries this round's own i, so a match result mixed up with another
                // thread's would show.
                const std::string text = "p" + std::to_string(n) + "=" + std::to_string(i);
                const auto m = compiled->Search(text, 0, false);
                if (!m || text.substr(m.Start(1), m.End(1) - m.Start(1)) != std::to_string(i))
                    ++wrong;
                // A pattern handed out under the wrong number could match here.
                if (compiled->Search("p" + std::to_string(n + 1) + "=1", 0, false))
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(cache.Size(), cache.Capacity());
}

TEST(PatternCache, RegExpObjectsOnManyThreads) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                RegExp re;
                re.Pattern("(\\d+)_(\\d+)");
                re.Global(true);
                // For t = 3 and i = 7 the text is "3_7,x_y,1_2" and must become "[7.3],x_y,[2.1]".
                const std::string text = std::to_string(t) + "_" + std::to_string(i) + ",x_y,1_2";
                if (re.Replace(text, "[$2.$1]") != "[" + std::to_string(i) + "." + std::to_string(t) + "],x_y,[2.1]")
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Other tests in the same process may have filled the shared cache too, so only its bound is
    // checked.
    EXPECT_LE(PatternCache::Shared().Size(), PatternCache::Shared().Capacity());
}
