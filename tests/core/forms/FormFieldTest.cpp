// Fields and their look-ups on the set-up's root site: the field objects, options and record counts the forms
// service hands out; a field's row read once and written back with its normalised default; the spread of a changed
// default into the records (only those still holding the old one when asked, with the OAuth and placed-instance
// seams checked before anything is written); friendly URLs; the column's index; the cleared default-file cache; and
// the property document of a text embed of a real link field.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/request/files/FileManagement.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A token that knows nothing but its owner. The spread of a token default hangs on whether that
// owner is the current user, so one number is all the test has to steer.
struct TokenDouble : OAuthToken {
    explicit TokenDouble(long owner) : owner(owner) {}
    long UserId() override { return owner; }
    long owner;
};
// The service double builds a new token on each call from the owner set at that moment, so a test
// can hand the token to another user between two updates of the same field. The ids asked for are
// kept in order and show that a token is looked up once per changed default.
struct OAuthDouble : OAuth {
    std::shared_ptr<OAuthToken> GetToken(long tokenId) override {
        asked.push_back(tokenId);
        return std::make_shared<TokenDouble>(owner);
    }
    // Answers yes for any name, so an update is never refused for an unbuilt OAuth service and the
    // owner alone decides the outcome.
    bool IsBuilt(std::string_view) const override { return true; }
    long owner = 0;
    std::vector<long> asked;
};

class FormFieldTest : public FormFixtureTest {
protected:
    // Walks the recordset from where it stands to its end, so a recordset can be read this way
    // only once. A null recordset gives an empty list, the same as one without rows.
    static std::vector<std::string> Values(const std::shared_ptr<platform::Recordset>& rs) {
        std::vector<std::string> values;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            values.push_back(Common::GetFieldStr(rs->Fields()["value"]));
        }
        return values;
    }
    // The column text goes into the statement as it is, so a caller can pass a whole expression
    // such as CONCAT_WS over several columns and compare them in one go. The row is read over the
    // admin connection, not from a field object, and so shows what was really stored.
    static std::string FieldColumn(long fieldId, const std::string& column) {
        return Admin().Scalar("SELECT " + column + " FROM " + Db() + ".formfield WHERE formfieldid = " + N(fieldId));
    }
    // Reads one field's column over all records of the form. The cast lets numbers, dates and
    // texts be compared alike as strings, and the order by replyid keeps the first added record
    // first, which the ElementsAre checks rely on.
    static std::vector<std::string> Column(long formId, long fieldId, const std::string& suffix = {}) {
        return Admin().Rows("SELECT CAST(field_" + N(fieldId) + suffix + " AS CHAR) FROM " + Table(formId) +
                            " ORDER BY replyid");
    }
    // Looks the id up by user name, so no test depends on a fixed number. std::stol throws if the
    // answer does not begin with a number, which ends the test there.
    static long Webmaster() {
        return std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'webmaster'"));
    }
};

// ---------------------------------------------------------------- look-ups

TEST_F(FormFieldTest, TheServiceHandsOutFieldsOptionsAndTheSitesForms) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Look-ups");
    const long size = AddField(*visit, id, "ddloption", "Size");
    const long colour = AddField(*visit, id, "radiooption", "Colour");
    auto forms = Forms(*visit);

    const auto fields = forms->GetFieldColl(id);
    ASSERT_EQ(fields.size(), 2u);
    // Colour was added after Size and yet comes first, so the position in the collection is not
    // the order of adding.
    EXPECT_EQ(fields[0]->Prompt(), "Colour");
    EXPECT_EQ(fields[1]->FieldType(), "ddloption");
    // This compares pointers: the look-up must return the collection's own object, and null for an
    // id that is not in it.
    EXPECT_EQ(wqForms::GetFieldFromColl(fields, size), fields[1]);
    EXPECT_EQ(wqForms::GetFieldFromColl(fields, 999), nullptr);
    EXPECT_EQ(forms->GetFieldRs(id)->RecordCount(), 2);
    // A form id of 0 does not hinder the look-up, as the field id alone finds the field.
    EXPECT_EQ(forms->GetField(0, colour)->Prompt(), "Colour");
    // Id 0 still gives an object that can be asked, whose own id is 0. Callers tell a missing
    // field by that id and not by a null pointer.
    EXPECT_EQ(forms->GetField2(0)->FormFieldId(), 0);
    std::vector<std::string> names;
    for (auto rs = forms->GetFormsRs(); !rs->Eof(); rs->MoveNext()) {
        names.push_back(Common::GetFieldStr(rs->Fields()["featurename"]));
    }
    // Only a superset is asked for, because the site also holds forms that this test did not
    // create, such as Customers.
    EXPECT_THAT(names, testing::IsSupersetOf({"Customers", "Look-ups"}));

    // The first option of a field gets sequence 1.
    const long small = forms->CreateFieldOption(size, "S");
    EXPECT_EQ(
        Admin().Scalar("SELECT formfieldid FROM " + Db() + ".formfieldoption WHERE formfieldoptionid = " + N(small)),
        N(size));
    EXPECT_EQ(Admin().Scalar("SELECT sequence FROM " + Db() + ".formfieldoption WHERE formfieldid = " + N(size)), "1");
    auto field = forms->GetField2(size);
    // The explicit sequence 7 leaves a gap after S. The next option created without a sequence
    // must follow the highest one, 7 + 1 = 8, and not the number of options, which would give 3.
    const long large = field->CreateOption("L", 7);
    const long medium = forms->CreateFieldOption(size, "M'");
    EXPECT_EQ(
        Admin().Scalar("SELECT sequence FROM " + Db() + ".formfieldoption WHERE formfieldoptionid = " + N(medium)),
        "8");
    // Option id 0 stands for all options, in sequence order 1, 7, 8. Any other id narrows the
    // result to that option.
    EXPECT_THAT(Values(forms->GetFormFieldOptionRs(size, 0)), ElementsAre("S", "L", "M'"));
    EXPECT_THAT(Values(forms->GetFormFieldOptionRs(size, large)), ElementsAre("L"));
    // The ids are given as medium, large and a part that is no number. That part is dropped, and
    // the rows come back by sequence (7, then 8), not in the order of the list.
    EXPECT_THAT(Values(forms->GetFieldOptionRs(size, N(medium) + "," + N(large) + ",x")), ElementsAre("L", "M'"));
    // An empty id list finds nothing, whereas an empty text given to the field's own GetOptionRs
    // further down means all options.
    EXPECT_THAT(Values(forms->GetFieldOptionRs(size, "")), IsEmpty());
    EXPECT_THAT(Values(forms->GetFieldOptionByValueRs(size, "M'")), ElementsAre("M'"));
    EXPECT_THAT(Values(field->GetOptionRs("")), ElementsAre("S", "L", "M'"));
    EXPECT_THAT(Values(field->GetOptionRs("L")), ElementsAre("L"));
    // The update changes text and sequence together: 0 sorts before the 1 of S, so XL moves to the
    // front in the check below.
    field->UpdateOption(large, "XL", 0);
    field->DeleteOption(medium);
    EXPECT_THAT(Values(field->GetOptionRs()), ElementsAre("XL", "S"));
    // An option id of another field is not this field's to change.
    forms->GetField2(colour)->DeleteOption(large);
    EXPECT_THAT(Values(field->GetOptionRs()), ElementsAre("XL", "S"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormFieldTest, CountsTheRecordsThatPassTheTextLinkAndOwnerFilters) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Counted");
    const long name = AddField(*visit, id, "text", "Name");
    const long customer = AddField(*visit, id, "formlink", "Customer");
    // The text criterion is matched against the navigation text, so the name field has to supply
    // it for the counts below to find anything.
    UseAsNavigationField(*visit, id, name);
    const long me = Webmaster();
    // The first and third record belong to the webmaster and link to the same customer. The second
    // differs in both, so each filter has one record to leave out.
    AddRecord(*visit, id, {{name, "apple"}, {customer, N(targetRecords[0])}}, me);
    AddRecord(*visit, id, {{name, "pineapple"}, {customer, N(targetRecords[1])}});
    AddRecord(*visit, id, {{name, "pear_50%"}, {customer, N(targetRecords[0])}}, me);
    auto forms = Forms(*visit);
    EXPECT_EQ(forms->GetFormRecordCount(id), 3);
    // The text may stand anywhere in the navigation text: "apple" is found in "apple" and in
    // "pineapple".
    EXPECT_EQ(forms->GetFormRecordCount(id, "apple"), 2);
    // "%" and "_" are what was typed, no wildcards.
    EXPECT_EQ(forms->GetFormRecordCount(id, "p_e"), 0);
    EXPECT_EQ(forms->GetFormRecordCount(id, "r_5"), 1);
    EXPECT_EQ(forms->GetFormRecordCount(id, "50%"), 1);
    EXPECT_EQ(forms->GetFormRecordCount(id, "%"), 1);
    EXPECT_EQ(forms->GetFormRecordCount(id, "", customer, N(targetRecords[0])), 2);
    // The criteria are joined by AND: two records hold "apple" and two link to this customer, but
    // just the first does both.
    EXPECT_EQ(forms->GetFormRecordCount(id, "apple", customer, N(targetRecords[0])), 1);
    // A link value that is not wholly a number matches no record. Were its leading number used,
    // the count would be 2, and were the text sent as it is, 3.
    EXPECT_EQ(forms->GetFormRecordCount(id, "", customer, N(targetRecords[0]) + " OR 1=1"), 0);
    EXPECT_EQ(ErrorNumberOf([&] { forms->GetFormRecordCount(id, "", -3, "1"); }), 5);
    visit->SetCurrentUser2(me, "192.0.2.9");
    const std::string groups = visit->CurrentUser()->GroupsUserControls();
    // The last argument limits the count to the user's own records, the first and the third. The
    // figure 2 is expected only for a user with no groups to control, so the check is left out
    // otherwise.
    if (groups.empty()) {
        EXPECT_EQ(forms->GetFormRecordCount(id, "", 0, "", true), 2);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// ---------------------------------------------------------------- the field's row

TEST_F(FormFieldTest, AFieldReadsItsRowOnceAndNormalisesWhatItIsGiven) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Properties");
    const long field = AddField(*visit, id, "text", "Label");
    auto forms = Forms(*visit);
    {
        // The log covers only the statements sent during this block. Three properties are read and
        // one SELECT is expected, so the result is remembered even when no row was found.
        StatementLog log(Admin());
        auto missing = forms->GetField2(987654);
        EXPECT_EQ(missing->FormFieldId(), 0);
        EXPECT_EQ(missing->FieldType(), "");
        EXPECT_EQ(missing->FeatureId(), 0);
        EXPECT_EQ(log.Count("SELECT * FROM formfield"), 1u);
        // A field without a row has nothing to write back, so its update must not send a statement
        // that changes data.
        missing->Update();
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    }
    auto f = forms->GetField2(field);
    // Neither 128 nor 0 leaves a trace in the stored options. The two named flags make up the 6
    // expected below, and setting one of them twice does not add it a second time.
    f->SetOption(128, true);
    f->SetOption(0, true);
    f->SetOption(FormFieldOptionAutoHide, true);
    f->SetOption(FormFieldOptionHideIfPageParameters, true);
    f->SetOption(FormFieldOptionHideIfPageParameters, true);
    EXPECT_TRUE(f->GetOption(FormFieldOptionHideIfPageParameters));
    EXPECT_FALSE(f->GetOption(FormFieldOptionUseSequence));
    EXPECT_FALSE(f->GetOption(0));
    // Only the first call takes effect. The lower-case "asc" and the text with a statement in it
    // both leave the former DESC in place.
    f->TargetFormOrderByType("DESC");
    f->TargetFormOrderByType("asc");
    f->TargetFormOrderByType("DESC; DROP TABLE x");
    // An empty prompt is ignored, so the stored one stays "Label".
    f->Prompt("");
    f->MaxLength(40);
    // A text field does not keep this flag and stores 0, while ModeratorOnly on the next line is
    // kept and stored as -1, the form in which true is written.
    f->RecreateForSaveAs(true);
    f->ModeratorOnly(true);
    f->Update();
    EXPECT_EQ(FieldColumn(field, "CONCAT_WS(',', options, targetformorderbytype, prompt, maxlength, recreateforsaveas, "
                                 "moderatoronly)"),
              "6,DESC,Label,40,0,-1");
    EXPECT_FALSE(f->ReadOnly());
    EXPECT_EQ(f->PrimitiveType(), DataFeedStringPrimitive);
    EXPECT_EQ(f->GetColumnName(), "field_" + N(field));
    // The folder is given relative to the site's files and with backslashes. The cache test below
    // builds the same folder with forward slashes.
    EXPECT_EQ(f->GetDefaultRecordFolder(), N(id) + "\\records\\Default");
    const long referer =
        AddField(*visit, id, "creationreferer", "Referer", [](wqFormField& r) { r.RecreateForSaveAs(false); });
    EXPECT_EQ(FieldColumn(referer, "recreateforsaveas"), "0");
    EXPECT_TRUE(forms->GetField2(referer)->ReadOnly());
}

TEST_F(FormFieldTest, DefaultsAreStoredInTheFormOfTheirType) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Defaults");
    // Each row gives a type, the default handed in and the text expected in the row. A boolean
    // becomes -1 for any number but 0, and 0 for words, even "True". Option fields keep a number
    // or fall back to 0. A date keeps a date or a phrase like "Now Plus 3 Days", and anything else
    // is emptied. A formlink needs two numbers joined by an underscore, so "12" turns into "0_0".
    // Plain text keeps its outer spaces, while dhtml loses its script tags and line breaks.
    struct Case {
        std::string type;
        std::string given;
        std::string stored;
    } cases[] = {
        {"boolean", "5", "-1"},
        {"boolean", "-1", "-1"},
        {"boolean", "1", "-1"},
        {"boolean", "0", "0"},
        {"boolean", "True", "0"},
        {"boolean", "abc", "0"},
        {"ddloption", "12", "12"},
        {"ddloption", "x", "0"},
        {"radiooption", "", "0"},
        {"date", "Now Plus 3 Days", "Now Plus 3 Days"},
        {"date", "tomorrow", ""},
        {"date", "2020-05-06", "2020-05-06"},
        {"formlink", "12_-1", "12_-1"},
        {"formlink", "12", "0_0"},
        {"formlink", "12_34", "12_34"},
        {"text", " as given ", " as given "},
        {"dhtml", "<p>a</p>\r\n<script>alert(1)</script>\r\n<b>b</b>", "<p>a</p><nothing>alert(1)</nothing><b>b</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.given);
        const long field = AddField(*visit, id, c.type, "F", [&](wqFormField& f) { f.DefaultValue(c.given); });
        EXPECT_EQ(FieldColumn(field, "defaultvalue"), c.stored);
        // Reading the field again must give the stored text unchanged, so normalising a second
        // time does no further harm to a value.
        EXPECT_EQ(Forms(*visit)->GetField2(field)->DefaultValue(), c.stored);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// ---------------------------------------------------------------- a changed default in the records

TEST_F(FormFieldTest, AChangedDefaultReachesTheRecordsTheUpdateTypeNames) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Spread");
    // The defaults are set before any record exists, so a record added without values takes them
    // over: "old" for the text, and form 12 with record 34 for the link.
    const long text = AddField(*visit, id, "text", "Text", [](wqFormField& f) { f.DefaultValue("old"); });
    const long link = AddField(*visit, id, "formlink", "Link", [](wqFormField& f) { f.DefaultValue("12_34"); });
    const long yes = AddField(*visit, id, "boolean", "Yes");
    const long when = AddField(*visit, id, "date", "When");
    UseAsNavigationField(*visit, id, text);
    AddRecord(*visit, id);
    // This record has values of its own, so an update limited to the existing defaults must pass
    // it by.
    AddRecord(*visit, id, {{text, "mine"}, {link, "35"}});
    auto forms = Forms(*visit);

    auto f = forms->GetField2(text);
    // The quote in the new default has to survive its way into both the field's row and the
    // records.
    f->DefaultValue("it's new");
    f->Update(DefaultValueUpdateTypeExistingDefaults);
    EXPECT_THAT(Column(id, text), ElementsAre("it's new", "mine"));
    // The text field supplies the navigation text, so the spread has to renew that column too, or
    // lists and searches would go on using "old".
    EXPECT_THAT(Admin().Rows("SELECT navigationfield FROM " + Table(id) + " ORDER BY replyid"),
                ElementsAre("it's new", "mine"));
    f->DefaultValue("every");
    // This stores "every" as the field's default and leaves the records alone. The first record
    // therefore no longer holds the current default.
    f->Update(DefaultValueUpdateTypeNone);
    EXPECT_THAT(Column(id, text), ElementsAre("it's new", "mine"));
    f->DefaultValue("all");
    // This type overwrites all records, the value "mine" included, whatever they held before.
    f->Update(DefaultValueUpdateTypeExistingRecords);
    EXPECT_THAT(Column(id, text), ElementsAre("all", "all"));

    auto l = forms->GetField2(link);
    l->DefaultValue("56_78");
    {
        StatementLog log(Admin());
        l->Update(DefaultValueUpdateTypeExistingDefaults);
        // The old default 12_34 is split into form 12 and record 34, and the new one into 56 and
        // 78. Both columns appear in the condition as well as in the assignment, since record 34
        // of another form would be a different link. The list has one element, so exactly one
        // statement may reach the form's table.
        EXPECT_THAT(log.Statements("UPDATE form_"),
                    ElementsAre(HasSubstr("SET field_" + N(link) + " = 78, field_" + N(link) +
                                          "_targetformid = 56 WHERE field_" + N(link) + " = 34 AND  field_" + N(link) +
                                          "_targetformid = 12")));
    }
    EXPECT_THAT(Column(id, link), ElementsAre("78", "35"));
    auto y = forms->GetField2(yes);
    y->DefaultValue("1");
    y->Update(DefaultValueUpdateTypeExistingRecords);
    // The records receive the normalised value -1 and not the "1" that was handed in.
    EXPECT_THAT(Column(id, yes), ElementsAre("-1", "-1"));
    auto w = forms->GetField2(when);
    w->DefaultValue("2022-02-03 04:05:06");
    w->Update(DefaultValueUpdateTypeExistingRecords);
    EXPECT_THAT(Column(id, when), ElementsAre("2022-02-03 04:05:06", "2022-02-03 04:05:06"));
    w->DefaultValue("");
    w->Update(DefaultValueUpdateTypeExistingRecords);
    // An empty date default is written to the records as the year 1000, not as NULL, so a record
    // without a date still holds a value.
    EXPECT_THAT(Column(id, when), ElementsAre("1000-01-01 00:00:00", "1000-01-01 00:00:00"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormFieldTest, WhatAnUpdateWouldRefuseIsRefusedBeforeItsFirstWrite) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Refusals");
    const long link = AddField(*visit, id, "formlink", "Link");
    AddRecord(*visit, id);
    // An old form-link default that is no record link cannot say which records still hold it.
    Admin().Exec("UPDATE " + Db() + ".formfield SET defaultvalue = 'junk' WHERE formfieldid = " + N(link));
    auto forms = Forms(*visit);
    {
        auto l = forms->GetField2(link);
        // The new default is a proper record link, so the refusal can come only from the old one.
        // The changed prompt shows that the refusal covers the whole update: the last check of the
        // test still finds "Link".
        l->DefaultValue("1_2");
        l->Prompt("Changed");
        // The log is opened after the set-up's own UPDATE, which would otherwise be found by the
        // checks below.
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] { l->Update(DefaultValueUpdateTypeExistingDefaults); }), 5);
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
        EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    }
    // Nor a default that may place query instances, where the form has some and the service is not built.
    auto instances = std::make_shared<RecordingInstances>();
    instances->everyFeature = true;
    instances->built = false;
    FeaturesOf(*visit).instances = instances;
    auto again = forms->GetField2(link);
    again->DefaultValue("3_4");
    {
        StatementLog log(Admin());
        // No records are to be changed this time, so the old default "junk" does not matter. The
        // error comes from the instances service alone, and again before anything is written.
        EXPECT_EQ(ErrorNumberOf([&] { again->Update(DefaultValueUpdateTypeNone); }), 445);
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    }
    EXPECT_EQ(FieldColumn(link, "CONCAT(prompt, '|', defaultvalue)"), "Link|junk");
}

TEST_F(FormFieldTest, ATokenDefaultIsSpreadOnlyByItsOwnerAndQueryInstancesAreTold) {
    auto visit = FormVisit();
    auto oauth = std::make_shared<OAuthDouble>();
    auto instances = std::make_shared<RecordingInstances>();
    instances->everyFeature = true;
    FeaturesOf(*visit).oauth = oauth;
    FeaturesOf(*visit).instances = instances;
    // The current user is the one the token's owner is compared with, so it has to be set before
    // the updates.
    visit->SetCurrentUser2(Webmaster(), "192.0.2.9");
    const long id = InsertForm(*visit, "Tokens");
    const long token = AddField(*visit, id, "oauthtoken", "Token");
    AddRecord(*visit, id);
    auto t = Forms(*visit)->GetField2(token);
    // The token belongs to somebody else. The field's own row still takes the new default 9, but
    // the record keeps its 0.
    oauth->owner = Webmaster() + 1;
    t->DefaultValue("9");
    t->Update(DefaultValueUpdateTypeExistingRecords);
    EXPECT_THAT(Column(id, token), ElementsAre("0"));
    EXPECT_EQ(FieldColumn(token, "defaultvalue"), "9");
    oauth->owner = Webmaster();
    t->DefaultValue("10");
    t->Update(DefaultValueUpdateTypeExistingRecords);
    EXPECT_THAT(Column(id, token), ElementsAre("10"));
    // Each change of the default asks for the new token once, and never for the one it replaces.
    EXPECT_THAT(oauth->asked, ElementsAre(9, 10));
    // The instances are told of both changes, even of the first, whose value was not spread to the
    // records.
    EXPECT_THAT(
        instances->calls,
        ElementsAre("formfield defaultvalue formfieldid " + N(token) + " " + N(id) + " 13 " + N(token) + " skip",
                    "formfield defaultvalue formfieldid " + N(token) + " " + N(id) + " 13 " + N(token) + " skip"));
    // An unchanged default tells nobody.
    t->Update(DefaultValueUpdateTypeExistingRecords);
    // The default is still 10, so the count of calls stays where the two real changes left it.
    EXPECT_EQ(instances->calls.size(), 2u);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// ---------------------------------------------------------------- friendly URLs, index, default-file cache

TEST_F(FormFieldTest, FriendlyUrlsFollowTheTextFieldsSettings) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Urls");
    const long title = AddField(*visit, id, "text", "Title");
    const long number = AddField(*visit, id, "integer", "Number");
    AddRecord(*visit, id, {{title, "My page?"}});
    // Lists the friendly URLs stored for one field. They are kept in their own table under the
    // field's id, so they can outlive a setting unless the update removes them.
    const auto urls = [](long field) {
        return Admin().Rows("SELECT directurl FROM " + Db() + ".directurl WHERE type = 1 AND intval1 = " + N(field));
    };
    auto t = Forms(*visit)->GetField2(title);
    t->DirectURLFeatureId(target);
    t->DirectURLPrefix("p/");
    t->DirectURLReplaceDotAndQ(true);
    t->Update();
    // The prefix is put in front as it is, the space becomes a hyphen, and so does the question
    // mark because its replacement was switched on: "My page?" gives "p/My-page-". The record
    // existed before the setting, so the update also builds URLs for records already there.
    EXPECT_THAT(urls(title), ElementsAre("p/My-page-"));
    EXPECT_EQ(FieldColumn(title, "directurlfeatureid"), N(target));
    Admin().Exec("INSERT INTO " + Db() + ".directurl(type, intval1, intval2, directurl) VALUES(1, " + N(number) +
                 ", 1, 'stale')");
    auto n = Forms(*visit)->GetField2(number);
    n->DirectURLFeatureId(target);
    n->Update();
    // An integer field cannot have friendly URLs: the target form given to it is stored as 0, and
    // the stale row planted above is cleared away.
    EXPECT_EQ(FieldColumn(number, "directurlfeatureid"), "0");
    EXPECT_THAT(urls(number), IsEmpty());
    // Setting the form back to 0 turns the URLs off, and the next update deletes those already
    // stored.
    t->DirectURLFeatureId(0);
    t->Update();
    EXPECT_THAT(urls(title), IsEmpty());
}

TEST_F(FormFieldTest, TheColumnIndexFollowsTheFlagAndTheFlagFollowsTheTable) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Indexes");
    const long text = AddField(*visit, id, "text", "Text");
    const long number = AddField(*visit, id, "integer", "Number");
    const long created = AddField(*visit, id, "created", "Created");
    // Returns each indexed column with the length of its indexed prefix, or "-" where sub_part is
    // NULL and the whole column is indexed. No rows means that there is no such index.
    const auto index = [&](long field) {
        return Admin().Rows("SELECT CONCAT(column_name, ':', IFNULL(sub_part, '-')) FROM information_schema.statistics "
                            "WHERE table_schema = '" +
                            Db() + "' AND table_name = 'form_" + N(id) + "' AND index_name = 'field_" + N(field) +
                            "_idx'");
    };
    auto forms = Forms(*visit);
    forms->GetField2(text)->SetIndexed(true);
    forms->GetField2(number)->SetIndexed(true);
    forms->GetField2(created)->SetIndexed(true);
    // A text column is indexed by its first 15 characters only, whereas the number column is
    // indexed whole.
    EXPECT_THAT(index(text), ElementsAre("field_" + N(text) + ":15"));
    EXPECT_THAT(index(number), ElementsAre("field_" + N(number) + ":-"));
    EXPECT_EQ(FieldColumn(text, "indexed"), "-1");
    // A field of type "created" gets no index, and its flag must then stay 0 rather than claim
    // one.
    EXPECT_EQ(FieldColumn(created, "indexed"), "0");
    // An index dropped behind the field's back: turning the flag off sends no ALTER and stores the flag.
    Admin().Exec("ALTER TABLE " + Table(id) + " DROP INDEX field_" + N(number) + "_idx");
    {
        StatementLog log(Admin());
        // MySQL reports an error when asked to drop an index that does not exist, so the table has
        // to be looked at first. The flag is still cleared, which brings it back in line with the
        // table.
        forms->GetField2(number)->SetIndexed(false);
        EXPECT_THAT(log.Statements("ALTER"), IsEmpty());
    }
    EXPECT_EQ(FieldColumn(number, "indexed"), "0");
    // Here the index does exist, so the same call has to remove it as well as the flag.
    forms->GetField2(text)->SetIndexed(false);
    EXPECT_THAT(index(text), IsEmpty());
    EXPECT_EQ(FieldColumn(text, "indexed"), "0");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormFieldTest, UpdateClearsTheDefaultFilesCacheInBothLocations) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Cache");
    const long field = AddField(*visit, id, "image", "Picture");
    auto files = visit->FileManagement();
    std::vector<std::filesystem::path> caches;
    // The default files can lie in the open or in the secured location, and both are prepared
    // alike so that neither is overlooked.
    for (const bool secure : {false, true}) {
        const std::filesystem::path folder = files->ResolvePath(N(id) + "/records/Default", secure);
        // The subfolder "c" holds the cached files. The file beside it is a real default file and
        // must outlast the update.
        std::filesystem::create_directories(folder / "c");
        // The temporary stream closes at the end of its statement, so the file is complete and no
        // longer open when the update deletes the folder.
        std::ofstream(folder / "c" / "thumb.jpg") << "x";
        std::ofstream(folder / "kept.jpg") << "x";
        caches.push_back(folder);
    }
    // No property was changed, so the cache is cleared by any update and not just by one that
    // changes the default.
    Forms(*visit)->GetField2(field)->Update();
    for (const auto& folder : caches) {
        EXPECT_FALSE(std::filesystem::exists(folder / "c")) << folder;
        EXPECT_TRUE(std::filesystem::exists(folder / "kept.jpg")) << folder;
    }
}

TEST_F(FormFieldTest, FilterLevelsGoFromTheGivenLevelOn) {
    auto visit = FormVisit();
    const long id = InsertForm(*visit, "Levels");
    const long link = AddField(*visit, id, "formlink", "Link");
    Admin().Exec("INSERT INTO " + Db() + ".formlinkfilter(formfieldid, level, filterformfieldid) VALUES(" + N(link) +
                 ", 1, 1), (" + N(link) + ", 2, 2), (" + N(link) + ", 3, 3)");
    // Deleting from level 2 on removes 2 and 3 and keeps 1. A deeper level builds on the one above
    // it, so it could not stay without it.
    Forms(*visit)->GetField2(link)->DeleteFormLinkFilter(2);
    EXPECT_THAT(Admin().Rows("SELECT level FROM " + Db() + ".formlinkfilter WHERE formfieldid = " + N(link)),
                ElementsAre("1"));
}

// ---------------------------------------------------------------- text embeds of a field

TEST_F(FormFieldTest, TheEmbedDocumentOfALinkFieldOffersItsTargetsTextFields) {
    auto visit = FormVisit();
    const long people = InsertForm(*visit, "People");
    const long name = AddField(*visit, people, "text", "Name");
    // The integer field is there to be left out: only the text and the email field may appear
    // among the options.
    AddField(*visit, people, "integer", "Age");
    const long nick = AddField(*visit, people, "email", "Mail");
    const long id = InsertForm(*visit, "Embeds");
    const long link =
        AddField(*visit, id, "formlink", "Person", [&](wqFormField& f) { f.SetTargetFormFeatureId(people); });
    auto doc = visit->Features()->Texts()->TextEmbeds()->GetEmbedPropertyDom(0, 23, link, "");
    std::vector<std::string> options;
    for (const auto& option : doc->documentElement()->selectNodes("Property/Options/Option")) {
        options.push_back(option->getAttribute("value").value_or("") + "=" + option->text());
    }
    // The first option, with the value 0, leaves the choice at the default. The others carry field
    // ids of the linked form, not of the form that holds the link.
    EXPECT_THAT(options, ElementsAre("0=(default)", N(name) + "=Name", N(nick) + "=Mail"));
    // Options without an embed marker are read as they encode the properties: always hidden, input format, query.
    const auto values = Forms(*visit)->GetField2(link)->GetEmbedPropertyDict("1.2.3");
    // Three parts divided by dots give three properties, while a text that does not have this
    // shape gives an empty dictionary and no error.
    EXPECT_EQ(values.Count(), 3);
    EXPECT_EQ(Forms(*visit)->GetField2(link)->GetEmbedPropertyDict("x").Count(), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
