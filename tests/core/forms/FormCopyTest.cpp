// Copying form pages through the feature life cycle (Features.CopyFeature2) on the real server: the definition
// (fields, columns and indexes by information_schema, choices, navigation field, expression and secure files), the
// data of a "withdata" copy (records, links, stored choices, rewritten file links, secure files), a statement
// count that does not grow with the records, and the copy of a form with events refused before anything is written
// unless the events can copy themselves.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "core/events/wqEvents.h"
#include "core/forms/FormFieldExpression.h"
#include "core/forms/FormFieldExpressions.h"
#include "core/request/files/FileManagement.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateInstances.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// The events of a copied feature: records what the copy hands over.
struct CopyingEvents : wqEvents {
    // Writes each map as "source>copy" texts in the order Keys() gives, so a test can compare them
    // as strings: source field 12 copied to 40 becomes "12>40". The lists are only appended to, so
    // an object that served two copies would hold the pairs of both.
    void CopyFeatureEvents(Feature&, Feature&, platform::Dictionary& fieldMap, platform::Dictionary& optionMap,
                           IEmailFormatter&) override {
        for (const platform::Variant& key : fieldMap.Keys()) {
            fields.push_back(platform::CStr(key) + ">" + platform::CStr(fieldMap.Item(key)));
        }
        for (const platform::Variant& key : optionMap.Keys()) {
            options.push_back(platform::CStr(key) + ">" + platform::CStr(optionMap.Item(key)));
        }
    }
    // Answers yes whatever the event's name is, so the answer cannot depend on which event a test
    // puts into the database.
    bool IsBuilt(std::string_view) const override { return true; }
    std::vector<std::string> fields;
    std::vector<std::string> options;
};

class FormCopyTest : public FormFixtureTest {
protected:
    // Hands SaveFieldXml a 0 as its first argument and returns its result, which the tests then
    // use as the id of the new field. Type and prompt go into the markup unescaped, so a prompt
    // with <, & or, for the type, a quote would break it. A target form of 0 serves the types that
    // link to nothing.
    static long Save(wqForm& form, const std::string& type, const std::string& prompt, long targetForm = 0,
                     bool indexed = false) {
        return form.SaveFieldXml(0, "<Field Type=\"" + type +
                                        "\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"" +
                                        (indexed ? "1" : "0") + "\" TargetFormFeatureId=\"" + N(targetForm) +
                                        "\"><Prompt>" + prompt + "</Prompt></Field>");
    }
    // CopyFeature2 is called with navigation ids, while InsertForm, InsertFeature2 and
    // CopyFeature2 itself hand back feature ids; this is the step between the two. The id must
    // have a navigation row, because std::stol throws on a text that holds no number.
    static long NavigationId(long featureId) {
        return std::stol(
            Admin().Scalar("SELECT navigationid FROM " + Db() + ".navigation WHERE featureid = " + N(featureId)));
    }
    // A section at the top of the site, to copy pages into.
    static long Section(wq::Visit& visit, const std::string& name) {
        const long id = visit.Features()->InsertFeature2(SectionComponent, name, 0, 0, false);
        // A refused insert gives 0 without a lookup, so a caller can assert on the result instead
        // of meeting an exception from std::stol.
        return id > 0 ? NavigationId(id) : 0;
    }
    static long Features() { return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".feature")); }
    // Source field id -> copied field id.
    static std::map<std::string, std::string> FieldMap(long copy) {
        // Both ids stay texts because they are joined into SQL and compared with texts from the
        // server. Two copied fields that named the same source would fall together into one entry,
        // so a test of the map's size notices that as well.
        std::map<std::string, std::string> map;
        for (const std::string& row : Admin().Rows("SELECT CONCAT(copiedformfieldid, '>', formfieldid) FROM " + Db() +
                                                   ".formfield WHERE featureid = " + N(copy))) {
            // Splits at the first '>': the row "12>40" becomes map["12"] = "40".
            map[row.substr(0, row.find('>'))] = row.substr(row.find('>') + 1);
        }
        return map;
    }
    // "name|type|key" of every column of the record table, the field ids of the map written as the copy's.
    static std::vector<std::string> TableShape(long formId, const std::map<std::string, std::string>& map = {}) {
        std::vector<std::string> shape;
        // Takes the whole run of digits after "field_" and nothing behind it, so companion columns
        // such as field_12_filesize match too and field 12 is not mistaken for field 123.
        const std::regex field("^field_([0-9]+)");
        for (std::string row :
             Admin().Rows("SELECT CONCAT(column_name, '|', column_type, '|', column_key) FROM "
                          "information_schema.columns WHERE table_schema = '" +
                          Db() + "' AND table_name = 'form_" + N(formId) + "' ORDER BY column_name")) {
            std::smatch match;
            // Columns without a field id, and ids the map does not hold, keep their names. With
            // the default empty map nothing is renamed, which is how the copy's own table is read.
            if (std::regex_search(row, match, field) && map.count(match[1].str())) {
                // Only the id is replaced; the rest of the row is put back behind it. With 12
                // mapped to 40, "field_12_filesize|..." becomes "field_40_filesize|...".
                row = "field_" + map.at(match[1].str()) + match.suffix().str();
            }
            shape.push_back(row);
        }
        // The server sorted by the old names, and new ids can change that order: fields 8 and 9
        // copied to 9 and 10 come back as field_9, field_10, but as texts field_10 sorts first.
        // Without sorting again, equal tables could compare as different.
        std::sort(shape.begin(), shape.end());
        return shape;
    }

    // A source form of every kind of field, its navigation field the text field, with two records.
    struct Source {
        // The first is the feature id of the form, the other seven are ids of fields in it. The
        // tests find the copied fields from these through FieldMap.
        long form = 0, name = 0, notes = 0, pick = 0, customer = 0, tags = 0, attachment = 0, created = 0;
        long red = 0, blue = 0;
        // The first record carries a choice, links and file paths; the second has nothing but a
        // name.
        std::vector<long> records;
    };
    // The order of the steps matters: options need the id of their field, record values are keyed
    // by field ids, the navigation field is chosen before any record is added, and the closing
    // UPDATE needs the first record's id.
    static Source MakeSource(wq::Visit& visit, const std::string& title) {
        Source s;
        s.form = InsertForm(visit, title);
        auto form = Forms(visit)->GetForm(s.form);
        // The one field saved with Indexed="1", so that the column_key part of TableShape has an
        // index on a plain field to compare.
        s.name = Save(*form, "text", "Name", 0, true);
        s.notes = Save(*form, "dhtml", "Notes");
        s.pick = Save(*form, "ddloption", "Colour");
        s.customer = Save(*form, "formlink", "Customer", target);
        s.tags = Save(*form, "multiformlink", "Tags", target);
        s.attachment = Save(*form, "file", "Attachment");
        s.created = Save(*form, "created", "Created");
        // Red is created before Blue, and the copy is later expected to show them with the
        // sequences 1 and 2.
        s.red = Forms(visit)->CreateFieldOption(s.pick, "Red");
        s.blue = Forms(visit)->CreateFieldOption(s.pick, "Blue");
        UseAsNavigationField(visit, s.form, s.name);
        // A link is written as form id, underscore, record id: form 12 and record 5 give "12_5".
        // The multi-form field takes several of these joined by commas.
        const std::string ada = N(target) + "_" + N(targetRecords[0]);
        const std::string grace = N(target) + "_" + N(targetRecords[1]);
        s.records.push_back(
            AddRecord(visit, s.form,
                      {{s.name, "Alpha"}, {s.pick, N(s.blue)}, {s.customer, ada}, {s.tags, ada + "," + grace}}, 7));
        // The name looks like a path into the feature's folder but sits in a plain text field. The
        // copy has to leave it alone, so a replacement run over every column would fail the test.
        s.records.push_back(AddRecord(visit, s.form, {{s.name, "../" + N(s.form) + "/kept"}}));
        // Links into the feature's folder, as the editor and the uploads store them.
        Admin().Exec("UPDATE " + Table(s.form) + " SET field_" + N(s.notes) + " = '<a href=\"../" + N(s.form) +
                     "/records/1/x.pdf\">x</a>', field_" + N(s.attachment) + " = '../" + N(s.form) +
                     "/records/1/a.txt', field_" + N(s.attachment) + "_filesize = 12, field_" + N(s.attachment) +
                     "_filetype = 'text/plain' WHERE replyid = " + N(s.records[0]));
        return s;
    }
};

// Copies one source twice. The first copy is examined table by table; the second, made after
// twenty more records, serves to compare the number of statements and to count its rows.
TEST_F(FormCopyTest, ACopyWithDataTakesTheDefinitionRecordsLinksChoicesAndFiles) {
    auto visit = FormVisit();
    const Source s = MakeSource(*visit, "Copied");
    ASSERT_GT(s.records.back(), 0) << SiteDatabaseFixture::ErrorReports();
    // A query placed in the first record's rich text.
    auto placed = visit->Features()->FormTemplateInstances()->CreateInstance(4, s.form, s.records[0], false);
    ASSERT_TRUE(placed) << SiteDatabaseFixture::ErrorReports();
    // The tag names the instance by its id, so a copied text has to name the copy's instance
    // instead: with instance 5 copied to 9, the number at the end of the tag changes from 5 to 9.
    const std::string tag = "<#Embed.12." + N(placed->InstanceId()) + "#>";
    // Appended behind the link that MakeSource stored, so a single column needs both the path and
    // the instance id rewritten.
    Admin().Exec("UPDATE " + Table(s.form) + " SET field_" + N(s.notes) + " = CONCAT(field_" + N(s.notes) + ", '" +
                 tag + "') WHERE replyid = " + N(s.records[0]));
    // Both sections are made before either statement log is opened, so creating them is not part
    // of what is counted.
    const long section = Section(*visit, "Copies");
    const long later = Section(*visit, "Later copies");
    ASSERT_GT(later, 0) << SiteDatabaseFixture::ErrorReports();

    long copy = 0;
    std::size_t statements = 0;
    {
        StatementLog log(Admin());
        // NavigationId runs inside the log here and again for the second copy, so its lookup
        // cannot make the two counts differ.
        copy = visit->Features()->CopyFeature2(NavigationId(s.form), section, 0, "withdata", false);
        // Read straight after the copy, before the checks below send queries of their own.
        statements = log.Statements().size();
    }
    ASSERT_GT(copy, 0) << SiteDatabaseFixture::ErrorReports();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    // The definition: every field with its settings, and a record table of the same shape, indexes included.
    const auto map = FieldMap(copy);
    // Seven is the number of fields MakeSource saves. Stopping here also protects the map.at()
    // calls below, which throw for a field that was not copied.
    ASSERT_EQ(map.size(), 7u);
    // CONCAT_WS leaves out a NULL together with its separator, where CONCAT would turn the whole
    // row into NULL and hide the other settings.
    const std::string settings = "CONCAT_WS('|', prompt, type, sequence, targetformfeatureid, indexed)";
    // The copy is sorted by the id of the source field and the source by its own field id, so the
    // rows pair up whatever order the copy inserted its fields in.
    EXPECT_EQ(Admin().Rows("SELECT " + settings + " FROM " + Db() + ".formfield WHERE featureid = " + N(copy) +
                           " ORDER BY copiedformfieldid"),
              Admin().Rows("SELECT " + settings + " FROM " + Db() + ".formfield WHERE featureid = " + N(s.form) +
                           " ORDER BY formfieldid"));
    // The copy is read under its own names, and the source's ids are translated through the map,
    // so that both sides speak of the copy's columns.
    EXPECT_EQ(TableShape(copy), TableShape(s.form, map));
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', navigationfieldformfieldid, navigationfieldformfieldexpressionid, "
                             "formnavigationfieldtype, securefiles) "
                             "FROM " +
                             Db() + ".form WHERE formfeatureid = " + N(copy)),
              map.at(N(s.name)) + "|0|0|0");
    // The copied option is found by the source id it records, not by its text, so the later check
    // of the stored choice rests on the right option.
    const std::string newRed = Admin().Scalar("SELECT formfieldoptionid FROM " + Db() +
                                              ".formfieldoption WHERE copiedformfieldoptionid = " + N(s.red));
    const std::string newBlue = Admin().Scalar("SELECT formfieldoptionid FROM " + Db() +
                                               ".formfieldoption WHERE copiedformfieldoptionid = " + N(s.blue));
    // Asking by the copied field's id shows that the options belong to the new field, and sorting
    // by sequence shows that their order was kept.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', formfieldoptionid, value, sequence) FROM " + Db() +
                             ".formfieldoption WHERE formfieldid = " + map.at(N(s.pick)) + " ORDER BY sequence"),
                ElementsAre(newRed + "|Red|1", newBlue + "|Blue|2"));

    // The records keep their ids, owners and dates, lose their hashes and get their texts again.
    const std::string fixed = "CONCAT_WS('|', replyid, userid, created, updated, updatedby)";
    // Each form has a record table of its own, so the ids can be the same in both. The checks
    // below rely on this when they use the source's record ids in the copy's table.
    EXPECT_EQ(Admin().Rows("SELECT " + fixed + " FROM " + Table(copy) + " ORDER BY replyid"),
              Admin().Rows("SELECT " + fixed + " FROM " + Table(s.form) + " ORDER BY replyid"));
    // The two bars at the end show that the hashes are empty texts: CONCAT_WS would drop NULLs and
    // leave just "Alpha".
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', navigationfield, viewhash, edithash) FROM " + Table(copy) +
                             " ORDER BY replyid"),
                ElementsAre("Alpha||", "../" + N(s.form) + "/kept||"));
    // Reads a value of the first record in the copy by the source's field id, translated through
    // the map. The suffix reaches the companion columns of a field, such as _filesize.
    const auto column = [&](long field, const std::string& suffix = "") {
        return RecordColumn(copy, s.records[0], "field_" + map.at(N(field)) + suffix);
    };
    // Rich text and file paths into the source's folder point into the copy's; a text field keeps its text.
    // The copy places a query instance of its own.
    const std::string copiedInstance = Admin().Scalar(
        "SELECT CONCAT_WS('|', formtemplateinstanceid, type, baseid, copiedformtemplateinstanceid) FROM " + Db() +
        ".formtemplateinstance WHERE featureid = " + N(copy));
    // The new id is not known in advance, so it is cut from the row and put back into the expected
    // text; what is really compared is the type, the record and the source instance.
    const std::string copiedId = copiedInstance.substr(0, copiedInstance.find('|'));
    EXPECT_EQ(copiedInstance, copiedId + "|4|" + N(s.records[0]) + "|" + N(placed->InstanceId()));
    EXPECT_EQ(column(s.notes), "<a href=\"../" + N(copy) + "/records/1/x.pdf\">x</a><#Embed.12." + copiedId + "#>");
    // Just the form's part of the path changes. The record's part stays, which fits the records
    // keeping their ids.
    EXPECT_EQ(column(s.attachment), "../" + N(copy) + "/records/1/a.txt");
    EXPECT_EQ(column(s.attachment, "_filesize") + "|" + column(s.attachment, "_filetype"), "12|text/plain");
    EXPECT_EQ(RecordColumn(copy, s.records[1], "field_" + map.at(N(s.name))), "../" + N(s.form) + "/kept");
    // The stored choice names the new option of the same text; the links are the copied fields'.
    EXPECT_EQ(column(s.pick), newBlue);
    // A single link is stored in two columns, the record id in the field's own and the form id in
    // _targetformid. Both still name the original target, because the linked form is not part of
    // the copy.
    EXPECT_EQ(column(s.customer) + "|" + column(s.customer, "_targetformid"), N(targetRecords[0]) + "|" + N(target));
    // Links of the multi-form field are rows of formlink and not a column, so they are looked up
    // by the copied field's id.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(srcrecordid, '>', objformid, '_', objrecordid) FROM " + Db() +
                             ".formlink WHERE formfieldid = " + map.at(N(s.tags))),
                UnorderedElementsAre(N(s.records[0]) + ">" + N(target) + "_" + N(targetRecords[0]),
                                     N(s.records[0]) + ">" + N(target) + "_" + N(targetRecords[1])));

    // Twenty more records cost the copy no statement more.
    for (int i = 0; i < 20; ++i) {
        // These records have a name only, so the record table grows while the links and stored
        // choices stay as they were.
        AddRecord(*visit, s.form, {{s.name, "More " + std::to_string(i)}});
    }
    StatementLog log(Admin());
    // (into another section, where the copy's name is free at the first try)
    const long second = visit->Features()->CopyFeature2(NavigationId(s.form), later, 0, "withdata", false);
    // A passing assertion does not evaluate the text streamed into it, so ErrorReports() adds
    // nothing to the log that is read next.
    ASSERT_GT(second, 0) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(log.Statements().size(), statements);
    // The two records of MakeSource and the twenty added here. The query comes after the count was
    // taken, so it is not part of it.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Table(second)), "22");
}

// Without data, everything that defines the form still has to arrive, its options included, while
// the records and their files stay behind.
TEST_F(FormCopyTest, ACopyWithoutDataTakesTheDefinitionExpressionAndSecureSettingOnly) {
    auto visit = FormVisit();
    const Source s = MakeSource(*visit, "Defined");
    ASSERT_GT(s.records.back(), 0) << SiteDatabaseFixture::ErrorReports();
    auto form = Forms(*visit)->GetForm(s.form);
    const auto part = [&](long field) {
        return "<Field FormFeatureId=\"" + N(s.form) + "\" FormFieldId=\"" + N(field) +
               "\"><Prefix/><Suffix/><Operator/></Field>";
    };
    // The name comes before the creation date; the same order is expected of the copied expression
    // at the end.
    form->UpdateNavigationFieldFormFieldExpressionByXml("<FormFieldExpression><Fields>" + part(s.name) +
                                                        part(s.created) + "</Fields></FormFieldExpression>");
    // The form is asked for again once the expression is stored, so Update() and the expression id
    // below work on this object and not on the one the expression was set through.
    form = Forms(*visit)->GetForm(s.form);
    form->SecureFiles(true);
    form->Update();
    const long expression = form->NavigationFieldFormFieldExpressionId();
    ASSERT_GT(expression, 0) << SiteDatabaseFixture::ErrorReports();
    // A record file in the feature's web folder (as a form whose files were not secure left it).
    const std::filesystem::path web = std::filesystem::path(visit->SitePath()) / N(s.form) / "records" / "1";
    std::filesystem::create_directories(web);
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the copy starts.
    std::ofstream(web / "a.txt") << "a";

    const long copy =
        visit->Features()->CopyFeature2(NavigationId(s.form), Section(*visit, "Definitions"), 0, "withoutdata", false);
    ASSERT_GT(copy, 0) << SiteDatabaseFixture::ErrorReports();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    const auto map = FieldMap(copy);
    EXPECT_EQ(map.size(), 7u);
    EXPECT_EQ(TableShape(copy), TableShape(s.form, map));
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Table(copy)), "0");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(visit->SitePath()) / N(copy) / "records"));
    EXPECT_TRUE(std::filesystem::exists(web / "a.txt"));
    // Its own expression over its own fields, and the source's secure setting.
    const std::string row = Admin().Scalar("SELECT CONCAT_WS('|', navigationfieldformfieldexpressionid, securefiles) "
                                           "FROM " +
                                           Db() + ".form WHERE formfeatureid = " + N(copy));
    // The row has the form "expression|secure" and is cut at the bar: the first part must differ
    // from the source's id, the second is -1, the stored form of a setting switched on.
    const std::string copiedExpression = row.substr(0, row.find('|'));
    EXPECT_NE(copiedExpression, N(expression));
    EXPECT_EQ(row.substr(row.find('|') + 1), "-1");
    // The fields are the copied ones, not the source's, and ElementsAre with the sort by sequence
    // also holds them to the source's order.
    EXPECT_THAT(Admin().Rows("SELECT formfieldid FROM " + Db() +
                             ".formfieldexpressionfield WHERE "
                             "formfieldexpressionid = " +
                             copiedExpression + " ORDER BY sequence"),
                ElementsAre(map.at(N(s.name)), map.at(N(s.created))));
    EXPECT_EQ(
        Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formfieldoption WHERE formfieldid = " + map.at(N(s.pick))),
        "2");
}

TEST_F(FormCopyTest, SecureRecordFilesAndADateNavigationFieldGoWithACopyWithData) {
    auto visit = FormVisit();
    const long formId = InsertForm(*visit, "Secure");
    auto form = Forms(*visit)->GetForm(formId);
    const long name = Save(*form, "text", "Name");
    const long created = Save(*form, "created", "Created");
    form->SecureFiles(true);
    // Chosen before the record is added, so the record's navigation text comes from its creation
    // date.
    form->NavigationFieldFormFieldId(created);
    form->Update();
    const long record = AddRecord(*visit, formId, {{name, "Kept"}});
    ASSERT_GT(record, 0) << SiteDatabaseFixture::ErrorReports();
    const std::string text = RecordColumn(formId, record, "navigationfield");
    // Records keep their ids in a copy, so a navigation text that was merely the record id would
    // make the comparison at the end say little. This rules that out.
    ASSERT_NE(text, N(record));
    const std::filesystem::path secure(visit->FileManagement()->SecureSiteFolder());
    std::filesystem::create_directories(secure / N(formId) / "records" / N(record));
    std::ofstream(secure / N(formId) / "records" / N(record) / "s.txt") << "secret";

    const long copy =
        visit->Features()->CopyFeature2(NavigationId(formId), Section(*visit, "Secure copies"), 0, "withdata", false);
    ASSERT_GT(copy, 0) << SiteDatabaseFixture::ErrorReports();
    // Together with the next line this tells copying from moving: the file must be in both
    // folders, under the same record id.
    EXPECT_TRUE(std::filesystem::exists(secure / N(copy) / "records" / N(record) / "s.txt"));
    EXPECT_TRUE(std::filesystem::exists(secure / N(formId) / "records" / N(record) / "s.txt"));
    EXPECT_EQ(Admin().Scalar("SELECT securefiles FROM " + Db() + ".form WHERE formfeatureid = " + N(copy)), "-1");
    // A navigation field without a column of its own (the creation date) follows its copy too.
    EXPECT_EQ(
        Admin().Scalar("SELECT navigationfieldformfieldid FROM " + Db() + ".form WHERE formfeatureid = " + N(copy)),
        FieldMap(copy).at(N(created)));
    // The same text as in the source, so the copied record shows its original creation date and
    // not the time of the copy.
    EXPECT_EQ(RecordColumn(copy, record, "navigationfield"), text);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The events get both maps even though the copy is made without data, since fields and options are
// part of the definition.
TEST_F(FormCopyTest, AFormWithEventsHandsItsFieldAndOptionMapsToTheEvents) {
    auto visit = FormVisit();
    const long formId = InsertForm(*visit, "Evented");
    auto form = Forms(*visit)->GetForm(formId);
    const long name = Save(*form, "text", "Name");
    const long pick = Save(*form, "radiooption", "Pick");
    const long option = Forms(*visit)->CreateFieldOption(pick, "One");
    // The event is written straight into its table, so the form has one without any event code
    // being produced.
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(formId) + ", 1, 'Change')");
    const long section = Section(*visit, "Evented copies");
    auto copying = FormVisit();
    auto events = std::make_shared<CopyingEvents>();
    // The factory captures the shared pointer and returns the same object on every call, so the
    // maps recorded during the copy can be read here afterwards. It is set before this visit's
    // features are first asked for.
    copying->SetEventsFactory([events] { return events; });
    const long copy = copying->Features()->CopyFeature2(NavigationId(formId), section, 0, "withoutdata", false);
    ASSERT_GT(copy, 0) << SiteDatabaseFixture::ErrorReports();
    const auto map = FieldMap(copy);
    // Compared without regard to order, because the test makes no demand on the order in which the
    // dictionary lists its keys.
    EXPECT_THAT(events->fields, UnorderedElementsAre(N(name) + ">" + map.at(N(name)), N(pick) + ">" + map.at(N(pick))));
    EXPECT_THAT(events->options,
                ElementsAre(N(option) + ">" +
                            Admin().Scalar("SELECT formfieldoptionid FROM " + Db() +
                                           ".formfieldoption WHERE copiedformfieldoptionid = " + N(option))));
    Admin().Exec("DELETE FROM " + Db() + ".event WHERE featureid = " + N(formId));
}

} // namespace
} // namespace wq::test
