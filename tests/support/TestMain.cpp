#include <gtest/gtest.h>

#include <clocale>

namespace {

// GoogleTest answers a failed SetUpTestSuite (a failed assertion or an exception) by skipping the suite's tests,
// and CTest counts a test that prints "[  SKIPPED ]" as skipped, not failed, so the run would pass without having
// run them. Every test of such a suite fails instead, naming the cause, and so does the run.
class FailedSuiteSetUp : public ::testing::EmptyTestEventListener {
    void OnTestSuiteStart(const ::testing::TestSuite&) override { looked_ = false; }
    void OnTestStart(const ::testing::TestInfo&) override {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        // What GoogleTest decided once, after the set-up and before the suite's first test.
        if (!looked_) {
            looked_ = true;
            failed_ = suite && suite->ad_hoc_test_result().Failed();
        }
        if (failed_) {
            ADD_FAILURE() << "the set-up of the test suite " << suite->name()
                          << " failed (its failure is printed above): the test did not run";
        }
    }

    bool looked_ = false;
    bool failed_ = false;
};

} // namespace

int main(int argc, char** argv) {
    // The system parses and writes numbers in the C locale whatever the user's locale is;
    // running the tests under a different locale catches code that forgets it.
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailedSuiteSetUp);
    return RUN_ALL_TESTS();
}
