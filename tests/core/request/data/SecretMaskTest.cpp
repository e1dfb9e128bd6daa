// Reports never carry a secret: password values of connection strings and the literals and
// markers of password and hash columns in SQL are found and masked.

#include "core/request/data/SecretMask.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace wq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(SecretMaskTest, EveryPasswordValueIsMaskedWhole) {
    struct Case {
        const char* text;
        const char* masked;
    };
    const Case cases[] = {
        {"Server=x;Pwd=topsecret;Database=wq_1;", "Server=x;Pwd=****;Database=wq_1;"},
        {"PASSWORD=abc", "PASSWORD=****"},
        {"Pwd=;Uid=a", "Pwd=;Uid=a"},
        // A braced value may hold ";" and "}}" (one "}"), as the connection layer reads it.
        {"Uid=a;Pwd={se;cret};Database=wq_1;", "Uid=a;Pwd=****;Database=wq_1;"},
        {"Pwd= {a}}b;c} ;Uid=u", "Pwd=****;Uid=u"},
        {"no secret here", "no secret here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MaskConnectionSecrets(c.text), c.masked);
    }
    // A whole connection string, and one that does not parse as a whole.
    EXPECT_THAT(MaskConnectionString("Server=h;Uid=u;Pwd=abc;Database=wq_1;"), Not(HasSubstr("abc")));
    EXPECT_THAT(MaskConnectionString("Server=h;password=abc;broken"), Not(HasSubstr("abc")));
}

TEST(SecretMaskTest, SqlLiteralsAndMarkersOfSecretColumns) {
    struct Case {
        const char* sql;
        const char* masked;
        std::vector<bool> markers;
    };
    const Case cases[] = {
        {"UPDATE u SET Password='x''y', Name='n' WHERE Id=1;", "UPDATE u SET Password='***', Name='n' WHERE Id=1;", {}},
        {"SELECT * FROM u WHERE UserName='a' AND u.PasswordHash = 'h';",
         "SELECT * FROM u WHERE UserName='a' AND u.PasswordHash = '***';",
         {}},
        {"INSERT INTO u (Name, `Password`, Code) VALUES('a', 'p', 'c'),('b', 'q\\'', 'd');",
         "INSERT INTO u (Name, `Password`, Code) VALUES('a', '***', 'c'),('b', '***', 'd');",
         {}},
        {"UPDATE u SET Password=MD5('p') WHERE Name LIKE 'a%';",
         "UPDATE u SET Password=MD5('***') WHERE Name LIKE 'a%';",
         {}},
        {"UPDATE u SET Name = ?, Password = ? WHERE Hash = ? AND Id = ?;", nullptr, {false, true, true, false}},
        {"INSERT INTO u(Name, PasswordHash, Hits) VALUES(?, ?, ?);", nullptr, {false, true, false}},
        {"UPDATE u SET Hits = Hits + ?, Name = 'Password=?' ;", nullptr, {false}},
        {"SELECT 'Password' AS x;", "SELECT 'Password' AS x;", {}},
        // The log-in's token tables keep token hashes: never quoted in a report either.
        {"REPLACE INTO passwordreset(tokenhash, userid) VALUES('ab12', 7);",
         "REPLACE INTO passwordreset(tokenhash, userid) VALUES('***', 7);",
         {}},
        {"SELECT t.userid FROM logintoken t WHERE t.tokenhash = 'ab12';",
         "SELECT t.userid FROM logintoken t WHERE t.tokenhash = '***';",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        if (c.masked) {
            EXPECT_EQ(MaskSqlSecrets(c.sql), c.masked);
        }
        EXPECT_EQ(SqlSecretMarkers(c.sql), c.markers);
    }
}

} // namespace
} // namespace wq::test
