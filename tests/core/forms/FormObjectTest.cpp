// The form, its records and their navigation texts on the set-up's root site: the form row read once and written
// back (the record folder moving with SecureFiles, and staying with the row when the move fails), the field rows
// and objects of a form, record creation (defaults by type, fresh hashes, copies of a base record with its links,
// one transaction, nothing for a form without a row), the record object with its owner, and the navigation texts
// from a field or an expression.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/Common.h"
#include "core/forms/FormFieldExpression.h"
#include "core/forms/FormFieldExpressions.h"
#include "core/request/files/FileManagement.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

// Builds forms, fields and records through the visit's own objects and checks the outcome with
// direct SQL, so a value that an object merely holds in memory cannot pass for a stored one. A
// form object keeps the row it has read, and its setters wait for Update; several tests therefore
// compare a used object with a fresh one from GetForm. Record tests go from the form to a new
// reply id and then to that record's columns. A StatementLog shows the cases where nothing, or a
// single statement, may be sent, and has to be opened after the preparation, or that would be
// counted too.
class FormObjectTest : public FormFixtureTest {
protected:
    // The name is escaped because tests use names with an apostrophe or a backslash; unescaped,
    // they would break or change the statement.
    static long AddUser(const std::string& name) {
        Admin().Exec("INSERT INTO " + Db() + ".security(username) VALUES('" +
                     Common::SqlEscape(platform::Variant(name)) + "')");
        return std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    }
    // Ordered by record id, so expected lists can be written in the order in which the records
    // were made.
    static std::vector<std::string> NavigationTexts(long formId) {
        return Admin().Rows("SELECT navigationfield FROM " + Table(formId) + " ORDER BY replyid");
    }
    // The argument is pasted in after the database name, so it may be a bare table such as
    // "form_12" or a table followed by its WHERE clause.
    static long Count(const std::string& tableAndCondition) {
        return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + tableAndCondition));
    }
};

// ---------------------------------------------------------------- the form row

TEST_F(FormObjectTest, AFormWithoutARowReadsAsFormZeroAndWritesNothing) {
    auto visit = FormVisit();
    // This inserts a feature of another component, so the id is a real one but no form row belongs
    // to it.
    const long page = visit->Features()->InsertFeature2(SecurePageComponent, "Not a form", 0, 0, false);
    ASSERT_GT(page, 0) << SiteDatabaseFixture::ErrorReports();
    auto form = Forms(*visit)->GetForm(page);
    // The order of these three checks matters. The object first answers with the id it was made
    // with; SecureFiles() then makes it look for its row, and as there is none the id becomes 0.
    EXPECT_EQ(form->FeatureId(), page);
    EXPECT_FALSE(form->SecureFiles());
    EXPECT_EQ(form->FeatureId(), 0);
    EXPECT_EQ(form->NavigationFieldFormFieldId(), 0);
    // False here comes from the missing row; a form that has just been inserted stores -1, which
    // is true, in this column.
    EXPECT_FALSE(form->RecreateUserIdForSaveAs());
    StatementLog log(Admin());
    // Both calls must return quietly for a form without a row, whereas the two below, which would
    // have to store something new, raise error 5.
    form->Update();
    form->UpdateNavigationFieldData(0);
    EXPECT_EQ(ErrorNumberOf([&] { form->CreateRecord3(0, "", "", "", 0, ""); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { form->UpdateNavigationFieldFormFieldExpressionByXml("<FormFieldExpression/>"); }), 5);
    EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormObjectTest, UpdateWritesTheRowAndMovesTheRecordFolderOnceWhenSecureFilesChanges) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Secure");
    auto files = visit->FileManagement();
    const std::filesystem::path open = files->ResolvePath(N(id) + "/records", false);
    const std::filesystem::path secure = files->ResolvePath(N(id) + "/records", true);
    // The file lies in a record's subfolder, so the checks after the move show that the whole tree
    // went along.
    std::filesystem::create_directories(open / "5");
    std::ofstream(open / "5" / "cv.pdf") << "pdf";

    auto form = Forms(*visit)->GetForm(id);
    form->SecureFiles(true);
    form->RecreateUserIdForSaveAs(false);
    form->FormNavigationFieldTypeAsLong(1);
    // The setters have changed the object alone; the row still holds 0 until Update runs.
    EXPECT_EQ(Admin().Scalar("SELECT securefiles FROM " + Db() + ".form WHERE formfeatureid = " + N(id)), "0");
    {
        StatementLog log(Admin());
        form->Update();
        // All five columns are written in one statement, and true is stored as -1. The exact text
        // also pins that a column whose value did not change is written with the rest.
        EXPECT_THAT(log.Statements("UPDATE form SET"),
                    ElementsAre("UPDATE form SET formnavigationfieldtype=1, navigationfieldformfieldid=0, "
                                "navigationfieldformfieldexpressionid=0, recreateuseridforsaveas=0, securefiles=-1 "
                                "WHERE formfeatureid=" +
                                N(id)));
    }
    EXPECT_TRUE(std::filesystem::exists(secure / "5" / "cv.pdf"));
    EXPECT_FALSE(std::filesystem::exists(open));
    // A second Update without a change moves nothing: a folder made since stays where it is.
    std::filesystem::create_directories(open / "6");
    // The object now takes the secure setting as already carried out. Had it still compared with
    // the value first read, it would try the move a second time.
    form->Update();
    EXPECT_TRUE(std::filesystem::exists(open / "6"));
    EXPECT_TRUE(std::filesystem::exists(secure / "5" / "cv.pdf"));
    // Back again on a fresh object, which reads the row first.
    std::filesystem::remove_all(open);
    auto again = Forms(*visit)->GetForm(id);
    // These values can only come from the database, since this object has had no setter called on
    // it yet.
    EXPECT_TRUE(again->SecureFiles());
    EXPECT_FALSE(again->RecreateUserIdForSaveAs());
    again->SecureFiles(false);
    again->Update();
    // Turning the setting off moves the files the other way, and the secure folder does not stay
    // behind empty.
    EXPECT_TRUE(std::filesystem::exists(open / "5" / "cv.pdf"));
    EXPECT_FALSE(std::filesystem::exists(secure));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormObjectTest, AFailedFolderMoveLeavesTheRowAndTheFolderAsTheyWere) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Blocked");
    auto files = visit->FileManagement();
    const std::filesystem::path open = files->ResolvePath(N(id) + "/records", false);
    // This is the feature's own folder, one level above "records", and therefore the parent that
    // the move has to create first.
    const std::filesystem::path secureFeature = files->ResolvePath(N(id), true);
    std::filesystem::create_directories(open);
    std::ofstream(open / "kept.txt") << "kept";
    // A file where the secure feature folder should be: the move cannot make its target.
    std::filesystem::create_directories(secureFeature.parent_path());
    std::ofstream(secureFeature) << "in the way";

    auto form = Forms(*visit)->GetForm(id);
    form->SecureFiles(true);
    // Any error will do, as the number may depend on the file system; what counts is that Update
    // reports the failure and does not swallow it.
    EXPECT_NE(ErrorNumberOf([&] { form->Update(); }), 0);
    // A row that said secure while the files still lay in the open folder would send later reads
    // to the wrong place, so row and folder must agree after a failure.
    EXPECT_EQ(Admin().Scalar("SELECT securefiles FROM " + Db() + ".form WHERE formfeatureid = " + N(id)), "0");
    EXPECT_TRUE(std::filesystem::exists(open / "kept.txt"));
    std::filesystem::remove(secureFeature);
}

// ---------------------------------------------------------------- fields of a form

TEST_F(FormObjectTest, ListsAndHandsOutTheFormsOwnFields) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Fields");
    const long colour = AddField(*visit, id, "ddloption", "Colour");
    // The moderator-only field is what the flags of the recordset calls below are told apart by.
    const long name = AddField(*visit, id, "text", "A name", [](wqFormField& f) { f.ModeratorOnly(true); });
    auto field = Forms(*visit)->GetField2(colour);
    // The second argument is the sequence, deliberately different from the order of creation, so a
    // list sorted by option id would fail.
    field->CreateOption("red", 2);
    field->CreateOption("green", 1);
    field->CreateOption("blue", 3);
    auto form = Forms(*visit)->GetForm(id);

    std::vector<std::string> rows;
    // There is one row per option, in option sequence, and a field without options still gets one
    // row with an empty option value: three rows for "Colour" and one for "A name".
    for (auto rs = form->GetFieldsRs(); !rs->Eof(); rs->MoveNext()) {
        rows.push_back(Common::GetFieldStr(rs->Fields()["prompt"]) + ":" +
                       Common::GetFieldStr(rs->Fields()["optionvalue"]));
    }
    EXPECT_THAT(rows, ElementsAre("Colour:green", "Colour:red", "Colour:blue", "A name:"));
    // With true the moderator-only field drops out, which leaves the three option rows of
    // "Colour".
    EXPECT_EQ(form->GetFieldsRs(true)->RecordCount(), 3);
    EXPECT_EQ(form->GetFieldsRs(false, 0, name)->RecordCount(), 1);
    // The flag works the other way round here: false leaves the moderator-only field out and true
    // takes it in. Swapping the calls without turning the flag would show hidden fields.
    EXPECT_EQ(form->GetSequencedFieldRs(false)->RecordCount(), 1);
    EXPECT_EQ(form->GetSequencedFieldRs(true)->RecordCount(), 2);
    // This list is sorted by prompt, so "A name" comes first although it was added last.
    auto byPrompt = form->GetFieldRs();
    EXPECT_EQ(Common::GetFieldStr(byPrompt->Fields()["prompt"]), "A name");
    EXPECT_EQ(form->GetFormFieldRs(colour)->RecordCount(), 1);

    std::vector<long> sequenced;
    for (const auto& f : form->GetSequencedFieldColl()) {
        sequenced.push_back(f->FormFieldId());
    }
    EXPECT_THAT(sequenced, ElementsAre(colour, name));
    EXPECT_NE(form->GetField(colour), nullptr);
    // An id that is not one of this form's fields gives null, just as an unused id does, so
    // callers have to test the result.
    EXPECT_EQ(form->GetField(targetName), nullptr);
    EXPECT_EQ(form->GetField(999999), nullptr);
    // The blank field is a real object with id 0, not null.
    EXPECT_EQ(form->GetBlankField()->FormFieldId(), 0);
}

// ---------------------------------------------------------------- record creation

TEST_F(FormObjectTest, ANewRecordTakesItsCreationValuesAndDefaultsByType) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Defaults");
    // The inner lambda captures the value by copy, because it runs after the call to with has
    // returned.
    const auto with = [](std::string value) { return [value](wqFormField& f) { f.DefaultValue(value); }; };
    const long plain = AddField(*visit, id, "text", "Plain");
    const long text = AddField(*visit, id, "text", "Text", with("It's \"here\""));
    const long memo = AddField(*visit, id, "memo", "Memo", with("a\nb"));
    const long choice = AddField(*visit, id, "ddloption", "Choice", with("17"));
    const long yes = AddField(*visit, id, "boolean", "Yes", with("1"));
    const long no = AddField(*visit, id, "boolean", "No", with("0"));
    // A link default has the shape form_record: "12_34" puts 34 into the field's column and 12
    // into its _targetformid column.
    const long linked = AddField(*visit, id, "formlink", "Linked", with("12_34"));
    // A bare record id as default is older data: a field's Update stores "0_0" for it.
    const long bare = AddField(*visit, id, "formlink", "Bare");
    // With a bare "34" the default names no form, so the form is taken from the field's target,
    // which is why that column is set here too.
    Admin().Exec("UPDATE " + Db() + ".formfield SET defaultvalue = '34', targetformfeatureid = " + N(target) +
                 " WHERE formfieldid = " + N(bare));
    // Text that is neither a pair nor a number gives 0 in both columns.
    const long none = AddField(*visit, id, "formlink", "None", with("abc"));
    const long when = AddField(*visit, id, "date", "When", with("2021-03-04 05:06:07"));
    // A relative default is worked out when the record is made, not when the field is saved.
    const long later = AddField(*visit, id, "date", "Later", with("Now Plus 2 Days"));
    // A wording that is not understood must not fail the creation; the column gets the placeholder
    // date 1000-01-01 00:00:00.
    const long never = AddField(*visit, id, "date", "Never", with("tomorrow"));
    // The default of an integer field is not carried over: the new record holds 0, not 5.
    const long count = AddField(*visit, id, "integer", "Count", with("5"));
    const long referer = AddField(*visit, id, "creationreferer", "Referer");
    const long client = AddField(*visit, id, "creationip", "Client");
    const long server = AddField(*visit, id, "creationserverip", "Server");
    const long page = AddField(*visit, id, "creationpagereferer", "Page");

    // Taken before the record is made, as the reference point for the relative date.
    const platform::Date before = platform::Now();
    // The apostrophe in the referer checks that request values are escaped on their way into the
    // INSERT.
    auto record = Forms(*visit)->GetForm(id)->CreateRecord3(42, "http://a/'x", "198.51.100.7", "/p?q=1", 0, "10.0.0.1");
    ASSERT_NE(record, nullptr) << SiteDatabaseFixture::ErrorReports();
    EXPECT_TRUE(record->IsNewRecord());
    const long r = record->replyId();
    // Builds names such as field_17 or, with the suffix, field_17_targetformid, and reads them
    // from the first record.
    const auto col = [&](long field, const std::string& suffix = {}) {
        return RecordColumn(id, r, "field_" + N(field) + suffix);
    };
    EXPECT_EQ(col(plain), "");
    EXPECT_EQ(col(text), "It's \"here\"");
    EXPECT_EQ(col(memo), "a\nb");
    EXPECT_EQ(col(choice), "17");
    EXPECT_EQ(col(yes), "-1");
    EXPECT_EQ(col(no), "0");
    EXPECT_EQ(col(linked) + "/" + col(linked, "_targetformid"), "34/12");
    EXPECT_EQ(col(bare) + "/" + col(bare, "_targetformid"), "34/" + N(target));
    EXPECT_EQ(col(none) + "/" + col(none, "_targetformid"), "0/0");
    EXPECT_EQ(col(when), "2021-03-04 05:06:07");
    EXPECT_EQ(RecordColumn(id, r, "CAST(field_" + N(never) + " AS CHAR)"), "1000-01-01 00:00:00");
    EXPECT_EQ(col(count), "0");
    EXPECT_EQ(col(referer), "http://a/'x");
    EXPECT_EQ(col(client), "198.51.100.7");
    EXPECT_EQ(col(server), "10.0.0.1");
    EXPECT_EQ(col(page), "/p?q=1");
    // Date values count in days, so the difference is close to 2; the tolerance of 0.01 day is
    // about 14 minutes and absorbs the time the test takes.
    const double twoDays = platform::CDate(platform::Variant(col(later))).value - before.value;
    EXPECT_NEAR(twoDays, 2.0, 0.01);
    EXPECT_EQ(RecordColumn(id, r, "userid"), "42");
    EXPECT_EQ(RecordColumn(id, r, "CAST(updated AS CHAR)"), "1000-01-01 00:00:00");
    EXPECT_EQ(RecordColumn(id, r, "navigationfield"), "");
    EXPECT_NE(RecordColumn(id, r, "created"), "1000-01-01 00:00:00");

    // CreateRecord2 takes no server address, so that column stays empty in its record while the
    // client address is still filled in.
    auto second = Forms(*visit)->GetForm(id)->CreateRecord2(0, "ref", "198.51.100.8", "", 0);
    EXPECT_EQ(col(server), "10.0.0.1");
    EXPECT_EQ(RecordColumn(id, second->replyId(), "field_" + N(server)), "");
    EXPECT_EQ(RecordColumn(id, second->replyId(), "field_" + N(client)), "198.51.100.8");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormObjectTest, EveryRecordGetsTwoFreshHashesWrittenByItsInsert) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Hashes");
    auto form = Forms(*visit)->GetForm(id);
    {
        StatementLog log(Admin());
        form->CreateRecord3(0, "", "", "", 0, "");
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
        // ElementsAre with one matcher demands exactly one INSERT into a record table; as it
        // already carries the hash and no UPDATE follows, no record exists without its hashes even
        // for a moment.
        EXPECT_THAT(log.Statements("INSERT INTO form_"), ElementsAre(HasSubstr("viewhash")));
    }
    // These 30 records and the one above make 31, and with two hashes each the set must end with
    // 62 entries; a single repeat would make it smaller.
    for (int i = 0; i < 30; ++i) {
        form->CreateRecord3(0, "", "", "", 0, "");
    }
    std::set<std::string> hashes;
    for (const std::string& row : Admin().Rows("SELECT CONCAT(viewhash, '|', edithash) FROM " + Table(id))) {
        const std::string view = row.substr(0, row.find('|'));
        const std::string edit = row.substr(row.find('|') + 1);
        // The class leaves out 0, 1, I, O, l and o, which are easily confused, and MatchesRegex
        // must match the whole string, so the length is exactly 14.
        EXPECT_THAT(view, MatchesRegex("[2-9A-HJ-NP-Za-km-np-z]{14}"));
        EXPECT_THAT(edit, MatchesRegex("[2-9A-HJ-NP-Za-km-np-z]{14}"));
        EXPECT_NE(view, edit);
        hashes.insert(view);
        hashes.insert(edit);
    }
    EXPECT_EQ(hashes.size(), 62u);
}

TEST_F(FormObjectTest, ASaveAsCopiesTheBaseRecordsValuesOwnerAndLinks) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Copies");
    const long other = InsertForm(*visit, "Other");
    const long text = AddField(*visit, id, "text", "Text");
    const long amount = AddField(*visit, id, "currency", "Amount");
    const long when = AddField(*visit, id, "date", "When");
    const long flag = AddField(*visit, id, "boolean", "Flag");
    const long notes = AddField(*visit, id, "memo", "Notes");
    // This field opts out of being filled anew for a copy, while the address field below keeps the
    // default setting; the pair shows both outcomes.
    const long referer =
        AddField(*visit, id, "creationreferer", "Kept referer", [](wqFormField& f) { f.RecreateForSaveAs(false); });
    const long client = AddField(*visit, id, "creationip", "New address");
    const long friends = AddField(*visit, id, "multiformlink", "Friends");
    const long otherLinks = AddField(*visit, other, "multiformlink", "Other's");
    auto form = Forms(*visit)->GetForm(id);
    auto base = form->CreateRecord3(7, "http://first", "198.51.100.1", "", 0, "");
    const long b = base->replyId();
    Admin().Exec("UPDATE " + Table(id) + " SET field_" + N(text) + " = 'copied', field_" + N(amount) +
                 " = 12.5, field_" + N(when) + " = '2020-01-02 03:04:05', field_" + N(flag) + " = -1, field_" +
                 N(notes) + " = 'long' WHERE replyid = " + N(b));
    // The links differ in target, price, default flag and sequence (101 with 1.25, 102 with 2.25
    // and the flag, 103 with 3.25), so a column left out of the copy or mixed up shows.
    for (int i = 1; i <= 3; ++i) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".formlink(formfieldid, srcrecordid, objrecordid, objformid, "
                     "productlinkprice, productlinkdefault, sequence) VALUES(" +
                     N(friends) + ", " + N(b) + ", " + N(100 + i) + ", " + N(target) + ", " + N(i) + ".25, " +
                     (i == 2 ? "-1" : "0") + ", " + N(i) + ")");
    }
    // A link row of another form's record with the same id is not the base record's.
    Admin().Exec("INSERT INTO " + Db() + ".formlink(formfieldid, srcrecordid, objrecordid) VALUES(" + N(otherLinks) +
                 ", " + N(b) + ", 999)");

    // Set on this object and not saved: the copy made through it obeys the setting, while the row
    // keeps its -1 for the fresh object used at the end.
    form->RecreateUserIdForSaveAs(false);
    // The fifth argument is the base record. User, referer and address differ from the base's, so
    // it can be seen for each of them which side won.
    auto copy = form->CreateRecord3(8, "http://second", "198.51.100.2", "", b, "");
    ASSERT_NE(copy, nullptr) << SiteDatabaseFixture::ErrorReports();
    const long c = copy->replyId();
    EXPECT_EQ(RecordColumn(id, c, "userid"), "7");
    EXPECT_EQ(RecordColumn(id, c, "field_" + N(text)), "copied");
    // The column has two decimals, so 12.5 reads back as "12.50".
    EXPECT_EQ(RecordColumn(id, c, "field_" + N(amount)), "12.50");
    EXPECT_EQ(RecordColumn(id, c, "field_" + N(when)), "2020-01-02 03:04:05");
    EXPECT_EQ(RecordColumn(id, c, "field_" + N(flag)), "-1");
    EXPECT_EQ(RecordColumn(id, c, "field_" + N(notes)), "long");
    EXPECT_EQ(RecordColumn(id, c, "field_" + N(referer)), "http://first");
    EXPECT_EQ(RecordColumn(id, c, "field_" + N(client)), "198.51.100.2");
    // The hashes are left out of the copy; sharing them would make a lookup by hash find two
    // records.
    EXPECT_NE(RecordColumn(id, c, "viewhash"), RecordColumn(id, b, "viewhash"));
    // Three rows and no more: link rows are tied to a record by its id alone, and record ids
    // repeat between forms, so the copy has to filter by the form's own fields as well to leave
    // 999 out.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS(',', formfieldid, objrecordid, objformid, productlinkprice, "
                             "productlinkdefault, sequence) FROM " +
                             Db() + ".formlink WHERE srcrecordid = " + N(c) + " ORDER BY sequence"),
                ElementsAre(N(friends) + ",101," + N(target) + ",1.25,0,1",
                            N(friends) + ",102," + N(target) + ",2.25,-1,2",
                            N(friends) + ",103," + N(target) + ",3.25,0,3"));

    // A fresh form object reads the stored -1, so this time the new user 8 becomes the owner and
    // not the base's 7.
    auto recreated = Forms(*visit)->GetForm(id)->CreateRecord3(8, "", "", "", b, "");
    EXPECT_EQ(RecordColumn(id, recreated->replyId(), "userid"), "8");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormObjectTest, ACopyOfLinksOnlyWritesNoValueUpdate) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Links only");
    const long friends = AddField(*visit, id, "multiformlink", "Friends");
    auto form = Forms(*visit)->GetForm(id);
    const long b = form->CreateRecord3(3, "", "", "", 0, "")->replyId();
    Admin().Exec("INSERT INTO " + Db() + ".formlink(formfieldid, srcrecordid, objrecordid) VALUES(" + N(friends) +
                 ", " + N(b) + ", 5)");
    // Opened after the base record and its link are in place, so the log covers the copy alone.
    StatementLog log(Admin());
    const long c = form->CreateRecord3(4, "", "", "", b, "")->replyId();
    // A multi-link field adds no value to carry over, and an UPDATE with an empty column list
    // would be invalid SQL, so none may be sent.
    EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    EXPECT_EQ(Count("formlink WHERE srcrecordid = " + N(c) + " AND objrecordid = 5"), 1);
}

TEST_F(FormObjectTest, ACopyThatWouldReachAnUnbuiltInstanceServiceMakesNoRecord) {
    auto visit = FormVisit();
    auto instances = std::make_shared<RecordingInstances>();
    // The recording double has to be in place before the form is used, because the copy reaches
    // the instance service through the visit's features.
    FeaturesOf(*visit).instances = instances;
    const long id = InsertForm(*visit, "Rich copies");
    const long body = AddField(*visit, id, "dhtml", "Body");
    auto form = Forms(*visit)->GetForm(id);
    const long b = form->CreateRecord3(0, "", "", "", 0, "")->replyId();
    instances->withInstances = {id};
    const long c = form->CreateRecord3(0, "", "", "", b, "")->replyId();
    // One call in all: making the base record caused none. The copy passes the table, the column,
    // the key column and the id of the new record, so the new record must exist before this call
    // is made.
    EXPECT_THAT(instances->calls,
                ElementsAre("form_" + N(id) + " field_" + N(body) + " replyid " + N(c) + " " + N(id) + " 4 " + N(c)));

    instances->built = false;
    StatementLog log(Admin());
    // Error 445 has to come before the INSERT, not after it: the log shows no statement to undo,
    // and the count stays at the two records made above.
    EXPECT_EQ(ErrorNumberOf([&] { form->CreateRecord3(0, "", "", "", b, ""); }), 445);
    EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
    EXPECT_EQ(Count("form_" + N(id)), 2);
}

// ---------------------------------------------------------------- the record object

TEST_F(FormObjectTest, ARecordReadsItsOwnerAndUpdaterOnceAndSetUserIdWritesAtOnce) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Owners");
    const long ann = AddUser("ann");
    const long bob = AddUser("O'Brien");
    auto form = Forms(*visit)->GetForm(id);
    const long owned = form->CreateRecord3(ann, "", "", "", 0, "")->replyId();
    const long anonymous = form->CreateRecord3(0, "", "", "", 0, "")->replyId();
    // The owner id belongs to no user row, as happens when a user has been removed.
    const long orphan = form->CreateRecord3(987654, "", "", "", 0, "")->replyId();
    Admin().Exec("UPDATE " + Table(id) + " SET updatedby = " + N(bob) + " WHERE replyid = " + N(owned));

    auto record = Forms(*visit)->GetRecord(id, owned);
    EXPECT_FALSE(record->IsNewRecord());
    EXPECT_EQ(record->UserId(), ann);
    EXPECT_EQ(record->userName(), "ann");
    EXPECT_EQ(record->UpdatedByUserName(), "O'Brien");
    EXPECT_EQ(record->ViewHash(), RecordColumn(id, owned, "viewhash"));
    {
        StatementLog log(Admin());
        // Assigning through UserId changes the object alone: the new value reads back without a
        // query, and the row keeps the old owner.
        record->UserId(bob);
        EXPECT_EQ(record->UserId(), bob);
        EXPECT_EQ(log.Count("SELECT"), 0u);
        EXPECT_EQ(log.Count("UPDATE"), 0u);
    }
    EXPECT_EQ(RecordColumn(id, owned, "userid"), N(ann));
    // SetUserId writes the row at once and also makes the object forget the name it had read, so
    // userName() answers for the new owner.
    record->SetUserId(bob);
    EXPECT_EQ(RecordColumn(id, owned, "userid"), N(bob));
    EXPECT_EQ(record->userName(), "O'Brien");

    // An owner id without a user row reads as 0 with an empty name, exactly like a record without
    // an owner, even though the row itself still holds 987654.
    for (const long r : {anonymous, orphan}) {
        auto other = form->GetRecord2(r);
        EXPECT_EQ(other->UserId(), 0);
        EXPECT_EQ(other->userName(), "");
        EXPECT_EQ(other->UpdatedByUserName(), "");
    }
    StatementLog log(Admin());
    // Record id 0 stands for no record: the object answers with empty values and does not ask the
    // database.
    auto none = Forms(*visit)->GetRecord(id, 0);
    EXPECT_EQ(none->replyId(), 0);
    EXPECT_EQ(none->ViewHash(), "");
    EXPECT_EQ(log.Count("SELECT"), 0u);
}

TEST_F(FormObjectTest, TheFormEditingMembersAreBuilt) {
    auto visit = FormVisit();
    auto forms = Forms(*visit);
    auto record = forms->GetRecord(target, targetRecords[0]);
    // Names are asked for both with a class prefix and bare, and the record object answers for its
    // own members, so both lookups have to know them.
    EXPECT_TRUE(forms->IsBuilt("wqForm.RemoveField"));
    EXPECT_TRUE(forms->IsBuilt("wqForm.SaveFieldXml"));
    EXPECT_TRUE(forms->IsBuilt("wqFormRecord.UpdateWithDictionary"));
    EXPECT_TRUE(forms->IsBuilt("wqForm.CreateTemporaryRecordFileFolder"));
    EXPECT_TRUE(forms->IsBuilt("FindLinkTargetsByTextRs"));
    EXPECT_TRUE(forms->IsBuilt("wqForm.CreateRecord3"));
    EXPECT_TRUE(forms->IsBuilt("GetForm"));
    EXPECT_TRUE(record->IsBuilt("LockRecord"));
    EXPECT_TRUE(record->IsBuilt("SetUserId"));
}

// ---------------------------------------------------------------- navigation texts

TEST_F(FormObjectTest, NavigationTextsComeFromTheNavigationFieldByItsType) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Navigation");
    const long picture = AddField(*visit, id, "image", "Picture");
    const long owner = AddField(*visit, id, "username", "Owner");
    const long created = AddField(*visit, id, "created", "Created");
    const long name = AddField(*visit, id, "text", "Name");
    // The apostrophe and the backslash must come through the SQL that copies the name into the
    // navigation texts unchanged.
    const long user = AddUser("O'Hara \\ co");
    const long r1 =
        AddRecord(*visit, id, {{picture, "../" + N(id) + "/records/Default/holiday.jpg"}, {name, "first"}}, user);
    // The second record has no owner, an empty name and a picture value without a folder part, so
    // it runs into the fallback for three of the field types.
    const long r2 = AddRecord(*visit, id, {{picture, "nofolder.jpg"}, {name, ""}});
    auto form = Forms(*visit)->GetForm(id);
    // As long as no navigation field is chosen, the text is the record id.
    EXPECT_THAT(NavigationTexts(id), ElementsAre(N(r1), N(r2)));

    // A picture gives the part after the last slash, "holiday.jpg"; a value without a slash counts
    // as having no file name and falls back to the record id, as an empty name or a missing owner
    // does. The created field gives its date for both records.
    struct Case {
        long field;
        std::vector<std::string> texts;
    } cases[] = {
        {picture, {"holiday.jpg", N(r2)}},
        {owner, {"O'Hara \\ co", N(r2)}},
        {name, {"first", N(r2)}},
        {created, {RecordColumn(id, r1, "created"), RecordColumn(id, r2, "created")}},
        {0, {N(r1), N(r2)}},
    };
    // The cases share one form object, so each must replace the texts of the one before. Field 0
    // comes last on purpose of order: by then the texts are dates, and getting ids back proves
    // that they were rebuilt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        form->NavigationFieldFormFieldId(c.field);
        form->Update();
        EXPECT_EQ(NavigationTexts(id), c.texts);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormObjectTest, OneRecordsTextIsRebuiltAndEveryEmptyTextTakesItsRecordId) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "One record");
    const long name = AddField(*visit, id, "text", "Name");
    UseAsNavigationField(*visit, id, name);
    const long r1 = AddRecord(*visit, id, {{name, "one"}});
    const long r2 = AddRecord(*visit, id, {{name, "two"}});
    // Changes both names behind the form's back and blanks the second record's text, so that a
    // stale, a rebuilt and an empty text can be told apart.
    Admin().Exec("UPDATE " + Table(id) + " SET field_" + N(name) + " = CONCAT(field_" + N(name) +
                 ", '!'), navigationfield = IF(replyid = " + N(r2) + ", '', navigationfield)");
    Forms(*visit)->GetForm(id)->UpdateNavigationFieldData(r1);
    // The first record is rebuilt to "one!". The second gets its id and not "two!", because
    // filling an empty text does not evaluate the field.
    EXPECT_THAT(NavigationTexts(id), ElementsAre("one!", N(r2)));
}

TEST_F(FormObjectTest, TheNavigationExpressionIsMadeOnceAndItsPartsReplaced) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Expression");
    const long first = AddField(*visit, id, "text", "First");
    const long last = AddField(*visit, id, "text", "Last");
    const long other = AddField(*visit, id, "text", "Other");
    const long r = AddRecord(*visit, id, {{first, "Ada"}, {last, "King"}});
    // The prefix needs xml:space="preserve", as a prefix of a single blank could otherwise be
    // dropped as white space and the names would run together.
    const auto part = [&](long field, const std::string& prefix) {
        return "<Field FormFeatureId=\"" + N(id) + "\" FormFieldId=\"" + N(field) +
               "\"><Prefix xml:space=\"preserve\">" + prefix + "</Prefix><Suffix/><Operator/></Field>";
    };
    auto form = Forms(*visit)->GetForm(id);
    const long expressionsBefore = Count("formfieldexpression");
    {
        StatementLog log(Admin());
        // The first text is not well-formed and the second has the wrong root element; both must
        // be turned down with error 5 before anything is inserted.
        EXPECT_EQ(ErrorNumberOf([&] { form->UpdateNavigationFieldFormFieldExpressionByXml("<Fields><Field/>"); }), 5);
        EXPECT_EQ(ErrorNumberOf([&] { form->UpdateNavigationFieldFormFieldExpressionByXml("<Other/>"); }), 5);
        EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
    }
    // A part that fails its checks leaves no expression behind either.
    EXPECT_EQ(ErrorNumberOf([&] {
                  form->UpdateNavigationFieldFormFieldExpressionByXml(
                      "<FormFieldExpression><Fields><Field FormFeatureId=\"x\"/></Fields></FormFieldExpression>");
              }),
              5);
    // Here the XML itself is well-formed and the bad part comes to light later, so the row count
    // is compared instead of the statements.
    EXPECT_EQ(Count("formfieldexpression"), expressionsBefore);
    EXPECT_EQ(form->NavigationFieldFormFieldExpressionId(), 0);

    form->UpdateNavigationFieldFormFieldExpressionByXml("<FormFieldExpression><Fields>" + part(first, "") +
                                                        part(last, " ") + "</Fields></FormFieldExpression>");
    // The new expression's id is on the object and in the form row straight away, without a call
    // to Update.
    const long expression = form->NavigationFieldFormFieldExpressionId();
    EXPECT_GT(expression, 0);
    EXPECT_EQ(Admin().Scalar("SELECT navigationfieldformfieldexpressionid FROM " + Db() +
                             ".form WHERE formfeatureid = " + N(id)),
              N(expression));
    EXPECT_EQ(Count("formfieldexpression"), expressionsBefore + 1);
    // The expression takes effect only once the navigation type selects it; Update then rebuilds
    // the text from both parts, "Ada" and " King".
    form->FormNavigationFieldTypeAsLong(FormFieldExpressionFormNavigationField);
    form->Update();
    EXPECT_EQ(RecordColumn(id, r, "navigationfield"), "Ada King");

    form->UpdateNavigationFieldFormFieldExpressionByXml("<FormFieldExpression><Fields>" + part(last, "Mrs ") +
                                                        "</Fields></FormFieldExpression>");
    // The second call keeps the expression and swaps its parts, so the id stored in the form row
    // stays valid and no unused expression piles up.
    EXPECT_EQ(form->NavigationFieldFormFieldExpressionId(), expression);
    EXPECT_EQ(Count("formfieldexpression"), expressionsBefore + 1);
    EXPECT_EQ(RecordColumn(id, r, "navigationfield"), "Ada King"); // not rebuilt here
    {
        StatementLog log(Admin());
        // The first name was dropped with the replaced parts and the other field was never one, so
        // neither call has a text to rebuild.
        form->UpdateNavigationFieldDataForField(first);
        form->UpdateNavigationFieldDataForField(other);
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    }
    // The last name is still a part, so this call rebuilds the text from the new parts: the prefix
    // "Mrs " and "King".
    form->UpdateNavigationFieldDataForField(last);
    EXPECT_EQ(RecordColumn(id, r, "navigationfield"), "Mrs King");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// ---------------------------------------------------------------- what a user sees

TEST_F(FormObjectTest, AUserSeesRows) {
    // A form page inserted as an editor inserts one: its form row and record table, fields with defaults, and
    // records with their defaults, hashes and navigation texts.
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Orders");
    ASSERT_GT(id, 0) << SiteDatabaseFixture::ErrorReports();
    // A new form starts with navigation type 0, no navigation field, a new owner for copies (-1 is
    // true) and open files.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS(',', formnavigationfieldtype, navigationfieldformfieldid, "
                             "recreateuseridforsaveas, securefiles) FROM " +
                             Db() + ".form WHERE formfeatureid = " + N(id)),
              "0,0,-1,0");
    EXPECT_THAT(
        Admin().Rows("SELECT CONCAT(subfeatureid, ':', texttype) FROM " + Db() + ".text WHERE featureid = " + N(id)),
        ElementsAre("1:15"));
    const long title = AddField(*visit, id, "text", "Title", [](wqFormField& f) { f.DefaultValue("New order"); });
    // The default is put together in the form_record shape, so a record made without a value is
    // linked to the second target record from the start.
    const long customer = AddField(*visit, id, "formlink", "Customer", [](wqFormField& f) {
        f.SetTargetFormFeatureId(target);
        f.DefaultValue(std::to_string(target) + "_" + std::to_string(targetRecords[1]));
    });
    // Chosen before the records are added, so their texts are built from the title as they are
    // made.
    UseAsNavigationField(*visit, id, title);
    const long r1 = AddRecord(*visit, id);
    // Passing a title replaces that default alone; the customer still comes from its own default.
    const long r2 = AddRecord(*visit, id, {{title, "Rush order"}});
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', field_" + N(title) + ", field_" + N(customer) + ", field_" +
                             N(customer) + "_targetformid, navigationfield, LENGTH(viewhash), LENGTH(edithash)) FROM " +
                             Table(id) + " ORDER BY replyid"),
                ElementsAre("New order|" + N(targetRecords[1]) + "|" + N(target) + "|New order|14|14",
                            "Rush order|" + N(targetRecords[1]) + "|" + N(target) + "|Rush order|14|14"));
    // The lookup goes from the hash back to the record id, and the next check reads the hash
    // through the record object, so both directions agree with the stored column.
    EXPECT_EQ(Forms(*visit)->GetRecordIdByViewHash(id, RecordColumn(id, r2, "viewhash")), r2);
    EXPECT_EQ(Forms(*visit)->GetRecord(id, r1)->ViewHash(), RecordColumn(id, r1, "viewhash"));
    // The records above link to the target form, and its own navigation texts must not change
    // because of that.
    EXPECT_THAT(NavigationTexts(target), ElementsAre("Ada", "Grace"));
}

} // namespace
} // namespace wq::test
