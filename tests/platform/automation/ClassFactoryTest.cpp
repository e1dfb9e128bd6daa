/*
 * Drives the process-wide ProgID table through its full round: register a factory, create objects
 * through CreateObject, replace, unregister, and fail. The table outlives each test, so the
 * fixture's TearDown removes the ProgIDs in its list whether or not the test passed. A test that
 * registers a ProgID outside that list leaves it behind for tests that run later in the same
 * process.
 */
#include "platform/automation/ClassFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace wq::platform;

namespace {

class Fake : public Object {
public:
    explicit Fake(int tag) : tag(tag) {}
    int tag;
};

// Every test registers its own ProgIDs and removes them again: the table is process-wide.
class ClassFactoryTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Unregister reports a missing ProgID by returning false, so names that a test did not
        // register can stay in this list.
        for (const char* id : {"wqTest.Fake", "wqTest.Nothing", "wqTest.Outer", "wqTest.Throws"})
            ClassFactory::Unregister(id);
    }
};

} // namespace

TEST_F(ClassFactoryTest, CreatesByProgIdWithoutCase) {
    ClassFactory::Register("wqTest.Fake", [] { return std::make_shared<Fake>(1); });
    EXPECT_TRUE(ClassFactory::IsRegistered("WQTEST.FAKE"));
    const ObjectPtr a = CreateObject("wqtest.fake");
    const ObjectPtr b = CreateObject("wqTest.Fake");
    ASSERT_NE(std::dynamic_pointer_cast<Fake>(a), nullptr);
    EXPECT_NE(a, b); // a new object each time
    EXPECT_EQ(Variant(a).ObjectAs<Fake>()->tag, 1);

    // A fake replaces what was registered before.
    ClassFactory::Register("WQTEST.fake", [] { return std::make_shared<Fake>(2); });
    EXPECT_EQ(std::dynamic_pointer_cast<Fake>(CreateObject("wqTest.Fake"))->tag, 2);

    // Removal ignores case too; the second call returns false because the entry is already gone.
    EXPECT_TRUE(ClassFactory::Unregister("WqTest.Fake"));
    EXPECT_FALSE(ClassFactory::Unregister("wqTest.Fake"));
    EXPECT_FALSE(ClassFactory::IsRegistered("wqTest.Fake"));
}

TEST_F(ClassFactoryTest, Errors) {
    ClassFactory::Register("wqTest.Nothing", [] { return ObjectPtr(); });
    ClassFactory::Register("wqTest.Throws", []() -> ObjectPtr { throw wq::Error(7, "Fake", "Out of memory"); });
    struct Case {
        const char* progId;
        long number;
    } cases[] = {
        {"wqTest.Unknown", wq::ErrorNumber::CannotCreateObject},
        {"", wq::ErrorNumber::CannotCreateObject},
        {"wqTest.Nothing", wq::ErrorNumber::CannotCreateObject}, // a factory that gives no object
        {"wqTest.Throws", 7},                                    // the factory's own error passes through
    };
    for (const auto& c : cases) {
        try {
            CreateObject(c.progId);
            ADD_FAILURE() << c.progId << ": no error";
        } catch (const wq::Error& e) {
            EXPECT_EQ(e.Number(), c.number) << c.progId;
            // The text is checked for the table's own failures only; number 7 comes from the
            // factory with a different description.
            if (c.number == wq::ErrorNumber::CannotCreateObject) {
                EXPECT_NE(e.Description().find("ActiveX component can't create object"), std::string::npos);
            }
        }
    }
    EXPECT_THROW(ClassFactory::Register("", [] { return std::make_shared<Fake>(0); }), wq::Error);
    EXPECT_THROW(ClassFactory::Register("wqTest.Fake", nullptr), wq::Error);
    // The refused null factory must leave no entry behind.
    EXPECT_FALSE(ClassFactory::IsRegistered("wqTest.Fake"));
}

TEST_F(ClassFactoryTest, FactoriesMayCreateOtherObjectsAndThreadsShareTheTable) {
    ClassFactory::Register("wqTest.Fake", [] { return std::make_shared<Fake>(3); });
    // This factory calls CreateObject while it is itself being run, so a non-recursive lock held
    // around the factory call would deadlock here.
    ClassFactory::Register("wqTest.Outer", [] { return CreateObject("wqTest.Fake"); });
    std::atomic<int> created{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Four of the eight threads keep replacing an unrelated entry, so the table is
                // written to while all eight create objects from it.
                if (t % 2 == 0)
                    ClassFactory::Register("wqTest.Nothing", [] { return ObjectPtr(); });
                if (std::dynamic_pointer_cast<Fake>(CreateObject("wqTest.Outer")))
                    ++created;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(created.load(), 8 * 200);
}
