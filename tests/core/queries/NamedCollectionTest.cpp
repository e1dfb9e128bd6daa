// A collection made from a layout holds what adding its items one by one would hold (keys without regard to case, a
// key met again replacing its item in place), and collections of one layout share its index without seeing each
// other's keys: a key added to one is that one's alone.
#include "core/queries/NamedCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wq {
namespace {

using Texts = NamedCollection<std::string>;

std::vector<std::string> Values(const Texts& texts) {
    std::vector<std::string> values;
    for (const auto& item : texts) {
        values.push_back(item ? *item : "-");
    }
    return values;
}

std::vector<std::shared_ptr<std::string>> Items(const std::vector<std::string>& values) {
    std::vector<std::shared_ptr<std::string>> items;
    for (const auto& value : values) {
        items.push_back(std::make_shared<std::string>(value));
    }
    return items;
}

TEST(NamedCollectionTest, ACollectionOfALayoutHoldsWhatAddingItsItemsInOrderHolds) {
    struct Case {
        std::vector<std::string> keys;
    };
    const Case cases[] = {{{}}, {{"qf1"}}, {{"qf1", "qf2", "qf3"}}, {{"qf1", "QF2", "qf1", "Qf2", "qf9"}}};
    for (const Case& c : cases) {
        std::vector<std::string> values;
        Texts added;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            values.push_back("v" + std::to_string(i));
            added.Add(c.keys[i], std::make_shared<std::string>(values.back()));
        }
        const Texts made(Texts::LayoutOf(c.keys), Items(values));
        SCOPED_TRACE(std::to_string(c.keys.size()) + " keys");
        EXPECT_EQ(Values(made), Values(added));
        EXPECT_EQ(made.Count(), added.Count());
        for (const auto& key : c.keys) {
            ASSERT_TRUE(made.Item(key));
            EXPECT_EQ(*made.Item(key), *added.Item(key));
        }
        EXPECT_FALSE(made.Exists("qf7"));
        EXPECT_FALSE(made.Item("qf7"));
    }
}

TEST(NamedCollectionTest, CollectionsOfOneLayoutKeepTheirOwnKeysAndItems) {
    const auto layout = Texts::LayoutOf({"qf1", "qf2"});
    Texts first(layout, Items({"a", "b"}));
    Texts second(layout, Items({"c", "d"}));
    first.Add("QF3", std::make_shared<std::string>("e"));
    first.Add("qf1", std::make_shared<std::string>("f"));
    EXPECT_EQ(Values(first), (std::vector<std::string>{"f", "b", "e"}));
    EXPECT_EQ(Values(second), (std::vector<std::string>{"c", "d"}));
    EXPECT_FALSE(second.Exists("qf3"));
    EXPECT_EQ(layout.index->size(), 2u);
    const Texts third(layout, Items({"g", "h"}));
    EXPECT_FALSE(third.Exists("qf3"));
    EXPECT_EQ(*third.Item("Qf2"), "h");
}

TEST(NamedCollectionTest, ACopyAndItsOriginalAddKeysApart) {
    // Both an index of the collection's own and a layout's shared one: a key added to either side after the copy
    // is that side's alone, and each side's items stay where its keys say.
    Texts own;
    own.Add("qf1", std::make_shared<std::string>("a"));
    Texts fromLayout(Texts::LayoutOf({"qf1"}), Items({"a"}));
    fromLayout.Add("qf2", std::make_shared<std::string>("b"));
    for (Texts* original : {&own, &fromLayout}) {
        Texts copy(*original);
        original->Add("qf8", std::make_shared<std::string>("x"));
        copy.Add("qf9", std::make_shared<std::string>("y"));
        EXPECT_TRUE(original->Exists("qf8"));
        EXPECT_FALSE(original->Exists("qf9"));
        EXPECT_FALSE(copy.Exists("qf8"));
        ASSERT_TRUE(copy.Item("qf9"));
        EXPECT_EQ(*copy.Item("qf9"), "y");
        EXPECT_EQ(*original->Item("qf8"), "x");
        Texts assigned;
        assigned = *original;
        assigned.Add("qf7", std::make_shared<std::string>("z"));
        EXPECT_FALSE(original->Exists("qf7"));
        EXPECT_EQ(Values(assigned).size(), Values(*original).size() + 1);
    }
}

} // namespace
} // namespace wq
