// The definition of an external lookup feed on the root site: its URL rows (the password stored protected, an older
// plain one still read, passwords, names and URLs their columns cannot hold refused before any write), its request
// parameters (loading, defaults, another feed's row, a signature key stored protected) and its tree of response
// mappings (top-level ones with their pointer field, nested ones without), as statements and rows.

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/ExternalLookup.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/crypto/DataProtection.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Drives an external lookup feed through its objects and then reads the tables directly to see
// what was written. The feature is made once and its id kept in a static member; before each test
// the feed's tables are emptied, so tests can expect absolute row counts. A test opens a visit,
// gets the feed from it, creates parameters or mappings, sets values on them and calls Update to
// store them. The checks run as Admin queries, apart from the objects under test, and most also
// read values back through a newly fetched object.
class ExternalLookupFeedTest : public FormFixtureTest {
protected:
    // The base fixture must be set up first, since making the feature needs a visit. The three
    // lookup tables are emptied whole, but datafeedfield only for this feature, so rows of other
    // features stay.
    void SetUp() override {
        FormFixtureTest::SetUp();
        if (lookup == 0) {
            auto visit = FormVisit();
            lookup = visit->Features()->InsertFeature2(ExternalLookupFeedComponent, "Lookup definitions", 0, 0, false);
            ASSERT_GT(lookup, 0) << SiteDatabaseFixture::ErrorReports();
        }
        for (const char* table : {"externallookupfeedurl", "externallookupfeedparam", "externallookupfeedfield"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        Admin().Exec("DELETE FROM " + Db() + ".datafeedfield WHERE featureid = " + N(lookup));
    }
    // The argument is pasted after the database name, so it may be a bare table or a table with
    // its condition, such as "externallookupfeedparam WHERE name = 'renamed'".
    static long Count(const std::string& tableAndCondition) {
        return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + tableAndCondition));
    }
    // The feed is reached through the visit, so tests declare the visit first and it is destroyed
    // last.
    static std::shared_ptr<ExternalLookupFeed> Feed(wq::Visit& visit) {
        return visit.Features()->DataFeeds()->GetExternalLookupFeed(lookup);
    }
    // Static because GoogleTest makes a new fixture object for each test; 0 means the feature has
    // not been made yet.
    static inline long lookup = 0;
};

TEST_F(ExternalLookupFeedTest, UrlsKeepTheirPasswordsProtected) {
    auto visit = FormVisit();
    auto feed = Feed(*visit);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->FeatureId(), lookup);
    // Added with sequence 2 before the row with sequence 1, so the order read back below cannot be
    // the order of insertion. The quote in the password has to survive the round trip as well.
    feed->AddUrl("https://b.example/feed?x=1", "bob", "s3cret'pass", 2);
    feed->AddUrl("https://a.example/feed", "", "", 1);
    const std::string stored =
        Admin().Scalar("SELECT password FROM " + Db() + ".externallookupfeedurl WHERE username = 'bob'");
    EXPECT_TRUE(platform::DataProtection::IsProtectedText(stored)) << stored;
    EXPECT_THAT(stored, Not(HasSubstr("s3cret")));
    EXPECT_EQ(ExternalLookupFeed::OpenPassword(stored), "s3cret'pass");
    // An older row's plain password is taken as it stands.
    EXPECT_EQ(ExternalLookupFeed::OpenPassword("plain old"), "plain old");

    auto rs = feed->GetUrlRs();
    std::vector<std::string> urls;
    // The recordset pointer is tested along with Eof, so a missing result gives an empty list and
    // a failed expectation instead of a crash.
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        urls.push_back(platform::CStr(rs->Fields()["url"].Value()));
    }
    EXPECT_THAT(urls, ElementsAre("https://a.example/feed", "https://b.example/feed?x=1"));

    // What the columns cannot hold is refused before anything is written.
    std::string emoji;
    // The 40 characters are within the 50 allowed, but at 4 bytes each they make 160 bytes, so
    // this password can only be refused for its byte length.
    for (int i = 0; i < 40; ++i) {
        emoji += "\xF0\x9F\x98\x80"; // 40 characters, 160 bytes
    }
    struct Case {
        const char* what;
        std::string url, userName, password;
    };
    // Each case breaks one limit and keeps the other values short. The URL is 18 characters of
    // prefix plus 238, which is 256.
    const Case cases[] = {
        {"a password of 51 characters", "https://c.example/", "u", std::string(51, 'p')},
        {"a password of 160 bytes", "https://c.example/", "u", emoji},
        {"a user name of 51 characters", "https://c.example/", std::string(51, 'u'), "p"},
        {"a URL of 256 characters", "https://c.example/" + std::string(238, 'x'), "u", "p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The refusal comes as error number 5, and the count stays at the two rows added above, so
        // no partial row is left.
        EXPECT_EQ(ErrorNumberOf([&] { feed->AddUrl(c.url, c.userName, c.password, 3); }), 5);
        EXPECT_EQ(Count("externallookupfeedurl"), 2);
    }
    feed->AddUrl("https://c.example/", "u", std::string(50, 'p'), 3); // exactly the width
    EXPECT_EQ(ExternalLookupFeed::OpenPassword(
                  Admin().Scalar("SELECT password FROM " + Db() + ".externallookupfeedurl WHERE sequence = 3")),
              std::string(50, 'p'));

    // The whole table is counted afterwards, which works because SetUp emptied it and only this
    // feed added rows.
    feed->ClearUrls();
    EXPECT_EQ(Count("externallookupfeedurl"), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupFeedTest, ParametersLoadOnceAndWriteTheirValuesBack) {
    auto visit = FormVisit();
    auto feed = Feed(*visit);
    // A feed without a feature id makes none.
    ExternalLookupFeed unbound;
    // Configured with feature id 0, the feed must give back null and leave no row without an
    // owner.
    unbound.Configure(visit.get(), 0);
    EXPECT_EQ(unbound.CreateParam(ExternalLookupParamTypeText), nullptr);
    EXPECT_EQ(Count("externallookupfeedparam"), 0);

    auto param = feed->CreateParam(ExternalLookupParamTypeFormField);
    ASSERT_NE(param, nullptr);
    // CreateParam has already inserted the row, so the parameter has its id before any Update.
    ASSERT_GT(param->ParamId(), 0);
    EXPECT_EQ(param->Name(), "");
    EXPECT_EQ(param->TextValue(), "");
    EXPECT_EQ(param->LongValue(), 0);
    EXPECT_EQ(param->Sequence(), 0);
    // The lengths start at -1, unlike the other numbers, which start at 0; an unset length can
    // thus be told from a length of 0.
    EXPECT_EQ(param->MinLength(), -1);
    EXPECT_EQ(param->MaxLength(), -1);
    EXPECT_EQ(param->ParamType(), ExternalLookupParamTypeFormField);
    // The quote here and the backslash in the next value would break or change the SQL statement
    // if they were not escaped.
    param->Name("O'Brien's key");
    param->TextValue("a\\b");
    param->LongValue(12);
    param->Sequence(3);
    param->MinLength(2);
    param->MaxLength(9);
    {
        // The log lives only in this block, so it sees the statements of this one Update. The
        // expected text stops right after the O, which leaves open how the quote is escaped, and
        // the single matcher requires exactly one UPDATE.
        StatementLog log(Admin());
        param->Update();
        EXPECT_THAT(log.Statements("UPDATE externallookupfeedparam"),
                    ElementsAre(StartsWith("UPDATE externallookupfeedparam SET name = 'O")));
    }
    // Joining the columns with a bar checks the row in one query; the last value, 1, is the stored
    // form of the form-field type.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', name, textvalue, longvalue, sequence, minlength, maxlength, type) "
                             "FROM " +
                             Db() + ".externallookupfeedparam WHERE paramid = " + N(param->ParamId())),
              "O'Brien's key|a\\b|12|3|2|9|1");

    // A setter on an object only configured loads the row first, so the other values stay.
    auto again = feed->GetParam(param->ParamId());
    again->Name("renamed");
    again->Update();
    // Only the name was set on the second object. Had Update written defaults for the rest, the
    // text would be empty and the lengths -1.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', name, textvalue, longvalue, minlength, maxlength) FROM " + Db() +
                             ".externallookupfeedparam WHERE paramid = " + N(param->ParamId())),
              "renamed|a\\b|12|2|9");
    // Another feed's id reads as no row, and writes nothing.
    ExternalLookupFeed other;
    // Any feature id other than the feed's own will do; the parameter exists, but not under this
    // one.
    other.Configure(visit.get(), lookup + 1000);
    auto foreign = other.GetParam(param->ParamId());
    // Reading the id loads the row, and finding none for this feed turns it into 0. The setter,
    // Update and Delete that follow must then do nothing, which the count for the unchanged name
    // confirms.
    EXPECT_EQ(foreign->ParamId(), 0);
    foreign->Name("changed");
    foreign->Update();
    foreign->Delete();
    EXPECT_EQ(Count("externallookupfeedparam WHERE name = 'renamed'"), 1);

    auto params = feed->GetParamColl();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0]->Name(), "renamed");
    // Objects from the collection are full parameters: they can delete their own row, not just be
    // read.
    params[0]->Delete();
    EXPECT_EQ(Count("externallookupfeedparam"), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupFeedTest, ASignatureKeyIsStoredProtected) {
    auto visit = FormVisit();
    auto feed = Feed(*visit);
    auto signature = feed->CreateParam(ExternalLookupParamTypeSignature);
    signature->Name("sig");
    signature->TextValue("the signing key");
    signature->Update();
    // Runs the query anew on each call, so the same check can follow each write and show the
    // column as it is then.
    const auto stored = [&] {
        return Admin().Scalar("SELECT textvalue FROM " + Db() +
                              ".externallookupfeedparam WHERE paramid = " + N(signature->ParamId()));
    };
    const std::string first = stored();
    EXPECT_TRUE(platform::DataProtection::IsProtectedText(first)) << first;
    // Read through a new object, so the key has to come from the row and be opened again, not from
    // the text still held by the one that wrote it.
    EXPECT_EQ(feed->GetParam(signature->ParamId())->SignatureKey(), "the signing key");
    // Written again unchanged, the protected text is not protected twice.
    signature->Sequence(4);
    signature->Update();
    // The stored text must be identical, although the update did write the row for its new
    // sequence.
    EXPECT_EQ(stored(), first);
    // A key whose protected text would pass the column is refused, nothing written.
    signature->TextValue(std::string(200, 'k'));
    // The key itself has 200 characters; protecting it makes it longer, and the check is on that
    // longer text. It is refused with error 5, and the earlier key stays in the row.
    EXPECT_EQ(ErrorNumberOf([&] { signature->Update(); }), 5);
    EXPECT_EQ(stored(), first);
    // An older row's plain key is used as it stands.
    Admin().Exec("UPDATE " + Db() +
                 ".externallookupfeedparam SET textvalue = 'plain key' WHERE paramid = " + N(signature->ParamId()));
    // Fetched anew because the row was changed behind the objects' backs by the statement above.
    EXPECT_EQ(feed->GetParam(signature->ParamId())->SignatureKey(), "plain key");
    // Other types keep their text as it is.
    auto text = feed->CreateParam(ExternalLookupParamTypeText);
    text->TextValue("visible");
    text->Update();
    EXPECT_EQ(Count("externallookupfeedparam WHERE textvalue = 'visible'"), 1);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupFeedTest, MappingsFormATreeWithPointerFieldsAtTheTop) {
    auto visit = FormVisit();
    auto feed = Feed(*visit);
    // Parent 0 asks for a top-level mapping. That makes two rows, one in externallookupfeedfield
    // and one in datafeedfield, and the object knows both ids at once.
    auto top = feed->CreateField2(0);
    ASSERT_NE(top, nullptr);
    ASSERT_GT(top->LookupFieldId(), 0);
    ASSERT_GT(top->DataFeedFieldId(), 0);
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(featureid, ' ', fieldtype, ' ', datatype) FROM " + Db() +
                             ".datafeedfield WHERE fieldid = " + N(top->DataFeedFieldId())),
              N(lookup) + " 0 12");
    top->FormFieldId(targetName);
    top->ResponseXPath("title");
    top->ResponseValuePrefix("<b>");
    top->UniqueFormField(true);
    top->AlwaysUpdate(true);
    top->Update();
    // For a top-level mapping, Update writes the form field's id into the pointer column of its
    // datafeedfield row too, so the two tables stay in step.
    EXPECT_EQ(
        Admin().Scalar("SELECT pointer FROM " + Db() + ".datafeedfield WHERE fieldid = " + N(top->DataFeedFieldId())),
        N(targetName));
    auto reread = feed->GetField2(top->LookupFieldId());
    EXPECT_EQ(reread->FormFieldId(), targetName);
    EXPECT_EQ(reread->ResponseXPath(), "title");
    EXPECT_EQ(reread->ResponseValuePrefix(), "<b>");
    EXPECT_TRUE(reread->UniqueFormField());
    EXPECT_TRUE(reread->AlwaysUpdate());
    EXPECT_FALSE(reread->LinkOnExtended());
    // Flags are stored as -1 for true and 0 for false, so a query that compares them with 1 would
    // find nothing.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(uniqueformfield, ' ', linkonextended) FROM " + Db() +
                             ".externallookupfeedfield WHERE lookupfieldid = " + N(top->LookupFieldId())),
              "-1 0");

    // A nested mapping owns no pointer field.
    auto nested = feed->CreateField2(top->LookupFieldId());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->DataFeedFieldId(), 0);
    EXPECT_EQ(nested->ParentLookupFieldId(), top->LookupFieldId());
    nested->FormFieldId(targetName + 1);
    // Counted before Update, because the form field set above would give a top-level mapping a
    // pointer value to write; for a nested one no datafeedfield row may appear.
    const long feedFields = Count("datafeedfield WHERE featureid = " + N(lookup));
    nested->Update();
    EXPECT_EQ(Count("datafeedfield WHERE featureid = " + N(lookup)), feedFields);

    const auto topLevel = feed->GetTopFieldColl();
    ASSERT_EQ(topLevel.size(), 1u);
    // The key of each entry is the datafeedfield id followed by "dff", so id 17 would give
    // "17dff".
    EXPECT_EQ(topLevel[0].first, N(top->DataFeedFieldId()) + "dff");
    const auto children = feed->GetChildFieldColl(top->LookupFieldId());
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->LookupFieldId(), nested->LookupFieldId());

    // The form-field parameters of top-level mappings, with the pointer field their values come under.
    auto param = feed->CreateParam(ExternalLookupParamTypeFormField);
    param->Name("title");
    // Ties the parameter to the top mapping: both name the same form field. GetTableFieldParamRs
    // matches them on it and returns the parameter's name with the mapping's datafeedfield id.
    param->LongValue(targetName);
    param->Update();
    auto rs = feed->GetTableFieldParamRs();
    ASSERT_TRUE(rs && !rs->Eof());
    EXPECT_EQ(platform::CStr(rs->Fields()["name"].Value()), "title");
    EXPECT_EQ(platform::CLng(rs->Fields()["fieldid"].Value()), top->DataFeedFieldId());

    // Deleting the top mapping takes its row and pointer field; the nested one stays, out of reach.
    top->Delete();
    EXPECT_EQ(Count("externallookupfeedfield WHERE lookupfieldid = " + N(top->LookupFieldId())), 0);
    EXPECT_EQ(Count("datafeedfield WHERE fieldid = " + N(top->DataFeedFieldId())), 0);
    // Deleting does not cascade, so code that removes a branch has to delete the nested mappings
    // itself, as the test does next through the object it still holds.
    EXPECT_EQ(Count("externallookupfeedfield WHERE lookupfieldid = " + N(nested->LookupFieldId())), 1);
    EXPECT_THAT(feed->GetTopFieldColl(), IsEmpty());
    nested->Delete();
    EXPECT_EQ(Count("externallookupfeedfield"), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
