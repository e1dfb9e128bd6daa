/*
 * Checks the order, key matching, error numbers and copying of Dictionary, and the one-based
 * positions and keys of Collection. KeysOf and ItemsOf flatten a container to one string in
 * iteration order, so a single comparison covers order and contents at once. Failing calls go
 * through ErrorNumberOf, which turns a thrown error into its number, and a count taken afterwards
 * shows that the failed calls added nothing.
 */
#include "platform/automation/Collection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <functional>

using namespace wq::platform;

namespace {

using wq::test::ErrorNumberOf;

// An Empty item prints as nothing after the equals sign, and a Null key or item makes CStr raise
// an error, so this suits only dictionaries without Null.
std::string KeysOf(const Dictionary& d) {
    std::string out;
    for (const auto& e : d)
        out += CStr(e.key) + "=" + CStr(e.item) + ";";
    return out;
}

std::string ItemsOf(const Collection& c) {
    std::string out;
    for (const auto& item : c)
        out += CStr(item) + ";";
    return out;
}

} // namespace

TEST(Dictionary, KeepsInsertionOrderAndPlaceOnReplace) {
    Dictionary d;
    d.Add("b", 1);
    d.Add("a", 2);
    d.Add("c", 3);
    d.Item("a") = 20; // replaced where it stands
    d.Set("b", 10);
    d.Set("d", 4); // added at the end
    EXPECT_EQ(KeysOf(d), "b=10;a=20;c=3;d=4;");
    // Removing and adding again gives up the old place: "a" moves from second to last.
    d.Remove("a");
    d.Add("a", 5); // re-added at the end
    EXPECT_EQ(KeysOf(d), "b=10;c=3;d=4;a=5;");
    EXPECT_EQ(d.Count(), 4);
    EXPECT_EQ(d.Keys(), (VariantArray{"b", "c", "d", "a"}));
    EXPECT_EQ(d.Items(), (VariantArray{10, 3, 4, 5}));
    d.RemoveAll();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_EQ(KeysOf(d), "");
}

TEST(Dictionary, ItemAddsEmptyAndLookupDoesNot) {
    Dictionary d;
    EXPECT_EQ(d.Lookup("x"), nullptr);
    EXPECT_FALSE(d.Exists("x"));
    EXPECT_TRUE(d.Item("x").IsEmpty());
    EXPECT_TRUE(d.Exists("x"));
    EXPECT_EQ(d.Count(), 1);
    // ASSERT stops the test before the next line would dereference a null pointer.
    ASSERT_NE(d.Lookup("x"), nullptr);
    EXPECT_TRUE(d.Lookup("x")->IsEmpty());
}

TEST(Dictionary, Errors) {
    Dictionary d;
    d.Add("k", 1);
    EXPECT_EQ(ErrorNumberOf([&] { d.Add("k", 2); }), wq::ErrorNumber::KeyAlreadyExists);
    EXPECT_EQ(ErrorNumberOf([&] { d.Remove("missing"); }), wq::ErrorNumber::ElementNotFound);
    // The compare mode can be set only while the dictionary is empty; here it already holds "k".
    EXPECT_EQ(ErrorNumberOf([&] { d.SetCompareMode(CompareMode::Text); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([&] { d.Add(Variant(VariantArray{}), 1); }), wq::ErrorNumber::TypeMismatch);
    EXPECT_EQ(d.Count(), 1);
}

TEST(Dictionary, KeyMatching) {
    Dictionary binary;
    binary.Add("Key", 1);
    EXPECT_FALSE(binary.Exists("KEY"));
    binary.Add("KEY", 2);
    EXPECT_EQ(binary.Count(), 2);

    Dictionary text;
    text.SetCompareMode(CompareMode::Text);
    text.Add("Äpfel", 1);
    EXPECT_TRUE(text.Exists("äPFEL"));
    EXPECT_EQ(ErrorNumberOf([&] { text.Add("ÄPFEL", 2); }), wq::ErrorNumber::KeyAlreadyExists);
    text.Item("äpfel") = 3;
    EXPECT_EQ(KeysOf(text), "Äpfel=3;"); // the first form of the key stays

    // Numbers are one kind of key, compared by value; text is another.
    Dictionary numbers;
    numbers.Add(1, "one");
    EXPECT_TRUE(numbers.Exists(Variant(std::int16_t{1})));
    EXPECT_TRUE(numbers.Exists(1.0));
    EXPECT_TRUE(numbers.Exists(Variant(1LL)));
    EXPECT_TRUE(numbers.Exists(Variant(Currency::FromWhole(1))));
    EXPECT_TRUE(numbers.Exists(Variant(Decimal{"1"})));
    EXPECT_FALSE(numbers.Exists("1"));
    EXPECT_FALSE(numbers.Exists(true));
    numbers.Add(1.5, "x");
    // Currency counts ten-thousandths, so 15000 is 1.5 and finds the Double key.
    EXPECT_TRUE(numbers.Exists(Variant(Currency::FromScaled(15000))));
    numbers.Add(Variant(), "empty");
    numbers.Add(Variant::Null(), "null");
    EXPECT_TRUE(numbers.Exists(Variant()));
    // The four keys are 1, 1.5, Empty and Null, none of which was folded into another.
    EXPECT_EQ(numbers.Count(), 4);

    auto a = std::make_shared<Object>();
    auto b = std::make_shared<Object>();
    Dictionary objects;
    // Object keys match by identity: b is made just like a, yet it is not found.
    objects.Add(Variant(ObjectPtr(a)), 1);
    EXPECT_TRUE(objects.Exists(Variant(ObjectPtr(a))));
    EXPECT_FALSE(objects.Exists(Variant(ObjectPtr(b))));
}

// LookupString finds what Lookup of the same String finds, in either compare mode, and never a number key.
TEST(Dictionary, LookupStringMatchesLookupOfAString) {
    Dictionary binary;
    binary.Add("Key", 1);
    binary.Add(1, "number");
    Dictionary text;
    text.SetCompareMode(CompareMode::Text);
    text.Add("Äpfel", 2);
    text.Add("", 3);
    const struct {
        const Dictionary* dictionary;
        const char* key;
    } cases[] = {{&binary, "Key"}, {&binary, "KEY"}, {&binary, "1"},   {&binary, ""},
                 {&text, "äPFEL"}, {&text, "Äpfel"}, {&text, "Apfel"}, {&text, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The pointers themselves are compared, so both lookups have to reach the same stored item
        // or both return null.
        EXPECT_EQ(c.dictionary->LookupString(c.key), c.dictionary->Lookup(Variant(std::string(c.key))));
    }
    ASSERT_NE(text.LookupString("ÄPFEL"), nullptr);
    EXPECT_EQ(*text.LookupString("ÄPFEL"), Variant(2));
    EXPECT_EQ(binary.LookupString("1"), nullptr);
}

TEST(Dictionary, ACopyIsIndependentOfItsOriginal) {
    Dictionary original;
    original.SetCompareMode(CompareMode::Text);
    original.Add("a", 1);
    original.Add("b", 2);

    Dictionary copy(original);
    // The copy has to inherit Text mode: in binary mode "A" would become a second key and "a"
    // would still hold 1.
    copy.Item("A") = 10;
    copy.Remove("b");
    EXPECT_EQ(KeysOf(original), "a=1;b=2;");
    EXPECT_TRUE(original.Exists("B"));
    EXPECT_EQ(KeysOf(copy), "a=10;");
    EXPECT_FALSE(copy.Exists("b"));

    Dictionary assigned;
    assigned = original;
    // Clearing the source afterwards shows that the assigned dictionary holds its own entries and
    // can be searched without it.
    original.RemoveAll();
    EXPECT_EQ(KeysOf(assigned), "a=1;b=2;");
    EXPECT_EQ(*assigned.Lookup("B"), Variant(2));
    EXPECT_EQ(assigned.GetCompareMode(), CompareMode::Text);
}

TEST(Collection, OrderIndexAndKeys) {
    Collection c;
    c.Add("a", "KeyA");
    c.Add("c");
    c.Add("b", "KeyB", 2);                // before index 2
    c.Add("first", std::nullopt, "keya"); // before a key, any case
    c.Add("last", "Z", Variant(), 4);     // after index 4
    c.Add("d", std::nullopt, Variant(), "KEYB");
    // The list grows as: a; a c; a b c; first a b c; first a b c last; and then d goes in after b.
    EXPECT_EQ(ItemsOf(c), "first;a;b;d;c;last;");
    EXPECT_EQ(c.Count(), 6);
    EXPECT_EQ(CStr(c.Item(1)), "first");
    EXPECT_EQ(CStr(c.Item(2.6)), "b"); // rounded as CLng
    EXPECT_EQ(CStr(c.Item("KEYB")), "b");
    EXPECT_EQ(CStr(c.Item("z")), "last");
    EXPECT_TRUE(c.Contains("keyA"));
    EXPECT_TRUE(c.Contains(6));
    EXPECT_FALSE(c.Contains(7));
    EXPECT_FALSE(c.Contains(0));
    // Contains answers false for an unknown key, Null or a number beyond the integer range,
    // instead of raising an error.
    EXPECT_FALSE(c.Contains("nope"));
    EXPECT_FALSE(c.Contains(Variant::Null()));
    EXPECT_FALSE(c.Contains(1e20));

    c.Remove("KeyA");
    // With "a" gone the list is first, b, d, c, last, so position 1 is "first".
    c.Remove(1);
    EXPECT_EQ(ItemsOf(c), "b;d;c;last;");
    EXPECT_EQ(CStr(c.Item("keyb")), "b"); // keys follow their items when positions move
    EXPECT_EQ(CStr(c.Item("Z")), "last");
    EXPECT_FALSE(c.Contains("KeyA"));
    c.Add("again", "KeyA"); // a removed key can be used again
    EXPECT_EQ(CStr(c.Item(5)), "again");
    c.RemoveAll();
    EXPECT_EQ(c.Count(), 0);
}

TEST(Collection, Errors) {
    Collection c;
    c.Add(1, "k");
    // An unknown key and a position out of range fail with different numbers.
    EXPECT_EQ(ErrorNumberOf([&] { c.Item("missing"); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([&] { c.Item(2); }), wq::ErrorNumber::SubscriptOutOfRange);
    EXPECT_EQ(ErrorNumberOf([&] { c.Item(0); }), wq::ErrorNumber::SubscriptOutOfRange);
    EXPECT_EQ(ErrorNumberOf([&] { c.Remove("missing"); }), wq::ErrorNumber::InvalidProcedureCall);
    // Keys ignore case, so "K" collides with "k".
    EXPECT_EQ(ErrorNumberOf([&] { c.Add(2, "K"); }), wq::ErrorNumber::KeyAlreadyExists);
    // Before and after cannot both be given, even when both positions exist.
    EXPECT_EQ(ErrorNumberOf([&] { c.Add(2, std::nullopt, 1, 1); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([&] { c.Add(2, std::nullopt, 5); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([&] { c.Add(2, std::nullopt, "missing"); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(c.Count(), 1); // nothing half-added
}
