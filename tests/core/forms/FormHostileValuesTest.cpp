// Hostile values through the forms' hashes, texts, link values, id lists, option texts and file names: each reaches
// SQL escaped (a stored value comes back by exactly itself), as a number, or not at all, and no statement fails.
#include "tests/support/FormFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include "core/common/Common.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::Each;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

const std::vector<std::string> kHostile = StoredHostileValues({"x' OR '1'='1", "1) OR (1=1"});

class FormHostileValuesTest : public FormFixtureTest {};

TEST_F(FormHostileValuesTest, HashesAndOptionTextsAreComparedAsTheyAre) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Hostile hashes");
    const long choice = AddField(*visit, id, "ddloption", "Choice");
    auto forms = Forms(*visit);
    for (const std::string& value : kHostile) {
        SCOPED_TRACE(::testing::PrintToString(value));
        const long record = AddRecord(*visit, id);
        Admin().Exec("UPDATE " + Table(id) + " SET viewhash = '" + Common::SqlEscape(platform::Variant(value)) +
                     "', edithash = '" + Common::SqlEscape(platform::Variant(value)) +
                     "' WHERE replyid = " + N(record));
        // An empty hash finds nothing, even the record that holds one.
        EXPECT_EQ(forms->GetRecordIdByViewHash(id, value), value.empty() ? 0 : record);
        EXPECT_EQ(forms->GetRecordIdByEditHash(id, value), value.empty() ? 0 : record);
        Admin().Exec("UPDATE " + Table(id) + " SET viewhash = 'gone', edithash = 'gone' WHERE replyid = " + N(record));

        const long option = forms->CreateFieldOption(choice, value);
        auto rs = forms->GetFieldOptionByValueRs(choice, value);
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(platform::CLng(rs->Fields()["formfieldoptionid"].Value()), option);
        EXPECT_EQ(Common::GetFieldStr(rs->Fields()["value"]), value);
        forms->GetField2(choice)->DeleteOption(option);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(FormHostileValuesTest, LinkValuesAndIdListsReachSqlOnlyAsNumbers) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Hostile numbers");
    const long link = AddField(*visit, id, "formlink", "Link");
    const long choice = AddField(*visit, id, "ddloption", "Choice");
    // A link value no save writes (the field has no target form), set as a stored row may hold it.
    Admin().Exec("UPDATE " + Table(id) + " SET field_" + N(link) + " = -5 WHERE replyid = " + N(AddRecord(*visit, id)));
    auto forms = Forms(*visit);
    StatementLog log(Admin());
    for (const std::string& value : kHostile) {
        SCOPED_TRACE(::testing::PrintToString(value));
        const long count = forms->GetFormRecordCount(id, "", link, value);
        EXPECT_EQ(count, value == "-5" ? 1 : 0);
        EXPECT_TRUE(forms->GetFieldOptionRs(choice, value)->Eof());
        forms->RemoveFilterLevelsOfFields(value);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // What the calls sent holds none of the values' characters: only numbers, names and punctuation of SQL.
    for (const std::string_view prefix : {"SELECT COUNT(*)", "SELECT formfieldoptionid", "SELECT formfieldid, level"}) {
        const auto statements = log.Statements(prefix);
        EXPECT_THAT(statements, Not(IsEmpty())) << prefix;
        EXPECT_THAT(statements, Each(MatchesRegex("[A-Za-z0-9_ ,.=()*-]*"))) << prefix;
    }
}

TEST_F(FormHostileValuesTest, NavigationTextCriteriaMatchWhatWasTyped) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Hostile texts");
    const long name = AddField(*visit, id, "text", "Name");
    UseAsNavigationField(*visit, id, name);
    // The texts stored as they are (a save would neutralise the markup in them), then their navigation texts built.
    for (const std::string& value : kHostile) {
        if (!value.empty()) {
            const long record = AddRecord(*visit, id);
            Admin().Exec("UPDATE " + Table(id) + " SET field_" + N(name) + " = '" +
                         Common::SqlEscape(platform::Variant("[" + value + "]")) + "' WHERE replyid = " + N(record));
            Forms(*visit)->GetForm(id)->UpdateNavigationFieldData(record);
        }
    }
    auto forms = Forms(*visit);
    for (const std::string& value : kHostile) {
        SCOPED_TRACE(::testing::PrintToString(value));
        const long count = forms->GetFormRecordCount(id, "[" + value + "]");
        // Every value finds the one record that holds it: "%", "_" and "\\" stand for themselves.
        EXPECT_EQ(count, value.empty() ? 0 : 1);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(FormHostileValuesTest, FileNamesNeverLeaveTheRecordsFolder) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Hostile files");
    auto forms = Forms(*visit);
    for (const std::string& value : {std::string("../../../../etc/passwd"), std::string(".."), std::string("a/../../b"),
                                     std::string("..\\..\\x"), std::string("/etc/passwd"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(::testing::PrintToString(value));
        EXPECT_EQ(forms->GetSecureFilePath2(id, 1, value, false, false), "");
        EXPECT_EQ(forms->GetSecureFilePath2(id, -1, value, true, true), "");
    }
}

} // namespace
} // namespace wq::test
