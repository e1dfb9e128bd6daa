// The SQL helpers against the real server: what they write must reach the server as the
// original text, date or pattern.

#include "core/common/Common.h"

#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/platform/ado/ScratchDatabase.h"

#include <gtest/gtest.h>

#include <string>

namespace wq::Common {
namespace {

using platform::Date;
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

TEST_F(CommonSql, RegExpEscapedTextsMatchThemselves) {
    connection->Execute("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, s TEXT)");
    const std::string texts[] = {"a+b", "(x)[y]{z}?*-", "O'Neil", "C++ (2024)"};
    for (const auto& text : texts) {
        connection->Execute("DELETE FROM t");
        connection->Execute("INSERT INTO t (s) VALUES ('" + SqlEscape(text) + "'), ('" + SqlEscape(text + "x") +
                            "'), ('other')");
        auto rs = connection->Execute("SELECT COUNT(*) AS n FROM t WHERE s REGEXP '^" + SqlRegExpEscape(text) + "$'");
        EXPECT_EQ(ToLong(rs->Fields()["n"].Value(), -1), 1) << text;
    }
    // A backslash and a quote cannot end the literal: the statement runs.
    EXPECT_NO_THROW(connection->Execute("SELECT 'x' REGEXP '" + SqlRegExpEscape("\\'") + "' AS m"));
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
