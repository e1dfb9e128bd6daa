#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    // The system parses and writes numbers in the C locale whatever the user's locale is;
    // running the tests under a different locale catches code that forgets it.
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
