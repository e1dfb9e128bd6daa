// A form field's change of type on the root site: the record-table columns and indexes of each pair of types (SHOW
// COLUMNS and SHOW INDEX), the values the records keep, the link rows, options and references the old type leaves,
// the query fields it united with others, and the refusals that change nothing (an unknown type, a column made by
// hand); two changes of one field run one after the other.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/QueryDefinitionRows.h"
#include "tests/support/SchemaProbe.h"
#include "tests/support/StatementLog.h"

#include "core/features/FeatureTypes.h"
#include "core/templates/FormTemplateEnums.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// TypeOf and FieldIndexes ask the server over the admin connection, not through the visit, so a
// check sees what is stored even if an object of the visit still holds an older state.
class FieldTypeChangeTest : public FormFixtureTest {
protected:
    // The record table's columns of the field ("<id>" for field_<id>) as "name|type|default|null".
    static std::vector<std::string> FieldColumns(long formId, long fieldId) {
        std::vector<std::string> columns;
        const std::string name = "field_" + N(fieldId);
        for (std::string column : SchemaProbe().Columns(Db(), "form_" + N(formId))) {
            // The character after the id is part of the match: "|" ends the name of the main
            // column, "_" starts a companion such as field_17_filesize. A bare prefix test would
            // give field 1 the columns of field 17 as well.
            if (column.starts_with(name + "|") || column.starts_with(name + "_")) {
                // Cutting off the real name makes the result independent of the id, so
                // "field_17_filesize|double|-1|NO" becomes "<id>_filesize|double|-1|NO" and the
                // tables of expectations can be constants.
                columns.push_back("<id>" + column.substr(name.size()));
            }
        }
        return columns;
    }
    // The names of the record table's indexes on the field's columns.
    static std::vector<std::string> FieldIndexes(long formId, long fieldId) {
        // The statistics view has one row per indexed column, hence DISTINCT. The backslash keeps
        // the underscore after "field" literal, since LIKE would otherwise take it for any one
        // character.
        return Admin().Rows("SELECT DISTINCT index_name FROM information_schema.statistics WHERE table_schema = '" +
                            Db() + "' AND table_name = 'form_" + N(formId) + "' AND column_name LIKE 'field\\_" +
                            N(fieldId) + "%' ORDER BY index_name");
    }
    static std::string TypeOf(long fieldId) {
        return Admin().Scalar("SELECT type FROM " + Db() + ".formfield WHERE formfieldid = " + N(fieldId));
    }
    static void Change(wq::Visit& visit, long fieldId, const std::string& type) {
        // The field is asked for anew on each call, so a test that changes the same field twice
        // goes through GetField2 again and does not reuse an object from before the first change.
        Forms(visit)->GetField2(fieldId)->ChangeType(type);
    }
};

// Each pair gets a field of its own in one shared form. Columns are looked up by field id, so what
// an earlier case did to the table does not show in a later one.
TEST_F(FieldTypeChangeTest, TheColumnsFollowTheNewType) {
    struct Case {
        const char* from;
        const char* to;
        // The lists are compared in order, so columns stand as the table has them, the main column
        // before its companions. An empty list means that no column named after the field may be
        // left.
        std::vector<std::string> columns;
        std::vector<std::string> indexes;
    };
    // The pairs cover a column modified in place (text to memo), companions added (text to image)
    // or dropped (file to text), and a column that appears or goes altogether. A created field has
    // no field_<id> column, so created to date must add one and email to created must remove it.
    const std::vector<Case> cases = {
        {"text", "memo", {"<id>|longtext|''|NO"}, {}},
        {"text", "integer", {"<id>|int(11)|0|NO"}, {}},
        {"integer", "currency", {"<id>|decimal(17,2)|0.00|NO"}, {}},
        {"text", "formlink", {"<id>|int(11)|0|NO", "<id>_targetformid|int(11)|0|NO"}, {"<id>_targetformid_idx"}},
        {"formlink", "text", {"<id>|varchar(255)|''|NO"}, {}},
        {"formlink", "multiformlink", {}, {}},
        {"multiformlink", "productfamily", {}, {}},
        {"multiformlink", "date", {"<id>|datetime|'1000-01-01 00:00:00'|NO"}, {}},
        {"text",
         "image",
         {"<id>|varchar(255)|''|NO", "<id>_filesize|double|-1|NO", "<id>_filetype|varchar(20)|''|NO"},
         {}},
        {"file", "text", {"<id>|varchar(255)|''|NO"}, {}},
        {"created", "date", {"<id>|datetime|'1000-01-01 00:00:00'|NO"}, {}},
        {"email", "created", {}, {}},
    };
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Columns");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        const long field = AddField(*visit, form, c.from, c.from);
        ASSERT_GT(field, 0) << SiteDatabaseFixture::ErrorReports();
        Change(*visit, field, c.to);
        // The cases share one visit, so the loop ends here when it has shut down; later cases
        // would only repeat the failure of this one.
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_EQ(TypeOf(field), c.to);
        // The row and the object must agree: TypeOf reads the table, while this asks the visit
        // that made the change and would show a field still carrying the old type.
        EXPECT_EQ(Forms(*visit)->GetField2(field)->FieldType(), c.to);
        EXPECT_THAT(FieldColumns(form, field), ElementsAreArray(c.columns));
        std::vector<std::string> indexes;
        for (const std::string& index : FieldIndexes(form, field)) {
            // Index names start with the column name, so the same cut applies:
            // "field_17_targetformid_idx" is compared as "<id>_targetformid_idx".
            indexes.push_back("<id>" + index.substr(("field_" + N(field)).size()));
        }
        EXPECT_THAT(indexes, ElementsAreArray(c.indexes));
    }
}

// Three conversions with different sources are checked on the same two records: a text read as a
// number, a float narrowed to two decimals, and a value that had no column of its own before the
// change.
TEST_F(FieldTypeChangeTest, TheRecordsKeepTheirValues) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Values");
    const long number = AddField(*visit, form, "text", "Number");
    const long amount = AddField(*visit, form, "float", "Amount");
    const long created = AddField(*visit, form, "created", "Created");
    const long first = AddRecord(*visit, form, {{number, "42"}, {amount, "12.5"}});
    // The second record holds the awkward values: a text that is no number, and an amount that is
    // set by SQL below because it has to be out of range for the later type.
    const long second = AddRecord(*visit, form, {{number, "abc"}});
    ASSERT_GT(second, 0) << SiteDatabaseFixture::ErrorReports();
    // Beyond what a currency column holds.
    Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(amount) + " = 1e18 WHERE replyid = " + N(second));
    Change(*visit, number, "integer");
    Change(*visit, amount, "currency");
    // Until this change the field has no column of its own; its value is the record's own created
    // column. The change must therefore add a column and fill it for the records that already
    // exist.
    Change(*visit, created, "date");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Numbers stay numbers in the integer column; a text that is none takes the server's conversion.
    EXPECT_EQ(RecordColumn(form, first, "field_" + N(number)), "42");
    EXPECT_EQ(RecordColumn(form, second, "field_" + N(number)), "0");
    EXPECT_EQ(RecordColumn(form, first, "field_" + N(amount)), "12.50");
    // 1e18 is cut to a limit rather than refused. The limit expected here is lower than
    // 999999999999999.99, the largest value of a decimal(17,2), so clamping by the column alone
    // would not give this result.
    EXPECT_EQ(RecordColumn(form, second, "field_" + N(amount)), "922337203685477.58");
    for (const long record : {first, second}) {
        // Both records are compared with their own created value. A new column left at its default
        // would read 1000-01-01 00:00:00 and fail here.
        EXPECT_EQ(RecordColumn(form, record, "field_" + N(created)), RecordColumn(form, record, "created"));
    }
}

// A FULLTEXT index can stand only on character columns. It has to go before a column becomes an
// INT, but it can stay when VARCHAR turns into LONGTEXT, and dropping it there would lose the
// index for nothing.
TEST_F(FieldTypeChangeTest, AQueryIndexGoesOnlyForAKindThatIsNoText) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Indexed");
    const long toNumber = AddField(*visit, form, "text", "To number");
    const long toMemo = AddField(*visit, form, "text", "To memo");
    for (const long field : {toNumber, toMemo}) {
        // The index is made by hand under the name field_<id>_qi1, the name that the DROP INDEX
        // expected below must carry.
        Admin().Exec("ALTER TABLE " + Table(form) + " ADD FULLTEXT INDEX field_" + N(field) + "_qi1(field_" + N(field) +
                     ")");
    }
    AddRecord(*visit, form, {{toNumber, "7"}});
    {
        // The log is opened after the hand-made ALTER statements above, so the two counted below
        // are those of the type change.
        StatementLog log(Admin());
        Change(*visit, toNumber, "integer");
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        const auto alters = log.Statements("ALTER");
        // The count is asserted, not just expected, because the next two checks index into the
        // list. Their order matters: the server would refuse to modify the column to INT while the
        // full-text index still covers it.
        ASSERT_EQ(alters.size(), 2u);
        EXPECT_THAT(alters[0], ::testing::HasSubstr("DROP INDEX field_" + N(toNumber) + "_qi1"));
        EXPECT_THAT(alters[1], ::testing::HasSubstr("MODIFY field_" + N(toNumber) + " INT"));
    }
    Change(*visit, toMemo, "memo");
    EXPECT_THAT(FieldIndexes(form, toNumber), IsEmpty());
    EXPECT_THAT(FieldIndexes(form, toMemo), ElementsAre("field_" + N(toMemo) + "_qi1"));
    // Text to integer without a query index: no index to drop, nothing fails.
    const long plain = AddField(*visit, form, "text", "Plain");
    Change(*visit, plain, "integer");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(TypeOf(plain), "integer");
}

// The link moves from a column of the record table to rows of formlink. Of the three records two
// have a link, so two rows are expected, whatever was in formlink before.
TEST_F(FieldTypeChangeTest, ASingleLinkBecomesOneLinkRowPerRecord) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Links");
    const long link =
        AddField(*visit, form, "formlink", "Customer", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long linked = AddRecord(*visit, form, {{link, N(targetRecords[0])}});
    const long other = AddRecord(*visit, form, {{link, N(targetRecords[1])}});
    AddRecord(*visit, form); // no link: no row
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // A row left by an earlier, interrupted change: it must not be doubled.
    Admin().Exec("INSERT INTO " + Db() + ".formlink(formfieldid, srcrecordid, objrecordid, objformid) VALUES(" +
                 N(link) + ", " + N(linked) + ", " + N(targetRecords[0]) + ", " + N(target) + ")");
    // Each row is written as "source>linked@form", so record 5 linked to record 7 of form 3 reads
    // "5>7@3". Sorting by source record gives the order in which the records were added.
    const auto rows = [&] {
        return Admin().Rows("SELECT CONCAT(srcrecordid, '>', objrecordid, '@', objformid) FROM " + Db() +
                            ".formlink WHERE formfieldid = " + N(link) + " ORDER BY srcrecordid");
    };
    Change(*visit, link, "multiformlink");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The first pair already has a row when the change starts. A plain copy of the column into
    // formlink would give three rows here; exactly one per linked record is allowed.
    const std::vector<std::string> expected = {N(linked) + ">" + N(targetRecords[0]) + "@" + N(target),
                                               N(other) + ">" + N(targetRecords[1]) + "@" + N(target)};
    EXPECT_THAT(rows(), ElementsAreArray(expected));
    EXPECT_THAT(FieldColumns(form, link), IsEmpty());
    // Between the two multiple-link types the rows stay; to a type with a column they go.
    Change(*visit, link, "productfamily");
    EXPECT_THAT(rows(), ElementsAreArray(expected));
    Change(*visit, link, "text");
    EXPECT_THAT(rows(), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Two kinds of leftovers are checked: option rows that belong to the changed field itself, and
// references to it held in the row of another field.
TEST_F(FieldTypeChangeTest, TheRowsOfTheOldTypeGo) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Dependants");
    const long colour = AddField(*visit, form, "ddloption", "Colour");
    const long size = AddField(*visit, form, "ddloption", "Size");
    const long kind = AddField(*visit, form, "itemtype", "Kind");
    const long count = AddField(*visit, form, "integer", "Count");
    // This field is never changed itself. It only names kind as its item type field and count as
    // its quantity field, and so shows whether a change reaches the rows that refer to the changed
    // field.
    const long user = AddField(*visit, form, "formlink", "User", [&](wqFormField& f) {
        f.TargetFormItemTypeFieldId(kind);
        f.TargetFormQuantityFieldId(count);
    });
    for (const long field : {colour, size}) {
        Forms(*visit)->GetField2(field)->CreateOption("red", 1);
        Forms(*visit)->GetField2(field)->CreateOption("blue", 2);
    }
    const auto options = [&](long field) {
        return Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formfieldoption WHERE formfieldid = " + N(field));
    };
    // Drop-down and radio fields both work with options, so the two rows must survive this change,
    // whereas the change to text next to it leaves nothing that could use them.
    Change(*visit, colour, "radiooption");
    Change(*visit, size, "text");
    EXPECT_EQ(options(colour), "2");
    EXPECT_EQ(options(size), "0");
    Change(*visit, kind, "text");
    // Integer to float stays within numbers, and still the quantity reference is expected to be
    // cleared. The reference depends on the exact type, not on the field merely holding a number.
    Change(*visit, count, "float");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(targetformitemtypefieldid, ':', targetformquantityfieldid) FROM " + Db() +
                             ".formfield WHERE formfieldid = " + N(user)),
              "0:0");
}

// Only a query field with sources in more than one table group is affected. Title is fed by both
// forms and goes; Alone has a single source and stays, although its source field changes type in
// the same way.
TEST_F(FieldTypeChangeTest, TheQueryFieldsThatUniteTheFieldWithOthersGo) {
    auto visit = FormVisit();
    const long a = InsertForm(*visit, "Union A");
    const long b = InsertForm(*visit, "Union B");
    const long aTitle = AddField(*visit, a, "text", "Title A");
    const long aAlone = AddField(*visit, a, "text", "Alone");
    const long bTitle = AddField(*visit, b, "text", "Title B");
    const long query = visit->Features()->InsertFeature2(FormTemplateComponent, "United", 0, 0, false);
    QueryDefinitionRows rows(*visit);
    // The two forms sit in separate table groups, 1 and 2, which is what makes Title a union of
    // two fields.
    const long tableA = rows.Table(query, rows.TableGroup(query, 1), QuerySrcTableTypeForm, a);
    const long tableB = rows.Table(query, rows.TableGroup(query, 2), QuerySrcTableTypeForm, b);
    const long title = rows.Field(query, "Title", 1);
    const long alone = rows.Field(query, "Alone", 2);
    rows.Source(tableA, aTitle, title);
    rows.Source(tableB, bTitle, title);
    rows.Source(tableA, aAlone, alone);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    Change(*visit, aTitle, "memo");
    Change(*visit, aAlone, "memo");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Admin().Rows("SELECT title FROM " + Db() + ".formtemplatefield WHERE featureid = " + N(query)),
                ElementsAre("Alone"));
    // Besides the source of the changed field, the source row of bTitle must be gone too, though
    // that field kept its type. Otherwise it would point at a query field that no longer exists.
    EXPECT_THAT(Admin().Rows("SELECT srcfieldid FROM " + Db() + ".queryfieldsrc WHERE queryfieldid IN(" + N(title) +
                             ", " + N(alone) + ")"),
                ElementsAre(N(aAlone)));
}

// Each case gives the error number and the type afterwards. Error 0 stands for a call that raises
// nothing, which covers two different outcomes: text to text does nothing, while the last case
// really changes the type.
TEST_F(FieldTypeChangeTest, ARefusedChangeChangesNothing) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Refusals");
    const long text = AddField(*visit, form, "text", "Text");
    const long created = AddField(*visit, form, "created", "Created");
    const long same = AddField(*visit, form, "created", "Created too");
    // A column made by hand where the new type would add one; one of the new type's shape is taken as it is.
    Admin().Exec("ALTER TABLE " + Table(form) + " ADD COLUMN field_" + N(created) + " VARCHAR(5)");
    Admin().Exec("ALTER TABLE " + Table(form) + " ADD COLUMN field_" + N(same) + " DATETIME");
    struct Case {
        long field;
        const char* type;
        long error;
        const char* typeAfter;
    };
    const Case cases[] = {
        {text, "nosuchtype", 5, "text"}, {text, "", 5, "text"},     {text, "text", 0, "text"},
        {created, "date", 5, "created"}, {same, "date", 0, "date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " for " + N(c.field));
        // The shape is taken afresh for each case, before the call, so a difference can only come
        // from that one change.
        const auto before = SchemaProbe().Shape(Db());
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] { Change(*visit, c.field, c.type); }), c.error);
        EXPECT_EQ(TypeOf(c.field), c.typeAfter);
        // The last case is left out because it succeeds. For the others neither an ALTER nor an
        // UPDATE may be sent, so the checks must come before the first write; undoing a write
        // afterwards would not pass.
        if (c.field != same) {
            EXPECT_THAT(log.Statements("ALTER"), IsEmpty());
            EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
            EXPECT_EQ(SchemaProbe().Shape(Db()), before);
        }
    }
    // The hand-made column keeps its NULL default and stays nullable. A date column added by the
    // change itself would read '1000-01-01 00:00:00' and NO, as in the table of types above.
    EXPECT_THAT(FieldColumns(form, same), ElementsAre("<id>|datetime|NULL|YES"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The test plays the first change by hand: it takes the lock, sets the type as that change would,
// and releases the lock while a real change waits in a second thread.
TEST_F(FieldTypeChangeTest, TwoChangesOfOneFieldRunInTurn) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "In turn");
    const long field = AddField(*visit, form, "text", "Field");
    ASSERT_GT(field, 0) << SiteDatabaseFixture::ErrorReports();
    // Another change holds the field's lock: this one waits for it, then finds the type that change left.
    const std::string lock = "'wq_fieldtype_" + N(site) + "_" + N(field) + "'";
    // A GET_LOCK lock belongs to its connection, and only that connection can release it. The lock
    // therefore needs a connection of its own, used again for RELEASE_LOCK below.
    AdminConnection other;
    ASSERT_EQ(other.Scalar("SELECT GET_LOCK(" + lock + ", 5)"), "1");
    // The waiting change works on a visit of its own, created inside the thread, so the two
    // threads share no visit.
    std::thread waiting([&] {
        auto second = FormVisit();
        Change(*second, field, "memo");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(TypeOf(field), "text");
    // Only the field row is set, and the column deliberately remains varchar(255). A waiting
    // change that still went by the type it saw before the lock would turn it into longtext, which
    // the last check would show.
    other.Exec("UPDATE " + Db() + ".formfield SET type = 'memo' WHERE formfieldid = " + N(field));
    other.Scalar("SELECT RELEASE_LOCK(" + lock + ")");
    // The join must come before the checks: until the thread has ended, its change may still be
    // running.
    waiting.join();
    EXPECT_EQ(TypeOf(field), "memo");
    // The waiting change found the type already set: it altered nothing.
    EXPECT_THAT(FieldColumns(form, field), ElementsAre("<id>|varchar(255)|''|NO"));
}

} // namespace
} // namespace wq::test
