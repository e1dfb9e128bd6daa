/*
 * Exercises DataProtection, which seals a secret into a "wqp1:" text with a key kept in a file and
 * opens it again. The key file comes into being with the first Protect, not with the object or
 * with Unprotect, and later objects on the same path read it. The tests cover the round trip, the
 * key file's permissions and creation under a race, and the refusal of altered or foreign texts.
 * The last one covers how the default key path is chosen from the environment.
 */
#include "platform/crypto/DataProtection.h"
#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "platform/scripting/Paths.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace wq::platform {
namespace {

namespace fs = std::filesystem;
using wq::test::ScopedEnv;

// Every test works below its own temporary Path(). The "keys" folder is not made in advance, so
// the first Protect has to create it along with the key.
class DataProtectionTest : public wq::test::TempTree {
protected:
    fs::path KeyFile() const { return Path() / "keys" / "protect.key"; }

    static std::string ReadAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // The empty braces build the end-of-stream iterator, so the whole file is read byte for
        // byte.
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(DataProtectionTest, RoundTripsAnySecret) {
    const DataProtection protection(KeyFile());
    // The explicit length 10 keeps the NUL and what follows it; without it the string would end at
    // "nul".
    const std::string secrets[] = {"", "mail-password", "p\xC3\xA4ss w\xC3\xB6rd \xE2\x82\xAC",
                                   std::string("nul\0inside", 10), std::string(100000, 'x')};
    for (const auto& secret : secrets) {
        const std::string text = protection.Protect(secret);
        EXPECT_TRUE(text.starts_with("wqp1:"));
        EXPECT_TRUE(DataProtection::IsProtectedText(text));
        // The first eight bytes of the secret must not show in the text. Searching for an empty
        // string finds it at 0, hence the other expectation for the empty secret.
        EXPECT_EQ(text.find(secret.substr(0, 8)), secret.empty() ? 0 : std::string::npos);
        EXPECT_EQ(protection.Unprotect(text), secret);
    }
    EXPECT_FALSE(DataProtection::IsProtectedText("plain password"));
}

TEST_F(DataProtectionTest, SameSecretGivesDifferentTexts) {
    const DataProtection protection(KeyFile());
    std::set<std::string> texts;
    for (int i = 0; i < 50; ++i)
        texts.insert(protection.Protect("same secret"));
    // A set drops duplicates, so 50 entries mean that no two sealings of the same secret were
    // equal.
    EXPECT_EQ(texts.size(), 50u);
    for (const auto& text : texts)
        EXPECT_EQ(protection.Unprotect(text), "same secret");
}

TEST_F(DataProtectionTest, KeyFileIsPrivateCreatedOnceAndSharedByLaterObjects) {
    ASSERT_FALSE(fs::exists(KeyFile()));
    std::string text;
    {
        const DataProtection first(KeyFile());
        text = first.Protect("secret");
    }
    struct stat st {};
    ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
    // The mask keeps the setuid, setgid and sticky bits along with the permissions, so none of
    // them may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    const std::string key = ReadAll(KeyFile());

    // The first object is gone by now, so this one can only have the key from the file.
    const DataProtection second(KeyFile());
    EXPECT_EQ(second.Unprotect(text), "secret");
    second.Protect("another");
    EXPECT_EQ(ReadAll(KeyFile()), key);
    // Only the key file is left in its folder: no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(KeyFile().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(DataProtectionTest, RacingCreatorsAgreeOnOneKey) {
    constexpr int racers = 12;
    std::vector<std::string> texts(racers);
    std::barrier start(racers);
    std::vector<std::thread> threads;
    for (int i = 0; i < racers; ++i) {
        threads.emplace_back([&, i] {
            const DataProtection own(KeyFile()); // each loads the key on its own, as a process would
            // The constructor creates no file, so all twelve threads leave the barrier with the
            // key still missing and compete to create it in Protect.
            start.arrive_and_wait();
            // The vector has its full size before the threads start and each writes only its own
            // element, so no lock is needed.
            texts[i] = own.Protect("racer " + std::to_string(i));
        });
    }
    for (auto& t : threads)
        t.join();
    // One reader opens all the texts, which fails if any racer sealed with a key that did not end
    // up in the file.
    const DataProtection reader(KeyFile());
    for (int i = 0; i < racers; ++i)
        EXPECT_EQ(reader.Unprotect(texts[i]), "racer " + std::to_string(i));
    EXPECT_EQ(std::distance(fs::directory_iterator(KeyFile().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(DataProtectionTest, AlteredOrForeignTextsRaise) {
    const DataProtection protection(KeyFile());
    const std::string text = protection.Protect("the secret");
    // The first five characters are the "wqp1:" prefix; the rest is Base64.
    const Bytes sealed = Base64::Decode(text.substr(5));

    // One flipped bit anywhere (nonce, ciphertext, tag) is found.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        Bytes altered = sealed;
        altered[i] ^= 0x01;
        EXPECT_THROW(protection.Unprotect("wqp1:" + Base64::Encode(altered)), Error) << "byte " << i;
    }
    const Bytes shortened(sealed.begin(), sealed.end() - 1);
    const std::string bad[] = {
        "",
        "the secret",
        "wqp1:",
        "wqp1:not base64!",
        "wqp1:" + Base64::Encode(shortened),
        "wqp1:" + Base64::Encode(Bytes(27, 0)),
        "wqp2:" + text.substr(5),
        text + "AAAA",
    };
    // Caught by hand rather than with EXPECT_THROW, because the error number and the description
    // are checked too: the message must not repeat the secret.
    for (const auto& t : bad) {
        try {
            protection.Unprotect(t);
            ADD_FAILURE() << "accepted " << t;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), ErrorNumber::InvalidProcedureCall);
            EXPECT_EQ(std::string(e.Description()).find("the secret"), std::string::npos);
        }
    }
}

TEST_F(DataProtectionTest, TextFromAnotherKeyRaises) {
    const DataProtection mine(KeyFile());
    const DataProtection theirs(Path() / "other.key");
    const std::string text = theirs.Protect("their secret");
    EXPECT_EQ(theirs.Unprotect(text), "their secret");
    EXPECT_THROW(mine.Unprotect(text), Error);
}

TEST_F(DataProtectionTest, UnprotectWithoutKeyFileRaisesAndCreatesNothing) {
    const std::string text = DataProtection(Path() / "gone.key").Protect("x");
    // The temporary object above has created the key by sealing "x"; removing it leaves a
    // well-formed text whose key is lost.
    fs::remove(Path() / "gone.key");
    const DataProtection protection(Path() / "gone.key");
    try {
        protection.Unprotect(text);
        ADD_FAILURE() << "no key, yet unprotected";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 75);
    }
    // A new key could not open the text, so Unprotect must raise rather than make one.
    EXPECT_FALSE(fs::exists(Path() / "gone.key"));
}

TEST_F(DataProtectionTest, DamagedKeyFileRaises) {
    fs::create_directories(KeyFile().parent_path());
    // The temporary stream closes at the end of this statement, so the nine bytes are on disk
    // before Protect looks for the 32 of a key. The folder is made first because a stream does not
    // create folders.
    std::ofstream(KeyFile(), std::ios::binary) << "too short";
    const DataProtection protection(KeyFile());
    EXPECT_THROW(protection.Protect("x"), Error);
}

TEST_F(DataProtectionTest, DefaultKeyFileFollowsTheEnvironment) {
    // Both variables get their old values back when the test ends.
    const ScopedEnv keyFile("WQ_PROTECT_KEY_FILE", "/somewhere/my.key");
    const ScopedEnv root("WQ_ROOT", Path().c_str());
    // WQ_PROTECT_KEY_FILE wins over WQ_ROOT although both are set; the steps below take them away
    // one after the other.
    EXPECT_EQ(DataProtection::DefaultKeyFile(), fs::path("/somewhere/my.key"));
    ::unsetenv("WQ_PROTECT_KEY_FILE");
    EXPECT_EQ(DataProtection::DefaultKeyFile(), Path() / "keys" / "protect.key");
    // Without WQ_ROOT the key lies under the installation root, wherever the process was started.
    ::unsetenv("WQ_ROOT");
    const fs::path expected = fs::path(Paths::WQPath()) / "keys" / "protect.key";
    EXPECT_EQ(DataProtection::DefaultKeyFile(), expected);
    const fs::path started = fs::current_path();
    // The working directory belongs to the whole process. The check in between is an EXPECT, which
    // goes on after a failure, so the old directory is still put back.
    fs::current_path(Path());
    EXPECT_EQ(DataProtection::DefaultKeyFile(), expected);
    fs::current_path(started);

    ::setenv("WQ_ROOT", Path().c_str(), 1);
    // Built without a path, it uses the default key file, which with WQ_ROOT at Path() is the same
    // file as KeyFile().
    const DataProtection installation;
    EXPECT_EQ(installation.Unprotect(installation.Protect("s")), "s");
    EXPECT_TRUE(fs::exists(KeyFile()));
}

} // namespace
} // namespace wq::platform
