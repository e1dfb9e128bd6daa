// Removing form fields on the real server: the record-table columns by information_schema, the field rows, the
// references other rows hold (links, filter levels, mappings, expression parts, target text fields), the navigation
// field and texts, and the removals refused before anything is written (events, data-feed fields).
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "core/feeds/DataFeeds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The data feeds with their clean-up of pointer fields, recording the lists it is given.
struct RecordingFeeds : DataFeeds {
    void DeleteFormPointerFields(std::string_view formFieldIds) override { calls.emplace_back(formFieldIds); }
    bool IsBuilt(std::string_view) const override { return true; }
    std::vector<std::string> calls;
};

// Data feeds whose clean-up of pointer fields is not built: a field a feed field points at must then stay whole.
struct UnbuiltPointerFeeds : DataFeeds {
    bool IsBuilt(std::string_view member) const override { return member != "DeleteFormPointerFields"; }
};

class FieldRemovalTest : public FormFixtureTest {
protected:
    // A field saved from its document; its id.
    static long Save(wqForm& form, const std::string& type, const std::string& prompt, long targetForm = 0) {
        return form.SaveFieldXml(0, "<Field Type=\"" + type +
                                        "\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"0\" "
                                        "TargetFormFeatureId=\"" +
                                        N(targetForm) + "\"><Prompt>" + prompt + "</Prompt></Field>");
    }
    // The record-table columns of the field, as information_schema lists them.
    static std::vector<std::string> Columns(long formId, long fieldId) {
        return Admin().Rows("SELECT column_name FROM information_schema.columns WHERE table_schema = '" + Db() +
                            "' AND table_name = 'form_" + N(formId) + "' AND column_name LIKE 'field\\_" + N(fieldId) +
                            "%' ORDER BY column_name");
    }
    static long Count(const std::string& tableAndCondition) {
        return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + tableAndCondition));
    }
    static long FieldRows(long fieldId) { return Count("formfield WHERE formfieldid = " + N(fieldId)); }
};

TEST_F(FieldRemovalTest, ARemovedFieldTakesItsColumnsRowAndReferences) {
    auto visit = FormVisit();
    auto instances = std::make_shared<RecordingInstances>();
    FeaturesOf(*visit).instances = instances;
    const long formId = InsertForm(*visit, "Removals");
    auto form = Forms(*visit)->GetForm(formId);
    const long name = Save(*form, "text", "Name");
    const long customer = Save(*form, "formlink", "Customer", target);
    const long tags = Save(*form, "multiformlink", "Tags", target);
    const long attachment = Save(*form, "file", "Attachment");
    ASSERT_GT(name * customer * tags * attachment, 0) << SiteDatabaseFixture::ErrorReports();
    UseAsNavigationField(*visit, formId, name);
    form = Forms(*visit)->GetForm(formId); // reads the form row as it is now
    const std::string ada = N(target) + "_" + N(targetRecords[0]);
    const std::string grace = N(target) + "_" + N(targetRecords[1]);
    const long record = AddRecord(*visit, formId, {{name, "Alpha"}, {customer, ada}, {tags, ada + "," + grace}});
    ASSERT_GT(record, 0) << SiteDatabaseFixture::ErrorReports();
    ASSERT_EQ(RecordColumn(formId, record, "navigationfield"), "Alpha");
    // Rows elsewhere that name the fields: a mapping and a filter level of the link field, a navigation expression
    // part of the text field, and another form's link field that shows the text field as its target text.
    Admin().Exec("INSERT INTO " + Db() + ".formmappingproperty(featureid, propertytype, type, value) VALUES(" +
                 N(formId) + ", 1, 3, " + N(customer) + ")");
    Admin().Exec("INSERT INTO " + Db() + ".formlinkfilter(formfieldid, level, filterformfieldid) VALUES(" +
                 N(customer) + ", 1, " + N(targetName) + ")");
    Admin().Exec("INSERT INTO " + Db() +
                 ".formfieldexpressionfield(formfieldexpressionid, formfeatureid, "
                 "formfieldid, sequence) VALUES(99, " +
                 N(formId) + ", " + N(name) + ", 1)");
    const long otherForm = InsertForm(*visit, "Pointing");
    auto other = Forms(*visit)->GetForm(otherForm);
    const long pointing = Save(*other, "formlink", "Removal", formId);
    Admin().Exec("UPDATE " + Db() + ".formfield SET targetformtextfieldid = " + N(name) +
                 " WHERE formfieldid = " + N(pointing));
    ASSERT_EQ(Count("formlink WHERE formfieldid = " + N(tags)), 2);

    // A field of another form is never touched, nor is an id without a field.
    {
        StatementLog log(Admin());
        form->RemoveField(pointing);
        form->RemoveField(999999);
        EXPECT_EQ(log.Count("SELECT ff.type"), 2u);
        EXPECT_EQ(log.Count("DELETE"), 0u);
        EXPECT_EQ(log.Count("ALTER"), 0u);
    }
    EXPECT_EQ(FieldRows(pointing), 1);

    struct Case {
        const char* what;
        long field;
        std::vector<std::string> columnsBefore; // <id> for the field id
        bool defaultInstances;                  // owns a column: its default-value instances go
    } const cases[] = {
        {"a formlink field", customer, {"<id>", "<id>_targetformid"}, true},
        {"a multiformlink field", tags, {}, false},
        {"a file field", attachment, {"<id>", "<id>_filesize", "<id>_filetype"}, true},
        {"the navigation field", name, {"<id>"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> before;
        for (std::string column : c.columnsBefore) {
            before.push_back(column.replace(0, 4, "field_" + N(c.field)));
        }
        EXPECT_EQ(Columns(formId, c.field), before);
        instances->calls.clear();
        form->RemoveField(c.field);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(Columns(formId, c.field), IsEmpty());
        EXPECT_EQ(FieldRows(c.field), 0);
        if (c.defaultInstances) {
            EXPECT_THAT(instances->calls, ElementsAre("formfield defaultvalue formfieldid " + N(c.field) + " " +
                                                      N(formId) + " 13 " + N(c.field)));
        } else {
            EXPECT_THAT(instances->calls, IsEmpty());
        }
    }
    EXPECT_EQ(Count("formmappingproperty WHERE value = " + N(customer)), 0);
    EXPECT_EQ(Count("formlinkfilter WHERE formfieldid = " + N(customer)), 0);
    EXPECT_EQ(Count("formlink WHERE formfieldid IN (" + N(customer) + ", " + N(tags) + ")"), 0);
    EXPECT_EQ(Count("formfieldexpressionfield WHERE formfieldid = " + N(name)), 0);
    EXPECT_EQ(
        Admin().Scalar("SELECT targetformtextfieldid FROM " + Db() + ".formfield WHERE formfieldid = " + N(pointing)),
        "0");
    // Without its navigation field the form names its records by their ids.
    EXPECT_EQ(
        Admin().Scalar("SELECT navigationfieldformfieldid FROM " + Db() + ".form WHERE formfeatureid = " + N(formId)),
        "0");
    EXPECT_EQ(RecordColumn(formId, record, "navigationfield"), N(record));
    // The record table keeps its own columns and the record.
    EXPECT_EQ(Count("form_" + N(formId)), 1);
}

TEST_F(FieldRemovalTest, ANavigationFieldWithoutAColumnIsClearedAndTheTextsStay) {
    auto visit = FormVisit();
    const long formId = InsertForm(*visit, "Dated");
    auto form = Forms(*visit)->GetForm(formId);
    const long created = Save(*form, "created", "Created");
    ASSERT_GT(created, 0) << SiteDatabaseFixture::ErrorReports();
    UseAsNavigationField(*visit, formId, created);
    form = Forms(*visit)->GetForm(formId);
    const long record = AddRecord(*visit, formId);
    const std::string text = RecordColumn(formId, record, "navigationfield");
    ASSERT_NE(text, N(record));
    {
        StatementLog log(Admin());
        form->RemoveField(created);
        EXPECT_EQ(log.Count("ALTER"), 0u);
    }
    EXPECT_EQ(FieldRows(created), 0);
    EXPECT_EQ(
        Admin().Scalar("SELECT navigationfieldformfieldid FROM " + Db() + ".form WHERE formfeatureid = " + N(formId)),
        "0");
    EXPECT_EQ(RecordColumn(formId, record, "navigationfield"), text);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FieldRemovalTest, EventsAndFeedFieldsWithoutTheirCleanUpRefuseBeforeAnythingIsWritten) {
    auto visit = FormVisit();
    const long formId = InsertForm(*visit, "Guarded");
    auto form = Forms(*visit)->GetForm(formId);
    const long name = Save(*form, "formlink", "Name", target);
    ASSERT_GT(name, 0) << SiteDatabaseFixture::ErrorReports();
    const auto unchanged = [&] {
        EXPECT_EQ(FieldRows(name), 1);
        EXPECT_EQ(Columns(formId, name),
                  (std::vector<std::string>{"field_" + N(name), "field_" + N(name) + "_targetformid"}));
    };
    struct Case {
        const char* what;
        std::string setUp;
        std::string tearDown;
        const char* member;
    } const cases[] = {
        {"a data-feed field pointing at the field",
         "INSERT INTO " + Db() + ".datafeedfield(featureid, datatype, pointer) VALUES(5, 12, " + N(name) + ")",
         "DELETE FROM " + Db() + ".datafeedfield WHERE pointer = " + N(name), "DataFeeds.DeleteFormPointerFields"},
    };
    FeaturesOf(*visit).feeds = std::make_shared<UnbuiltPointerFeeds>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Admin().Exec(c.setUp);
        std::string description;
        {
            StatementLog log(Admin());
            description = ErrorDescriptionOf([&] { form->RemoveField(name); });
            EXPECT_EQ(log.Count("ALTER"), 0u);
            EXPECT_EQ(log.Count("DELETE"), 0u);
            EXPECT_EQ(log.Count("UPDATE"), 0u);
        }
        EXPECT_THAT(description, HasSubstr(c.member));
        unchanged();
        Admin().Exec(c.tearDown);
    }

    // A feed field of another data type points at nothing; one that points at the field goes with it once the
    // feeds can remove it.
    Admin().Exec("INSERT INTO " + Db() + ".datafeedfield(featureid, datatype, pointer) VALUES(5, 0, " + N(name) + ")");
    auto feeds = std::make_shared<RecordingFeeds>();
    FeaturesOf(*visit).feeds = feeds;
    form->RemoveField(name);
    EXPECT_THAT(feeds->calls, IsEmpty());
    EXPECT_EQ(FieldRows(name), 0);

    const long second = Save(*form, "text", "Second");
    Admin().Exec("INSERT INTO " + Db() + ".datafeedfield(featureid, datatype, pointer) VALUES(5, 12, " + N(second) +
                 ")");
    form->RemoveField(second);
    EXPECT_THAT(feeds->calls, ElementsAre(N(second)));
    EXPECT_EQ(FieldRows(second), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    Admin().Exec("DELETE FROM " + Db() + ".datafeedfield WHERE featureid = 5");
}

} // namespace
} // namespace wq::test
