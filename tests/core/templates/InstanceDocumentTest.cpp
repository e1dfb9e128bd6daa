// The editors' document of a placed instance on the root site, with the template's detail fields as doubles of the
// template service (the query engine makes the real ones): the settings and their defaults, the view as a number,
// the criteria under their lists with the display texts of their values; the update from a document sent back (a
// new instance, the fallbacks, which criteria are kept, a round trip), and every refusal leaving rows, criteria,
// query files and cached output as they were.

#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/QueryDefinitionRows.h"
#include "tests/support/StatementLog.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/xml/XmlNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A detail field of the query engine: its data type and the texts of its record links.
struct DetailField : FormTemplateField {
    // An id of 0 belongs to a field not yet filled in; DetailOf sets it to the id of the stored
    // query field, so that row and double name the same field.
    long id = 0, src = 0;
    std::string type;
    long QueryFieldId() override { return id; }
    std::string FormDataType() override { return type; }
    long srcFieldId() override { return src; }
    // The double's texts repeat their argument, so an expected text such as "link 12_3" shows
    // which value was handed over and which of the two methods was asked.
    std::string GetRecordLinkText(std::string_view value) override { return "link " + std::string(value); }
    std::string GetRecordNavigationText(long recordId) override { return "record " + std::to_string(recordId); }
};

// The template service with the first detail fields of its one template.
struct DetailTemplates : FormTemplates {
    // Keyed by query field id. DetailOf adds to the map while a test runs, after the visit has
    // been given this object, so the visit sees each new field at once.
    std::map<long, std::shared_ptr<FormTemplateField>> fields;
    std::map<long, std::shared_ptr<FormTemplateField>> GetFirstDetailFieldColl(long) override { return fields; }
    // An unknown id gives a plain FormTemplateField rather than null, so a criterion on a field
    // that is not in the map can still be written out, without a template field id.
    std::shared_ptr<FormTemplateField> GetFirstDetailField(long queryFieldId) override {
        const auto found = fields.find(queryFieldId);
        return found != fields.end() ? found->second : std::make_shared<FormTemplateField>();
    }
    // The query counts as built whatever its name, since no real query is generated for these
    // tests.
    bool IsBuilt(std::string_view) const override { return true; }
};

// The tests put criteria into the database as plain rows, read them back through the document that
// GetQueryInstanceDom makes, and send documents back through UpdateInstanceWithXml. Each test has
// a page and a query of its own, and the visit uses the shared templates object in place of the
// real template service.
class InstanceDocumentTest : public InstanceFixtureTest {
protected:
    // The template double is set before the page and the query are inserted, so anything that asks
    // this visit for the template service from then on gets the double and not the real one.
    void SetUp() override {
        InstanceFixtureTest::SetUp();
        visit = InstanceVisit();
        InstanceFeaturesOf(*visit).templates = templates;
        page = InsertPage(*visit, "Document page " + N(++pages));
        // The counter was raised for the page just before, so page and query of one test carry the
        // same number, such as "Document page 3" and "Document query 3".
        query = InsertQuery(*visit, "Document query " + N(pages));
    }
    // A query field of the template whose first detail has the data type.
    long DetailOf(const std::string& type, long src = 0) {
        // The stored field row comes first because its id is the key under which the double must
        // be found. The data type also serves as the text given for the row.
        const long id = QueryDefinitionRows(*visit).Field(query, type, 1);
        auto field = std::make_shared<DetailField>();
        field->id = id;
        field->type = type;
        field->src = src;
        templates->fields[id] = field;
        return id;
    }
    // Writes a criterion row past the manager, so a test can store what the editor would not. The
    // operator and value go between quotes as they are and must hold no apostrophe. The fixed
    // 'ap', -1 and 0 come back in the document as "ap|1|0".
    long Criterion(long instanceId, long fieldId, const std::string& op, const std::string& value, long valueType,
                   long criteriaType = 0) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, operator, value, "
                     "valuetype, applyto, requirevalue, saveincookie, criteriatype) VALUES(" +
                     N(instanceId) + ", " + N(fieldId) + ", '" + op + "', '" + value + "', " + N(valueType) +
                     ", 'ap', -1, 0, " + N(criteriaType) + ")");
        // The highest id is that of the row just inserted, as long as ids grow and nothing else
        // inserts criteria in between.
        return std::stol(
            Admin().Scalar("SELECT MAX(formtemplateinstancefieldid) FROM " + Db() + ".formtemplateinstancefield"));
    }
    // A featureId of 0 stands for the test's own page. The 2 is the instance type, the same one
    // the tests give to AddInstance.
    platform::XmlDocumentPtr Dom(long instanceId, long featureId = 0) {
        return Instances(*visit).GetQueryInstanceDom(featureId ? featureId : page, instanceId, 2);
    }
    // The criteria as "list: templatefieldid|operator|value|valuetype|applyto|requirevalue|saveincookie|text".
    static std::vector<std::string> Fields(const platform::XmlDocument& doc) {
        // The star takes in both lists in document order, so the criteria come before the initial
        // ones whatever order their rows were inserted in.
        std::vector<std::string> rows;
        for (const auto& field : doc.selectNodes("/TemplateInstance/*/Field")) {
            std::string row = field->parentNode()->nodeName() + ":";
            for (const char* a :
                 {"templatefieldid", "operator", "value", "valuetype", "applyto", "requirevalue", "saveincookie"}) {
                // A missing attribute shows as "-", which keeps it apart from one that is present
                // but empty.
                row += field->getAttribute(a).value_or("-") + "|";
            }
            // The display text follows the last bar, so a row that ends in a bar has no text.
            rows.push_back(row + field->text());
        }
        return rows;
    }
    // One string to compare before and after a refusal: some settings of the instance, its
    // criteria in id order, then the five counts of WhatHangsOff. With three criteria the end
    // reads "=a,=a,LIKEb1 3 5 1 1", the counts following without a space.
    std::string State(long instanceId) {
        return Admin().Scalar("SELECT CONCAT_WS(' ', (SELECT CONCAT_WS('/', name, view, pagesize, flow) FROM " + Db() +
                              ".formtemplateinstance WHERE formtemplateinstanceid = " + N(instanceId) +
                              "), (SELECT GROUP_CONCAT(CONCAT(operator, value) ORDER BY formtemplateinstancefieldid) "
                              "FROM " +
                              Db() + ".formtemplateinstancefield WHERE formtemplateinstanceid = " + N(instanceId) +
                              ")) ") +
               WhatHangsOff(instanceId);
    }

    // Shared by all tests of the class in one process, so no two tests insert pages or queries of
    // the same name.
    static inline long pages = 0;
    std::shared_ptr<DetailTemplates> templates = std::make_shared<DetailTemplates>();
    // Empty until SetUp, because the visit can only be opened once the base class has set up the
    // site.
    ScopedVisit visit{nullptr};
    long page = 0, query = 0;
};

// Both ids are asked for on the test's page: one has no row, the other has a row on another page.
// They must give the same document, so the settings of a foreign instance do not show and its id
// is not repeated.
TEST_F(InstanceDocumentTest, AMissingInstanceOrOneOfAnotherFeatureGivesTheDefaults) {
    const long other = InsertPage(*visit, "Other feature");
    const long id = AddInstance(*visit, other, 2, 1, query);
    for (long asked : {987654L, id}) {
        SCOPED_TRACE(asked);
        auto doc = Dom(asked);
        auto root = doc->documentElement();
        // An instanceid of -1 tells the update to make a new instance, so a defaults document can
        // be filled in and sent back as it is.
        EXPECT_EQ(root->getAttribute("instanceid"), "-1");
        EXPECT_EQ(root->getAttribute("view"), "-1");
        EXPECT_EQ(root->getAttribute("flow"), "vertical");
        EXPECT_EQ(root->getAttribute("ajaxinitialrecords"), "1");
        EXPECT_EQ(root->getAttribute("shownocriteriatext"), "1");
        EXPECT_EQ(root->getAttribute("recurse"), "1");
        EXPECT_EQ(root->xml().find("<Field"), std::string::npos);
        // The two lists are there even without a criterion, so an editor can add fields to them
        // without creating them first.
        EXPECT_EQ(root->childNodes().length(), 2);
    }
}

// The names are matched exactly: "table" gives -1 but "Table" gives 0, like any other text that is
// no number. A view stored as digits, such as "12", passes through unchanged.
TEST_F(InstanceDocumentTest, TheViewAsANumberAndTheFlagsAsZeroOrOne) {
    const long id = AddInstance(*visit, page, 2, 1, query);
    const std::pair<const char*, const char*> cases[] = {
        {"table", "-1"}, {"csv", "-2"}, {"custom", "-3"}, {"12", "12"}, {"Table", "0"}, {"query", "0"}, {"", "0"}};
    for (const auto& [view, number] : cases) {
        SCOPED_TRACE(view);
        // The row is changed behind the visit's back, so each round also shows that the document
        // is made from the stored row and not from an earlier reading.
        Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET view = '" + view +
                     "', enableajax = -1 WHERE formtemplateinstanceid = " + N(id));
        auto root = Dom(id)->documentElement();
        EXPECT_EQ(root->getAttribute("view"), number);
        // The database holds a set flag as -1 while the document writes 1.
        EXPECT_EQ(root->getAttribute("enableajax"), "1");
        // The update leaves this flag alone, so it covers the unset side of the same conversion.
        EXPECT_EQ(root->getAttribute("applycriteriaparameterstring"), "0");
        EXPECT_EQ(root->getAttribute("instanceid"), N(id));
        EXPECT_EQ(root->getAttribute("templateid"), N(query));
    }
}

// Twelve criteria go in and eleven come out. Each row covers one rule for the list, the operator,
// the value or the display text, and the expected strings keep the insertion order within each
// list.
TEST_F(InstanceDocumentTest, CriteriaUnderTheirListsWithTheTextsOfTheirValues) {
    const long id = AddInstance(*visit, page, 2, 1, query);
    const long user = DetailOf("username");
    const long created = DetailOf("created");
    const long featureField = DetailOf("featureid");
    // The option belongs to a form field, and the query field only points to it through its source
    // id. Without that id the number of the option could not be turned into "Red".
    const long optionSource = FormFieldRows(*visit).Add(target, "ddloption", "Colour");
    const long option = Forms(*visit)->CreateFieldOption(optionSource, "Red");
    const long ddl = DetailOf("ddloption", optionSource);
    const long record = DetailOf("recordid");
    const long link = DetailOf("formlink");
    // This field has a row in the query but no double in templates, so its criterion stays in the
    // document while its templatefieldid is missing and shows as "-".
    const long notDetail = QueryDefinitionRows(*visit).Field(query, "not in the first table", 2);
    const std::string userName = visit->Users()->GetUser(site, 1)->userName();
    // CURRENTUSER is a stored operator only: the document gives "=" with value type 2 instead,
    // keeps the 77 and looks up no user name for it.
    Criterion(id, user, "CURRENTUSER", "77", 0);
    // Criteria type 1 goes under InitialFields, so this second insertion comes last in the
    // expected list. It is also the literal that gets a user name.
    Criterion(id, user, "=", "1", 0, 1);
    // A literal date is rewritten in sortable form, month first, so 5/4/2011 becomes the fourth of
    // May. The next row has value type 7, and its "Now-1d" must stay as it is.
    Criterion(id, created, "<", "5/4/2011 10:00 AM", 0);
    Criterion(id, created, ">", "Now-1d", 7);
    // Criteria type 2 lands under CriteriaFields just as 0 does. The page name is given although
    // the value type is 1, unlike for the record field below.
    Criterion(id, featureField, "=", N(page), 1, 2);
    Criterion(id, ddl, "=", N(option), 1);
    // Too large for a 32-bit number, so it can match no option: the criterion stays, without a
    // text and without an error.
    Criterion(id, ddl, "=", "12345678901", 0);
    // The same value twice: value type 0 is looked up as a record and gives "record 5", value type
    // 1 gives no text.
    Criterion(id, record, "=", "5", 0);
    Criterion(id, record, "=", "5", 1);
    Criterion(id, link, "=", "12_3", 0);
    Criterion(id, notDetail, "LIKE", "x", 0);
    // No query field has this id, so the criterion is left out of the document altogether, unlike
    // the one on notDetail.
    Criterion(id, 987654, "=", "gone field", 0);
    EXPECT_THAT(
        Fields(*Dom(id)),
        ElementsAre("CriteriaFields:" + N(user) + "|=|77|2|ap|1|0|",
                    "CriteriaFields:" + N(created) + "|<|2011-05-04 10:00:00|0|ap|1|0|",
                    "CriteriaFields:" + N(created) + "|>|Now-1d|7|ap|1|0|",
                    "CriteriaFields:" + N(featureField) + "|=|" + N(page) + "|1|ap|1|0|Document page " + N(pages),
                    "CriteriaFields:" + N(ddl) + "|=|" + N(option) + "|1|ap|1|0|Red",
                    "CriteriaFields:" + N(ddl) + "|=|12345678901|0|ap|1|0|",
                    "CriteriaFields:" + N(record) + "|=|5|0|ap|1|0|record 5",
                    "CriteriaFields:" + N(record) + "|=|5|1|ap|1|0|",
                    "CriteriaFields:" + N(link) + "|=|12_3|0|ap|1|0|link 12_3", "CriteriaFields:-|LIKE|x|0|ap|1|0|",
                    "InitialFields:" + N(user) + "|=|1|0|ap|1|0|" + userName));
    // A lookup that failed on the way could leave the expected texts intact and still shut the
    // visit down, so this is checked on its own, with the error reports as the message.
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// A token criterion names the stored token (its consumer page made the token tables); a token that does not exist
// names nothing, and a value that is no literal is not looked up.
TEST_F(InstanceDocumentTest, ATokenCriterionNamesTheStoredToken) {
    const long services =
        visit->Features()->InsertFeature2(OAuthConsumerComponent, "Services " + N(pages), 0, 0, false);
    // Everything after this needs the page, so the test stops here if it could not be inserted.
    ASSERT_GT(services, 0) << SiteDatabaseFixture::ErrorReports();
    auto oauth = visit->Features()->OAuth();
    auto consumer = oauth->CreateConsumer(services);
    // The apostrophe and the angle brackets must survive being written as XML and read again, so
    // the expected text is the same name unchanged.
    const long tokenId = consumer->CreateToken(1, "Ann's <status> account", "t", "s")->TokenId();
    const long id = AddInstance(*visit, page, 2, 1, query);
    const long token = DetailOf("oauthtoken");
    Criterion(id, token, "=", N(tokenId), 0);
    Criterion(id, token, "=", "999999", 0);
    Criterion(id, token, "=", N(tokenId), 1);
    EXPECT_THAT(Fields(*Dom(id)),
                ElementsAre("CriteriaFields:" + N(token) + "|=|" + N(tokenId) + "|0|ap|1|0|Ann's <status> account",
                            "CriteriaFields:" + N(token) + "|=|999999|0|ap|1|0|",
                            "CriteriaFields:" + N(token) + "|=|" + N(tokenId) + "|1|ap|1|0|"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The document is written by hand, with some settings unusable and others left out, to show what
// each falls back to. Of its five criteria three are stored.
TEST_F(InstanceDocumentTest, ADocumentWithoutAnInstanceIdMakesAnInstanceWithItsCriteria) {
    const long text = DetailOf("text");
    const long date = DetailOf("date");
    const std::string xml =
        "<TemplateInstance instanceid=\"-1\" name=\"New\" view=\"-1\" minrows=\"abc\" cols=\"\" pagesize=\"5\" "
        "templateid=\"" +
        N(query) +
        "\" searchview=\"0\" recordstoreturn=\"0\" firstrecordtoreturn=\"1\" applycriteriaparameterstring=\"1\" "
        "applyinitialparameterstring=\"0\" SurroundType=\"0\" PagerPosition=\"2\" Surround=\"0\" emailfieldid=\"0\" "
        "addqxxtolinks=\"0\" standalonetriggered=\"True\" logsearchdetails=\"0\" paramstrtype=\"0\" enableajax=\"0\" "
        "ajaxchannels=\"\" ajaxinitialrecords=\"1\" ajaxhideonmouseout=\"0\" shownocriteriatext=\"1\" recurse=\"2.5\" "
        "InitialAjaxCallElementId=\"\"><CriteriaFields>"
        "<Field fieldid=\"0\" templatefieldid=\"" +
        N(text) +
        "\" operator=\"=\" value=\"\" valuetype=\"0\" applyto=\"\" requirevalue=\"1\" saveincookie=\"1\"/>"
        "<Field fieldid=\"0\" templatefieldid=\"" +
        N(date) +
        "\" operator=\"=\" value=\"\" valuetype=\"0\" applyto=\"\" requirevalue=\"0\" saveincookie=\"0\"/>"
        "<Field fieldid=\"0\" templatefieldid=\"" +
        N(date) +
        "\" operator=\"\" value=\"2011-01-01\" valuetype=\"0\" applyto=\"\" requirevalue=\"0\" saveincookie=\"0\"/>"
        "<Field fieldid=\"0\" templatefieldid=\"" +
        N(date) +
        "\" operator=\"&lt;\" value=\"\" valuetype=\"1\" applyto=\"a\" requirevalue=\"1\" saveincookie=\"0\"/>"
        "</CriteriaFields><InitialFields><Field fieldid=\"0\" templatefieldid=\"" +
        N(date) +
        "\" operator=\"&gt;\" value=\"Now\" valuetype=\"7\" applyto=\"\" requirevalue=\"1\" saveincookie=\"0\"/>"
        "</InitialFields></TemplateInstance>";
    // The instance id of -1 in the document asks for a new row; the -1 argument is the base,
    // stored as baseid.
    const long id = Instances(*visit).UpdateInstanceWithXml(page, 2, -1, xml);
    ASSERT_GT(id, 0) << SiteDatabaseFixture::ErrorReports();
    // Unusable minrows "abc" and empty cols both become 1. The absent cachettl and maxrecords
    // become -1 and the absent ajaxhoverblockms becomes 0. The two spaces before the query id are
    // the empty flow. "True" and "1" are both stored as -1.
    EXPECT_EQ(InstanceColumn(id, "CONCAT_WS(' ', featureid, type, baseid, name, view, minrows, cols, pagesize, "
                                 "cachettl, flow, formtemplateid, applyparameterstring, pagerposition, "
                                 "standalonetriggered, ajaxhoverblockms, maxrecords, recurse)"),
              N(page) + " 2 -1 New -1 1 1 5 -1  " + N(query) + " -1 2 -1 0 -1 2")
        << "fallbacks, a missing flow stored empty, the recurse rounded to the even number";
    // The second criterion goes because a literal date may not be empty, the third because it has
    // no operator. Of the three kept, all asked for a required value, but only the one with value
    // type 1 is stored with -1.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', formtemplatefieldid, operator, value, valuetype, applyto, "
                             "requirevalue, saveincookie, criteriatype) FROM " +
                             Db() + ".formtemplateinstancefield WHERE formtemplateinstanceid = " + N(id) +
                             " ORDER BY formtemplateinstancefieldid"),
                ElementsAre(N(text) + "|=||0||0|-1|0", N(date) + "|<||1|a|-1|0|0", N(date) + "|>|Now|7||0|0|1"))
        << "an empty value kept for a text field and a parent value; required only for a parent value";

    // recurse "0" and "-3" store 1.
    for (const char* recurse : {"0", "-3"}) {
        // The document read back now carries the real instance id, so the same call updates the
        // row and returns the same id instead of making another instance.
        SCOPED_TRACE(recurse);
        auto doc = Dom(id);
        doc->documentElement()->setAttribute("recurse", std::string_view(recurse));
        EXPECT_EQ(Instances(*visit).UpdateInstanceWithXml(page, 2, -1, doc->xml()), id);
        EXPECT_EQ(InstanceColumn(id, "recurse"), "1");
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Settings go out through the document and come back in one update with edited criteria, which
// covers both what must stay and what must go. Two further updates then cover a foreign criterion
// id and an emptied list.
TEST_F(InstanceDocumentTest, ARoundTripKeepsEverySettingAndPrunesDroppedCriteria) {
    const long id = AddInstance(*visit, page, 2, 1, query);
    const long text = DetailOf("text");
    // Counts such as 2, 3, 4 and 5 differ from one another, so two settings swapped on the way out
    // or in would show in the comparison.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplateinstance SET name = 'Round', view = 'csv', minrows = 2, cols = 3, pagesize = 4, flow = "
                 "'h', searchview = -4, recordstoreturn = 5, firstrecordtoreturn = 6, applyparameterstring = -1, "
                 "surroundtype = 1, surround = 7, emailfieldid = 8, addqxxtolinks = -1, logsearchdetails = -1, "
                 "paramstrtype = 1, enableajax = -1, ajaxchannels = 'c', ajaxinitialrecords = 0, ajaxhoverblockms = 9, "
                 "ajaxhideonmouseout = -1, maxrecords = 10, minrecords = 11, shownocriteriatext = 0, recurse = 3, "
                 "initialrecordstype = 1, initialajaxcalltype = 1, initialajaxcallelementid = 'e', cachettl = 12 WHERE "
                 "formtemplateinstanceid = " +
                 N(id));
    // This id is remembered because the edited criterion must keep its row rather than be deleted
    // and inserted anew.
    const long kept = Criterion(id, text, "=", "a", 0);
    Criterion(id, text, "LIKE", "b", 0);
    Criterion(id, text, ">", "c", 0, 1);
    HangEverythingOff(987000 + id, page); // another instance's cache stays
    // The view is left out, since it is the one setting here that changes: 'csv' goes out as -2
    // and is stored as "-2".
    const std::string columns =
        "CONCAT_WS('|', name, minrows, cols, pagesize, flow, searchview, recordstoreturn, firstrecordtoreturn, "
        "applyparameterstring, surroundtype, surround, emailfieldid, addqxxtolinks, logsearchdetails, paramstrtype, "
        "enableajax, ajaxchannels, ajaxinitialrecords, ajaxhoverblockms, ajaxhideonmouseout, maxrecords, minrecords, "
        "shownocriteriatext, recurse, initialrecordstype, initialajaxcalltype, initialajaxcallelementid, cachettl)";
    const std::string before = InstanceColumn(id, columns);
    // A cached block of this very instance, which the update must remove because it was made with
    // the old settings. The other instance's block is on the same page, so clearing by page would
    // be noticed.
    Admin().Exec("INSERT INTO " + Db() + ".htmlcache(featureid, queryinstanceid, filename, expirydate) VALUES(" +
                 N(page) + ", " + N(id) + ", 'f.txt', NOW() + INTERVAL 1 DAY)");
    auto doc = Dom(id);
    // The editor drops the second criterion and the initial one, and changes the first.
    auto criteria = doc->documentElement()->selectNodes("CriteriaFields/Field");
    // Only the value is changed. The fieldid stays on the element and leads the update to the
    // existing row, hence the expected id of kept followed by "=a2".
    criteria.item(0)->setAttribute("value", std::string_view("a2"));
    criteria.item(1)->parentNode()->removeChild(criteria.item(1));
    auto initial = doc->documentElement()->selectSingleNode("InitialFields/Field");
    initial->parentNode()->removeChild(initial);
    EXPECT_EQ(Instances(*visit).UpdateInstanceWithXml(page, 2, 1, doc->xml()), id);
    EXPECT_EQ(InstanceColumn(id, columns), before);
    EXPECT_EQ(InstanceColumn(id, "view"), "-2") << "the numeric form of the view is stored";
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(formtemplateinstancefieldid, operator, value) FROM " + Db() +
                             ".formtemplateinstancefield WHERE formtemplateinstanceid = " + N(id)),
                ElementsAre(N(kept) + "=a2"));
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".htmlcache WHERE queryinstanceid = " + N(id)), "0");
    // The leading 0 is no loss: HangEverythingOff adds only dependent rows, so there never was an
    // instance row with this id. The 2 criteria, 5 parameters, lookup and cached block are all
    // still there.
    EXPECT_EQ(WhatHangsOff(987000 + id), "0 2 5 1 1");

    // A criterion naming a row that is not this instance's is written as a new one; no Field removes them all.
    const long foreign = Criterion(987001, text, "=", "z", 0);
    doc = Dom(id);
    // The element still describes this instance's criterion but now names a row of instance
    // 987001. That row must keep "=z", and this instance must end with one criterion, a new row
    // replacing the old one.
    doc->documentElement()->selectSingleNode("CriteriaFields/Field")->setAttribute("fieldid", foreign);
    EXPECT_EQ(Instances(*visit).UpdateInstanceWithXml(page, 2, 1, doc->xml()), id);
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(operator, value) FROM " + Db() +
                             ".formtemplateinstancefield WHERE formtemplateinstancefieldid = " + N(foreign)),
              "=z");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() +
                             ".formtemplateinstancefield WHERE "
                             "formtemplateinstanceid = " +
                             N(id)),
              "1");
    doc = Dom(id);
    auto list = doc->documentElement()->selectSingleNode("CriteriaFields");
    // Only the Field is removed and the empty list element stays, which means that no criterion is
    // wanted.
    list->removeChild(list->firstChild());
    EXPECT_EQ(Instances(*visit).UpdateInstanceWithXml(page, 2, 1, doc->xml()), id);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() +
                             ".formtemplateinstancefield WHERE "
                             "formtemplateinstanceid = " +
                             N(id)),
              "0");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Each case changes one thing in a document that would otherwise be accepted, so the refusal can
// only come from that change. All of them must give error 5 before the first write.
TEST_F(InstanceDocumentTest, ARefusedDocumentLeavesEverythingAsItWas) {
    const long id = AddInstance(*visit, page, 2, 1, query);
    const long text = DetailOf("text");
    Criterion(id, text, "=", "a", 0);
    HangEverythingOff(id, page);
    // Taken from the stored instance, so it carries the real instance id and an update that went
    // through would change the very rows that State looks at.
    const std::string valid = Dom(id)->xml();
    const std::string before = State(id);
    // The text is parsed anew for each case, so a change made for one does not carry over to the
    // next. Only attributes of the root element can be removed this way.
    const auto without = [&](const char* attribute) {
        auto doc = platform::XmlDocument::Create();
        doc->loadXML(valid);
        doc->documentElement()->removeAttribute(attribute);
        return doc->xml();
    };
    // The path picks the element to change, the first one if several match, so one helper serves
    // the root and a criterion alike.
    const auto with = [&](const char* path, const char* attribute, const std::string& value) {
        auto doc = platform::XmlDocument::Create();
        doc->loadXML(valid);
        doc->selectSingleNode(path)->setAttribute(attribute, value);
        return doc->xml();
    };
    // Not every bad number is refused: the earlier minrows of "abc" falls back to 1, while a
    // templateid of "x" or an enableajax of "yes" must stop the update.
    const struct {
        const char* what;
        std::string xml;
    } refused[] = {
        {"not XML", "<TemplateInstance"},
        {"another root", "<Instance instanceid=\"-1\"/>"},
        {"no name", without("name")},
        {"no view", without("view")},
        {"no ajaxchannels", without("ajaxchannels")},
        {"no InitialAjaxCallElementId", without("InitialAjaxCallElementId")},
        {"no instanceid", without("instanceid")},
        {"a templateid that is no number", with("/TemplateInstance", "templateid", "x")},
        {"a flag that is no number", with("/TemplateInstance", "enableajax", "yes")},
        {"a name longer than its column", with("/TemplateInstance", "name", std::string(51, 'n'))},
        {"a view longer than its column", with("/TemplateInstance", "view", std::string(21, '1'))},
        {"a criterion value longer than its column",
         with("/TemplateInstance/CriteriaFields/Field", "value", std::string(51, 'v'))},
        {"a criterion without an operator",
         [&] {
             // The attribute sits on a criterion and not on the root, so the helper for missing
             // attributes cannot be used here.
             auto doc = platform::XmlDocument::Create();
             doc->loadXML(valid);
             doc->selectSingleNode("/TemplateInstance/CriteriaFields/Field")->removeAttribute("operator");
             return doc->xml();
         }()},
        {"a 30-digit valuetype",
         with("/TemplateInstance/CriteriaFields/Field", "valuetype", "123456789012345678901234567890")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // A new log for each case, so statements of the cases before do not count. It would also
        // show a write that was undone afterwards, which comparing State alone would miss.
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] { Instances(*visit).UpdateInstanceWithXml(page, 2, 1, c.xml); }), 5);
        EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
        EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
        EXPECT_EQ(State(id), before);
    }
    // An instance of another feature: nothing written, 0.
    const long elsewhere = InsertPage(*visit, "Elsewhere " + N(pages));
    // The document is valid, but its instance id belongs to the test's page. That is answered with
    // 0 and not with error 5, so callers have to check the returned id as well.
    EXPECT_EQ(Instances(*visit).UpdateInstanceWithXml(elsewhere, 2, 1, valid), 0);
    EXPECT_EQ(State(id), before);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
