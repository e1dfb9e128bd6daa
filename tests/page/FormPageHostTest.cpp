// The form page's stand-in through the host on the set-up's root site: a visitor with "Submit Records" sees the
// form's own edit form in a post form (the embed tags that admit its fields not shown), posts it, and is sent back
// to the page with 303 while the record is saved and its event only stored as a wake-up due now with its schedule
// row; without the right the post answers 403 and writes nothing; hostile values in the posted fields reach the
// record as the values they are.

#include "tests/page/RootSiteHostFixture.h"

#include "tests/browser/FormStandIn.h"
#include "tests/support/FormFieldRows.h"
#include "tests/support/HostileValues.h"

#include "core/email/Email.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEventPart.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/styles/Permissions.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/runner/PageHelper.h"
#include "platform/asp/HttpEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test starts from a form with two fields, an edit form of its own and a change event that
// mails the record. Grant then settles the visitor group's right, Post sends the two fields as a
// browser would, and Records and WakeUps count through the admin connection what the request left
// in the database. Requests carry no cookie, so they come from a visitor who is not logged on.
class FormPageHostTest : public RootSiteHostTest {
protected:
    void SetUp() override {
        RootSiteHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartRootSite());
        // Must come before the first request. The registration outlives the test object, which is
        // why TearDown takes it back.
        test::RegisterFormStandIn();
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        auto features = visit->Features();
        form = features->InsertFeature2(FormComponent, "Contact", 0, 0, false);
        ASSERT_GT(form, 0) << SiteDatabaseFixture::ErrorReports();
        // The ids name both the posted fields and the columns: with form 120 and field 7, the
        // browser posts Field_7 and the value is read back from field_7 of table form_120.
        name = test::FormFieldRows(*visit).Add(form, "text", "Name");
        message = test::FormFieldRows(*visit).Add(form, "memo", "Message");
        auto feature = features->GetFeature(form);
        // The tests expect the edit form written at the end of SetUp and not a default one, so the
        // setting is turned off and saved before any page is asked for.
        feature->SetSetting("ShowDefaultEditRecordForm", "boolean", platform::Variant(false));
        feature->UpdateSettings();
        // An event whose one action mails the record: the page only stores its wake-up.
        auto event = visit->Events()->CreateEvent(*feature, FormRecordChangeEventType, "Change");
        ASSERT_TRUE(event);
        // The event part below refers to the mail by its id, so the mail is filled and saved
        // first.
        auto email = visit->Events()->CreateEmail(form);
        email->Name("mail");
        email->FromList("forms@example.org");
        email->ToList("to@example.org");
        email->Subject("A message");
        email->Message("message");
        email->Update();
        auto part = visit->Events()->CreateEventPart(event->EventId(), 0, ActionEventPartType,
                                                     FormRecordChangeEmailActionType, "mail");
        part->Sequence(1);
        // Ties the action to the mail made above.
        part->IntegerValue(email->emailId());
        ASSERT_TRUE(part->Update());
        // Group ids are looked up by name in the site's own database. Grant needs this one to give
        // or refuse the right.
        visitor = std::stol(SiteDatabaseFixture::Admin().Scalar("SELECT groupid FROM " + Db() +
                                                                ".group_table WHERE groupname = 'visitor'"));
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        // Written straight to the stored text. The input names must match those Post sends, and an
        // embed tag follows each input so that the page test can see it vanish. The row must exist
        // already, as an UPDATE adds none.
        SiteDatabaseFixture::Admin().Exec(
            "UPDATE " + Db() + ".text SET text = '<p><label>Name <input name=\"Field_" + N(name) +
            "\"></label><#Embed.23." + N(name) + "#></p><p><textarea name=\"Field_" + N(message) +
            "\"></textarea><#Embed.23." + N(message) +
            "#></p><input type=\"submit\" value=\"Send\">' WHERE featureid = " + N(form) + " AND subfeatureid = 1");
    }
    void TearDown() override {
        page::PageHelper::RegisterMainBody(FormComponent, {});
        RootSiteHostTest::TearDown();
    }
    static std::string N(long value) { return std::to_string(value); }
    std::string Db() const { return "wq_" + site; }
    // The file name comes from the feature's row, so the path is the form's own address. The
    // redirect after a post must equal it exactly.
    std::string Path() const {
        return "/" + N(form) + "/" +
               Scalar("SELECT componentfile FROM " + Db() + ".feature WHERE featureid = " + N(form));
    }
    static std::string Scalar(const std::string& sql) { return SiteDatabaseFixture::Admin().Scalar(sql); }
    // The argument is the deny flag: Grant(false) allows "Submit Records" and Grant(true) refuses
    // it. The change is made in the webmaster's name and touches the visitor group on this form
    // alone.
    void Grant(bool deny) {
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        auto webmaster =
            visit->Users()->GetUser(std::stol(site), visit->Users()->GetUserIdByName(std::stol(site), "webmaster"));
        visit->Permissions()->UpdatePermissionsByXmlString(
            form, FormComponent, visitor,
            std::string("<permissions><permission name=\"Submit Records\" deny=\"") + (deny ? "true" : "false") +
                "\"/></permissions>",
            webmaster.get());
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // Values are URL-encoded, names are not, as they hold just letters, digits and an underscore.
    // Without the encoding an ampersand in a value would end the field and start another.
    HttpResult Post(const std::string& nameValue, const std::string& messageValue) {
        std::vector<std::string> headers = RootHost();
        headers.push_back("Content-Type: application/x-www-form-urlencoded");
        HttpClient client;
        return client.Fetch(HttpRequest(Url(Path()), "POST", headers,
                                        "Field_" + N(name) + "=" + platform::asp::URLEncode(nameValue) + "&Field_" +
                                            N(message) + "=" + platform::asp::URLEncode(messageValue)));
    }
    std::string Records() const { return Scalar("SELECT COUNT(*) FROM " + Db() + ".form_" + N(form)); }
    // Counts the whole site's wake-ups, which works because SetUp makes the one event that these
    // tests set off.
    std::string WakeUps() const { return Scalar("SELECT COUNT(*) FROM " + Db() + ".eventwakeup"); }

    long form = 0, name = 0, message = 0, visitor = 0;
};

TEST_F(FormPageHostTest, AVisitorWithTheRightPostsTheFormAndItsEventWaitsForTheBackgroundPass) {
    Grant(false);
    const HttpResult page = Get(Path(), RootHost());
    ASSERT_EQ(page.status, 200) << page.body << SiteDatabaseFixture::ErrorReports();
    // SetUp put an embed tag between the closing label and the closing paragraph. Finding the two
    // side by side shows that the tag left nothing behind.
    EXPECT_THAT(page.body,
                AllOf(HasSubstr("<form method=\"post\" class=\"form-standin\"><p><label>Name <input name=\"Field_" +
                                N(name) + "\"></label></p>"),
                      Not(HasSubstr("Embed.23"))));

    const HttpResult posted = Post("Ada <b>&amp;</b>", "Line one\r\nline two");
    EXPECT_EQ(posted.status, 303) << posted.body << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(posted.Header("location"), Path());
    // No WHERE is needed, as this test saves a single record. The line break must come back as the
    // CRLF that was posted.
    EXPECT_EQ(Scalar("SELECT field_" + N(message) + " FROM " + Db() + ".form_" + N(form)), "Line one\r\nline two");
    EXPECT_EQ(WakeUps(), "1");
    // The schedule lies outside the site's database and refers to the wake-up by its guid. The
    // subquery relies on there being one wake-up, as checked just above, and a next run not later
    // than now means it is due.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_wendquill.schedule WHERE tasktype = 8 AND text = (SELECT guid FROM " +
                     Db() + ".eventwakeup) AND nextruntime <= NOW()"),
              "1");
}

TEST_F(FormPageHostTest, WithoutTheRightThePostIsRefusedAndNothingIsWritten) {
    // True denies the right, see Grant.
    Grant(true);
    const HttpResult posted = Post("Ada", "Hello");
    EXPECT_EQ(posted.status, 403) << posted.body;
    // The status alone would not show that the refusal came before the save, so both tables are
    // counted.
    EXPECT_EQ(Records(), "0");
    EXPECT_EQ(WakeUps(), "0");
}

TEST_F(FormPageHostTest, HostileValuesInThePostedFieldsAreStoredAsTheValuesTheyAre) {
    Grant(false);
    // Adds a quote that closes an SQL string, a bracket that closes a condition and the mark that
    // ends a CDATA section.
    std::vector<std::string> values = test::StoredHostileValues({"' OR '1'='1", "1) OR (1=1", "]]>"});
    // Counts the posts really made, so that the skipped values do not upset the total at the end.
    long saved = 0;
    for (const std::string& value : values) {
        SCOPED_TRACE("[" + value + "]");
        if (value.find('\0') != std::string::npos || value.find('<') != std::string::npos) {
            continue; // a NUL cannot be posted in a form; markup is the sanitiser's, tested with the record save
        }
        // The letters at both ends show whether a value was cut or trimmed: a trailing blank would
        // otherwise be lost unseen.
        const HttpResult posted = Post("zq" + value + "zq", value);
        // Fatal, because without a new record the query below would read the one of the value
        // before.
        ASSERT_EQ(posted.status, 303) << posted.body << SiteDatabaseFixture::ErrorReports();
        ++saved;
        // The highest reply id is the record just saved.
        EXPECT_EQ(
            Scalar("SELECT field_" + N(name) + " FROM " + Db() + ".form_" + N(form) + " ORDER BY replyid DESC LIMIT 1"),
            "zq" + value + "zq");
    }
    // One record for each post, so no value added or removed rows beyond its own.
    EXPECT_EQ(Records(), N(saved));
}

} // namespace
} // namespace wq::host::testing
