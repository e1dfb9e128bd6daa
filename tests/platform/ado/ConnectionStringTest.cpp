/*
 * Parses connection strings without touching a server: lookups of keys and their synonyms, the
 * masked form of the text, and the error for malformed input, which the constructor itself raises.
 */
#include "platform/ado/ConnectionString.h"

#include "platform/automation/Error.h"

#include <gtest/gtest.h>

namespace wq::platform {
namespace {

TEST(ConnectionStringTest, ReadsKeysWithoutCaseAndTheLastOneWins) {
    const ConnectionString s("server=db1;PORT=3307;Socket=/tmp/x.sock;uid=alice;PWD=se\\cret;Database=wq_wendquill;"
                             "Option=2;charset=utf8mb4;DATABASE=wq_12;");
    EXPECT_EQ(s.Server(), "db1");
    EXPECT_EQ(s.Port(), 3307u);
    EXPECT_EQ(s.Socket(), "/tmp/x.sock");
    EXPECT_EQ(s.User(), "alice");
    EXPECT_EQ(s.Password(), "se\\cret");
    EXPECT_EQ(s.Database(), "wq_12");
    EXPECT_EQ(s.Option(), 2);
    EXPECT_EQ(s.Charset(), "utf8mb4");
}

// Uid and User fill the same setting, as do Pwd and Password, so a later synonym replaces an
// earlier one.
TEST(ConnectionStringTest, UserAndPasswordSynonymsTakeTheLastOfEither) {
    const ConnectionString s("Uid=a;Pwd=1;User=b;Password=2;");
    EXPECT_EQ(s.User(), "b");
    EXPECT_EQ(s.Password(), "2");
    const ConnectionString t("User=b;Password=2;Uid=a;Pwd=1;");
    EXPECT_EQ(t.User(), "a");
    EXPECT_EQ(t.Password(), "1");
}

TEST(ConnectionStringTest, KeepsTheTextAndMasksEveryPassword) {
    const std::string text = "Server=localhost; Pwd = secret ;Uid=root;password={a;b}}};Database=wq_3;";
    const ConnectionString s(text);
    EXPECT_EQ(s.Text(), text);
    // Inside braces a semicolon belongs to the value and }} stands for one }, so {a;b}}} reads as
    // a;b}.
    EXPECT_EQ(s.Password(), "a;b}");
    const std::string masked = s.Masked();
    EXPECT_EQ(masked.find("secret"), std::string::npos);
    EXPECT_EQ(masked.find("a;b"), std::string::npos);
    // Both passwords are masked, also the one that was overridden, and the blanks around the first
    // stay.
    EXPECT_EQ(masked, "Server=localhost; Pwd = ******** ;Uid=root;password=********;Database=wq_3;");
    // An empty password does not show as empty either.
    EXPECT_EQ(ConnectionString("Uid=root;Pwd=;").Masked(), "Uid=root;Pwd=********;");
}

TEST(ConnectionStringTest, MissingKeysAreEmptyAndBadNumbersRaise) {
    const ConnectionString s("Server=localhost;");
    EXPECT_EQ(s.Database(), "");
    EXPECT_FALSE(s.Port().has_value());
    EXPECT_FALSE(s.Get("Socket").has_value());
    // In turn: not a number, above the largest port 65535, trailing characters, no equals sign, no
    // key.
    for (const char* bad : {"Port=abc;", "Port=70000;", "Option=1x;", "Server;", "=x;"}) {
        try {
            ConnectionString c(bad);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), 3001) << bad;
        }
    }
}

} // namespace
} // namespace wq::platform
