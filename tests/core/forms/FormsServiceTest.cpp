// The forms service's own members on the set-up's root site: records found by view and edit hash (new 14-character
// hashes, old 13-character ones, never by an empty hash), records by id, record files in the secure folder, the codes
// of temporary folders, the field-type tests, the query instances embedded in records (through a double of the
// placed-instance service) and the removal of filter levels.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/Common.h"
#include "core/request/files/FileManagement.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// The tests make their forms and records through the visit, then write rows directly with Admin()
// where they need a state those calls don't leave behind, such as empty hashes or chosen filter
// levels.
class FormsServiceTest : public FormFixtureTest {
protected:
    // Reads from the recordset's current row to its end and leaves it there, so the same rows
    // can't be read from it again. A null recordset gives an empty list, just as one without rows
    // does.
    static std::vector<long> Ids(const std::shared_ptr<platform::Recordset>& rs) {
        std::vector<long> ids;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            ids.push_back(platform::CLng(rs->Fields()["replyid"].Value()));
        }
        return ids;
    }
};

TEST_F(FormsServiceTest, FindsRecordsByTheirHashesOldAndNewButNeverByAnEmptyOne) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Hashes");
    const long first = AddRecord(*visit, form);
    const long second = AddRecord(*visit, form);
    const long copied = AddRecord(*visit, form); // as the form copy leaves records: no hashes
    // With empty hashes stored on a real row, a lookup that simply compared the column with an
    // empty text would find this record, so the empty-hash checks below can fail.
    Admin().Exec("UPDATE " + Table(form) + " SET viewhash = '', edithash = '' WHERE replyid = " + N(copied));
    // A record of the older kind: its stored hash is the readable form of a 13-character crypt hash.
    const std::string old = "Ab1lI0oO.xyzq";
    // Only the readable form is stored. Finding the record by the raw 13-character text therefore
    // needs the lookup to convert its argument first, while the readable form itself must still
    // match as it stands.
    Admin().Exec("UPDATE " + Table(form) + " SET viewhash = '" + Common::GetReadableHash(old) + "', edithash = '" +
                 Common::GetReadableHash(old) + "' WHERE replyid = " + N(second));
    auto forms = Forms(*visit);
    const std::string view = RecordColumn(form, first, "viewhash");
    const std::string edit = RecordColumn(form, first, "edithash");

    EXPECT_EQ(forms->GetRecordIdByViewHash(form, view), first);
    EXPECT_EQ(forms->GetRecordIdByEditHash(form, edit), first);
    // The two hashes are not interchangeable: an edit hash given to the view lookup finds nothing,
    // and 0 is the result for not found.
    EXPECT_EQ(forms->GetRecordIdByViewHash(form, edit), 0);
    EXPECT_EQ(forms->GetRecordIdByViewHash(form, old), second);
    EXPECT_EQ(forms->GetRecordIdByEditHash(form, old), second);
    EXPECT_EQ(forms->GetRecordIdByViewHash(form, Common::GetReadableHash(old)), second);
    EXPECT_EQ(forms->GetForm(form)->GetRecordIdByViewHash(view), first);
    EXPECT_EQ(forms->GetForm(form)->GetRecordIdByEditHash(edit), first);
    {
        // The log is opened only now, so the statements of the lookups above don't count. An empty
        // hash must be answered without a statement on the record table.
        StatementLog log(Admin());
        EXPECT_EQ(forms->GetRecordIdByViewHash(form, ""), 0);
        EXPECT_EQ(forms->GetRecordIdByEditHash(form, ""), 0);
        // The recordset variant answers an empty hash with an empty recordset, not a null one, so
        // a caller may test Eof at once.
        auto rs = forms->GetRecordRsByViewHash(form, "");
        ASSERT_NE(rs, nullptr);
        EXPECT_TRUE(rs->Eof());
        EXPECT_THAT(log.Containing(Table(form).substr(Db().size() + 1)), IsEmpty());
    }
    auto rs = forms->GetRecordRsByViewHash(form, view);
    ASSERT_FALSE(rs->Eof());
    // This form has no fields that could name a record, and its navigation text is then the
    // record's id.
    EXPECT_EQ(Common::GetFieldStr(rs->Fields()["navigationfield"]), N(first));
    EXPECT_EQ(Common::GetFieldStr(rs->Fields()["viewhash"]), view);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormsServiceTest, FindsALinkFieldsTargetByViewHashWithItsTextColumn) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Links by hash");
    // A multiple link has no value column of its own, so as a text field it can't supply the text
    // and the navigation text is expected in its place.
    const long multi = AddField(*visit, form, "multiformlink", "Friends");
    // Builds the callback that AddField applies to the new field. The text field's id is captured
    // by value because the callback is used after setTarget has returned.
    auto setTarget = [](long textField) {
        return [textField](wqFormField& f) {
            f.SetTargetFormFeatureId(target);
            f.TargetFormTextFieldId(textField);
        };
    };
    const long byName = AddField(*visit, form, "formlink", "By name", setTarget(targetName));
    const long byMulti = AddField(*visit, form, "formlink", "By a multi-link", setTarget(multi));
    const long byNothing = AddField(*visit, form, "formlink", "By nothing", setTarget(0));
    // The navigation text is made to differ from the name, so the result shows which of the two
    // columns it was read from.
    Admin().Exec("UPDATE " + Table(target) + " SET navigationfield = 'Nav Ada' WHERE replyid = " + N(targetRecords[0]));
    const std::string hash = RecordColumn(target, targetRecords[0], "viewhash");
    auto forms = Forms(*visit);

    // Here textField is the lookup's last argument, and 0 leaves the choice to the link field's
    // own setting. The field byNothing has none, so 0 gives "Nav Ada", while passing targetName
    // overrides that and gives "Ada".
    struct Case {
        long field;
        long textField;
        std::string text;
    } cases[] = {
        {byName, 0, "Ada"}, {byMulti, 0, "Nav Ada"}, {byNothing, 0, "Nav Ada"}, {byNothing, targetName, "Ada"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto field = forms->GetField2(c.field);
        auto rs = forms->GetRecordRsByViewHash3(*field, hash, c.textField);
        ASSERT_NE(rs, nullptr);
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(platform::CLng(rs->Fields()["replyid"].Value()), targetRecords[0]);
        // Whichever column supplies the text, it comes back under the name navigationfield, so
        // callers read one name for all four cases.
        EXPECT_EQ(Common::GetFieldStr(rs->Fields()["navigationfield"]), c.text);
    }
    EXPECT_EQ(Ids(forms->GetRecordRsByViewHash2(*forms->GetField2(byName), hash)), std::vector<long>{targetRecords[0]});
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormsServiceTest, GetRecordRsGivesOneRecordForAnIdAboveZeroElseAll) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Records");
    const long a = AddRecord(*visit, form);
    const long b = AddRecord(*visit, form);
    auto forms = Forms(*visit);
    EXPECT_THAT(Ids(forms->GetRecordRs(form)), ElementsAre(a, b));
    EXPECT_THAT(Ids(forms->GetRecordRs(form, 0)), ElementsAre(a, b));
    // A negative record id counts as no id and gives all records, like 0 and like leaving the
    // argument out.
    EXPECT_THAT(Ids(forms->GetRecordRs(form, -4)), ElementsAre(a, b));
    EXPECT_THAT(Ids(forms->GetRecordRs(form, b)), ElementsAre(b));
    // The form id gets no such leniency: 0 raises error 5 instead of giving an empty recordset.
    EXPECT_EQ(ErrorNumberOf([&] { forms->GetRecordRs(0); }), 5);
}

TEST_F(FormsServiceTest, SecureFilePathsNameTheRecordsFolderAndNeverLeaveIt) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Files");
    const std::filesystem::path secure = visit->FileManagement()->SecureSiteFolder();
    const std::filesystem::path records = secure / N(form) / "records";
    // The same file name exists in all four folders, so only the returned path can show which
    // folder was chosen.
    for (const char* folder : {"Default", "new/7", "temp/7", "7"}) {
        std::filesystem::create_directories(records / folder);
        std::ofstream(records / folder / "a.txt") << folder;
    }
    // From records/7, the name "../../../outside.txt" climbs past records and the form's folder to
    // exactly this file. Because it exists, the empty result expected below comes from refusing
    // the name and not from a missing file.
    std::ofstream(secure / "outside.txt") << "x";
    auto forms = Forms(*visit);
    // Record -1 maps to the folder Default. The isNew flag wins over temp: record 7 with both set
    // gives new/7, and temp alone gives temp/7. A missing file such as b.txt gives an empty path.
    struct Case {
        long record;
        // Held as std::string because one name contains a NUL: built with length 7, it keeps the
        // "x" after it. Read as a C string it would end at "a.txt", which exists, so the expected
        // empty path shows that the whole name is judged.
        std::string name;
        bool temp;
        bool isNew;
        std::string expected;
    } cases[] = {
        {-1, "a.txt", false, false, "Default/a.txt"},      {7, "a.txt", false, false, "7/a.txt"},
        {7, "a.txt", true, false, "temp/7/a.txt"},         {7, "a.txt", true, true, "new/7/a.txt"},
        {7, "a.txt", false, true, "new/7/a.txt"},          {7, "b.txt", false, false, ""},
        {7, "../../../outside.txt", false, false, ""},     {7, "..", false, false, ""},
        {7, std::string("a.txt\0x", 7), false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + N(c.record));
        const std::string path = forms->GetSecureFilePath2(form, c.record, c.name, c.temp, c.isNew);
        // The empty case is kept apart because joining an empty name to the folder would give the
        // folder's own path with a trailing separator, not an empty text.
        EXPECT_EQ(path, c.expected.empty() ? "" : (records / c.expected).string());
    }
    EXPECT_EQ(forms->GetSecureFilePath(form, 7, "a.txt", true), (records / "temp/7/a.txt").string());
}

TEST_F(FormsServiceTest, TemporaryFolderCodesAreKeyedPerFormAndFolder) {
    auto visit = FormVisit();
    auto forms = Forms(*visit);
    const std::string code = forms->GetTempDirHashCode(12, 3);
    // These are 43 characters of the URL-safe base64 alphabet, the length 32 bytes take without
    // padding.
    EXPECT_THAT(code, MatchesRegex("[A-Za-z0-9_-]{43}"));
    EXPECT_EQ(forms->GetTempDirHashCode(12, 3), code);
    EXPECT_NE(forms->GetTempDirHashCode(12, 4), code);
    EXPECT_NE(forms->GetTempDirHashCode(123, 3), code);
    // Both pairs read "123" when their digits are simply joined, so the code must keep the form id
    // and the folder number apart.
    EXPECT_NE(forms->GetTempDirHashCode(1, 23), forms->GetTempDirHashCode(12, 3));
    EXPECT_TRUE(forms->TempDirHashCodeMatches(12, 3, code));
    EXPECT_FALSE(forms->TempDirHashCodeMatches(12, 4, code));
    // A code that lacks its first character must fail, and so must an empty one: a partial match
    // is no match.
    EXPECT_FALSE(forms->TempDirHashCodeMatches(12, 3, code.substr(1)));
    EXPECT_FALSE(forms->TempDirHashCodeMatches(12, 3, ""));
    struct stat info {};
    // The key file is looked at after codes have been made, so it has to exist by now. The mode
    // checked next means nothing if stat fails, hence the ASSERT.
    ASSERT_EQ(::stat((SiteDatabaseFixture::UseTestInstallation() + "/keys/forms.key").c_str(), &info), 0);
    // The mask drops the file-type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FormsServiceTest, ClassifiesFieldTypes) {
    // The flags vary independently, so none can be derived from another. Of the system types,
    // viewhash has a fixed column, creationip has a value column instead, and recordid has
    // neither.
    struct Case {
        std::string type;
        bool param, system, fixedColumn, valueColumn;
        long dataKind;
    } cases[] = {
        {"text", false, false, false, true, 2},
        {"integer", false, false, false, true, 1},
        {"multiformlink", true, false, false, false, 8},
        {"productfamily", false, false, false, false, 8},
        {"formlink", true, false, false, true, 7},
        {"date", true, false, false, true, 3},
        {"created", true, true, true, false, 3},
        {"updated", true, true, true, false, 3},
        {"username", true, true, true, false, 1},
        {"updatedby", false, true, true, false, 1},
        {"recordid", true, true, false, false, 1},
        {"viewhash", true, true, true, false, 2},
        {"edithash", true, true, true, false, 2},
        {"creationip", false, true, false, true, 2},
        {"creationserverip", false, true, false, true, 2},
        {"creationreferer", false, true, false, true, 2},
        {"creationpagereferer", false, true, false, true, 2},
        {"ddloption", true, false, false, true, 1},
        {"radiooption", true, false, false, true, 1},
        {"boolean", false, false, false, true, 5},
        {"currency", false, false, false, true, 4},
        {"float", false, false, false, true, 6},
        {"oauthtoken", false, false, false, true, 1},
        {"file", false, false, false, true, 2},
        {"undefined", false, false, false, false, 0},
        {"Date", false, false, false, true, 0},
        {"", false, false, false, true, 0},
        {"usernames", false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        // Names are compared whole and by case: "Date" and "usernames" get the answers of an
        // unknown type, not those of "date" and "username".
        SCOPED_TRACE(c.type);
        EXPECT_EQ(wqForms::FieldIsParam(c.type), c.param);
        EXPECT_EQ(wqForms::IsSystemFieldType(c.type), c.system);
        EXPECT_EQ(wqForms::IsFixedColumnFieldType(c.type), c.fixedColumn);
        // Having a value column is the default, so even unknown and empty names answer true;
        // "undefined" is an exception that must be named.
        EXPECT_EQ(wqForms::FieldTypeHasValueColumn(c.type), c.valueColumn);
        EXPECT_EQ(wqForms::GetFieldDataType(c.type), c.dataKind);
    }
    // The alternatives are the same eleven types the table marks as system, so a new system type
    // has to be added in both places. The pattern has no anchors: a search in "updatedby" already
    // succeeds at "updated".
    EXPECT_EQ(wqForms::GetSystemFieldTypePattern(),
              "(username)|(created)|(updated)|(updatedby)|(recordid)|(viewhash)|(edithash)|(creationip)|"
              "(creationserverip)|(creationreferer)|(creationpagereferer)");
    // The number picks one of a field's columns. Column 0 of a file keeps the field's own type,
    // and so does a type without special sub-columns, as text does for 1.
    EXPECT_EQ(wqForms::GetSubColumnType("image", 1), "float");
    EXPECT_EQ(wqForms::GetSubColumnType("file", 2), "text");
    EXPECT_EQ(wqForms::GetSubColumnType("file", 0), "file");
    EXPECT_EQ(wqForms::GetSubColumnType("text", 1), "text");
    EXPECT_THAT(wqForms::GetAllowedValueTypes("date"), ElementsAre(0, 1, 6, 7));
    EXPECT_THAT(wqForms::GetAllowedValueTypes("oauthtoken"), ElementsAre(0));
    EXPECT_THAT(wqForms::GetAllowedValueTypes("text"), IsEmpty());
    // The literal's number need not be in the allowed list: date gives 5 while its list is 0, 1, 6
    // and 7, so the one can't be checked against the other.
    EXPECT_EQ(wqForms::GetLiteralValueType("oauthtoken"), 4);
    EXPECT_EQ(wqForms::GetLiteralValueType("date"), 5);
    EXPECT_EQ(wqForms::GetLiteralValueType("text"), 0);
}

TEST_F(FormsServiceTest, RecordEmbedsReachThePlacedInstancesOnlyForAFormWithRichTextAndInstances) {
    auto visit = FormVisit();
    auto instances = std::make_shared<RecordingInstances>();
    // The double must be in place before the calls below, since it records what reaches the
    // placed-instance service.
    FeaturesOf(*visit).instances = instances;
    const long plain = InsertForm(*visit, "Plain");
    AddField(*visit, plain, "text", "Title");
    const long rich = InsertForm(*visit, "Rich");
    const long body = AddField(*visit, rich, "dhtml", "Body");
    const long notes = AddField(*visit, rich, "dhtml", "Notes");
    // Both forms count as having instances, so the plain one can only be passed over for its lack
    // of rich text.
    instances->withInstances = {plain, rich};
    auto forms = Forms(*visit);

    EXPECT_EQ(forms->GetRichTextColumnList(rich, ""), "field_" + N(body) + ",field_" + N(notes));
    // The second argument lists field ids to leave out; an entry that is no number, like "x", is
    // ignored.
    EXPECT_EQ(forms->GetRichTextColumnList(rich, N(body) + ",x"), "field_" + N(notes));
    forms->DeleteUnreferencedRecordEmbeds(plain, 5, "");
    EXPECT_THAT(instances->calls, IsEmpty());
    // Excluding Notes leaves Body as the only rich-text column, so exactly one call is recorded.
    forms->DeleteUnreferencedRecordEmbeds(rich, 5, N(notes));
    EXPECT_THAT(instances->calls,
                ElementsAre("form_" + N(rich) + " field_" + N(body) + " replyid 5 " + N(rich) + " 4 5"));
    instances->withInstances = {};
    forms->DeleteUnreferencedRecordEmbeds(rich, 6, "");
    // The count stays at the one call made before: a form with rich text but without instances
    // adds none.
    EXPECT_EQ(instances->calls.size(), 1u);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormsServiceTest, RemovingAFieldsFilterLevelsTakesTheDeeperLevelsWithThem) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Filters");
    const long link = AddField(*visit, form, "formlink", "Link");
    const long other = AddField(*visit, form, "formlink", "Other link");
    // link: levels 1 (filtered by 901), 2 (by 902), 3 (by 903); other: level 1 (by 902), 2 (by 904).
    Admin().Exec("INSERT INTO " + Db() + ".formlinkfilter(formfieldid, level, filterformfieldid) VALUES(" + N(link) +
                 ", 1, 901), (" + N(link) + ", 2, 902), (" + N(link) + ", 3, 903), (" + N(other) + ", 1, 902), (" +
                 N(other) + ", 2, 904)");
    auto forms = Forms(*visit);
    {
        StatementLog log(Admin());
        // No level is filtered by 777 or 778, and an empty list names no field, so neither call
        // may issue a DELETE.
        forms->RemoveFilterLevelsOfFields("777,778");
        forms->RemoveFilterLevelsOfFields("");
        EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    }
    // Field 903 filters the deepest level of link, so only that row goes and its shallower levels
    // stay.
    forms->RemoveFilterLevelsOfFields("903");
    // Each row reads as 1 for link or 0 for the other field, then the level. Link was added first
    // and so has the lower id, which puts its rows first.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(formfieldid = " + N(link) + ", ':', level) FROM " + Db() +
                             ".formlinkfilter ORDER BY formfieldid, level"),
                ElementsAre("1:1", "1:2", "0:1", "0:2"));
    // Field 902 filters level 2 of link and level 1 of the other field, whose level 2 goes too
    // because it lies deeper. The text after 902 must not reach the SQL as it stands: its
    // condition would hold for every row and take link's level 1 as well.
    forms->RemoveFilterLevelsOfFields("902, 1) OR (1=1");
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(formfieldid = " + N(link) + ", ':', level) FROM " + Db() +
                             ".formlinkfilter ORDER BY formfieldid, level"),
                ElementsAre("1:1"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
