// The record-table columns of field types: definitions and names by type, the columns a new field of each type
// brings (in one ALTER TABLE, none for the types without a column), an existing column refused with the table as it
// was, the file columns following a type change, the file-name expression run by the server, and the removal of
// multi-form link rows (no DELETE without link fields).
#include "tests/core/forms/FormsFixture.h"

#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class FormColumnsTest : public FormsTest {
protected:
    // The record table's columns that the field brings ("field_<id>" and its companions), "<id>" standing for the id.
    static std::vector<std::string> FieldColumns(long formId, long fieldId) {
        std::vector<std::string> columns;
        const std::string name = "field_" + N(fieldId);
        for (std::string column : SchemaProbe().Columns(Db(), Table(formId))) {
            // A name must be followed by "|" or "_" to count, so field 1 does not pick up the
            // columns of field 17.
            if (column.starts_with(name + "|") || column.starts_with(name + "_")) {
                columns.push_back("<id>" + column.substr(name.size()));
            }
        }
        return columns;
    }
};

// The functions checked here are static and work from the type name alone, so no visit, form or
// field is set up.
TEST_F(FormColumnsTest, DefinitionsAndNamesFollowTheType) {
    struct Case {
        const char* type;
        const char* definition;
        const char* main; // the column names of sub-columns 0, 1 and 2 of field 17
        const char* size;
        const char* kind;
    };
    // The definition and the name are answered separately. A multiformlink still gets the fallback
    // definition VARCHAR(255), though its column name is the word NULL, and a username has that
    // definition while its name is userid. A definition is therefore no sign that the type has a
    // column.
    const Case cases[] = {
        {"integer", "INT DEFAULT 0 NOT NULL", "field_17", "field_17", "field_17"},
        {"ddloption", "INT DEFAULT 0 NOT NULL", "field_17", "field_17", "field_17"},
        {"formlink", "INT DEFAULT 0 NOT NULL", "field_17", "field_17", "field_17"},
        {"oauthtoken", "INT DEFAULT 0 NOT NULL", "field_17", "field_17", "field_17"},
        {"timespan", "VARCHAR(35) DEFAULT '' NOT NULL", "field_17", "field_17", "field_17"},
        {"boolean", "BOOL DEFAULT 0 NOT NULL", "field_17", "field_17", "field_17"},
        {"float", "DOUBLE DEFAULT 0 NOT NULL", "field_17", "field_17", "field_17"},
        {"dhtml", "LONGTEXT DEFAULT '' NOT NULL", "field_17", "field_17", "field_17"},
        {"currency", "DECIMAL(17,2) DEFAULT 0.00 NOT NULL", "field_17", "field_17", "field_17"},
        {"date", "DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL", "field_17", "field_17", "field_17"},
        {"email", "VARCHAR(100) DEFAULT '' NOT NULL", "field_17", "field_17", "field_17"},
        {"text", "VARCHAR(255) DEFAULT '' NOT NULL", "field_17", "field_17", "field_17"},
        {"file", "VARCHAR(255) DEFAULT '' NOT NULL", "field_17", "field_17_filesize", "field_17_filetype"},
        {"image", "VARCHAR(255) DEFAULT '' NOT NULL", "field_17", "field_17_filesize", "field_17_filetype"},
        {"creationip", "VARCHAR(255) DEFAULT '' NOT NULL", "field_17", "field_17", "field_17"},
        {"recordid", "INT DEFAULT 0 NOT NULL", "replyid", "replyid", "replyid"},
        {"username", "VARCHAR(255) DEFAULT '' NOT NULL", "userid", "userid", "userid"},
        {"created", "VARCHAR(255) DEFAULT '' NOT NULL", "created", "created", "created"},
        {"edithash", "VARCHAR(255) DEFAULT '' NOT NULL", "edithash", "edithash", "edithash"},
        {"updatedby", "VARCHAR(255) DEFAULT '' NOT NULL", "updatedby", "updatedby", "updatedby"},
        {"multiformlink", "VARCHAR(255) DEFAULT '' NOT NULL", "NULL", "NULL", "NULL"},
        {"productfamily", "VARCHAR(255) DEFAULT '' NOT NULL", "NULL", "NULL", "NULL"},
        {"", "VARCHAR(255) DEFAULT '' NOT NULL", "field_17", "field_17", "field_17"},
        {"int,boolean", "VARCHAR(255) DEFAULT '' NOT NULL", "field_17", "field_17", "field_17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(wqForms::GetColumnDefinition(c.type), c.definition);
        EXPECT_EQ(wqForms::GetFieldColumnName(17, c.type, 0), c.main);
        EXPECT_EQ(wqForms::GetFieldColumnName(17, c.type, 1), c.size);
        EXPECT_EQ(wqForms::GetFieldColumnName(17, c.type, 2), c.kind);
        // Only 1 and 2 select a companion, and only for file and image. Any other sub-column, here
        // 7, falls back to the main name, so a wrong number gives no error.
        EXPECT_EQ(wqForms::GetFieldColumnName(17, c.type, 7), c.main);
    }
    // The classification behind them.
    for (const char* type : {"created", "updated", "username", "viewhash", "edithash", "updatedby"}) {
        EXPECT_TRUE(wqForms::IsSystemColumnType(type)) << type;
        EXPECT_FALSE(wqForms::HasRecordColumn(type)) << type;
    }
    // Having no column of its own does not make a type a system type: recordid reads replyid and
    // still answers false to both questions.
    for (const char* type : {"multiformlink", "productfamily", "undefined", "recordid"}) {
        EXPECT_FALSE(wqForms::IsSystemColumnType(type)) << type;
        EXPECT_FALSE(wqForms::HasRecordColumn(type)) << type;
    }
    // The comparison is case-sensitive. "Created" with a capital is not the system type created,
    // and is treated like an unknown name that gets a value column.
    for (const char* type : {"text", "formlink", "creationreferer", "Created"}) {
        EXPECT_FALSE(wqForms::IsSystemColumnType(type)) << type;
        EXPECT_TRUE(wqForms::FieldTypeHasValueColumn(type)) << type;
    }
}

// The fields are all added to one form, one after the other, so the sequence numbers checked at
// the end count up over the whole table of cases.
TEST_F(FormColumnsTest, ANewFieldGetsTheColumnsOfItsTypeInOneStatement) {
    struct Case {
        const char* type;
        std::vector<std::string> columns;
    };
    const std::vector<Case> cases = {
        {"integer", {"<id>|int(11)|0|NO"}},
        {"timespan", {"<id>|varchar(35)|''|NO"}},
        {"boolean", {"<id>|tinyint(1)|0|NO"}},
        {"float", {"<id>|double|0|NO"}},
        {"memo", {"<id>|longtext|''|NO"}},
        {"currency", {"<id>|decimal(17,2)|0.00|NO"}},
        {"date", {"<id>|datetime|'1000-01-01 00:00:00'|NO"}},
        {"email", {"<id>|varchar(100)|''|NO"}},
        {"text", {"<id>|varchar(255)|''|NO"}},
        {"file", {"<id>|varchar(255)|''|NO", "<id>_filesize|double|-1|NO", "<id>_filetype|varchar(20)|''|NO"}},
        {"image", {"<id>|varchar(255)|''|NO", "<id>_filesize|double|-1|NO", "<id>_filetype|varchar(20)|''|NO"}},
        {"formlink", {"<id>|int(11)|0|NO", "<id>_targetformid|int(11)|0|NO"}},
        {"multiformlink", {}},
        {"productfamily", {}},
        {"recordid", {}},
        {"username", {}},
        {"created", {}},
        {"undefined", {}},
    };
    auto visit = FormsVisit();
    const long formId = InsertForm(*visit);
    FormFieldRows fields(*visit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A new log for each case keeps the count to the field being added; the ALTER statements
        // of earlier cases would otherwise add up.
        StatementLog log(Admin());
        const long fieldId = fields.Add(formId, c.type, c.type);
        ASSERT_GT(fieldId, 0) << ErrorLog();
        EXPECT_THAT(FieldColumns(formId, fieldId), ElementsAreArray(c.columns));
        // A file brings three columns and a formlink two, yet one statement is the limit. With one
        // ALTER per column, a failure halfway would leave a field with only part of its columns.
        EXPECT_THAT(log.Statements("ALTER"), SizeIs(c.columns.empty() ? 0 : 1));
    }
    // The first and the last case have the numbers 1 and 18, so fields without a column, such as
    // multiformlink and created, take a place in the sequence like the others.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(type, ':', sequence) FROM " + Db() +
                             ".formfield WHERE type IN ('integer', 'undefined') ORDER BY sequence"),
                ElementsAre("integer:1", "undefined:18"));
}

// Two situations are refused: all columns exist already (the image field), or only one companion
// does. In the second, the missing main and size columns must not be added either.
TEST_F(FormColumnsTest, AnExistingColumnIsRefusedAndTheTableStaysAsItWas) {
    auto visit = FormsVisit();
    const long formId = InsertForm(*visit);
    FormFieldRows fields(*visit);
    const long image = fields.Add(formId, "image", "Picture");
    // A file field whose type column some earlier change left behind.
    const long file = 91000;
    Admin().Exec("ALTER TABLE " + Db() + "." + Table(formId) + " ADD COLUMN field_91000_filetype VARCHAR(5)");
    const std::vector<std::string> before = SchemaProbe().Shape(Db());
    for (const auto& [fieldId, type] : {std::pair{image, "image"}, std::pair{file, "file"}}) {
        SCOPED_TRACE(type);
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] { Forms(*visit)->AddFieldColumns(formId, fieldId, type); }), 5);
        // No ALTER at all may be sent. The existing columns must be looked up first, because
        // relying on the server's own duplicate error would show a statement here.
        EXPECT_THAT(log.Statements("ALTER"), IsEmpty());
        EXPECT_FALSE(visit->IsShutDown());
    }
    EXPECT_EQ(SchemaProbe().Shape(Db()), before);
    // Ids that name no table or column.
    EXPECT_EQ(ErrorNumberOf([&] { Forms(*visit)->AddFieldColumns(0, 5, "text"); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { Forms(*visit)->AddFileColumns(formId, -1, "file"); }), 5);
}

TEST_F(FormColumnsTest, TheFileColumnsFollowAChangeFromImageToTextAndBack) {
    auto visit = FormsVisit();
    const long formId = InsertForm(*visit);
    const long image = FormFieldRows(*visit).Add(formId, "image", "Picture");
    // The size 120 and the type png differ from the column defaults, so the later check can tell
    // whether the old companions survived or new ones were made.
    Admin().Exec("INSERT INTO " + Db() + "." + Table(formId) + "(field_" + N(image) + ", field_" + N(image) +
                 "_filesize, field_" + N(image) + "_filetype) VALUES('../1/records/1/a.png', 120, 'png')");
    auto forms = Forms(*visit);

    // The type passed in is the new one. For a type without companions the call drops the size and
    // type columns and leaves the main column with its value.
    forms->AddFileColumns(formId, image, "text");
    EXPECT_THAT(FieldColumns(formId, image), ElementsAre("<id>|varchar(255)|''|NO"));
    forms->AddFileColumns(formId, image, "image");
    EXPECT_THAT(FieldColumns(formId, image), ElementsAre("<id>|varchar(255)|''|NO", "<id>_filesize|double|-1|NO",
                                                         "<id>_filetype|varchar(20)|''|NO"));
    // The path is still there, but size and type come back as the defaults -1 and an empty text.
    // Going to text and back loses the 120 and the png for good.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(field_" + N(image) + ", '|', field_" + N(image) + "_filesize, '|', field_" +
                             N(image) + "_filetype) FROM " + Db() + "." + Table(formId)),
                ElementsAre("../1/records/1/a.png|-1|"));
    {
        StatementLog log(Admin());
        // File and image share the same companions, so columns that are already there are kept
        // without an error. This is where AddFileColumns differs from AddFieldColumns, which
        // refuses them.
        forms->AddFileColumns(formId, image, "file");
        forms->AddFileColumns(formId, 91001, "text"); // no such columns: nothing to drop
        EXPECT_THAT(log.Statements("ALTER"), IsEmpty());
    }
    EXPECT_FALSE(visit->IsShutDown()) << ErrorLog();
}

// The expression finds the last slash by reversing the text. For 'a/b/c.pdf' the reversed text has
// its first slash at position 6, so RIGHT takes 5 characters and gives c.pdf.
TEST_F(FormColumnsTest, TheFileNameExpressionRunsOnTheServer) {
    const std::string sql = wqForms::GetFileNameSql("t.p");
    EXPECT_EQ(sql, "CASE WHEN INSTR(t.p, '/') > 0 THEN RIGHT(t.p, INSTR(REVERSE(t.p), '/') - 1) ELSE '' END ");
    // The brackets make an empty result visible. A path without a slash gives an empty name, not
    // the path itself; '../x/' has its slash at position 1 of the reversed text, so 0 characters
    // remain.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT('[', " + sql +
                             ", ']') FROM (SELECT 1 AS n, 'a/b/c.pdf' AS p UNION ALL SELECT 2, 'c.pdf' UNION ALL "
                             "SELECT 3, '../x/' UNION ALL SELECT 4, '/sp ace.txt') t ORDER BY n"),
                ElementsAre("[c.pdf]", "[]", "[]", "[sp ace.txt]"));
    // The argument becomes part of the SQL text and cannot be bound as a value, so its form is
    // checked first. A column with one alias, like t.p, passes; an empty name, a leading digit,
    // two dots and quoting are refused.
    for (const char* hostile : {"p) OR 1=1 --", "p; DROP TABLE form", "", "1p", "a.b.c", "`p`"}) {
        EXPECT_EQ(ErrorNumberOf([&] { wqForms::GetFileNameSql(hostile); }), 5) << hostile;
    }
}

TEST_F(FormColumnsTest, MultiFormLinksGoBySourceAndLinkedRecordAndWithoutLinkFieldsNoDeleteIsSent) {
    auto visit = FormsVisit();
    const long orders = InsertForm(*visit, "Orders");
    const long products = InsertForm(*visit, "Products");
    const long plain = InsertForm(*visit, "Plain");
    FormFieldRows fields(*visit);
    fields.Add(plain, "text", "Name");
    const long items = fields.Add(orders, "multiformlink", "Items", "targetformfeatureid = " + N(products));
    const long family = fields.Add(orders, "productfamily", "Family", "targetformfeatureid = " + N(products));
    // This link leads from Plain to Plain and has nothing to do with orders or products. Its row
    // 5>7 uses the same record numbers as a row of items, so a delete that looked at record ids
    // alone would take it too.
    const long other = fields.Add(plain, "multiformlink", "Unrelated", "targetformfeatureid = " + N(plain));
    const auto links = [&] {
        return Admin().Rows("SELECT CONCAT(formfieldid, ':', srcrecordid, '>', objrecordid) FROM " + Db() +
                            ".formlink ORDER BY formfieldid, srcrecordid, objrecordid");
    };
    // Each case deletes rows, so the five links are put back before it and every case starts from
    // the same state.
    const auto reset = [&] {
        Admin().Exec("DELETE FROM " + Db() + ".formlink");
        Admin().Exec("INSERT INTO " + Db() + ".formlink(formfieldid, srcrecordid, objrecordid) VALUES(" + N(items) +
                     ", 5, 7), (" + N(items) + ", 6, 7), (" + N(items) + ", 5, 8), (" + N(family) + ", 5, 9), (" +
                     N(other) + ", 5, 7)");
    };
    const std::string i = N(items), f = N(family), o = N(other);
    struct Case {
        const char* what;
        long form, record;
        std::vector<std::string> left;
    };
    // The form decides the side. For orders, record 5 is a source, and the rows 5>7, 5>8 and 5>9
    // go. For products, record 7 is the linked one, and 5>7 and 6>7 go. Zero and -1 are no record
    // ids and take the links of the whole form.
    const Case cases[] = {
        {"one source record", orders, 5, {i + ":6>7", o + ":5>7"}},
        {"one linked record", products, 7, {i + ":5>8", f + ":5>9", o + ":5>7"}},
        {"the whole source form", orders, 0, {o + ":5>7"}},
        {"the whole linked form", products, -1, {o + ":5>7"}},
    };
    auto forms = Forms(*visit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        forms->DeleteMultiFormLinks(c.form, c.record);
        EXPECT_THAT(links(), ElementsAreArray(c.left));
    }

    // A form with no link fields and none pointing at it.
    reset();
    const long lonely = InsertForm(*visit, "Lonely");
    // The log has to be opened after reset, which itself sends a DELETE and would spoil the check
    // for none.
    StatementLog log(Admin());
    // With no link fields the list of field ids is empty, and there is nothing to put into a
    // condition. Both calls must then stop before sending a statement, and the five rows stay.
    forms->DeleteRecordLinkRows(lonely, 5);
    forms->DeleteMultiFormLinks(lonely, 0);
    EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    EXPECT_THAT(links(), SizeIs(5));
    EXPECT_FALSE(visit->IsShutDown()) << ErrorLog();
}

// The column comes from the field GetField2 hands out; a double hands out the field.
struct FieldOf : wqFormField {
    long id;
    std::string type;
    FieldOf(long i, std::string t) : id(i), type(std::move(t)) {}
    long FormFieldId() override { return id; }
    std::string FieldType() override { return type; }
};
// GetFieldColumnNameById gets its field through the virtual GetField2, so overriding that one
// method is enough to run it without a visit or a database.
struct FieldsDouble : wqForms {
    std::shared_ptr<wqFormField> GetField2(long id) override {
        // Field 3 is an image, field 4 a username and any other id a text, one for each way a name
        // is formed: a companion, a fixed column of the record table, and the plain field_<id>.
        return std::make_shared<FieldOf>(id, id == 3 ? "image" : id == 4 ? "username" : "text");
    }
};

TEST_F(FormColumnsTest, AColumnByFieldIdComesFromTheLoadedField) {
    FieldsDouble forms;
    EXPECT_EQ(forms.GetFieldColumnNameById(3, 1), "field_3_filesize");
    EXPECT_EQ(forms.GetFieldColumnNameById(4, 0), "userid");
    // A text field has no companions, so asking for sub-column 2 gives the main column, as in the
    // table of names above.
    EXPECT_EQ(forms.GetFieldColumnNameById(5, 2), "field_5");
    // IsBuilt takes the method name as a string, so the compiler does not notice a renamed method;
    // these checks have to be kept in step with the names by hand.
    EXPECT_TRUE(wqForms().IsBuilt("GetField2"));
    EXPECT_TRUE(wqForms().IsBuilt("CopyForm"));
    EXPECT_TRUE(wqForms().IsBuilt("DeleteForm"));
    EXPECT_TRUE(wqForms().IsBuilt("AddFieldColumns"));
}

} // namespace
} // namespace wq::test
