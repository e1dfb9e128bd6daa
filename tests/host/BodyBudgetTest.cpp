// The body memory's budget on its own: shares fit or wait in the order asked, a wait granted or cancelled never
// both, a share given back (or resized down) grants the waits behind it, and growth fits or leaves the share as
// it was.

#include "host/BodyBudget.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace wq::host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(BodyBudgetTest, SharesWaitInTheOrderAskedUntilTheMemoryIsBack) {
    BodyBudget budget(100);
    auto first = budget.TryTake(60);
    ASSERT_TRUE(first);
    EXPECT_FALSE(budget.TryTake(50)) << "does not fit";
    std::vector<std::string> granted;
    std::vector<BodyBudget::Share> held;
    auto grant = [&](std::string name) {
        // `name` is copied since the callback runs after `grant` has returned; `granted` and
        // `held` outlive the waits.
        return [&, name](BodyBudget::Share share) {
            granted.push_back(name + " " + std::to_string(share.Bytes()));
            // Keeping the share keeps its bytes taken; dropped here, it would give them back and
            // Used() would not reach 60.
            held.push_back(std::move(share));
        };
    };
    budget.Wait(50, grant("large"));
    budget.Wait(10, grant("small"));
    EXPECT_THAT(granted, IsEmpty()) << "the small one fits, but waits behind the large one";
    EXPECT_FALSE(budget.TryTake(1)) << "nothing goes past the waits";
    // With the 60 back, 50 + 10 fit in 100, and both callbacks run before reset() returns.
    first.reset();
    EXPECT_THAT(granted, ElementsAre("large 50", "small 10"));
    EXPECT_EQ(budget.Used(), 60u);
    held.clear();
    EXPECT_EQ(budget.Used(), 0u);
}

TEST(BodyBudgetTest, ACancelledWaitIsNeverGrantedAndLetsTheNextOnePass) {
    BodyBudget budget(100);
    auto first = budget.TryTake(90);
    // Declared after the budget, so destroyed before it: `small` still holds 10 bytes at the end
    // and gives them back.
    std::optional<BodyBudget::Share> large, small;
    const auto ticket = budget.Wait(80, [&](BodyBudget::Share share) { large = std::move(share); });
    // 90 + 10 is exactly 100, so only the wait for 80 ahead holds this one up.
    budget.Wait(10, [&](BodyBudget::Share share) { small = std::move(share); });
    EXPECT_FALSE(small);
    EXPECT_TRUE(budget.Cancel(ticket));
    EXPECT_FALSE(budget.Cancel(ticket)) << "only once";
    EXPECT_TRUE(small) << "nothing waits before it any more, and it fits";
    // Now 10 + 80 would fit, so `large` stays empty because of the cancel, not for lack of room.
    first.reset();
    EXPECT_FALSE(large);
    EXPECT_EQ(budget.Used(), 10u);
}

TEST(BodyBudgetTest, AShareGrowsOnlyWithinTheTotalAndShrinkingGrantsWaits) {
    BodyBudget budget(100);
    auto share = budget.TryTake(0);
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->Resize(70));
    EXPECT_FALSE(share->Resize(101));
    EXPECT_EQ(share->Bytes(), 70u) << "a failed growth leaves the share as it was";
    std::optional<BodyBudget::Share> waiting;
    // 70 + 50 is past 100, so this waits.
    budget.Wait(50, [&](BodyBudget::Share granted) { waiting = std::move(granted); });
    EXPECT_TRUE(share->Resize(90)) << "a body already arriving goes before the waits";
    EXPECT_FALSE(waiting);
    // Shrinking from 90 leaves 40, and 40 + 50 fits.
    EXPECT_TRUE(share->Resize(40));
    EXPECT_TRUE(waiting);
    EXPECT_EQ(budget.Used(), 90u);
    share->Release();
    EXPECT_EQ(budget.Used(), 50u);
    EXPECT_EQ(share->Bytes(), 0u);
}

} // namespace
} // namespace wq::host
