/*
 * Each test runs a FileSystem's text streams against real files in a folder of its own, placing
 * input with Put and checking output with Contents, so bytes on disk are compared without going
 * through the streams under test. A stream's writes are checked once it has been closed or
 * destroyed. Failures are checked by number: ErrorNumberOf turns a raised error into its number,
 * and gives 0 when the call goes through.
 */
#include "platform/scripting/FileSystem.h"

#include "TempTree.h"
#include "platform/scripting/FileError.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

using wq::platform::FileSystem;
using wq::platform::IOMode;
using wq::test::ErrorNumberOf;
namespace ErrorNumber = wq::ErrorNumber;

namespace {

class TextStreamTest : public wq::test::TempTree {
protected:
    // Made anew for each test; the append test shares this one object among all its threads.
    FileSystem fso;
};

} // namespace

TEST_F(TextStreamTest, WritesLinesWithCrLf) {
    auto out = fso.CreateTextFile(At("log.txt"));
    out.WriteLine("first");
    out.Write("sec");
    out.Write("ond ü");
    out.WriteLine();
    out.WriteLine("third");
    out.Close();
    EXPECT_EQ(Contents("log.txt"), "first\r\nsecond ü\r\nthird\r\n");
    EXPECT_EQ(ErrorNumberOf([&] { out.Write("x"); }), ErrorNumber::BadFileNameOrNumber);
}

TEST_F(TextStreamTest, ReadsLinesEndingInCrLfOrLf) {
    Put("in.txt", "one\r\ntwo\nthree\r\n\r\nlast");
    // The file was put as in.txt, so the open must find a name that differs only in case. With no
    // mode given, the stream reads.
    auto in = fso.OpenTextFile(At("IN.TXT"));
    std::vector<std::string> lines;
    while (!in.AtEndOfStream())
        lines.push_back(in.ReadLine());
    // The two line ends in a row give one empty line, and the last line counts although nothing
    // ends it.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "", "last"}));
    // At the end, ReadLine raises while ReadAll returns an empty string.
    EXPECT_EQ(ErrorNumberOf([&] { in.ReadLine(); }), ErrorNumber::InputPastEndOfFile);
    EXPECT_EQ(in.ReadAll(), "");

    auto again = fso.OpenTextFile(At("in.txt"), IOMode::ForReading);
    EXPECT_EQ(again.ReadLine(), "one");
    EXPECT_EQ(again.ReadAll(), "two\nthree\r\n\r\nlast");
    EXPECT_TRUE(again.AtEndOfStream());
    EXPECT_EQ(ErrorNumberOf([&] { again.Write("x"); }), ErrorNumber::BadFileMode);

    Put("empty.txt", "");
    EXPECT_TRUE(fso.OpenTextFile(At("empty.txt")).AtEndOfStream());
}

TEST_F(TextStreamTest, DecodesUtf8AndWindows1252) {
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC", "café €"},             // UTF-8 as it is
        {"\xEF\xBB\xBFhello", "hello"},                     // the byte-order mark is dropped
        {"caf\xE9 \x80 \x96\x93\x94 \xFF", "café € –“” ÿ"}, // not UTF-8: Windows-1252
        {"\xC3(", "Ã("},                                    // a broken sequence makes the whole file 1252
    };
    for (const auto& c : cases) {
        // Put truncates the file, so no bytes of the previous case remain.
        Put("t.txt", c.bytes);
        EXPECT_EQ(fso.OpenTextFile(At("t.txt")).ReadAll(), c.text) << c.bytes;
    }
}

TEST_F(TextStreamTest, OpenModesAndErrors) {
    EXPECT_EQ(ErrorNumberOf([&] { fso.OpenTextFile(At("none.txt")); }), ErrorNumber::FileNotFound);
    // The create flag makes a missing file but not a missing folder.
    EXPECT_EQ(ErrorNumberOf([&] { fso.OpenTextFile(At("nofolder/x.txt"), IOMode::ForAppending, true); }),
              ErrorNumber::PathNotFound);
    Put("dir/x", "");
    EXPECT_EQ(ErrorNumberOf([&] { fso.OpenTextFile(At("dir"), IOMode::ForWriting); }), ErrorNumber::PermissionDenied);

    // The unnamed stream is destroyed at the end of the statement, which writes the line out
    // before the next open.
    fso.OpenTextFile(At("new.txt"), IOMode::ForAppending, true).WriteLine("a");
    fso.OpenTextFile(At("new.txt"), IOMode::ForAppending).WriteLine("b");
    EXPECT_EQ(Contents("new.txt"), "a\r\nb\r\n");
    fso.OpenTextFile(At("new.txt"), IOMode::ForWriting).Write("replaced");
    EXPECT_EQ(Contents("new.txt"), "replaced");

    EXPECT_EQ(ErrorNumberOf([&] { fso.CreateTextFile(At("new.txt"), false); }), ErrorNumber::FileAlreadyExists);
    EXPECT_EQ(Contents("new.txt"), "replaced");
    // If the other spelling made a second file, new.txt would still hold "replaced" on a
    // case-sensitive file system.
    fso.CreateTextFile(At("NEW.TXT"), true).Close();
    EXPECT_EQ(Contents("new.txt"), "");
}

TEST_F(TextStreamTest, ConcurrentAppendsNeverInterleave) {
    constexpr int Threads = 8;
    constexpr int LinesEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            // Length and letter both follow from t, from 3000 times 'a' to 3700 times 'h', so the
            // reader can rebuild the body from the number that starts the line.
            const std::string body(3000 + t * 100, static_cast<char>('a' + t));
            for (int i = 0; i < LinesEach; ++i) {
                // Each request opens the log itself, as concurrent requests do.
                auto log = fso.OpenTextFile(At("shared.log"), IOMode::ForAppending, true);
                log.WriteLine(std::to_string(t) + ":" + std::to_string(i) + ":" + body);
                log.Close();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    auto in = fso.OpenTextFile(At("shared.log"));
    std::set<std::string> seen;
    int count = 0;
    while (!in.AtEndOfStream()) {
        const std::string line = in.ReadLine();
        ++count;
        const auto first = line.find(':');
        // Without any colon, first is npos and first + 1 wraps to 0; the second search then fails
        // too, and the assertion below catches the line.
        const auto second = line.find(':', first + 1);
        ASSERT_NE(second, std::string::npos) << "line " << count;
        const int t = std::stoi(line.substr(0, first));
        ASSERT_EQ(line.substr(second + 1), std::string(3000 + t * 100, static_cast<char>('a' + t))) << "line " << count;
        seen.insert(line.substr(0, second));
    }
    EXPECT_EQ(count, Threads * LinesEach);
    // The count alone could hide a lost line behind a doubled one; 2400 lines with 2400 different
    // "t:i" prefixes rule out both.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(Threads * LinesEach));
}

TEST_F(TextStreamTest, ReadCountsCodePointsAndLinesAreNumbered) {
    Put("t.txt", "äb€\r\nzweite\nx");
    auto in = fso.OpenTextFile(At("t.txt"));
    EXPECT_EQ(in.Line(), 1);
    // Two code points but three bytes, as ä takes two in UTF-8.
    EXPECT_EQ(in.Read(2), "äb");
    EXPECT_EQ(in.Read(1), "€");
    EXPECT_EQ(in.ReadLine(), "");
    EXPECT_EQ(in.Line(), 2);
    // Asking for more than is left returns the rest, here 8 characters across a line end.
    EXPECT_EQ(in.Read(100), "zweite\nx");
    EXPECT_EQ(in.Line(), 3);
    EXPECT_EQ(ErrorNumberOf([&] { in.Read(1); }), ErrorNumber::InputPastEndOfFile);
    // The stream is still at its end, yet a negative count gives its own error, not the one for
    // reading past the end.
    EXPECT_EQ(ErrorNumberOf([&] { in.Read(-1); }), ErrorNumber::InvalidProcedureCall);

    auto out = fso.CreateTextFile(At("blank.txt"));
    out.Write("a");
    out.WriteBlankLines(2);
    EXPECT_EQ(out.Line(), 3);
    EXPECT_EQ(ErrorNumberOf([&] { out.ReadLine(); }), ErrorNumber::BadFileMode);
    out.Close();
    out.Close(); // a second close does nothing
    EXPECT_EQ(Contents("blank.txt"), "a\r\n\r\n");
}

TEST_F(TextStreamTest, LargeWritesReachTheFileWhole) {
    std::string expected;
    {
        auto out = fso.CreateTextFile(At("big.txt"));
        for (int i = 0; i < 20000; ++i) {
            // The accented letters take two bytes each, so a character cut apart or lost between
            // partial writes or reads would show in the comparisons.
            const std::string line = "line " + std::to_string(i) + " ünïcödé";
            out.WriteLine(line);
            expected += line + "\r\n";
        }
    } // the destructor writes out the rest
    EXPECT_EQ(Contents("big.txt"), expected);
    EXPECT_EQ(fso.OpenTextFile(At("big.txt")).ReadAll(), expected);
}
