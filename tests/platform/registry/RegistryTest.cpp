/*
 * Checks a settings store kept in a text file: values go in through Registry, come back through
 * the same or a second object, and the bytes on disk are compared with the exact text expected.
 * RegistryFile::Parse is also called directly, to check line numbers and messages. The fixture
 * supplies one file path and clears the variables that would override stored values. Later tests
 * set such variables on purpose, write from several processes and threads at once, and kill a
 * writer midway. The last test looks up content types by file extension, which needs no settings
 * file.
 */
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"

#include "platform/scripting/FileError.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using wq::platform::Registry;
using wq::platform::Variant;
using wq::platform::VarType;
namespace fs = std::filesystem;

namespace {

// The literal holds single backslashes once compiled, which is how they stand in the section line
// that the tests expect in the file.
constexpr const char* Key = "Software\\Kestrova\\wendquill";

using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using wq::test::ErrorNumberOf;
using wq::test::ScopedEnv;

// file_ is only a path: no settings file exists until a test writes one. Several tests open a
// second Registry on the same path to show that values come from the disk.
class RegistryTest : public wq::test::TempTree {
protected:
    // Binary mode keeps each CR and LF as stored, which the comparisons of whole files rely on. A
    // missing file reads as an empty string.
    std::string Contents() const {
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text can be read by the very next call.
    void Write(std::string_view text) const { std::ofstream(file_, std::ios::binary) << text; }

    // Overrides that a developer's shell may have set would hide the file's values.
    ScopedEnv noConn_{"WQ_CONN_STR", nullptr};
    ScopedEnv noDsn_{"WQ_LOG_DSN", nullptr};
    // The name matters: DefaultFileFollowsTheEnvironment expects registry.conf below WQ_ROOT when
    // no file is chosen.
    std::string file_ = At("registry.conf");
};

} // namespace

TEST_F(RegistryTest, MissingFileKeyOrValueReadsEmpty) {
    const Registry registry(file_);
    EXPECT_EQ(registry.GetStringKeyValue(Key, "CONN_STR"), "");
    EXPECT_TRUE(registry.GetValue(Key, "CONN_STR").IsEmpty());
    // This first write creates the file, so the reads below meet an existing file without the
    // section or the value, whereas those above met no file.
    registry.SetStringKeyValue(Key, "CONN_STR", "x");
    EXPECT_EQ(registry.GetStringKeyValue("Software\\Other", "CONN_STR"), "");
    EXPECT_EQ(registry.GetStringKeyValue(Key, "LOG_DSN"), "");
}

TEST_F(RegistryTest, KeepsValuesCaseInsensitivelyInAPrivateFile) {
    const Registry registry(file_);
    // The quote and the backslash must be escaped in the file, and the semicolons must not be
    // taken for the start of a comment.
    const std::string connection = "Server=localhost;Uid=wq;Pwd=a\"b\\c;Option=3;";
    registry.SetStringKeyValue(Key, "CONN_STR", connection);
    // Case and outer backslashes do not count in a key, so this value joins the section opened by
    // the line above and adds no second one.
    registry.SetStringKeyValue("\\SOFTWARE\\kestrova\\WENDQUILL\\", "log_dsn", "wqlogs");
    registry.SetValue(Key, "Retries", Variant(3));
    registry.SetValue(Key, "Small", Variant(static_cast<std::int16_t>(-2)));
    // A 64-bit value is accepted as long as it fits 32 bits; this is the largest that does. 1LL <<
    // 40 overflows in BadFilesAndBadValuesRaise.
    registry.SetValue(Key, "Wide", Variant(2147483647LL));
    // An empty name stands for the default value of the section, written as @ in the file.
    registry.SetStringKeyValue(Key, "", "default");
    registry.SetStringKeyValue(Key, "Multi", "line one\r\nline two");
    registry.SetStringKeyValue(Key, "conn_str", connection + "Port=3307;"); // replaces, keeps the first spelling

    EXPECT_EQ(registry.GetStringKeyValue("software\\KESTROVA\\wendquill", "Conn_Str"), connection + "Port=3307;");
    EXPECT_EQ(registry.GetStringKeyValue(Key, "LOG_DSN"), "wqlogs");
    EXPECT_EQ(registry.GetValue(Key, "retries"), Variant(3));
    // The file stores a bare 3 without its width, so the type is settled on reading: a whole
    // number comes back as Long.
    EXPECT_EQ(registry.GetValue(Key, "Retries").Type(), VarType::Long);
    EXPECT_EQ(registry.GetStringKeyValue(Key, "Small"), "-2");
    EXPECT_EQ(registry.GetValue(Key, "Wide"), Variant(2147483647));
    EXPECT_EQ(registry.GetStringKeyValue(Key, ""), "default");
    EXPECT_EQ(registry.GetStringKeyValue(Key, "multi"), "line one\r\nline two");

    // Values stand in the order they were first written. The second CONN_STR write changed its
    // line in place, and the line break inside Multi is escaped so that the value stays on one
    // line.
    EXPECT_EQ(Contents(), "[Software\\Kestrova\\wendquill]\n"
                          "\"CONN_STR\"=\"Server=localhost;Uid=wq;Pwd=a\\\"b\\\\c;Option=3;Port=3307;\"\n"
                          "\"log_dsn\"=\"wqlogs\"\n"
                          "\"Retries\"=3\n"
                          "\"Small\"=-2\n"
                          "\"Wide\"=2147483647\n"
                          "@=\"default\"\n"
                          "\"Multi\"=\"line one\\r\\nline two\"\n");
    struct stat st;
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 means that only the owner may read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the file and its lock is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 2);
}

TEST_F(RegistryTest, ReadsHandWrittenFilesAndKeepsTheirComments) {
    // The text mixes what people type: CRLF and LF endings, blanks around the equals sign,
    // unquoted names and values, and two comment styles.
    Write("; settings of this installation\n"
          "[Software\\Kestrova\\wendquill]\r\n"
          "  CONN_STR = Server=db;Uid=wq;  \n"
          "# the port as text, and a number\n"
          "Port=0123\n"
          "Count = 12\n"
          "\n"
          "[Other]\n"
          "@ = \"x\"\n"
          "@home=1\n");
    const Registry registry(file_);
    // Outer blanks are cut, but the semicolons belong to the value: a semicolon opens a comment
    // only at the start of a line.
    EXPECT_EQ(registry.GetStringKeyValue(Key, "conn_str"), "Server=db;Uid=wq;");
    // A leading zero makes this text. Read as the number 123, it would lose its zero at the next
    // write.
    EXPECT_EQ(registry.GetValue(Key, "Port"), Variant("0123"));
    EXPECT_EQ(registry.GetValue(Key, "Count"), Variant(12));
    EXPECT_EQ(registry.GetStringKeyValue("other", ""), "x");
    // Only a lone @ means the default value; @home is an ordinary name that begins with that sign.
    EXPECT_EQ(registry.GetValue("other", "@HOME"), Variant(1));

    registry.SetStringKeyValue(Key, "LOG_DSN", "logs");
    registry.SetStringKeyValue("New\\Key", "A", "b");
    // A write puts every value line into the quoted form and drops the CR, while comments and
    // blank lines keep their places. LOG_DSN goes in before the blank line that closes its
    // section, and the new section is added at the end after a blank line.
    EXPECT_EQ(Contents(), "; settings of this installation\n"
                          "[Software\\Kestrova\\wendquill]\n"
                          "\"CONN_STR\"=\"Server=db;Uid=wq;\"\n"
                          "# the port as text, and a number\n"
                          "\"Port\"=\"0123\"\n"
                          "\"Count\"=12\n"
                          "\"LOG_DSN\"=\"logs\"\n"
                          "\n"
                          "[Other]\n"
                          "@=\"x\"\n"
                          "\"@home\"=1\n"
                          "\n"
                          "[New\\Key]\n"
                          "\"A\"=\"b\"\n");
}

TEST_F(RegistryTest, BadFilesAndBadValuesRaise) {
    const Registry registry(file_);
    // The faults in turn: a value before any section, an unclosed bracket, a line without an
    // equals sign, a name and then a value without a closing quote, and text after a closing
    // quote. Reading any value raises, even where the key asked for is not in the text.
    for (const char* text : {"CONN_STR=x\n", "[Key\nA=1\n", "[Key]\njust words\n", "[Key]\n\"A=1\n",
                             "[Key]\nA=\"unterminated\n", "[Key]\nA=\"x\" trailing\n"}) {
        Write(text);
        EXPECT_EQ(ErrorNumberOf([&] { registry.GetStringKeyValue("Key", "A"); }), wq::ErrorNumber::InvalidProcedureCall)
            << text;
    }
    // With the last bad text gone, the errors below come from the arguments and not from parsing.
    // It also lets the final check show that refused writes create no file.
    fs::remove(file_);
    EXPECT_EQ(ErrorNumberOf([&] { registry.SetValue(Key, "D", Variant(1.5)); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([&] {
                  registry.SetValue(Key, "B", Variant(wq::platform::Bytes{1, 2}));
              }),
              wq::ErrorNumber::InvalidProcedureCall);
    // 1LL << 40 is 1099511627776, far above the 32-bit limit of 2147483647, so it is refused and
    // not cut down.
    EXPECT_EQ(ErrorNumberOf([&] { registry.SetValue(Key, "L", Variant(1LL << 40)); }), wq::ErrorNumber::Overflow);
    // A closing bracket also ends the section line in the file, so a key that holds one is
    // refused.
    EXPECT_EQ(ErrorNumberOf([&] { registry.SetStringKeyValue("Bad]Key", "A", "x"); }),
              wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_FALSE(fs::exists(file_));
}

// The set-up names a wrong value by its line, and a value above the section line by its name, never its text.
TEST_F(RegistryTest, ValuesKnowTheirLinesAndAValueBeforeTheSectionIsNamed) {
    using wq::platform::RegistryFile;
    RegistryFile file = RegistryFile::Parse("; settings\n[Key]\n\nA=1\n\"B\"=\"two\"\n[Other]\nA=3\n", "r.conf");
    EXPECT_EQ(file.LineOf("key", "a"), 4u);
    EXPECT_EQ(file.LineOf("Key", "B"), 5u);
    EXPECT_EQ(file.LineOf("Other", "A"), 7u);
    EXPECT_EQ(file.LineOf("Key", "C"), std::nullopt);
    file.Set("Key", "C", Variant(std::string("new")));
    EXPECT_EQ(file.LineOf("Key", "C"), std::nullopt) << "a value set since has no line in the file";
    EXPECT_EQ(file.LineOf("Key", "A"), 4u);
    try {
        RegistryFile::Parse("; a hand-written file\nCONN_STR=Server=db;Pwd=secret;\n", "/etc/r.conf");
        // Without this the test would pass when Parse accepts the text, since the checks stand in
        // the handler.
        ADD_FAILURE() << "parsed";
    } catch (const wq::Error& e) {
        EXPECT_THAT(e.Description(), ::testing::HasSubstr("/etc/r.conf line 2: the value CONN_STR stands before"));
        EXPECT_THAT(e.Description(), ::testing::Not(::testing::HasSubstr("secret")));
    }
}

TEST_F(RegistryTest, AFailedWriteRaisesAndChangesNothing) {
    // The missing parent folder is not created by the write; it is reported as an error.
    EXPECT_EQ(ErrorNumberOf([&] { Registry(root_ + "/missing/registry.conf").SetStringKeyValue(Key, "A", "x"); }),
              wq::ErrorNumber::PathNotFound);

    // A folder where the file should be: the rename over it fails, whoever runs the test.
    const std::string blocked = root_ + "/blocked.conf";
    fs::create_directory(blocked);
    // Any error number will do here; what counts is that the write does not pass for a success.
    EXPECT_NE(ErrorNumberOf([&] { Registry(blocked).SetStringKeyValue(Key, "A", "x"); }), 0);
    EXPECT_TRUE(fs::is_directory(blocked));
    // A lock file may remain beside the blocked path, but a leftover temporary copy would fail
    // this check.
    for (const auto& entry : fs::directory_iterator(root_))
        EXPECT_TRUE(entry.path() == blocked || entry.path().extension() == ".lock") << entry.path();
}

TEST_F(RegistryTest, EnvironmentOverridesTheTwoStartValues) {
    const Registry registry(file_);
    registry.SetStringKeyValue(Key, "CONN_STR", "from file");
    registry.SetStringKeyValue(Key, "LOG_DSN", "file dsn");
    registry.SetStringKeyValue(Key, "OTHER", "other");
    ScopedEnv conn("WQ_CONN_STR", "Server=env;");
    EXPECT_EQ(registry.GetStringKeyValue(Key, "CONN_STR"), "Server=env;");
    EXPECT_EQ(registry.GetStringKeyValue(Key, "conn_str"), "Server=env;");
    // WQ_CONN_STR replaces only its own value, so LOG_DSN still comes from the file.
    EXPECT_EQ(registry.GetStringKeyValue(Key, "LOG_DSN"), "file dsn");
    {
        ScopedEnv dsn("WQ_LOG_DSN", "env dsn");
        EXPECT_EQ(registry.GetStringKeyValue(Key, "LOG_DSN"), "env dsn");
    }
    // An empty variable counts as not set, so the stored value shows again. The file was never
    // changed by the overrides.
    ScopedEnv empty("WQ_CONN_STR", "");
    EXPECT_EQ(registry.GetStringKeyValue(Key, "CONN_STR"), "from file");
    EXPECT_EQ(registry.GetStringKeyValue(Key, "OTHER"), "other");
}

TEST_F(RegistryTest, DefaultFileFollowsTheEnvironment) {
    {
        // WQ_REGISTRY names the file itself, while WQ_ROOT below names the folder that holds
        // registry.conf.
        ScopedEnv chosen("WQ_REGISTRY", (root_ + "/chosen.conf").c_str());
        EXPECT_EQ(Registry().SettingsFile(), root_ + "/chosen.conf");
    }
    ScopedEnv none("WQ_REGISTRY", nullptr);
    ScopedEnv wqRoot("WQ_ROOT", root_.c_str());
    const Registry registry;
    EXPECT_EQ(registry.SettingsFile(), file_);
    registry.SetStringKeyValue(Key, "A", "b");
    // The second object gets the path directly, which shows that the default one really wrote to
    // that file.
    EXPECT_EQ(Registry(file_).GetStringKeyValue(Key, "a"), "b");
}

// Four processes with 4 threads and 10 values each make 160 values in one file. A writer that
// saved from a stale reading would drop values that others had just added.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int Processes = 3;
    constexpr int Threads = 4;
    constexpr int ValuesEach = 10;
    auto writeAll = [&](int writer) {
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            // t is copied because the loop goes on changing it. The rest is captured by reference
            // and outlives the threads, which are joined before writeAll returns.
            threads.emplace_back([&, t] {
                // Each thread opens its own Registry, so the writers share nothing but the file
                // and its lock.
                const Registry registry(file_);
                for (int i = 0; i < ValuesEach; ++i) {
                    // Writer, thread and index make each name unique, as in V2_3_9, so no write
                    // replaces another and every one can be checked later.
                    const std::string name =
                        "V" + std::to_string(writer) + "_" + std::to_string(t) + "_" + std::to_string(i);
                    registry.SetValue(Key, name, Variant(i));
                    (void)registry.GetValue(Key, name); // readers run among the writers
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
    };
    std::vector<pid_t> children;
    for (int p = 1; p <= Processes; ++p) {
        // All children are forked before this process starts its own threads, because fork copies
        // only the calling thread and could leave locks held by the others.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child must leave through _exit on both ways out. Returning would run the rest of
            // the test and the clean-up of the folder that the other processes still use.
            try {
                writeAll(p);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    writeAll(0);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // An exception that escapes a thread ends the child by a signal and not through the
        // handler above, so the way it ended is checked as well as its exit code.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const Registry registry(file_);
    for (int p = 0; p <= Processes; ++p)
        for (int t = 0; t < Threads; ++t)
            for (int i = 0; i < ValuesEach; ++i) {
                const std::string name = "V" + std::to_string(p) + "_" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_EQ(registry.GetValue(Key, name), Variant(i)) << name;
            }
}

// A writer killed midway leaves the old file or the whole new one, and a temporary copy of the settings that only
// the owner can read; the next write removes that copy.
TEST_F(RegistryTest, AWriterKilledMidwayLeavesAPrivateCopyThatTheNextWriteRemoves) {
    const Registry registry(file_);
    registry.SetStringKeyValue(Key, "CONN_STR", "Server=old;Pwd=secret;");
    // Any other name found in the folder counts as a leftover copy.
    const std::set<std::string> known = {"registry.conf", "registry.conf.lock"};
    int n = 0;
    const auto left = wq::test::KillWhileWriting(Path(), known, [&] {
        registry.SetStringKeyValue(Key, "CONN_STR", "Server=new" + std::to_string(++n) + ";Pwd=secret;");
    });
    // The checks after this need a leftover to look at; without one they would prove nothing.
    ASSERT_FALSE(left.empty()) << "no kill came in the middle of a write";
    wq::test::ExpectPrivate(Path(), left);
    // The kill may come before or after the new file takes its place, so the old value and any
    // numbered new one are fine. A cut-off value matches neither, as the pattern must cover the
    // whole text.
    EXPECT_THAT(Registry(file_).GetStringKeyValue(Key, "CONN_STR"), MatchesRegex("Server=(old|new[0-9]+);Pwd=secret;"));

    // An ordinary write has to clear the leftovers by itself; nothing else is called to do it.
    registry.SetStringKeyValue(Key, "Retries", "3");
    EXPECT_THAT(wq::test::NewNames(Path(), known), IsEmpty());
    EXPECT_EQ(registry.GetStringKeyValue(Key, "Retries"), "3");
}

TEST_F(RegistryTest, ContentTypesFromMimeTypes) {
    const Registry registry(file_);
    struct Case {
        const char* key;
        const char* name;
        const char* type;
    } cases[] = {
        {".pdf", "Content Type", "application/pdf"},
        {".PDF", "content type", "application/pdf"},
        {".html", "Content Type", "text/html"},
        {".jpg", "Content Type", "image/jpeg"},
        {".css", "Content Type", "text/css"},
        {".nosuchextension", "Content Type", "application/x-unknown"},
        {".", "Content Type", "application/x-unknown"},
        {".pdf", "Other", ""},
        {"pdf", "Content Type", ""},
    };
    // No settings file has been written, so these answers do not depend on one. The key needs its
    // leading dot and the name must be Content Type, or the result is empty; an extension that is
    // not known gives application/x-unknown.
    for (const auto& c : cases)
        EXPECT_EQ(registry.GetClassesValue(c.key, c.name), c.type) << c.key << " " << c.name;

    const std::string table = root_ + "/mime.types";
    // dup stands under two types in different case, and the first line wins. The table also has a
    // comment after the extensions and a type with no extension at all.
    std::ofstream(table) << "# test table\n"
                            "text/x-first\tdup one # trailing comment\n"
                            "text/x-second\tDUP two\n"
                            "application/x-none\n";
    const Registry custom(file_, table);
    EXPECT_EQ(custom.GetClassesValue(".Dup", "Content Type"), "text/x-first");
    EXPECT_EQ(custom.GetClassesValue(".two", "Content Type"), "text/x-second");
    // A table passed in replaces the default one and does not add to it, so even .pdf is unknown
    // here.
    EXPECT_EQ(custom.GetClassesValue(".pdf", "Content Type"), "application/x-unknown");
}
