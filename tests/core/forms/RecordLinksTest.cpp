// Record links on save on the set-up's root site: multi-links stored once each in posted order (with or without
// their sequence), items of other forms and hostile items dropped, "ignore" and an emptied field; single links with
// the self link, view hashes and a foreign form; product families with prices and defaults; a job's save stored
// without validation, a web request's checked against the records the user may choose; targets from a query
// refused as not built with nothing written.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/forms/FormTypes.h"
#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Posted = std::vector<std::pair<std::string, std::string>>;

// A target query over the suite's target form standing in for the query engine: it shows the records whose
// navigation text is in `shown`, restricted as the save asks, and logs each call.
struct TargetQueryPage : QueryOutputPage {
    // Not owned here: the vector belongs to the test, and the three doubles below hand the same
    // pointer on, so their entries stand in one list in the order of the calls.
    std::vector<std::string>* log;
    long form;
    // A ready SQL list such as 'Ada', 'Grace', quotes included. It is pasted between the brackets
    // of an IN, so it must name at least one text.
    std::string shown;
    // Starts as a condition that is true for every row, so that BuildQuerySql can put AND before
    // it even when no restriction was asked for. The two restricting methods replace it rather
    // than add to it, so the last call counts.
    std::string restriction = "1 = 1";
    TargetQueryPage(std::vector<std::string>* l, long f, std::string s) : log(l), form(f), shown(std::move(s)) {}
    void SetRecordLinkFieldIds(long value, long text) override {
        log->push_back("fields " + std::to_string(value) + " " + std::to_string(text));
    }
    void AddFormRecordIdCriteria(long queryFieldId, std::string_view criteria) override {
        // The criteria are logged as they came, before they are taken apart, so a test can compare
        // the exact text the save sent.
        log->push_back("criteria " + std::to_string(queryFieldId) + " " + std::string(criteria));
        const std::string text(criteria);
        // Takes what stands between the first colon and the first semicolon. From "12:3,4;" that
        // is "3,4", which gives "replyid IN (3,4)"; the form number before the colon is dropped,
        // as this double shows one form only.
        const auto colon = text.find(':');
        restriction = "replyid IN (" + text.substr(colon + 1, text.find(';') - colon - 1) + ")";
    }
    void LinkQueryToMultiRecordLinkField(long fieldId, long recordId) override {
        log->push_back("linked " + std::to_string(fieldId) + " " + std::to_string(recordId));
        // Narrows the query to records the field already links from this source record, so the SQL
        // then lists the existing links the query can show. The condition on objformid is needed
        // because another form may have a record of the same number.
        restriction = "replyid IN (SELECT objrecordid FROM formlink WHERE formfieldid = " + std::to_string(fieldId) +
                      " AND srcrecordid = " + std::to_string(recordId) + " AND objformid = " + std::to_string(form) +
                      ")";
    }
    std::string BuildQuerySql() override {
        // Each row is written the way a link is posted: record 3 of form 12 comes back as "12_3"
        // in the column recordlinkvalue. The rows must pass both the list of shown texts and the
        // current restriction, and the order by replyid keeps the result the same from run to run.
        return "SELECT CONCAT(" + std::to_string(form) + ", '_', replyid) AS recordlinkvalue FROM form_" +
               std::to_string(form) + " WHERE navigationfield IN (" + shown + ") AND " + restriction +
               " ORDER BY replyid;";
    }
    // Answers yes whatever is asked about, so this double counts as a service the build has.
    bool IsBuilt(std::string_view) const override { return true; }
};
struct TargetQuery : formTemplate {
    std::vector<std::string>* log;
    long form;
    std::string shown;
    TargetQuery(std::vector<std::string>* l, long f, std::string s) : log(l), form(f), shown(std::move(s)) {}
    // Makes a new page on each call, so a restriction set on one page does not carry over to the
    // next one.
    std::shared_ptr<QueryOutputPage> GetOutputPage2() override {
        log->push_back("page");
        return std::make_shared<TargetQueryPage>(log, form, shown);
    }
    // Logs the instance, the parameters and the apply flag as one entry, such as "instance 42 p=1
    // applied". The page itself does not depend on the instance, so the log is the only place
    // where a wrong one would show.
    std::shared_ptr<QueryOutputPage> GetOutputPageWithInstanceId(long instanceId, std::string_view params,
                                                                 bool apply) override {
        log->push_back("instance " + std::to_string(instanceId) + " " + std::string(params) +
                       (apply ? " applied" : ""));
        return std::make_shared<TargetQueryPage>(log, form, shown);
    }
};
struct TargetQueries : FormTemplates {
    std::vector<std::string>* log;
    long form;
    std::string shown;
    TargetQueries(std::vector<std::string>* l, long f, std::string s) : log(l), form(f), shown(std::move(s)) {}
    // Gives the same query for every id and only logs which one was asked for. The tests can
    // therefore use the id 77 without creating a query feature for it.
    std::shared_ptr<formTemplate> GetFormTemplate(long id) override {
        log->push_back("query " + std::to_string(id));
        return std::make_shared<TargetQuery>(log, form, shown);
    }
};

// Fixture for the link tests. Posted values go through a visit, while Admin() prepares and reads
// the tables directly, so that an expectation does not rest on the code under test. The target
// form and its records are reached from static helpers and from lambdas that capture nothing, so
// they must stay static in the base class.
class RecordLinksTest : public FormFixtureTest {
protected:
    // Builds what a job's save takes in place of a request's form: the keys are the posted names,
    // such as "Field_7" or "Field_7_Present", and each value stays text, so converting it is left
    // to the save.
    static platform::Dictionary Dict(const Posted& posted) {
        platform::Dictionary dictionary;
        for (const auto& [key, value] : posted) {
            dictionary.Set(platform::Variant(key), platform::Variant(value));
        }
        return dictionary;
    }
    // "<objformid>_<objrecordid>:<sequence>" of the field's rows of the record, in the order they were written.
    static std::vector<std::string> Links(long fieldId, long recordId) {
        // The sequence is part of the text compared, so a test tells links that kept the posted
        // order (0, 1, ...) from links stored without it (0 for each).
        return Admin().Rows("SELECT CONCAT(objformid, '_', objrecordid, ':', sequence) FROM " + Db() +
                            ".formlink WHERE formfieldid = " + N(fieldId) + " AND srcrecordid = " + N(recordId));
    }
    // The posted form of a link to one of the target form's records: form 12 and record 3 give
    // "12_3".
    static std::string T(long recordId) { return N(target) + "_" + N(recordId); }
    // Writes a link past the save, which lets a test start from links that no save has checked.
    // The sequence is left to the column's default, which the tests read back as 0.
    static void Link(long field, long from, long toForm, long to) {
        Admin().Exec("INSERT INTO " + Db() + ".formlink(formfieldid, srcrecordid, objformid, objrecordid) VALUES(" +
                     N(field) + ", " + N(from) + ", " + N(toForm) + ", " + N(to) + ")");
    }
    static long AddUser(const std::string& name) {
        Admin().Exec("INSERT INTO " + Db() + ".security(username) VALUES('" + name + "')");
        // The new user's id is taken as the highest one, which holds as long as ids rise and
        // nothing else adds a user between the two statements.
        return std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    }
    // Builds a visit that answers a posted request, where the other visits of these tests stand
    // for a job. The body must already be urlencoded, so a comma between two items is written as
    // %2C and a line break as %0D%0A.
    static ScopedVisit WebVisit(const std::string& body, long userId) {
        SiteDatabaseFixture::UseTestInstallation();
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", "localhost");
        context->Request().SetServerVariable("URL", "/sites/" + N(site) + "/default.wq");
        context->Request().PostForm(body);
        auto visit = std::make_shared<Visit>();
        // Set before the visit starts, so that the factory is in place by the time the visit first
        // needs its features.
        visit->SetFeaturesFactory([] { return std::make_shared<FormPageFeatures>(); });
        visit->OnStartPage(context);
        visit->Configure2(site);
        // The user is set even when the id is 0, which is how the query test posts without a
        // signed-in user.
        visit->SetCurrentUser2(userId, "192.0.2.9");
        return ScopedVisit(visit);
    }
};

TEST_F(RecordLinksTest, MultiLinksAreStoredOnceEachInPostedOrder) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Meetings");
    const long people =
        AddField(*visit, form, "multiformlink", "People", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long record = AddRecord(*visit, form);
    // Short names for the expected texts: a and b are the two target records and t is their form,
    // so t + "_" + b + ":1" is a link to the second record stored at sequence 1.
    const std::string a = N(targetRecords[0]), b = N(targetRecords[1]), t = N(target);
    // The cases run one after another on the same record and build on each other. "ignore" expects
    // the two links the case before it stored, and the case after it must clear them, so a case
    // put in between changes what its neighbours have to expect.
    struct Case {
        const char* what;
        // Keys are what follows the field's name: "" is the value itself, "_UseSequence" asks for
        // the posted order to be stored, and "_Present" says the field was on the form.
        Posted posted;
        std::vector<std::string> links;
    } cases[] = {
        {"duplicates once, in order",
         {{"", T(targetRecords[0]) + ", " + T(targetRecords[1]) + "," + T(targetRecords[0])}},
         {t + "_" + a + ":0", t + "_" + b + ":0"}},
        {"with the posted order",
         {{"", T(targetRecords[1]) + "," + T(targetRecords[0])}, {"_UseSequence", "1"}},
         {t + "_" + b + ":0", t + "_" + a + ":1"}},
        {"ignore keeps them", {{"", "ignore"}}, {t + "_" + b + ":0", t + "_" + a + ":1"}},
        {"another form's item", {{"", N(form) + "_" + a}}, {}},
        {"hostile items",
         {{"", T(targetRecords[1]) + "; DROP TABLE formlink, " + t + "_99999999999, " + t + "_-x, '" + t + "_1'"}},
         {t + "_" + b + ":0"}},
        {"emptied", {{"", ""}, {"_Present", "1"}}, {}},
    };
    // In the hostile case only the first of four items survives: its number is read up to the
    // semicolon and the rest of the text is dropped. The number 99999999999 is more than 32 bits
    // hold, "-x" is no number, and the last item starts with a quote instead of the form's id.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Posted posted;
        for (const auto& [key, value] : c.posted) {
            posted.emplace_back("Field_" + N(people) + key, value);
        }
        Forms(*visit)->GetRecord(form, record)->UpdateWithDictionary(Dict(posted), false, 0);
        // Asserted before the links are read: if the save has shut the visit down, the reports
        // name the cause, and the later cases, which build on this one, are not run.
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(Links(people, record), ElementsAreArray(c.links));
    }
}

TEST_F(RecordLinksTest, SingleLinksTakeTheFirstItemTheSelfLinkAndViewHashes) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Tasks");
    const long parent = AddField(*visit, form, "formlink", "Parent");
    // The parent field links to its own form. That makes "-1" usable in it, since the record being
    // saved is then a possible target.
    Admin().Exec("UPDATE " + Db() + ".formfield SET targetformfeatureid = " + N(form) +
                 " WHERE formfieldid = " + N(parent));
    const long customer =
        AddField(*visit, form, "formlink", "Customer", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long byHash =
        AddField(*visit, form, "formlink", "By hash", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    // Sets the whole options value instead of adding one bit to it, which loses nothing on a field
    // just made. With this option the field takes a record's view hash in place of a form and
    // record pair.
    Admin().Exec("UPDATE " + Db() + ".formfield SET options = " + N(FormFieldOptionHashInputFormat) +
                 " WHERE formfieldid = " + N(byHash));
    const long record = AddRecord(*visit, form);
    const std::string hash = RecordColumn(target, targetRecords[1], "viewhash");
    struct Case {
        long field;
        std::string value;
        // "0/0" means no link. For the parent field "-1" becomes the record's own id; for the
        // customer field, which points at another form, the same "-1" is no link. Of two posted
        // items the first counts, even though the second is also a valid target.
        std::string stored; // "<record>/<form>"
    } cases[] = {
        {parent, N(form) + "_-1", N(record) + "/" + N(form)},
        {customer, N(target) + "_-1", "0/0"},
        {customer, T(targetRecords[1]) + "," + T(targetRecords[0]), N(targetRecords[1]) + "/" + N(target)},
        {customer, N(form) + "_" + N(record), "0/0"},
        {customer, "", "0/0"},
        {byHash, hash, N(targetRecords[1]) + "/" + N(target)},
        {byHash, "no such hash", "0/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Both columns are set to 3 before each save, so an expected "0/0" must have been written
        // by that save and cannot be a leftover. No WHERE is needed, as the form has one record.
        Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(c.field) + " = 3, field_" + N(c.field) +
                     "_targetformid = 3");
        Forms(*visit)
            ->GetRecord(form, record)
            ->UpdateWithDictionary(Dict({{"Field_" + N(c.field), c.value}, {"Field_" + N(c.field) + "_Present", "1"}}),
                                   false, 0);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        // Both columns are read as one text, so a save that changed the record but not its form,
        // or the other way round, fails.
        EXPECT_EQ(
            RecordColumn(form, record, "CONCAT(field_" + N(c.field) + ", '/', field_" + N(c.field) + "_targetformid)"),
            c.stored);
    }
}

TEST_F(RecordLinksTest, ProductFamiliesKeepTheirPricesAndDefaults) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Products");
    const long family =
        AddField(*visit, form, "productfamily", "Family", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    // The same posted names are read differently here. With several defaults allowed, each item's
    // own "_Default_" entry decides; without them the single "_Default" entry names the one
    // default item. Both kinds are posted for both fields, so the entry that must be ignored is
    // present each time.
    const long many = AddField(*visit, form, "productfamily", "Several defaults", [](wqFormField& f) {
        f.SetTargetFormFeatureId(target);
        f.MultipleSaleViewOption(true);
    });
    const long record = AddRecord(*visit, form);
    const std::string a = T(targetRecords[0]), b = T(targetRecords[1]);
    const std::string key = "Field_" + N(family), manyKey = "Field_" + N(many);
    Forms(*visit)
        ->GetRecord(form, record)
        ->UpdateWithDictionary2(Dict({{key, a + "," + b},
                                      {key + "_Price_" + a, "1.234,50"},
                                      {key + "_Price_" + b, "abc"},
                                      {key + "_Default", b},
                                      {key + "_Default_" + a, "on"},
                                      {manyKey, a + "," + b},
                                      {manyKey + "_Default_" + a, "on"},
                                      {manyKey + "_Default", b}}),
                                false, 0, 1);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Gives each link as record, price and default flag, where -1 stands for true.
    const auto rows = [&](long field) {
        return Admin().Rows("SELECT CONCAT(objrecordid, ' ', productlinkprice, ' ', productlinkdefault) FROM " + Db() +
                            ".formlink WHERE formfieldid = " + N(field) + " AND srcrecordid = " + N(record));
    };
    const std::string ra = N(targetRecords[0]), rb = N(targetRecords[1]);
    // The family field has its default on the second record because "_Default" names it, and the
    // tick posted for the first one has no effect.
    EXPECT_THAT(rows(family), ElementsAre(ra + " 1234.50 0", rb + " 0.00 -1"));
    // Here the tick makes the first record the default, and the "_Default" naming the second one
    // is the entry left unused.
    EXPECT_THAT(rows(many), ElementsAre(ra + " 0.00 -1", rb + " 0.00 0"));
}

TEST_F(RecordLinksTest, AJobStoresWhatItPostsAndAWebRequestOnlyTheRecordsTheUserMayChoose) {
    {
        auto visit = FormVisit();
        const long me = AddUser("link-owner");
        const long someoneElse = AddUser("someone-else");
        const long targetForm = InsertForm(*visit, "Owned targets");
        const long mine = AddRecord(*visit, targetForm, {}, me);
        // Belongs to someone else, which is the only thing that sets it apart from the record
        // above.
        const long theirs = AddRecord(*visit, targetForm, {}, someoneElse);
        const long form = InsertForm(*visit, "Choices");
        // Restricting the field to owned records is what the two saves below treat differently.
        const long owned = AddField(*visit, form, "multiformlink", "Owned", [&](wqFormField& f) {
            f.SetTargetFormFeatureId(targetForm);
            f.RestrictToOwnedRecords(true);
        });
        const long record = AddRecord(*visit, form);
        const std::string both = N(targetForm) + "_" + N(mine) + "," + N(targetForm) + "_" + N(theirs);
        // The job posts both records and both are stored, although the field is restricted. This
        // also gives the web request an unowned link to remove.
        Forms(*visit)->GetRecord(form, record)->UpdateWithDictionary(Dict({{"Field_" + N(owned), both}}), false, 0);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(Links(owned, record),
                    ElementsAre(N(targetForm) + "_" + N(mine) + ":0", N(targetForm) + "_" + N(theirs) + ":0"));
        // The user's web request keeps his own record and the self link, not the other user's record.
        auto web = WebVisit("Field_" + N(owned) + "=" + N(targetForm) + "_" + N(theirs) + "%2C" + N(targetForm) + "_" +
                                N(mine) + "%2C" + N(targetForm) + "_-1",
                            me);
        // The request posts the other user's record first, so its absence afterwards shows that it
        // was refused and not just pushed behind the others. The self link is stored as "-1" here,
        // where a single link field puts the record's own id in the column.
        Forms(*web)->GetRecord(form, record)->UpdateWithRequestForm4(false, 0, 0, form, "");
        ASSERT_FALSE(web->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(Links(owned, record), ElementsAre(N(targetForm) + "_" + N(mine) + ":0", N(targetForm) + "_-1:0"));
    }
}

TEST_F(RecordLinksTest, TextLinesOfACustomFormFindOrMakeTheirTargetRecords) {
    // The ids outlive the block below. Its visit ends before the form's text is changed by SQL,
    // and the web request then works in a visit of its own.
    long form = 0, links = 0, hidden = 0, record = 0, tags = 0, label = 0, red = 0;
    {
        auto visit = FormVisit();
        tags = InsertForm(*visit, "Tags");
        label = AddField(*visit, tags, "text", "Label");
        // Makes the label the navigation text of a tag, which is checked further down for the tag
        // the save creates.
        UseAsNavigationField(*visit, tags, label);
        red = AddRecord(*visit, tags, {{label, "red"}});
        form = InsertForm(*visit, "Posts");
        links =
            AddField(*visit, form, "multiformlink", "Tags", [&](wqFormField& f) { f.SetTargetFormFeatureId(tags); });
        hidden = AddField(*visit, form, "text", "Not on the custom form");
        record = AddRecord(*visit, form, {{hidden, "before"}});
        // The form page shows its own edit form: one embed of the link field, its lines matched on the label.
        auto feature = visit->Features()->GetFeature(form);
        feature->SetSetting("ShowDefaultEditRecordForm", "boolean", platform::Variant(false));
        feature->UpdateSettings();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // The text that holds the form's own edit form: the one of this feature with subfeature 1.
    const std::string textId =
        Admin().Scalar("SELECT textid FROM " + Db() + ".text WHERE featureid = " + N(form) + " AND subfeatureid = 1");
    // The field is placed on the edit form twice over: as a tag in the text and as a textembed row
    // with the same two numbers, 23 and the field's id. The second text field gets neither, so it
    // is not on the form.
    Admin().Exec("UPDATE " + Db() + ".text SET text = '<p><#Embed.23." + N(links) + "#></p>' WHERE textid = " + textId);
    Admin().Exec("INSERT INTO " + Db() + ".textembed(textid, major, minor) VALUES(" + textId + ", 23, " + N(links) +
                 ")");
    const std::string embed = Admin().Scalar("SELECT MAX(embedid) FROM " + Db() + ".textembed");
    // The properties hang on the embed just inserted, found as the highest id. Property 7 holds
    // the id of the label field, the one the posted lines are compared with.
    Admin().Exec("INSERT INTO " + Db() + ".textembedproperty(embedid, propertytype, valuetype, integer_value) VALUES(" +
                 embed + ", 13, 0, 6), (" + embed + ", 7, 0, " + N(label) + ")");
    const long webmaster =
        std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'webmaster'"));
    auto web =
        WebVisit("Field_" + N(links) + "=red%0D%0A%20green%20%0D%0A%0D%0Ared&Field_" + N(hidden) + "=after", webmaster);
    Forms(*web)->GetRecord(form, record)->UpdateWithRequestForm4(false, 0, 0, form, "");
    ASSERT_FALSE(web->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    const std::string green =
        Admin().Scalar("SELECT replyid FROM " + Table(tags) + " WHERE field_" + N(label) + " = 'green'");
    // Stops here when no tag was made, as turning an empty text into a number below would throw.
    ASSERT_FALSE(green.empty());
    EXPECT_EQ(RecordColumn(tags, std::stol(green), "navigationfield"), "green");
    // The tag made during the save belongs to the user who posted the line.
    EXPECT_EQ(RecordColumn(tags, std::stol(green), "userid"), N(webmaster));
    EXPECT_THAT(Links(links, record), ElementsAre(N(tags) + "_" + N(red) + ":0", N(tags) + "_" + green + ":0"));
    // The posted "after" is not taken, because a custom form accepts only the fields placed on it.
    EXPECT_EQ(RecordColumn(form, record, "field_" + N(hidden)), "before");
}

TEST_F(RecordLinksTest, TargetsFromAQueryAreCheckedAndReplacedThroughTheQuery) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Query targets");
    const long byQuery = AddField(*visit, form, "multiformlink", "From a query");
    // No feature 77 exists; the double below answers for it. The numbers 8 and 9 come back in the
    // log as "fields 8 9", which shows that the field's settings reach the query's page.
    Admin().Exec("UPDATE " + Db() +
                 ".formfield SET targetqueryfeatureid = 77, targetqueryvaluefieldid = 8, "
                 "targetquerytextfieldid = 9 WHERE formfieldid = " +
                 N(byQuery));
    const long record = AddRecord(*visit, form);
    const long elsewhere = InsertForm(*visit, "Elsewhere");
    std::vector<std::string> log;
    // A job's save: the links the query shows are replaced, a link it cannot show stays.
    FeaturesOf(*visit).templates = std::make_shared<TargetQueries>(&log, target, "'Ada', 'Grace'");
    for (const long linked : {targetRecords[0], targetRecords[1]}) {
        Link(byQuery, record, target, linked);
    }
    // A link to a form the query does not read. Record 5 need not exist there, since the row is
    // written directly.
    Link(byQuery, record, elsewhere, 5);
    Forms(*visit)
        ->GetRecord(form, record)
        ->UpdateWithDictionary(Dict({{"Field_" + N(byQuery), T(targetRecords[1])}}), false, 0);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The order tells how it was done: the second target's link now stands behind the one to the
    // other form, so it was deleted and written again and not left in place.
    EXPECT_THAT(Links(byQuery, record), ElementsAre(N(elsewhere) + "_5:0", T(targetRecords[1]) + ":0"));
    // The full list of calls. There is no "criteria" entry, so a job's posted items are not
    // checked against the query; it is asked only for the links it may replace.
    EXPECT_THAT(log, ElementsAre("query 77", "page", "fields 8 9", "linked " + N(byQuery) + " " + N(record)));

    // A web request: only what the query shows of the posted items is stored, and only the links it shows are
    // replaced (Grace's stays).
    log.clear();
    auto web = WebVisit("Field_" + N(byQuery) + "=" + T(targetRecords[0]) + "%2C" + T(targetRecords[1]), 0);
    // The double belongs to one visit, so the new visit needs its own. This one shows only the
    // first target record.
    FeaturesOf(*web).templates = std::make_shared<TargetQueries>(&log, target, "'Ada'");
    Forms(*web)->GetRecord(form, record)->UpdateWithRequestForm4(false, 0, 0, form, "");
    ASSERT_FALSE(web->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The first target is posted and shown, so it is added. The second is posted but not shown: it
    // is not accepted as a new link, and its old link is outside what the query may replace, so
    // the old row stays where it was.
    EXPECT_THAT(Links(byQuery, record),
                ElementsAre(N(elsewhere) + "_5:0", T(targetRecords[1]) + ":0", T(targetRecords[0]) + ":0"));
    // Both posted records are sent in one criteria text, such as "8 12:3,4;", so the query itself
    // decides which of them are valid.
    EXPECT_THAT(log, ::testing::Contains("criteria 8 " + N(target) + ":" + N(targetRecords[0]) + "," +
                                         N(targetRecords[1]) + ";"));
}

TEST_F(RecordLinksTest, ACustomFormsEmbedNamesThePlacedInstanceOfTheTargetQuery) {
    long form = 0, single = 0, record = 0;
    {
        auto visit = FormVisit();
        form = InsertForm(*visit, "Instance links");
        single = AddField(*visit, form, "formlink", "Chosen");
        record = AddRecord(*visit, form);
        auto feature = visit->Features()->GetFeature(form);
        feature->SetSetting("ShowDefaultEditRecordForm", "boolean", platform::Variant(false));
        feature->UpdateSettings();
    }
    // Written after the first visit has ended, so the visits in the loop are the ones that have to
    // find the target query. No text field is set this time.
    Admin().Exec("UPDATE " + Db() +
                 ".formfield SET targetqueryfeatureid = 77, targetqueryvaluefieldid = 8 WHERE "
                 "formfieldid = " +
                 N(single));
    const std::string textId =
        Admin().Scalar("SELECT textid FROM " + Db() + ".text WHERE featureid = " + N(form) + " AND subfeatureid = 1");
    // The tag's third number is 43, while the embed's property below says 42. The two differ so
    // that the log shows which of them was used.
    Admin().Exec("UPDATE " + Db() + ".text SET text = '<#Embed.23." + N(single) +
                 "/1.2.43#>' WHERE textid = " + textId);
    Admin().Exec("INSERT INTO " + Db() + ".textembed(textid, major, minor) VALUES(" + textId + ", 23, " + N(single) +
                 ")");
    const std::string embed = Admin().Scalar("SELECT MAX(embedid) FROM " + Db() + ".textembed");
    Admin().Exec("INSERT INTO " + Db() + ".textembedproperty(embedid, propertytype, valuetype, integer_value) VALUES(" +
                 embed + ", 5, 0, 42)");
    const long webmaster =
        std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'webmaster'"));
    // The order of the two values matters. The property is there only on the first pass, which
    // must ask for 42; it is deleted at the end of that pass, and the second pass falls back to
    // the tag's 43.
    for (const char* instance : {"42", "43"}) {
        SCOPED_TRACE(instance);
        std::vector<std::string> log;
        auto web = WebVisit("Field_" + N(single) + "=" + T(targetRecords[1]), webmaster);
        FeaturesOf(*web).templates = std::make_shared<TargetQueries>(&log, target, "'Ada', 'Grace'");
        // The last argument is handed on to the query: "p=1" comes back in the log as the
        // instance's parameters.
        Forms(*web)->GetRecord(form, record)->UpdateWithRequestForm4(false, 0, 0, form, "p=1");
        ASSERT_FALSE(web->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(log, ::testing::Contains(std::string("instance ") + instance + " p=1 applied"));
        // Both passes store the same link, so on the second one the column already holds the
        // expected value and only the log entry above tells the passes apart.
        EXPECT_EQ(
            RecordColumn(form, record, "CONCAT(field_" + N(single) + ", '/', field_" + N(single) + "_targetformid)"),
            N(targetRecords[1]) + "/" + N(target));
        // Without the embed's property the tag's third number names the instance.
        Admin().Exec("DELETE FROM " + Db() + ".textembedproperty WHERE embedid = " + embed);
    }
}

TEST_F(RecordLinksTest, ATargetQueryThatSelectsNothingShowsNoLinksAndTheSaveGoesOn) {
    // The query has no table group: its SQL is empty, so no statement is run over it; a save outside a web request
    // takes the posted link as it stands.
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Query links");
    const long title = AddField(*visit, form, "text", "Title");
    const long byQuery = AddField(*visit, form, "multiformlink", "From a query");
    // No double is put in place here, so the visit's own templates answer for the id.
    Admin().Exec("UPDATE " + Db() + ".formfield SET targetqueryfeatureid = 77 WHERE formfieldid = " + N(byQuery));
    const long record = AddRecord(*visit, form, {{title, "Before"}});
    // 0 means that no error was raised.
    EXPECT_EQ(ErrorNumberOf([&] {
                  Forms(*visit)
                      ->GetRecord(form, record)
                      ->UpdateWithDictionary(
                          Dict({{"Field_" + N(title), "After"}, {"Field_" + N(byQuery), N(target) + "_1"}}), false, 0);
              }),
              0);
    // The text field posted beside the link shows that the whole save went through, not only the
    // part with the links.
    EXPECT_EQ(RecordColumn(form, record, "field_" + N(title)), "After");
    EXPECT_THAT(Links(byQuery, record), ::testing::ElementsAre(N(target) + "_1:0"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
