// The disk side of the writers' spill: the queue hands its excess (the oldest full chunks) to the spilling thread
// only beyond the bound it was given; a spill folder's files are whole under their names, sort in the order they were
// written, and survive in "rejected/"; the files' text gives back every byte of every field.

#include "platform/os/BatchQueue.h"
#include "platform/os/Spill.h"
#include "platform/os/SpillFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace wq::platform {
namespace {

using ::testing::ElementsAre;

TEST(SpillTest, TheQueueHandsOutOnlyFullChunksBeyondItsExcessBound) {
    BatchQueue<int> queue(100, 10);
    queue.SetExcess(25);
    std::vector<int> batch;
    for (int i = 0; i < 20; ++i) {
        queue.Add(i);
    }
    EXPECT_FALSE(queue.TakeExcess(batch, std::chrono::milliseconds(10)));
    for (int i = 20; i < 30; ++i) {
        queue.Add(i);
    }
    ASSERT_TRUE(queue.TakeExcess(batch, std::chrono::milliseconds(10)));
    EXPECT_THAT(batch, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9)); // the oldest
    EXPECT_EQ(queue.Waiting(), 20U);
    batch.clear();
    EXPECT_FALSE(queue.TakeExcess(batch, std::chrono::milliseconds(10)));
    queue.Stop();
    EXPECT_FALSE(queue.TakeExcess(batch, std::chrono::milliseconds(10)));
}

TEST(SpillTest, FilesAreWholeInTheirOrderAndRejectedOnesStay) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("wq-spill-folder-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::ofstream(path + "/.writing-left-by-a-crash.spill") << "half a batch";
    std::vector<std::string> names;
    {
        SpillFolder folder(path);
        EXPECT_FALSE(std::filesystem::exists(path + "/.writing-left-by-a-crash.spill"));
        std::string why;
        for (const char* bytes : {"first", "second", "third"}) {
            const auto name = folder.Write(bytes, why);
            ASSERT_TRUE(name) << why;
            names.push_back(*name);
        }
    }
    SpillFolder again(path); // (a second folder on the path in the same second goes on with new names)
    std::string why;
    const auto fourth = again.Write("fourth", why);
    ASSERT_TRUE(fourth) << why;
    names.push_back(*fourth);
    EXPECT_EQ(again.Names(), names);
    std::string bytes;
    ASSERT_TRUE(again.Read(names[1], bytes));
    EXPECT_EQ(bytes, "second");
    again.Remove(names[0]);
    const std::string target = again.Reject(names[1]);
    EXPECT_EQ(target, path + "/rejected/" + names[1]);
    EXPECT_THAT(again.Names(), ElementsAre(names[2], names[3]));
    ASSERT_TRUE(std::filesystem::exists(target));
    std::filesystem::remove_all(path);
}

TEST(SpillTest, TheTextGivesBackEveryField) {
    const std::vector<std::vector<std::string>> records = {
        {"plain", "", "tab\there", "line\nfeed", "back\\slash", "cr\r", "\\t not a tab"}, {""}, {"ünïcødé", "'\""}};
    std::string text;
    for (const auto& record : records) {
        for (const auto& field : record) {
            SpillText::Field(text, field);
        }
        SpillText::EndRecord(text);
    }
    std::size_t at = 0;
    std::vector<std::string> fields;
    for (const auto& record : records) {
        ASSERT_TRUE(SpillText::Record(text, at, fields));
        EXPECT_EQ(fields, record);
    }
    EXPECT_EQ(at, text.size());
    EXPECT_FALSE(SpillText::Record(text, at, fields));
    for (const std::string bad : {"no end of line", "a bad \\x escape\n", "ends in a backslash\\"}) {
        at = 0;
        EXPECT_FALSE(SpillText::Record(bad, at, fields)) << bad;
    }
    long long value = 0;
    EXPECT_TRUE(SpillText::Number("-42", value));
    EXPECT_EQ(value, -42);
    for (const std::string bad : {"", "4x", "x", "99999999999999999999"}) {
        EXPECT_FALSE(SpillText::Number(bad, value)) << bad;
    }
}

} // namespace
} // namespace wq::platform
