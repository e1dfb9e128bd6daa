/*
 * Checks the progress file an upload keeps while it reads, as a second component object polling
 * the same folder sees it, and what happens to the files and folders around it. Three tests poll
 * from the request's beforeRead hook, that is, between reads on the uploading thread; another
 * polls while a second thread uploads, and one has the writer killed midway. Uploader and poller
 * share nothing but the progress folder and the upload id. Hooks are set before DoUpload() begins.
 */
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/upload/UploadFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using wq::test::BodyContext;
using wq::test::BodyRequest;
using wq::test::FolderFiles;
using wq::test::MultipartBody;
using wq::upload::Upload;

namespace {

const std::string kBoundary = "----formboundary7MA4YWxkTrZu0gW";
// The step from one window to the next. A window gives up the 33 bytes of a delimiter, so that one
// cut off at its end can be seen whole in the next.
const std::int64_t kReadSize = Upload::kWindow - static_cast<std::int64_t>(kBoundary.size() + 2);

// size counts the file's content alone; the small text field, headers and delimiters add 265
// bytes, so tests compare progress with body.size().
std::string FileBody(std::size_t size, char fill = 'z') {
    return MultipartBody(kBoundary, {{"note", std::nullopt, "n"}, {"doc", "big.bin", std::string(size, fill)}});
}

// Both folders lie under site, the one allowed folder. The tree's root and anything beside site
// therefore count as outside.
class UploadProgress : public wq::test::TempTree {
protected:
    void SetUp() override {
        std::filesystem::create_directories(At("site/files"));
        std::filesystem::create_directories(At("site/progress"));
    }
    std::string Files() const { return At("site/files"); }
    std::string Progress() const { return At("site/progress"); }
    std::vector<std::string> Allowed() const { return {At("site")}; }

    // A poller of the same folders (another request's object).
    std::string Poll(const std::string& uploadId) {
        // The poller's own request has no hook, so calling this from a hook does not lead to
        // another poll.
        Upload reader(std::make_shared<BodyContext>(std::make_unique<BodyRequest>("")), Allowed());
        return reader.GetProgressData(Progress(), uploadId);
    }
};

} // namespace

// Reads of 30000 bytes are much smaller than a window, so several polls see the same start before
// it moves on.
TEST_F(UploadProgress, TheFileTrailsTheReadsByOneWindowAndGoesAtTheEnd) {
    const std::string body = FileBody(450000);
    auto context = std::make_shared<BodyContext>(std::make_unique<BodyRequest>(body, 30000));
    std::vector<std::pair<std::size_t, std::string>> seen; // bytes delivered before the read, progress then
    context->Request().beforeRead = [&](std::size_t delivered) { seen.emplace_back(delivered, Poll("abc")); };
    Upload upload(context, Allowed());
    upload.SetReadPause(std::chrono::milliseconds(0));
    upload.DoUpload(Files(), Progress(), "abc");
    EXPECT_EQ(upload.Error(), "");
    ASSERT_FALSE(seen.empty());
    // before any read: 0 seconds, the total and 0
    EXPECT_EQ(seen.front().second, "0\r\n" + std::to_string(body.size()) + "\r\n0\r\n");
    std::int64_t previous = 0;
    for (const auto& [delivered, text] : seen) {
        // The text has three lines: seconds, total and start. In "0\r\n450265\r\n0\r\n" second is
        // 1 and third is 9, so the total is the 6 characters from 3.
        const auto second = text.find("\r\n");
        const auto third = text.find("\r\n", second + 2);
        ASSERT_NE(third, std::string::npos) << text;
        EXPECT_EQ(text.substr(second + 2, third - second - 2), std::to_string(body.size()));
        const std::int64_t start = std::stoll(text.substr(third + 2));
        // The start moves in whole window steps, whatever the size of the single reads.
        EXPECT_EQ(start % kReadSize, 0) << start;
        EXPECT_GE(start, previous);
        EXPECT_LT(start, static_cast<std::int64_t>(body.size()));
        // never ahead of the reads; behind them by the window held and, while the next one is read, that one
        EXPECT_LE(start, static_cast<std::int64_t>(delivered));
        EXPECT_GE(start + Upload::kWindow + kReadSize, static_cast<std::int64_t>(delivered));
        previous = start;
    }
    // Shows that the start really advanced; the checks in the loop would also hold if it stayed at
    // 0. With a window of 100000 the step is 99967, and the last poll sees 299901.
    EXPECT_GE(previous, 3 * kReadSize);
    // An empty answer is how a poller sees that the file is gone.
    EXPECT_EQ(Poll("abc"), "");
    EXPECT_TRUE(FolderFiles(Progress()).empty());
    EXPECT_EQ(FolderFiles(Files()).at("big.bin"), std::string(450000, 'z'));
}

// Accepted are 1 to 64 letters, digits, underscores and dashes. Another id does not fail the
// upload, which then runs without a progress file.
TEST_F(UploadProgress, OnlyPlainIdsNameAProgressFile) {
    const std::pair<std::string, bool> ids[] = {
        {"0123456789abcdef0123456789ABCDEF", true},
        {"a_b-c", true},
        {std::string(64, 'x'), true},
        {std::string(65, 'x'), false},
        {"", false},
        {"a\\b", false},
        {"a/b", false},
        {"..", false},
        {"a:b", false},
        {"a.b", false},
        {"a b", false},
        {"a\r\nb", false},
        {std::string("a\0b", 3), false},
        {"\xC3\xA9", false},
        {"'\"%<", false},
    };
    for (const auto& [id, usable] : ids) {
        SCOPED_TRACE(id);
        auto context = std::make_shared<BodyContext>(std::make_unique<BodyRequest>(FileBody(250000), 50000));
        std::set<std::string> during;
        // Folder and poll are both looked at before each read, the first included, so a usable id
        // must have its file before any byte arrives.
        context->Request().beforeRead = [&](std::size_t) {
            for (const auto& [name, text] : FolderFiles(Progress())) {
                during.insert(name);
            }
            EXPECT_EQ(Poll(id) != "", usable);
        };
        Upload upload(context, Allowed());
        upload.SetReadPause(std::chrono::milliseconds(0));
        upload.DoUpload(Files(), Progress(), id);
        EXPECT_EQ(upload.Error(), "");
        if (usable) {
            // The set holds the names from all reads, so a helper file under another name would
            // show up too.
            EXPECT_EQ(during, (std::set<std::string>{"wqUpload-" + id + ".tmp"}));
        } else {
            EXPECT_TRUE(during.empty());
        }
        EXPECT_TRUE(FolderFiles(Progress()).empty());
    }
}

TEST_F(UploadProgress, MissingAndOutsideFoldersRaise1024BeforeAnythingIsRead) {
    wq::test::TempFolder outside;
    // By its text the link lies inside the site, but it leads out of it. It is refused only if
    // paths are resolved before they are compared.
    std::filesystem::create_symlink(outside.Path(), At("site/link"));
    // The row with both folders missing fixes the order: the progress folder is checked first.
    // "site/files/../../" climbs to the tree's root, which exists but lies above the site.
    struct Case {
        std::string upload, progress, description;
    } cases[] = {
        {Files(), At("site/none"), "Specified progress path does not exist"},
        {At("site/none"), Progress(), "Specified upload path does not exist"},
        {At("site/none"), At("site/none"), "Specified progress path does not exist"},
        {outside.Path().string(), Progress(), "Specified upload path is outside the site"},
        {At("site/link"), Progress(), "Specified upload path is outside the site"},
        {Files(), At("site/files/../../"), "Specified progress path is outside the site"},
        {Files(), At("site/link"), "Specified progress path is outside the site"},
        {".", Progress(), "Specified upload path is outside the site"}, // relative: from the working folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description + " " + c.upload + " " + c.progress);
        auto context = std::make_shared<BodyContext>(std::make_unique<BodyRequest>(FileBody(1000)));
        Upload upload(context, Allowed());
        // Folder errors are thrown, unlike errors in the body, which end up in Error().
        try {
            upload.DoUpload(c.upload, c.progress, "abc");
            ADD_FAILURE() << "no error";
        } catch (const wq::Error& e) {
            EXPECT_EQ(e.Number(), 1024);
            EXPECT_EQ(e.Source(), "wqUpload.Upload");
            EXPECT_EQ(e.Description(), c.description);
        }
        // Not even the size of the body was asked for.
        EXPECT_EQ(context->Request().TotalAsked(), 0);
        EXPECT_EQ(context->Request().Reads(), 0);
        EXPECT_TRUE(FolderFiles(outside.Path()).empty());
    }
    // Polling applies the same folder checks, but an id without a file gives an empty text and no
    // error.
    Upload reader(std::make_shared<BodyContext>(std::make_unique<BodyRequest>("")), Allowed());
    EXPECT_EQ(wq::test::ErrorDescriptionOf([&] { reader.GetProgressData(At("site/none"), "abc"); }),
              "Specified progress path does not exist");
    EXPECT_EQ(wq::test::ErrorDescriptionOf([&] { reader.GetProgressData(At("site/link"), "abc"); }),
              "Specified progress path is outside the site");
    EXPECT_EQ(reader.GetProgressData(Progress(), "never-used"), "");
}

// Polls in a tight loop while the upload rewrites its progress, to catch a moment at which the
// file is missing or empty.
TEST_F(UploadProgress, APollerNeverReadsNothingWhileAFiveMegabyteUploadRuns) {
    const std::string body = FileBody(5 << 20, 'q');
    auto context = std::make_shared<BodyContext>(std::make_unique<BodyRequest>(body, 4096));
    std::atomic<bool> lastRead{false};
    context->Request().beforeRead = [&](std::size_t delivered) {
        // A read hands out at most 4096 bytes, so as long as this is false the coming read cannot
        // finish the body.
        if (delivered + 4096 >= body.size()) {
            lastRead = true;
        }
    };
    std::atomic<bool> done{false};
    std::thread writer([&] {
        Upload upload(context, Allowed());
        upload.SetReadPause(std::chrono::milliseconds(0));
        upload.DoUpload(Files(), Progress(), "poll5mb");
        // An ASSERT_ would return from the lambda before done is set, and the loop below would not
        // end.
        EXPECT_EQ(upload.Error(), "");
        done = true;
    });
    long reads = 0, empties = 0;
    bool seen = false;
    std::string last;
    while (!done) {
        const bool before = lastRead;
        const std::string text = Poll("poll5mb");
        if (!text.empty()) {
            seen = true;
            last = text;
            // Empty answers before the first progress are not counted, since the writer may not
            // have begun; towards the end the file is meant to go.
            ++reads;
        } else if (seen && !before) {
            ++empties;
        }
    }
    // The thread uses locals of this test, and destroying it unjoined would terminate the program.
    writer.join();
    EXPECT_TRUE(seen);
    // Without enough successful polls a count of 0 empty answers would prove little.
    EXPECT_GT(reads, 10);
    EXPECT_EQ(empties, 0);
    EXPECT_EQ(Poll("poll5mb"), "");
    EXPECT_TRUE(FolderFiles(Progress()).empty());
}

// The upload carries the name of an existing file and is stopped after more than half of its 2 MiB
// has been delivered.
TEST_F(UploadProgress, AnOlderFileStaysWholeWhenTheWriterIsKilled) {
    Put("site/files/big.bin", "the older file");
    const std::string body = FileBody(2 << 20, 'k');
    std::filesystem::create_directories(At("marks"));
    const auto left = wq::test::KillWhileWriting(At("marks"), {}, [&] {
        auto context = std::make_shared<BodyContext>(std::make_unique<BodyRequest>(body, 50000));
        // The mark appears once more than 1048576 bytes are delivered. Finding it afterwards shows
        // that the writer was well under way when it was killed.
        context->Request().beforeRead = [&](std::size_t delivered) {
            if (delivered > (1 << 20)) {
                Put("marks/half", "");
            }
        };
        Upload upload(context, Allowed());
        upload.DoUpload(Files(), Progress(), ""); // the pause of 50 ms keeps it writing
    });
    EXPECT_EQ(left, (std::set<std::string>{"half"}));
    // Comparing the whole folder also rules out a partial file under another name.
    EXPECT_EQ(FolderFiles(Files()), (std::map<std::string, std::string>{{"big.bin", "the older file"}}));
}

TEST_F(UploadProgress, ABodyOfLessThanOneWindowIsReadAtOnceWithoutAPause) {
    const std::string body = FileBody(90000);
    // Measured on the whole body, headers included: 90265 bytes, which has to stay below one
    // window.
    ASSERT_LT(body.size(), 100000u);
    auto context = std::make_shared<BodyContext>(std::make_unique<BodyRequest>(body));
    std::vector<std::string> seen;
    context->Request().beforeRead = [&](std::size_t) { seen.push_back(Poll("small")); };
    Upload upload(context, Allowed()); // the pause of 50 ms left as it is
    const auto started = std::chrono::steady_clock::now();
    upload.DoUpload(Files(), Progress(), "small");
    // A single pause would use up this limit on its own.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    EXPECT_EQ(upload.Error(), "");
    EXPECT_EQ(context->Request().Reads(), 1);
    // One entry means one read, and the progress file was already there before it.
    EXPECT_EQ(seen, std::vector<std::string>{"0\r\n" + std::to_string(body.size()) + "\r\n0\r\n"});
    EXPECT_TRUE(FolderFiles(Progress()).empty());
}
