// What a query over an edited form shows, through the query engine of QueryFixtureTest: a form page copied with its
// data through the feature life cycle gives a query over the copy the source's records (its rows and its record
// document), and a field removed from the copy leaves the query's fields, rows and document.
#include "tests/support/QueryFixture.h"
#include "tests/support/RecordsetRows.h"

#include "core/queries/QueryOutputPage.h"
#include "platform/ado/Field.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Runs one story against the database: a form with two records is copied with its data, a query is
// laid over the copy, and a field is then taken from the copy. The copy's fields have ids of their
// own, so the test translates source ids through copiedformfieldid before it builds the query.
// Each state is read twice, as a recordset and as the query's XML document, and the two must
// agree. The helpers are static and keep no state, so both readings fetch the query again by its
// id.
class FormEditingQueryTest : public QueryFixtureTest {
protected:
    // Type and prompt go into the XML as they are, so they must hold no markup characters. The
    // result is the id that names the field's column in the record table.
    static long Save(wqForm& form, const std::string& type, const std::string& prompt) {
        return form.SaveFieldXml(0, "<Field Type=\"" + type +
                                        "\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"0\">"
                                        "<Prompt>" +
                                        prompt + "</Prompt></Field>");
    }
    // CopyFeature2 is called with navigation ids, not feature ids, so both the form and its new
    // section pass through here. Text that is no number makes std::stol throw, which fails the
    // test.
    static long NavigationId(long featureId) {
        return std::stol(
            Admin().Scalar("SELECT navigationid FROM " + Db() + ".navigation WHERE featureid = " + N(featureId)));
    }
    // The texts of the query field in the records of the query's record document, "-" where a record has none.
    static std::vector<std::string> DocumentTexts(wq::Visit& visit, long queryId, long queryFieldId) {
        std::vector<std::string> texts;
        auto document = Templates(visit).GetFormTemplate(queryId)->GetOutputPage2()->GetExpandedDom3(0, "");
        // A missing document comes back as a text of its own, so the matcher prints it instead of
        // the test following a null pointer.
        if (!document) {
            return {"no document"};
        }
        for (const auto& record : document->selectNodes("FormTemplate/Records/Record")) {
            auto field = record->selectSingleNode("Field[@FieldId='" + N(queryFieldId) + "']");
            // The placeholder keeps one entry for each record, so positions still match the record
            // order and a missing field differs from an empty one.
            texts.push_back(field ? field->text() : "-");
        }
        return texts;
    }
    // The pointer is tested before Fields() is reached, so a null recordset gives an empty list.
    static std::vector<std::string> ColumnNames(const std::shared_ptr<platform::Recordset>& rs) {
        std::vector<std::string> names;
        for (long i = 0; rs && i < rs->Fields().Count(); ++i) {
            names.push_back(rs->Fields()[i].Name());
        }
        return names;
    }
};

TEST_F(FormEditingQueryTest, AQueryOverACopiedFormShowsTheSourcesRecordsAndLosesARemovedField) {
    auto visit = QueryVisit();
    const long catalogue = InsertForm(*visit, "Catalogue");
    auto form = Forms(*visit)->GetForm(catalogue);
    const long title = Save(*form, "text", "Title");
    const long price = Save(*form, "integer", "Price");
    // One id of 0 makes the product 0, so a single check stops the test when either save gave no
    // id.
    ASSERT_GT(title * price, 0) << SiteDatabaseFixture::ErrorReports();
    UseAsNavigationField(*visit, catalogue, title);
    // std::map walks its keys in order, so Desk is added before Lamp although it is listed second.
    for (const auto& [name, amount] : std::map<std::string, std::string>{{"Lamp", "30"}, {"Desk", "120"}}) {
        ASSERT_GT(AddRecord(*visit, catalogue, {{title, name}, {price, amount}}), 0)
            << SiteDatabaseFixture::ErrorReports();
    }
    const long section = visit->Features()->InsertFeature2(SectionComponent, "Catalogues", 0, 0, false);
    ASSERT_GT(section, 0) << SiteDatabaseFixture::ErrorReports();
    const long copy =
        visit->Features()->CopyFeature2(NavigationId(catalogue), NavigationId(section), 0, "withdata", false);
    ASSERT_GT(copy, 0) << SiteDatabaseFixture::ErrorReports();
    // Gives the copy's field for a source field. If the source's Title is 10 and the copy's row
    // holds formfieldid 14 with copiedformfieldid 10, copied(10) is 14.
    const auto copied = [&](long sourceField) {
        return std::stol(Admin().Scalar("SELECT formfieldid FROM " + Db() + ".formfield WHERE featureid = " + N(copy) +
                                        " AND copiedformfieldid = " + N(sourceField)));
    };

    long group = 0, table = 0;
    // AddQuery fills group and table through the pointers, and both are needed by the
    // AddQueryField calls below.
    const long copyQuery = AddQuery(*visit, "Copy query", copy, &group, &table);
    // The ascending sort on the title fixes the row order, which the ElementsAre checks below
    // depend on.
    const long shownTitle = AddQueryField(*visit, copyQuery, group, table, copied(title), "Title", 1,
                                          [](QueryMasterField& f) { f.Sort("ASC"); });
    const long shownPrice = AddQueryField(*visit, copyQuery, group, table, copied(price), "Price", 2);
    ASSERT_GT(shownPrice, 0) << SiteDatabaseFixture::ErrorReports();
    // The recordset names its columns by the query field's id, not by the form field's id that
    // names the column in the record table.
    const std::string titleColumn = "field_" + N(shownTitle);
    const std::string priceColumn = "field_" + N(shownPrice);
    {
        // The inner block releases this recordset before the field is removed.
        auto rs = Templates(*visit).GetFormTemplate(copyQuery)->GetOutputPage2()->GetRecordsRs();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(RowsOf(rs, {titleColumn.c_str(), priceColumn.c_str()}), ElementsAre("Desk|120", "Lamp|30"));
    }
    EXPECT_THAT(DocumentTexts(*visit, copyQuery, shownTitle), ElementsAre("Desk", "Lamp"));
    EXPECT_THAT(DocumentTexts(*visit, copyQuery, shownPrice), ElementsAre("120", "30"));

    // The id is looked up while the copy's field row still exists, since the argument is evaluated
    // before RemoveField runs.
    Forms(*visit)->GetForm(copy)->RemoveField(copied(price));
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Removing the form field must also take the query field built on it, though only the form was
    // asked to change.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() +
                             ".formtemplatefield WHERE formtemplatefieldid = " + N(shownPrice)),
              "0");
    auto query = Templates(*visit).GetFormTemplate(copyQuery);
    auto rs = query->GetOutputPage2()->GetRecordsRs();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(ColumnNames(rs), Not(Contains(priceColumn)));
    EXPECT_THAT(RowsOf(rs, {titleColumn.c_str()}), ElementsAre("Desk", "Lamp"));
    EXPECT_THAT(DocumentTexts(*visit, copyQuery, shownTitle), ElementsAre("Desk", "Lamp"));
    // Two dashes mean that both records are still in the document and only their Price element is
    // gone.
    EXPECT_THAT(DocumentTexts(*visit, copyQuery, shownPrice), ElementsAre("-", "-"));
    // The source's query fields and records are its own.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Table(catalogue) + " WHERE field_" + N(price) + " > 0"), "2");
}

} // namespace
} // namespace wq::test
