// The query engine's output columns over the fixture's query: what each source type loads into a column (data and
// primitive types, titles, output types, prefixes), the SQL of its source with and without the table alias, the
// first table group that feeds a field, a column that reads nothing, a bad stored source refused with error 5, and
// the texts of record-link values.

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/QueryFixture.h"
#include "tests/support/StatementLog.h"

#include "core/forms/wqForms.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryOutputPage.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "platform/automation/Dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

// Loads output columns from stored query fields and compares what their getters give with the
// fixture's known rows. A column is built from a visit, a query field id and, where wanted, a
// table group; its row is read later, when a getter needs it, so the order of getter calls can
// matter. An id that finds nothing gives an empty column with id 0 instead of a null or an error.
// Tests that need another shape add their own query, tables and fields on the visit first. The
// later tests go on to output pages, which place instances and turn a column and its chosen
// records into SQL.
class OutputColumnTest : public QueryFixtureTest {
protected:
    // Group 0 asks for the field without naming a group, while a group that does not feed the
    // field leaves the column empty. The field gets the bare address of the visit, so the visit
    // has to stay alive as long as the column is used.
    static std::shared_ptr<FormTemplateField> Column(wq::Visit& visit, long queryFieldId, long tableGroupId = 0) {
        auto field = std::make_shared<FormTemplateField>();
        field->Configure(&visit, queryFieldId, tableGroupId);
        return field;
    }
};

TEST_F(OutputColumnTest, EachFormFieldLoadsItsTypesAndSourceSql) {
    auto visit = QueryVisit();
    // The dot is part of this string because it goes straight before a column name: table 7 gives
    // "t7.", while GetSrcTableAlias gives "t7" alone.
    const std::string alias = "t" + N(queryTable) + ".";
    struct Case {
        // Also the key into queryFields; at() throws on a title the fixture does not have, so a
        // misspelt case fails at once.
        const char* title;
        long source;
        const char* dataType;
        long primitive;
        long outputType;
        bool formLink;
    };
    // Option and user fields share primitive 1 with integers although their data types differ. The
    // text field is the one case whose output type is not the default.
    const Case cases[] = {
        {"Name", productName, "text", 2, QueryFieldOutputTypeText, false},
        {"Stock", productStock, "integer", 1, QueryFieldOutputTypeDefault, false},
        {"Price", productPrice, "currency", 4, QueryFieldOutputTypeDefault, false},
        {"Added", productAdded, "date", 3, QueryFieldOutputTypeDefault, false},
        {"Colour", productColour, "ddloption", 1, QueryFieldOutputTypeDefault, false},
        {"Owner", productOwner, "username", 1, QueryFieldOutputTypeDefault, false},
        {"Category", productCategory, "formlink", 7, QueryFieldOutputTypeDefault, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto column = Column(*visit, queryFields.at(c.title), queryGroup);
        // The expected name comes from the same function that names form columns, so this checks
        // that the column follows that naming, not how the name is spelt.
        const std::string columnName = wqForms::GetFieldColumnName(c.source, c.dataType, 0);
        EXPECT_EQ(column->QueryFieldId(), queryFields.at(c.title));
        EXPECT_EQ(column->FeatureId(), query);
        EXPECT_EQ(column->queryTableId(), queryTable);
        EXPECT_EQ(column->QueryTableType(), QuerySrcTableTypeForm);
        EXPECT_EQ(column->QueryTableSrcId(), products);
        EXPECT_EQ(column->srcFieldId(), c.source);
        EXPECT_EQ(column->SrcFieldComponentId(), FormComponent);
        EXPECT_EQ(column->SrcFieldFeatureid(), products);
        EXPECT_EQ(column->FormFieldType(), c.dataType);
        EXPECT_EQ(column->FormDataType(), c.dataType);
        EXPECT_EQ(column->PrimitiveType(), c.primitive);
        // OutputType does not load the row itself, so it has to stay below getters that do; asked
        // first, it would give the default for "Name" too.
        EXPECT_EQ(column->OutputType(), c.outputType);
        EXPECT_EQ(column->IsFormLink(), c.formLink);
        EXPECT_EQ(column->BestTitle(), c.title);
        EXPECT_TRUE(column->Show());
        EXPECT_TRUE(column->IsValidParam());
        EXPECT_EQ(column->GetSrcTableAlias(), "t" + N(queryTable));
        EXPECT_EQ(column->GetSrcTableName(), "form_" + N(products));
        EXPECT_EQ(column->GetSrcColumnSql(true), alias + columnName);
        EXPECT_EQ(column->GetSrcColumnSql(false), columnName);
    }
    auto name = Column(*visit, queryFields.at("Name"));
    EXPECT_EQ(name->Sort(), "ASC");
    EXPECT_EQ(Column(*visit, queryFields.at("Category"))->SrcFieldTargetFormFeatureId(), categories);
    // Form id and field id, each after an "f": field 8 of form 3 reads "f3f8".
    EXPECT_EQ(Column(*visit, queryFields.at("Added"))->GetFormSrcFieldSql(), "f" + N(products) + "f" + N(productAdded));
    // A user column is read from the User table here, and the name keeps that table even though no
    // alias is asked for.
    EXPECT_EQ(Column(*visit, queryFields.at("Owner"))->GetSrcFieldSql(false), "User.userid");
}

TEST_F(OutputColumnTest, AColumnWithoutIdOrSourceReadsNothing) {
    auto visit = QueryVisit();
    {
        // The log lives in its own block so that it covers the empty column alone and not the
        // insert and lookups that follow. Column is called inside it, so configuring with id 0
        // must stay silent as well.
        StatementLog log(Admin());
        auto empty = Column(*visit, 0);
        EXPECT_EQ(empty->QueryFieldId(), 0);
        EXPECT_EQ(empty->FormDataType(), "");
        EXPECT_EQ(empty->PrimitiveType(), 0);
        EXPECT_EQ(empty->BestTitle(), "");
        EXPECT_EQ(empty->GetTargetQuery(), nullptr);
        // The value is well formed; the text is empty because the column has no field behind it.
        EXPECT_EQ(empty->GetRecordLinkText("1_2"), "");
        EXPECT_THAT(log.Statements(), ::testing::IsEmpty());
    }
    // A field row that no table group feeds.
    auto db = visit->SiteDB();
    db->ExecuteQuery("INSERT INTO formtemplatefield(featureid, title) VALUES(" + N(query) + ", 'Unfed');");
    // Taken from the same connection straight after the insert, before another insert can change
    // it.
    const long unfed = static_cast<long>(db->GetLastInsertId());
    auto column = Templates(*visit).GetFirstDetailField(unfed);
    // An unfed field still gives an object, but an empty one: not even the stored title "Unfed"
    // shows.
    EXPECT_EQ(column->QueryFieldId(), 0);
    EXPECT_EQ(column->Title(), "");
    // Asked for in a group that does not feed it.
    EXPECT_EQ(Column(*visit, queryFields.at("Name"), 999999)->QueryFieldId(), 0);
}

TEST_F(OutputColumnTest, FormLinkColumnsAndTheirSql) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Links query", products, &group, &table);
    // The source id of a form link table is a form field, here orderExtras, where a form table
    // takes the id of a form.
    const long links = Templates(*visit).GetFormTemplate(q)->GetTableGroup(group)->CreateTable(
        QuerySrcTableTypeFormLink, orderExtras, 2);
    ASSERT_GT(links, 0);
    struct Case {
        long srcField;
        const char* dataType;
        long primitive;
        const char* column;
        // The title expected when the query field stores none; the two product link columns have
        // no such fallback and stay empty.
        const char* backupTitle;
    };
    const Case cases[] = {
        {FormLinkFieldSrcRecordId, "integer", 1, "srcrecordid", "Source RecordId"},
        {FormLinkFieldObjRecordId, "integer", 1, "objrecordid", "Object RecordId"},
        {FormLinkFieldProductLinkPrice, "currency", 4, "productlinkprice", ""},
        {FormLinkFieldProductLinkDefault, "boolean", 5, "productlinkdefault", ""},
        {FormLinkFieldSequence, "integer", 1, "sequence", "Sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The empty title is deliberate: it makes BestTitle fall back on the source's own.
        const long field = AddQueryField(*visit, q, group, links, c.srcField, "", 1);
        auto column = Column(*visit, field);
        EXPECT_EQ(column->QueryTableType(), QuerySrcTableTypeFormLink);
        EXPECT_EQ(column->FormDataType(), c.dataType);
        EXPECT_EQ(column->PrimitiveType(), c.primitive);
        EXPECT_EQ(column->BestTitle(), c.backupTitle);
        EXPECT_EQ(column->GetSrcTableName(), "formlink");
        EXPECT_EQ(column->GetSrcColumnSql(true), "t" + N(links) + "." + c.column);
        EXPECT_EQ(column->GetSrcColumnSql(false), c.column);
    }
    // A multi-form link field of a form table keeps its values in formlink: its record-table column is NULL.
    long orderGroup = 0, orderTable = 0;
    const long overOrders = AddQuery(*visit, "Orders query", orders, &orderGroup, &orderTable);
    // The same orderExtras field as above, now read as a field of the orders form and not as the
    // source of a form link table.
    auto extras = Column(*visit, AddQueryField(*visit, overOrders, orderGroup, orderTable, orderExtras, "Extras", 1));
    EXPECT_EQ(extras->FormDataType(), "multiformlink");
    // NULL is a literal with no table to prefix, so both forms of the SQL are the same.
    EXPECT_EQ(extras->GetSrcColumnSql(true), "NULL");
    EXPECT_EQ(extras->GetSrcColumnSql(false), "NULL");
    // A stored source that names no column: error 5 naming the query and the field, no SQL given.
    const long bad = AddQueryField(*visit, q, group, links, 9, "Bad", 1);
    auto column = Column(*visit, bad);
    // Loading a column with source 9 does not fail; it only leaves the data type empty. The error
    // comes when its SQL is asked for.
    EXPECT_EQ(column->FormDataType(), "");
    try {
        column->GetSrcColumnSql(true);
        // Reached only if the call above returned; without it a missing error would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 5);
        EXPECT_THAT(e.Description(), ::testing::HasSubstr(N(q)));
        EXPECT_THAT(e.Description(), ::testing::HasSubstr(N(bad)));
    }
}

TEST_F(OutputColumnTest, TitlesPrefixesAndOutputTypesFollowTheSource) {
    auto visit = QueryVisit();
    const long gallery = InsertForm(*visit, "Gallery");
    const long photo = AddField(*visit, gallery, "image", "Photo");
    const long caption = AddField(*visit, gallery, "text", "Caption");
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Gallery query", gallery, &group, &table);
    // Three query fields read the one image field: its size, its type and the image itself. The
    // sub type alone tells them apart.
    const long size = AddQueryField(*visit, q, group, table, photo, "", 1, {}, QuerySrcFieldSubType_FileSize);
    const long kind = AddQueryField(*visit, q, group, table, photo, "", 2, {}, QuerySrcFieldSubType_FileType);
    const long image = AddQueryField(*visit, q, group, table, photo, "Picture", 3,
                                     [](QueryMasterField& f) { f.OutputType(QueryFieldOutputTypeText); });
    // The stored output type is Email, as it is Text for the picture above, yet the columns report
    // Text and Image: the source decides. The mark %D stands twice in the prefix to show that each
    // one is replaced, and once in the suffix, where it must stay as written.
    const long text = AddQueryField(*visit, q, group, table, caption, "", 4, [](QueryMasterField& f) {
        f.OutputType(QueryFieldOutputTypeEmail);
        f.Prefix("%D/gallery/%D ");
        f.Suffix(" %D");
    });
    ASSERT_GT(text, 0) << SiteDatabaseFixture::ErrorReports();

    auto sized = Column(*visit, size);
    // With no stored title the column takes the source field's title and adds the sub type:
    // "Photo" and ".size".
    EXPECT_EQ(sized->BestTitle(), "Photo.size");
    EXPECT_EQ(sized->FormDataType(), "float");
    EXPECT_EQ(sized->GetSrcColumnSql(false), wqForms::GetFieldColumnName(photo, "image", 1));
    // OutputType reads what the load gave (it does not load).
    auto typed = Column(*visit, kind);
    EXPECT_EQ(typed->OutputType(), QueryFieldOutputTypeDefault);
    // This call makes the load happen, which is why the same getter gives the default before it
    // and Text after it. Moving it up would break the check above.
    EXPECT_EQ(typed->BestTitle(), "Photo.type");
    EXPECT_EQ(typed->OutputType(), QueryFieldOutputTypeText);
    auto picture = Column(*visit, image);
    EXPECT_EQ(picture->BestTitle(), "Picture");
    EXPECT_EQ(picture->OutputType(), QueryFieldOutputTypeImage);
    auto captionColumn = Column(*visit, text);
    EXPECT_EQ(captionColumn->BestTitle(), "Caption");
    EXPECT_EQ(captionColumn->OutputType(), QueryFieldOutputTypeText);
    const std::string domain = visit->GetDefaultDomainPortAndProtocol();
    EXPECT_EQ(captionColumn->Prefix(), domain + "/gallery/" + domain + " ");
    EXPECT_EQ(captionColumn->Suffix(), " %D");
}

TEST_F(OutputColumnTest, TheFirstDetailIsTheFirstGroupThatFeedsTheField) {
    auto visit = QueryVisit();
    long first = 0, firstTable = 0;
    const long q = AddQuery(*visit, "Two groups", products, &first, &firstTable);
    auto templ = Templates(*visit).GetFormTemplate(q);
    // The group made second comes first by sequence and reads another field into the same output field.
    auto earlier = templ->CreateTableGroup();
    earlier->Sequence(0);
    earlier->Update();
    const long earlierTable = earlier->CreateTable(QuerySrcTableTypeForm, products, 1);
    // The field is fed from the first group here and from the earlier group by the next line, so
    // one output field has two sources: the product's name and its stock.
    const long field = AddQueryField(*visit, q, first, firstTable, productName, "Label", 1);
    earlier->CreateFieldSrc2(field, earlierTable, productStock, 0);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    auto column = Templates(*visit).GetFirstDetailField(field);
    EXPECT_EQ(column->queryTableId(), earlierTable);
    EXPECT_EQ(column->srcFieldId(), productStock);
    // False for a field that two groups feed from different sources; the columns of the first
    // test, asked for in their one group, give true.
    EXPECT_FALSE(column->IsValidParam());
    // Naming a group overrides the sequence, so the later group's source is found.
    EXPECT_EQ(Column(*visit, field, first)->srcFieldId(), productName);
    EXPECT_TRUE(templ->isUnion());
    auto details = templ->GetFieldGroupDetailColl();
    // Stops the test here on a wrong count, since the next lines index both entries.
    ASSERT_EQ(details->Count(), 2);
    EXPECT_EQ(details->Items()[0]->TableGroupId(), earlier->GroupId());
    // Fields are keyed by "qf" and the query field id, so field 31 is found under "qf31".
    EXPECT_EQ(details->Items()[1]->Fields()->Item("qf" + N(field))->srcFieldId(), productName);
}

TEST_F(OutputColumnTest, RecordLinkValuesGiveTheTargetRecordsText) {
    auto visit = QueryVisit();
    auto column = Column(*visit, queryFields.at("Category"));
    const std::string tools = N(categoryRecords[0]);
    struct Case {
        std::string value;
        const char* text;
    };
    // A value is the form id, an underscore and the record id, and the form must be the one the
    // column links to: record 8 of categories form 3 is "3_8". Everything else gives an empty
    // text, including a number too long for an id and a valid value with more text behind it,
    // which must not be read up to its last digit.
    const Case cases[] = {
        {N(categories) + "_" + tools, "Tools"},
        {tools, ""}, // a lone number names a form, not a record
        {N(categories) + "_" + N(categoryRecords[1]), "Pans"},
        {"0_" + tools, ""},
        {N(products) + "_" + tools, ""},
        {"abc", ""},
        {"", ""},
        {"-3", ""},
        {"123456789012345678901234567890", ""},
        {N(categories) + "_" + tools + "' OR '1'='1", ""},
        {N(categories) + "_999999", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(column->GetRecordLinkText(c.value), c.text);
    }
    // Takes the record id alone; the form is the column's own target.
    EXPECT_EQ(column->GetRecordNavigationText(categoryRecords[1]), "Pans");
    EXPECT_EQ(column->GetTargetQuery(), nullptr);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OutputColumnTest, OutputPagesOfInstancesKeepToTheirTemplate) {
    auto visit = QueryVisit();
    auto templ = Templates(*visit).GetFormTemplate(query);
    auto placed = templ->GetOutputPageWithInstanceId(instance, "", false);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->InstanceId(), instance);
    // An instance of another template, or none, places nothing on this template's page.
    long group = 0, table = 0;
    const long other = AddQuery(*visit, "Instance owner", products, &group, &table);
    // Sits on the fixture's page but belongs to the other query, so only its template keeps it
    // from being placed.
    const long foreign = AddInstance(*visit, page, QueryInstanceTypeTextEmbed, text, other);
    // The L suffixes are needed: the list must hold one type, and foreign is a long.
    for (const long id : {foreign, 999999L, 0L}) {
        SCOPED_TRACE(id);
        auto unplaced = templ->GetOutputPageWithInstanceId(id, "form_1.replyids=1", true);
        // A template gives a page even when it cannot place the instance; id 0 on that page is the
        // sign.
        ASSERT_NE(unplaced, nullptr);
        EXPECT_EQ(unplaced->InstanceId(), 0);
    }
    // Asked for without a template, the lookup finds the instance's own one, so the same foreign
    // id is placed. An unknown id gives null here, unlike the call on a template above.
    auto byId = Templates(*visit).GetOutputPageForInstanceId(foreign, "", false);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->InstanceId(), foreign);
    EXPECT_EQ(Templates(*visit).GetOutputPageForInstanceId(999999, "", false), nullptr);
    for (auto& p : {placed, byId}) {
        p->ShutDown();
    }
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OutputColumnTest, ARecordLinkColumnsConditionSelectsTheLinkedRecords) {
    auto visit = QueryVisit();
    auto column = Column(*visit, queryFields.at("Category"), queryGroup);
    // This local hides the fixture's page id of the same name, which the test before passes to
    // AddInstance.
    auto page = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    // The condition names its columns through the column's alias, so the table has to carry that
    // alias here.
    const std::string from = " FROM " + Table(products) + " " + column->GetSrcTableAlias() + " WHERE ";
    struct Case {
        std::vector<std::string> items;
        const char* op;
        const char* count;
    };
    // Items write form and record with a colon, not the underscore of stored values, and may list
    // several records after one form: "3:8,9". The counts check each other: 3 products link to the
    // first record and 2 to the second, so both together select 5, and "<>" on the first leaves 2.
    const Case cases[] = {
        {{N(categories) + ":" + N(categoryRecords[0])}, "=", "3"},
        {{N(categories) + ":" + N(categoryRecords[1])}, "=", "2"},
        {{N(categories) + ":" + N(categoryRecords[0])}, "<>", "2"},
        {{N(categories) + ":" + N(categoryRecords[0]) + "," + N(categoryRecords[1])}, "=", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.front() + " " + c.op);
        const std::string condition = page->GetFormLinkCriteriaSql(*column, c.op, c.items);
        // An empty condition would leave a bare WHERE and turn a plain mismatch into an SQL error.
        ASSERT_FALSE(condition.empty());
        EXPECT_EQ(Admin().Scalar("SELECT COUNT(*)" + from + condition), c.count) << condition;
    }
    page->ShutDown();

    platform::Dictionary values;
    values.Set(platform::Variant("field_12_src"), platform::Variant("7_3"));
    // Present but empty, in contrast to field_14_src, which is never set; both must read as an
    // empty text.
    values.Set(platform::Variant("field_13_src"), platform::Variant());
    struct Value {
        platform::Dictionary* values;
        const char* id;
        const char* expected;
    };
    // The default is for a missing dictionary or an id that is not a positive number. A valid id
    // without a value gives an empty text instead, and spaces around an id are ignored: " 12 "
    // reads field_12_src.
    for (const Value& v : {Value{&values, "12", "7_3"}, Value{&values, " 12 ", "7_3"}, Value{&values, "13", ""},
                           Value{&values, "14", ""}, Value{&values, "0", "default"}, Value{&values, "x", "default"},
                           Value{&values, "-12", "default"}, Value{nullptr, "12", "default"}}) {
        SCOPED_TRACE(v.id);
        EXPECT_EQ(QueryOutputPage::GetFirstRecordSrcValue(v.values, v.id, "default"), v.expected);
    }
    // Reading the missing field 14 above must not have added its key to the caller's dictionary.
    EXPECT_FALSE(values.Exists(platform::Variant("field_14_src")));
}

} // namespace
} // namespace wq::test
