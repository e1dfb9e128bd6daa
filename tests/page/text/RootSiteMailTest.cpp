// The mails of a web request on the root site as the installation set-up makes it, sent over SMTP to a local sink: a
// text's approval request mails the approver with the page's name and link expanded, the owner's test mail reaches
// the site's owner, and an error report's mail reaches the installation's error mail recipient. With the
// installation's default addresses (which are no valid mail addresses) the test mail fails naming the setting to
// set, and an error report says why its mail was not sent.

#include "tests/page/text/TextSiteFixture.h"
#include "tests/support/SmtpSinkFixture.h"

#include "core/email/EmailEvent.h"
#include "core/email/Email.h"
#include "core/email/Emails.h"
#include "core/request/installation/Registry.h"
#include "platform/automation/Variant.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace wq::page::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using wq::test::SmtpSinkFixture;

// Runs the mail-sending calls of a visit and checks the envelopes and texts that arrive at an SMTP
// sink. The set-up points the installation at the sink and gives the site's owner a valid address;
// each test then makes its web request in an inner block, so the request has ended before the sink
// or the logs are read. Failures are looked for in the installation's error folder. The
// installation row, the registry values and the owner's user name outlive a test, so the tear-down
// puts them back.
constexpr const char* kAddressSettings[] = {"SYSTEM_SENDER", "ERRORMAIL_SENDER", "ERRORMAIL_RECIPIENT"};

class RootSiteMailTest : public TextSiteTest {
protected:
    void SetUp() override {
        sink.SaveIntoInstallation(Admin());
        // Counted before the name is looked up, so that a site without an owner stops here with a
        // clear message.
        const long owners = std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() +
                                                     ".usergroup ug INNER JOIN " + Db() +
                                                     ".group_table g ON ug.groupid = g.groupid WHERE g.groupname = "
                                                     "'owner'"));
        ASSERT_GT(owners, 0) << "the set-up gives the root site an owner";
        // The owner with the lowest user id that is not removed. The old name is kept because the
        // tear-down has to write it back.
        ownerAddress = Admin().Scalar("SELECT s.username FROM " + Db() + ".security s INNER JOIN " + Db() +
                                      ".usergroup ug ON s.userid = ug.userid INNER JOIN " + Db() +
                                      ".group_table g ON ug.groupid = g.groupid WHERE g.groupname = 'owner' AND "
                                      "s.removed = 0 ORDER BY s.userid LIMIT 1");
        // The owner's user name is the address the test mail goes to.
        Admin().Exec("UPDATE " + Db() + ".security SET username = 'owner@example.org' WHERE username = '" +
                     ownerAddress + "'");
    }
    void TearDown() override {
        Admin().Exec("UPDATE " + Db() + ".security SET username = '" + ownerAddress +
                     "' WHERE username = 'owner@example.org'");
        Admin().Exec("UPDATE wq_wendquill.installation SET reporterrors = 0, mailserver = '', mailserverport = 25");
        // An empty value counts as not set: the test with the default addresses expects the
        // installation's defaults even after another test has called SetAddresses.
        for (const char* name : kAddressSettings) {
            registry.SetStringKeyValue(kInstallationKey, name, "");
        }
    }
    // Three different addresses, so that a test can tell from the envelope which setting was used
    // for the sender and which for the recipient.
    void SetAddresses() {
        registry.SetStringKeyValue(kInstallationKey, "SYSTEM_SENDER", "system@example.org");
        registry.SetStringKeyValue(kInstallationKey, "ERRORMAIL_SENDER", "errors@example.org");
        registry.SetStringKeyValue(kInstallationKey, "ERRORMAIL_RECIPIENT", "admin@example.org");
    }
    // Joins the contents of the files in the error folder in whatever order the directory gives
    // them, so callers can look for fragments but not rely on a sequence. A missing folder gives
    // an empty text.
    static std::string ErrorLogs() {
        std::string text;
        const auto folder = std::filesystem::path(wq::test::SiteDatabaseFixture::UseTestInstallation()) / "errors";
        if (!std::filesystem::exists(folder)) {
            return text;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // Binary, so that the CR LF line ends the tests look for are not translated on
            // reading.
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            text += content.str();
        }
        return text;
    }

    const platform::Registry registry;
    SmtpSinkFixture sink;
    std::string ownerAddress;
};

TEST_F(RootSiteMailTest, AnApprovalRequestInAWebRequestMailsTheApprover) {
    long eventId = 0;
    {
        // This visit ends with the block, so the request below has to find the event, the mail and
        // the setting in the database, as a later web request would.
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        auto event = visit->Emails()->GetOrCreateEmailEventByFeatureId2(pageB, "approval", "", 3);
        ASSERT_TRUE(event);
        eventId = event->EmailEventId();
        ASSERT_GT(eventId, 0);
        auto email = event->CreateEmail();
        ASSERT_TRUE(email);
        email->Name("Approval");
        email->FromList("editor@example.org");
        email->ToList("approver@example.org");
        email->Subject("Approve <#E-Embed.4.0#>");
        email->Message("Please look at <#E-Embed.4.1#>");
        try {
            email->Update();
        } catch (const std::exception& e) {
            FAIL() << e.what() << wq::test::SiteDatabaseFixture::ErrorReports();
        }
        auto feature = visit->Features()->GetFeature(pageB);
        // The link from text to mail takes two steps: the text row names a setting of the page,
        // here ApprovalMail, and that setting holds the id of the mail event.
        feature->SetSetting("ApprovalMail", "text", platform::Variant(std::to_string(eventId)));
        feature->UpdateSettings();
    }
    const long textId = WriteText(pageB, 0, "<p>To approve</p>");
    Admin().Exec("UPDATE " + Db() + ".text SET approvalrequestemailsetting = 'ApprovalMail' WHERE textid = " +
                 Id(textId));
    {
        Request request(pageB, "");
        request.visit->Features()->Texts()->GetTextByTextId(textId)->RequestApproval();
    }
    // The flag is stored as -1 for true, as with reporterrors.
    EXPECT_EQ(Admin().Scalar("SELECT awaitingapproval FROM " + Db() + ".text WHERE textid = " + Id(textId)), "-1");
    const auto messages = sink.WaitForMessages(1);
    // An ASSERT, because the lines below index the first message.
    ASSERT_THAT(messages, SizeIs(1)) << wq::test::SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(messages[0].mailFrom, "editor@example.org");
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("approver@example.org"));
    // A text mail: the page's name as it is, not HTML-encoded.
    EXPECT_THAT(messages[0].data, HasSubstr("\r\nSubject: Approve Page <B> & co\r\n"));
    // The root site's pages are at the top of its domain (no "/sites/<id>").
    EXPECT_THAT(messages[0].data, HasSubstr("\r\n\r\nPlease look at http://localhost/" + Id(pageB) + "/?"));
    Admin().Exec({"DELETE FROM " + Db() + ".email", "DELETE FROM " + Db() + ".emailevent"});
}

TEST_F(RootSiteMailTest, TheTestMailReachesTheOwnerAndTheErrorMailTheRecipient) {
    SetAddresses();
    Admin().Exec("UPDATE wq_wendquill.installation SET reporterrors = -1");
    {
        Request request(top, "");
        // An empty answer means sent; when sending fails, the reason comes back as text.
        EXPECT_EQ(request.visit->SendTestEmail(), "");
        request.visit->ReportError("RootSiteMailTest", "Run", "what happened");
    }
    const auto messages = sink.WaitForMessages(2);
    ASSERT_THAT(messages, SizeIs(2)) << ErrorLogs();
    // The messages are in the order of sending: the test mail first, the error report's mail
    // second.
    EXPECT_EQ(messages[0].mailFrom, "system@example.org");
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("owner@example.org"));
    EXPECT_THAT(messages[0].data, HasSubstr("\r\nSubject: Email test from: http://localhost\r\n"));
    EXPECT_THAT(messages[0].data, HasSubstr("\r\n\r\nTest email created at: "));
    EXPECT_EQ(messages[1].mailFrom, "errors@example.org");
    EXPECT_THAT(messages[1].rcptTo, ElementsAre("admin@example.org"));
    EXPECT_THAT(messages[1].data, HasSubstr("\r\nSubject: ***** WENDQUILL ERROR (IPS="));
    // The location is the first two arguments of ReportError joined by a dot, the message is the
    // third.
    EXPECT_THAT(messages[1].data, HasSubstr("Location:RootSiteMailTest.Run\r\nMessage:what happened\r\n"));
    EXPECT_THAT(messages[1].data, HasSubstr("SiteId: " + Id(site) + "\r\n"));
}

// The installation's default addresses are no valid mail addresses: nothing can be sent, and that is said.
TEST_F(RootSiteMailTest, WithTheDefaultAddressesTheMailsFailNamingTheSetting) {
    Admin().Exec("UPDATE wq_wendquill.installation SET reporterrors = -1");
    // ErrorLogs reads the whole folder, so reports of earlier tests have to go first.
    std::filesystem::remove_all(std::filesystem::path(wq::test::SiteDatabaseFixture::UseTestInstallation()) /
                                "errors");
    {
        Request request(top, "");
        EXPECT_THAT(request.visit->SendTestEmail(),
                    HasSubstr("\"wendquill@localhost\" is not a valid e-mail address: set the registry value "
                              "SYSTEM_SENDER"));
        // This leaves two kinds of entry in the logs: the error itself, and the failed attempt to
        // mail it under Visit.SendErrorMail, with both unusable addresses named.
        request.visit->ReportError("RootSiteMailTest", "Run", "what happened");
    }
    const std::string logs = ErrorLogs();
    EXPECT_THAT(logs, HasSubstr("Message:what happened\r\n"));
    EXPECT_THAT(logs, HasSubstr("Location:Visit.SendErrorMail\r\n"));
    EXPECT_THAT(logs, HasSubstr("\"wendquill@localhost\" is not a valid e-mail address: set the registry value "
                                "ERRORMAIL_SENDER"));
    EXPECT_THAT(logs, HasSubstr("\"root@localhost\" is not a valid e-mail address: set the registry value "
                                "ERRORMAIL_RECIPIENT"));
    // No message is expected, so there is nothing to wait for; the pause gives a mail sent by
    // mistake time to arrive before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_THAT(sink.Messages(), IsEmpty());
}

} // namespace
} // namespace wq::page::test
