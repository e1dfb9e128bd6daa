// The SQL helpers against the real server: what they write must reach the server as the
// original text, date or pattern.

#include "core/common/Common.h"

#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/platform/ado/ScratchDatabase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wq::Common {
namespace {

using platform::Date;
using ::testing::ElementsAre;
using CommonSql = test::ScratchDatabaseTest;

TEST_F(CommonSql, EscapedTextsArriveUnchanged) {
    connection->Execute("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, s TEXT)");
    const std::string texts[] = {
        "O'Neil",
        "a\\b",
        "\\'",
        "ends with \\",
        "line\r\nbreak\r\n",
        "lone\rcr and\nlf",
        "2\xE2\x80\xB2 prime and caf\xC3\xA9",
        "'; DROP TABLE t; --",
        "\\\\r\\n literal",
        "",
    };
    for (const auto& text : texts) {
        connection->Execute("DELETE FROM t");
        connection->Execute("INSERT INTO t (s) VALUES ('" + SqlEscape(text) + "')");
        auto rs = connection->Execute("SELECT s FROM t");
        ASSERT_EQ(rs->RecordCount(), 1) << text;
        EXPECT_EQ(GetFieldStr(rs->Fields()["s"]), text) << text;
        auto eq = connection->Execute("SELECT COUNT(*) AS n FROM t WHERE s = '" + SqlEscape(text) + "'");
        EXPECT_EQ(ToLong(eq->Fields()["n"].Value(), -1), 1) << text;
    }
}

// The escaped text is a pattern that the server reads as exactly that text: every row of hostile texts matches
// itself and no other row, and no statement fails. Rows such as "x", "xx" and "1" are what the texts would match
// if read as patterns. (No row is empty: the anchor "$" also matches before a final line feed, so "^$" matches
// "\n" too, whatever the escape does.)
TEST_F(CommonSql, RegExpEscapedTextsMatchThemselvesAndNothingElse) {
    using namespace std::string_literals;
    connection->Execute("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, s TEXT)");
    const std::vector<std::string> texts = {
        "a+b",
        "(x)[y]{z}?*-",
        "O'Neil",
        "C++ (2024)",
        "\\",
        "a\\",
        "\\d",
        "^x$",
        "^",
        "$",
        ".",
        "a.b",
        "a|b",
        "|",
        "(",
        ")",
        "[",
        "]",
        "[]",
        "[^a]",
        "{",
        "}",
        "x{2}",
        "{1,2}",
        "?",
        "*",
        "+",
        "-",
        "\\Q.\\E",
        "\\E",
        "\\c",
        "\\1",
        "\\x41",
        "(?i)X",
        "[[:alpha:]]",
        "'",
        "''",
        "\\'",
        "\\\\'",
        "a\r\nb",
        "\r\n",
        "\n",
        "\t",
        "#",
        " ",
        "caf\xC3\xA9",
        "2\xE2\x80\xB2",
        "a\0b"s,
        "x",
        "xx",
        "1",
        "aa",
        "ab",
        "b",
        "A",
    };
    for (const auto& text : texts) {
        connection->Execute("INSERT INTO t (s) VALUES ('" + SqlEscape(text) + "')");
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + texts[i]);
        std::shared_ptr<platform::Recordset> rs;
        ASSERT_NO_THROW(rs = connection->Execute("SELECT id FROM t WHERE s REGEXP '^" + SqlRegExpEscape(texts[i]) +
                                                 "$' ORDER BY id"));
        std::vector<long> ids;
        for (; !rs->Eof(); rs->MoveNext()) {
            ids.push_back(ToLong(rs->Fields()["id"].Value(), -1));
        }
        EXPECT_THAT(ids, ElementsAre(static_cast<long>(i + 1)));
    }
}

TEST_F(CommonSql, DateLiteralsReadBackAsTheSameDates) {
    connection->Execute("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, dt DATETIME, d DATE)");
    const Date when = Date::FromParts(2024, 2, 29, 13, 45, 10);
    connection->Execute("INSERT INTO t (dt, d) VALUES ('" + SqlDateTime(when) + "', '" + SqlDate(when) + "')");
    connection->Execute("INSERT INTO t (dt, d) VALUES ('" + SqlDateTime("not a date") + "', '" +
                        SqlDate(Date::FromParts(1000, 1, 1)) + "')");
    auto rs = connection->Execute("SELECT dt, d FROM t ORDER BY id");
    EXPECT_EQ(platform::CDate(rs->Fields()["dt"].Value()), when);
    EXPECT_EQ(platform::CDate(rs->Fields()["d"].Value()), Date::FromParts(2024, 2, 29));
    rs->MoveNext();
    EXPECT_EQ(platform::CDate(rs->Fields()["dt"].Value()), Date::FromParts(1000, 1, 1));
}

} // namespace
} // namespace wq::Common
