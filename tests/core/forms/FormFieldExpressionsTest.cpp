// Computed field expressions on real form tables: parts saved from XML keep their trailing blanks and come back as
// XML; a document that cannot stand keeps the parts it would have replaced; the SQL expression runs in a SELECT over
// a form's record table (with the user table for a username part); a copy keeps only the parts whose fields were
// copied; the service is one per forms service until its ShutDown.
#include "tests/core/forms/FormsFixture.h"

#include "core/forms/FormFieldExpression.h"
#include "core/forms/FormFieldExpressions.h"
#include "core/forms/RecordLinkValidationFld.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Stores expressions made of ordered parts, each a form field with a prefix, a suffix and an
// operator, and checks them from three sides: the rows in the database, the XML read back and the
// SQL run on real records. SetUp makes one form with five fields of different types and takes the
// expression service from the forms service. The tests write through UpdateWithXml and mostly read
// the rows with plain SQL, so the check does not lean on the code under test. The last test needs
// neither the fixture nor a database.
class FormFieldExpressionsTest : public FormsTest {
protected:
    // The base fixture comes first, then the visit, then the form, because each step uses the one
    // before it. The field ids kept here are what Part and the expected rows are built from.
    void SetUp() override {
        FormsTest::SetUp();
        visit.emplace(FormsVisit());
        formId = InsertForm(**visit, "People");
        FormFieldRows fields(**visit);
        name = fields.Add(formId, "text", "Name");
        owner = fields.Add(formId, "username", "Owner");
        photo = fields.Add(formId, "image", "Photo");
        record = fields.Add(formId, "recordid", "Number");
        created = fields.Add(formId, "created", "Created");
        expressions = Forms(**visit)->FormFieldExpressions();
    }
    // Undoes SetUp in reverse: the visit ends before the base fixture tears down.
    void TearDown() override {
        visit.reset();
        FormsTest::TearDown();
    }

    // A Field element of the form's field with its three children.
    std::string Part(long fieldId, const std::string& prefix, const std::string& suffix, const std::string& op = "") {
        // The texts are inserted unescaped, so a caller writes markup characters as entities. The
        // xml:space attribute marks blanks as content, which matters for a suffix that is a single
        // blank.
        return "<Field FormFeatureId=\"" + N(formId) + "\" FormFieldId=\"" + N(fieldId) +
               "\"><Prefix xml:space=\"preserve\">" + prefix + "</Prefix><Suffix xml:space=\"preserve\">" + suffix +
               "</Suffix><Operator>" + op + "</Operator></Field>";
    }
    // The order of the Field elements matters: it becomes the sequence column, counted from 0.
    static std::string Document(const std::string& parts) {
        return "<FormFieldExpression><Fields>" + parts + "</Fields></FormFieldExpression>";
    }
    // Shows each stored part as one text, with brackets that make blanks visible and the stored
    // length behind them. For field 12, "0:12:[Name: ]6:[ ]1:+" is the first part, with a
    // six-character prefix, a one-blank suffix and the operator +. CONCAT yields NULL if one
    // column is NULL, so such a row would not match.
    std::vector<std::string> Parts(long expressionId) {
        return Admin().Rows("SELECT CONCAT(sequence, ':', formfieldid, ':[', prefix, ']', prefixlen, ':[', suffix, "
                            "']', suffixlen, ':', operator) FROM " +
                            Db() + ".formfieldexpressionfield WHERE formfieldexpressionid = " + N(expressionId) +
                            " ORDER BY sequence");
    }

    // Optional because the visit can only be made once the base SetUp has run; hence the double
    // dereference, first to the ScopedVisit and then to the visit.
    std::optional<ScopedVisit> visit;
    long formId = 0, name = 0, owner = 0, photo = 0, record = 0, created = 0;
    std::shared_ptr<FormFieldExpressions> expressions;
};

TEST_F(FormFieldExpressionsTest, PartsKeepTheirBlanksThroughASaveAndARead) {
    // Creating an expression already stores its row, so it has an id before it has parts.
    auto expression = expressions->CreateExpression();
    ASSERT_GT(expression->FormFieldExpressionId(), 0);
    EXPECT_EQ(Admin().Scalar("SELECT formfieldexpressiontype FROM " + Db() + ".formfieldexpression"), "0");
    expression->UpdateWithXml(Document(Part(name, "Name: ", " ", "+") + Part(photo, "", " (photo)")));
    const long id = expression->FormFieldExpressionId();
    // The lengths count the blanks: "Name: " is 6 with its trailing blank, and " (photo)" is 8
    // with its leading one.
    EXPECT_THAT(Parts(id), ElementsAre("0:" + N(name) + ":[Name: ]6:[ ]1:+", "1:" + N(photo) + ":[]0:[ (photo)]8:"));

    const auto again = expressions->GetFormFieldExpression(id);
    // The second part is spelled out instead of built with Part, because an empty Prefix or
    // Operator is written back as a self-closing element.
    EXPECT_EQ(again->GetXmlDom()->documentElement()->xml(),
              Document(Part(name, "Name: ", " ", "+") + "<Field FormFeatureId=\"" + N(formId) + "\" FormFieldId=\"" +
                       N(photo) +
                       "\"><Prefix xml:space=\"preserve\"/><Suffix xml:space=\"preserve\"> (photo)</Suffix>"
                       "<Operator/></Field>"));
    EXPECT_TRUE(again->UsesField(photo));
    EXPECT_FALSE(again->UsesField(owner));

    // A field that goes takes its parts along.
    expressions->DeleteFieldParts(photo);
    // This object was loaded before the deletion and must still see it. The part that stays keeps
    // its sequence 0.
    EXPECT_FALSE(again->UsesField(photo));
    EXPECT_THAT(Parts(id), ElementsAre("0:" + N(name) + ":[Name: ]6:[ ]1:+"));

    // An expression of no id reads as an empty one and saves nothing.
    const auto none = expressions->GetExpression(0);
    EXPECT_EQ(none->GetDom()->documentElement()->xml(), "<FormFieldExpression><Fields/></FormFieldExpression>");
    StatementLog log(Admin());
    // The document itself is valid, so it is the missing id alone that makes this save do nothing.
    none->UpdateWithXml(Document(Part(name, "x", "y")));
    EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
}

TEST_F(FormFieldExpressionsTest, ADocumentThatCannotStandKeepsTheParts) {
    auto expression = expressions->CreateExpression();
    const long id = expression->FormFieldExpressionId();
    expression->UpdateWithXml(Document(Part(name, "a", "b")));
    // The stored rows before the first refused document; every case below must leave exactly
    // these.
    const auto kept = Parts(id);
    const std::string form = N(formId);
    // Part can only write the form's own id and a numeric field id, so this builds a Field from
    // raw attributes to allow missing or malformed ones.
    const auto field = [&](const std::string& attributes) {
        return Document("<Field " + attributes + "><Prefix/></Field>");
    };
    struct Case {
        const char* what;
        std::string xml;
    };
    // The cases run from the document as a whole, through the two ids, to the lengths of the
    // texts. 2147483648 is one more than the largest signed 32-bit number. In the case of two
    // parts the first is valid and the second has a prefix of 51 characters, so storing parts one
    // by one as they are read would already have changed the rows.
    const Case cases[] = {
        {"not XML", "<FormFieldExpression><Fields>"},
        {"another document", "<Texts><Field FormFeatureId=\"1\" FormFieldId=\"2\"/></Texts>"},
        {"no form", field("FormFieldId=\"" + N(name) + "\"")},
        {"field 0", field("FormFeatureId=\"" + form + "\" FormFieldId=\"0\"")},
        {"a negative field", field("FormFeatureId=\"" + form + "\" FormFieldId=\"-5\"")},
        {"a field of 30 digits",
         field("FormFeatureId=\"" + form + "\" FormFieldId=\"123456789012345678901234567890\"")},
        {"a field beyond 32 bits", field("FormFeatureId=\"" + form + "\" FormFieldId=\"2147483648\"")},
        {"a field with a quote", field("FormFeatureId=\"" + form + "\" FormFieldId=\"1'\"")},
        {"an empty field", field("FormFeatureId=\"" + form + "\" FormFieldId=\"\"")},
        {"a form of text", field("FormFeatureId=\"x\" FormFieldId=\"" + N(name) + "\"")},
        {"a second part that fails", Document(Part(name, "c", "d") + Part(name, std::string(51, 'p'), ""))},
        {"an operator too long", Document(Part(name, "c", "d", "12345678901"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new log for each case, so that a statement is charged to the document that caused it.
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] { expression->UpdateWithXml(c.xml); }), 5);
        // Unchanged rows alone could also come from a delete that was undone. Without a DELETE,
        // the document must have been refused before the old parts were touched.
        EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
        EXPECT_EQ(Parts(id), kept);
    }
    // Fifty characters fit, and an empty list of fields leaves the expression without parts and without SQL.
    expression->UpdateWithXml(Document(Part(name, std::string(50, 'p'), "")));
    // The boundary from its valid side: 50 characters are stored whole, where 51 were refused
    // above.
    EXPECT_THAT(Parts(id), ElementsAre("0:" + N(name) + ":[" + std::string(50, 'p') + "]50:[]0:"));
    expression->UpdateWithXml("<FormFieldExpression><Fields/></FormFieldExpression>");
    EXPECT_THAT(Parts(id), IsEmpty());
    // Starts as true so that the check below proves the call writes false and does not merely
    // leave the flag alone.
    bool userTable = true;
    EXPECT_EQ(expression->GetSqlExpression(userTable), "");
    EXPECT_FALSE(userTable);
    // A refused document is an error for the caller only; the visit goes on.
    EXPECT_FALSE((*visit)->IsShutDown()) << ErrorLog();
}

TEST_F(FormFieldExpressionsTest, TheExpressionRunsInASelectOverTheFormsRecordTable) {
    // Emptied first so that alice is the only user the join can find.
    Admin().Exec("DELETE FROM " + Db() + ".security");
    Admin().Exec("INSERT INTO " + Db() + ".security(userid, username) VALUES(77, 'alice')");
    const std::string table = Db() + "." + Table(formId);
    // Record 5 belongs to user 77, while record 6 has user 0, for whom there is no row in the user
    // table.
    Admin().Exec("INSERT INTO " + table + "(replyid, userid, created, field_" + N(name) + ", field_" + N(photo) +
                 ") VALUES(5, 77, '2024-03-05 14:30:00', 'Ann', '../12/records/5/face.png'), (6, 0, "
                 "'2024-03-06 00:00:00', 'Bob', '')");
    auto expression = expressions->CreateExpression();
    // Quotes, backslashes and markup in the fixed texts stay texts.
    expression->UpdateWithXml(Document(Part(name, "O'Neil \\ &lt;b&gt; ", "") + Part(owner, " by ", "") +
                                       Part(photo, " [", "]") + Part(record, " #", "") + Part(created, " @", "")));

    // Starts as false, the opposite of what the username part must set.
    bool userTable = false;
    const std::string sql = expression->GetSql(userTable);
    EXPECT_TRUE(userTable);
    EXPECT_THAT(sql, HasSubstr("security.username"));
    // The expression refers to security.username, so the caller has to join the user table under
    // that name when the flag is true. The LEFT JOIN keeps record 6, whose missing name then makes
    // its whole text NULL. The image part shows only the file name, so '../12/records/5/face.png'
    // becomes face.png between its brackets.
    EXPECT_THAT(Admin().Rows("SELECT " + sql + " FROM " + table + " LEFT JOIN " + Db() + ".security security ON " +
                             Table(formId) + ".userid = security.userid ORDER BY replyid"),
                ElementsAre("O'Neil \\ <b> Ann by alice [face.png] #5 @2024-03-05 14:30:00",
                            "<null>")); // CONCAT of the missing user is NULL

    // Without a username part no user table is needed.
    expression->UpdateWithXml(Document(Part(record, "No. ", "")));
    // The flag is still true from the call above, so it must be reset here. The record number is
    // the replyid, which gives 5 and 6.
    EXPECT_EQ(
        Admin().Rows("SELECT " + expression->GetSqlExpression(userTable) + " FROM " + table + " ORDER BY replyid"),
        (std::vector<std::string>{"No. 5", "No. 6"}));
    EXPECT_FALSE(userTable);
    // The user goes again, so that alice is not left in the table for later tests.
    Admin().Exec("DELETE FROM " + Db() + ".security");
}

TEST_F(FormFieldExpressionsTest, ACopyKeepsOnlyThePartsWhoseFieldsWereCopied) {
    auto source = expressions->CreateExpression();
    source->UpdateWithXml(Document(Part(name, "N ", "") + Part(photo, "P ", "") + Part(created, "C ", "")));
    const long copyForm = InsertForm(**visit, "People copy");
    FormFieldRows fields(**visit);
    // The copied form gets fields for name and created only. Each points back to its source
    // through copiedformfieldid, and photo has no counterpart.
    const long nameCopy = fields.Add(copyForm, "text", "Name", "copiedformfieldid = " + N(name));
    const long createdCopy = fields.Add(copyForm, "created", "Created", "copiedformfieldid = " + N(created));

    const auto copy = expressions->CopyExpression(source->FormFieldExpressionId(), copyForm);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->FormFieldExpressionId(), source->FormFieldExpressionId());
    // The kept parts name the new form and its own fields. Sequence numbers are carried over and
    // not closed up: photo held 1, so the copy has 0 and 2.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(formfeatureid, ':', formfieldid, ':', prefix, ':', sequence) FROM " + Db() +
                             ".formfieldexpressionfield WHERE formfieldexpressionid = " +
                             N(copy->FormFieldExpressionId()) + " ORDER BY sequence"),
                ElementsAre(N(copyForm) + ":" + N(nameCopy) + ":N :0", N(copyForm) + ":" + N(createdCopy) + ":C :2"));
    // Copying leaves the source with all three parts.
    EXPECT_EQ(Parts(source->FormFieldExpressionId()).size(), 3u);
}

TEST_F(FormFieldExpressionsTest, TheServiceIsOnePerFormsServiceUntilItsShutDown) {
    auto forms = Forms(**visit);
    // SetUp asked for the service through its own Forms call, so equal pointers show that both
    // calls reach the same service object.
    EXPECT_EQ(forms->FormFieldExpressions(), expressions);
    forms->ShutDown();
    // After ShutDown the accessor gives null instead of making a new service, so a caller that may
    // run that late has to test the pointer.
    EXPECT_EQ(forms->FormFieldExpressions(), nullptr);
}

TEST(RecordLinkValidationFldTest, APostedPairStartsUnpricedAndNotTheDefault) {
    RecordLinkValidationFld link;
    link.Configure(12, 345, true);
    EXPECT_EQ(link.FormId(), 12);
    EXPECT_EQ(link.RecordId(), 345);
    EXPECT_TRUE(link.Selected());
    EXPECT_FALSE(link.IsDefault());
    EXPECT_EQ(link.Price(), platform::Currency{});
    link.IsDefault(true);
    // The scaled form counts ten-thousandths: 12345 stands for 1.2345, as the last check reads it
    // back.
    link.Price(platform::Currency::FromScaled(12345));
    link.Configure(13, 1, false);
    EXPECT_TRUE(link.IsDefault()); // a second Configure sets only the pair and its selection
    EXPECT_EQ(link.Price().ToDouble(), 1.2345);
}

} // namespace
} // namespace wq::test
