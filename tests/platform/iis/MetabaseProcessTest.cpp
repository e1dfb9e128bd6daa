// The store between processes: what one process writes another reads back whole and equal, a reader never meets a
// partial document while another process rewrites it, writers of several processes lose nothing, and a temporary
// file left by a killed writer goes with the next write.

#include "tests/platform/iis/MetabaseFixture.h"

#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

using testing::Gt;
using wq::platform::Variant;
using wq::platform::VariantArray;
using wq::platform::iis::Metabase;

namespace {

// These tests fork real child processes that write to the same store folder as the test process.
// After the fork the two sides share no memory, so a value can pass between them through the
// documents on disk alone. A child reports back by its exit code, which Spawn sets and Wait
// collects; the assertions themselves run in the parent. Most tests open the store before they
// fork, so the initial documents are already there, and read the final state after the children
// have ended.
class MetabaseProcessTest : public wq::test::MetabaseFixture {
protected:
    // Runs `work` in a child process; its exit code: 0 when it returned, 1 when it threw.
    static pid_t Spawn(const std::function<void()>& work) {
        const pid_t pid = ::fork();
        // The child must leave inside this branch. If it returned, it would carry on with the rest
        // of the test as a second copy of the parent, and destructors would run on its copies of
        // the fixture's objects. An exception, such as the one MustBind throws for a missing path,
        // is turned into code 1 here rather than passed up into the test framework.
        if (pid == 0) {
            int code = 0;
            try {
                work();
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        return pid;
    }

    // Blocks until the child ends. A child ended by a signal has no exit code and gives -1, which
    // keeps a crash apart from the 1 of a thrown exception.
    static int Wait(pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }

    // Searches the whole tree, since documents lie in subfolders such as W3SVC. The extension is
    // what follows the last dot, so ".1.xml.tmp" counts as ".tmp". Returning the paths lets a
    // failed IsEmpty check name the leftovers.
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            if (entry.path().extension() == ".tmp") {
                names.push_back(entry.path().string());
            }
        }
        return names;
    }

    // One value of every kind the store keeps, with texts that a document must escape or keep exactly.
    static std::vector<std::pair<std::string, Variant>> ValuesOfEveryKind() {
        // Both processes build this list for themselves, so writer and reader agree on the
        // expected values without exchanging them. 256400000 still fits a 32-bit integer, while
        // 5000000000 lies above its limit of 2147483647 and has to come back as LongLong. Blanks
        // at the ends, tabs and line breaks are there because XML handling may trim or normalize
        // them.
        return {
            {"Text", Variant("  <a & \"b\" 'c'>\tline\nnext  ")},
            {"Unicode", Variant("Grüße, 日本")},
            {"EmptyText", Variant("")},
            {"Whole", Variant(-42)},
            {"Large", Variant(256400000)},
            {"BeyondLong", Variant(5000000000LL)},
            {"Yes", Variant(true)},
            {"No", Variant(false)},
            {"Texts", Texts({":80:a.example", "127.0.0.1:8080:", " spaced "})},
            {"NoTexts", Texts({})},
            {"Entries", Entries({{".svg", "image/svg+xml"}, {".x&y", "application/x-<unknown>"}})},
            {"Rights", Rights(false, {"127.0.0.1", "10.0.0.0, 255.0.0.0"}, {"192.168.1.1"})},
        };
    }
};

} // namespace

TEST_F(MetabaseProcessTest, ValuesOfEveryKindWrittenInOneProcessReadBackEqualInAnother) {
    // Creates the initial documents before the fork; the returned store itself is not needed.
    Open();
    const pid_t writer = Spawn([this] {
        const Metabase store = Open();
        auto server = MakeServer(store, 1, "wQ1");
        auto root = server->Create("IIsWebVirtualDir", "ROOT");
        for (const auto& [name, value] : ValuesOfEveryKind()) {
            server->Put(name, value);
            root->Put(name, value);
        }
        server->SetInfo();
        root->SetInfo();
    });
    // Reading starts after the writer has ended, and an assertion stops the test here if it
    // failed, as the comparisons below would then mean nothing.
    ASSERT_EQ(Wait(writer), 0);

    const Metabase store = Open();
    for (const char* path : {"IIS://Localhost/W3SVC/1", "IIS://Localhost/W3SVC/1/ROOT"}) {
        const auto object = MustBind(store, path);
        for (const auto& [name, value] : ValuesOfEveryKind()) {
            SCOPED_TRACE(std::string(path) + " " + name);
            EXPECT_EQ(Show(object->Get(name)), Show(value));
        }
    }
    // The loop compares two results of Show, so these literals also pin the kind and the number
    // themselves.
    EXPECT_EQ(Show(MustBind(store, "IIS://Localhost/W3SVC/1")->Get("Whole")), "Long -42");
    EXPECT_EQ(Show(MustBind(store, "IIS://Localhost/W3SVC/1")->Get("BeyondLong")), "LongLong 5000000000");
}

TEST_F(MetabaseProcessTest, AReaderNeverMeetsAPartialDocumentWhileAnotherProcessRewritesIt) {
    const Metabase store = Open();
    MakeServer(store, 1, "wQ1");
    const std::string file = folder_ + "/W3SVC/1.xml";
    constexpr int kRewrites = 1000;
    const pid_t writer = Spawn([this] {
        const Metabase own = Open();
        const auto server = MustBind(own, "IIS://Localhost/W3SVC/1");
        // The filler grows from 23000 characters at i = 1 to 38000 at i = 6, then falls to 20000
        // at i = 7. Shrinking matters as much as growing: a shorter text written over a longer one
        // in place would leave the old tail behind.
        for (int i = 1; i <= kRewrites; ++i) {
            // Documents of changing length, large enough to take several writes.
            server->Put("ServerComment", Variant("wQ" + std::to_string(i) +
                                                 std::string(static_cast<std::size_t>(20000 + (i % 7) * 3000), 'x')));
            server->SetInfo();
        }
    });
    int reads = 0;
    int failures = 0;
    std::string lastFailure;
    for (;;) {
        // Asked before the read, not after it: WNOHANG gives 0 while the child runs, and once it
        // has ended the loop still makes one full pass, which sees the final document.
        const bool writerDone = ::waitpid(writer, nullptr, WNOHANG) == writer;
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto doc = wq::platform::XmlDocument::Create();
        ++reads;
        // A truncated text fails to parse; the node check also catches a document that parses but
        // lacks the property.
        if (!doc->loadXML(text) ||
            doc->selectSingleNode("Object[@Name='1']/Property[@Name='ServerComment']") == nullptr) {
            ++failures;
            lastFailure = doc->parseError().reason + " in " + std::to_string(text.size()) + " bytes";
        }
        // The host's way of reading the same documents.
        try {
            const auto snapshot = store.Snapshot();
            if (snapshot.servers.size() != 1 || !snapshot.servers.front().comment.starts_with("wQ")) {
                ++failures;
            }
        } catch (const wq::Error& e) {
            ++failures;
            lastFailure = e.Description();
        }
        if (writerDone) {
            break;
        }
    }
    EXPECT_EQ(failures, 0) << lastFailure;
    // Without a minimum number of reads the test could pass with hardly any overlap between reader
    // and writer.
    EXPECT_THAT(reads, Gt(20));
    // The x after the number shows that the last rewrite arrived together with its filler.
    EXPECT_THAT(store.Snapshot().servers.front().comment, testing::StartsWith("wQ1000x"));
    EXPECT_THAT(TemporaryFiles(), testing::IsEmpty());
}

TEST_F(MetabaseProcessTest, WritersInSeveralProcessesLoseNothing) {
    const Metabase store = Open();
    MakeServer(store, 1, "wQ1");
    constexpr int kProcesses = 3;
    constexpr int kEach = 40;
    // The process number keeps the names apart, P0_0 to P2_39, so 120 properties must end up on
    // one server. A write that put back just what its object held at binding would erase
    // properties that other processes had added since.
    const auto writeAll = [this](int process) {
        const Metabase own = Open();
        for (int i = 0; i < kEach; ++i) {
            // Each write through a freshly bound object, as the background service's operations do.
            const auto server = MustBind(own, "IIS://Localhost/W3SVC/1");
            server->Put("P" + std::to_string(process) + "_" + std::to_string(i), Variant(i));
            server->SetInfo();
        }
    };
    std::vector<pid_t> writers;
    // Counts from 1 because the test process is writer 0. It does its own writing before it waits,
    // so that all three overlap.
    for (int p = 1; p < kProcesses; ++p) {
        writers.push_back(Spawn([&, p] { writeAll(p); }));
    }
    writeAll(0);
    for (const pid_t pid : writers) {
        EXPECT_EQ(Wait(pid), 0);
    }
    const auto server = MustBind(store, "IIS://Localhost/W3SVC/1");
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(Show(server->Get(name)), "Long " + std::to_string(i)) << name;
        }
    }
}

TEST_F(MetabaseProcessTest, ATemporaryFileOfAKilledWriterIsNoDocumentAndGoesWithTheNextWrite) {
    const Metabase store = Open();
    MakeServer(store, 1, "wQ1");
    MakeServer(store, 2, "wQ2");
    // What a writer killed between writing and renaming leaves: its temporary file beside the old document.
    Put("metabase/W3SVC/.1.xml.tmp", "<Object Class=\"IIsWebServer\" Name=\"1\"><Property Name=\"Serv");
    // Server 2 gets a leftover too, because it is deleted below rather than rewritten.
    Put("metabase/W3SVC/.2.xml.tmp", "<Obj");
    // The old documents still count while the leftovers lie beside them: the comment is unchanged,
    // and there are two servers, not four.
    EXPECT_EQ(Show(MustBind(store, "IIS://Localhost/W3SVC/1")->Get("ServerComment")), "String \"wQ1\"");
    EXPECT_EQ(store.Snapshot().servers.size(), 2u);

    const auto server = MustBind(store, "IIS://Localhost/W3SVC/1");
    server->Put("ServerSize", Variant(1));
    server->SetInfo();
    // With server 1 rewritten and server 2 deleted, neither leftover may remain.
    MustBind(store, "IIS://Localhost/W3SVC")->Delete("IIsWebServer", "2");
    EXPECT_THAT(TemporaryFiles(), testing::IsEmpty());
    EXPECT_EQ(Show(MustBind(store, "IIS://Localhost/W3SVC/1")->Get("ServerSize")), "Long 1");
}
