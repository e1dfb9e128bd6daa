// The mail sender against the SMTP sink, checked by the bytes it took: a text and an HTML mail exactly, BCC only in
// the envelope, the target forms and body wrapping, the demo site's diversion to its owner with the mail-BCC
// addresses of its parent and ancestors, AUTH over STARTTLS; and every failure path: a permanent refusal in BadMail,
// a temporary one, a stall and a missing server in MailDrop, each with its emailerror row and error report, twenty
// failures from four threads in twenty files, a mail file sent again and deleted, names outside the folder refused,
// and a password mail spooled without its body.
#include "core/email/Mailer.h"

#include "core/request/installation/Installation.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/Visit.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/crypto/Base64.h"
#include "platform/registry/Registry.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/SmtpSinkFixture.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The set-up and tear-down SQL of the suite write this id as the literal 91000, so a change here
// has to be made there too.
constexpr long kAncestorSiteId = 91000;

// The message with its Date and Message-ID lines, which hold the time and a new GUID, made fixed.
std::string Fixed(const std::string& bytes) {
    // Both patterns take in the line ends around the header, so they match complete lines. The
    // Date and Message-ID lines share one line end, which is why they are replaced in two passes
    // that write it back: a single pass would use it up on the first line and miss the second.
    static const std::regex date("\r\nDate: [^\r]*\r\n");
    // The identifier must be 32 upper-case hex digits at localhost. A Message-ID of another form
    // stays as it is and makes the exact comparison fail, so this also checks the form.
    static const std::regex id("\r\nMessage-ID: <[0-9A-F]{32}@localhost>\r\n");
    return std::regex_replace(std::regex_replace(bytes, date, "\r\nDate: <date>\r\n"), id,
                              "\r\nMessage-ID: <id@localhost>\r\n");
}

// The listing does not go into subfolders, so MailDrop and MailDrop/BadMail can be counted apart.
// A missing folder gives an empty list through the error code instead of an exception.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    // A directory iterator promises no order, so the sort gives callers a stable one.
    std::sort(files.begin(), files.end());
    return files;
}

// Each test starts with empty mail folders, no emailerror rows and no mail server. A test that
// wants its mail delivered creates a sink and saves it into the installation; without that,
// sending fails and the mail is spooled.
class MailerTest : public TwoSiteDatabaseTest {
protected:
    // The suite's site is the demo site's parent; its ancestor is one more site row; the other site is the demo
    // site, with an owner; each has a mail-BCC row.
    static void SetUpTestSuite() {
        // The base set-up comes first because the updates below change the rows of sites 91001 and
        // 91002, which must already exist.
        TwoSiteDatabaseTest::SetUpTestSuite();
        SiteDatabaseFixture::AddSiteRow(kAncestorSiteId);
        auto& admin = SiteDatabaseFixture::Admin();
        // The ancestors lists include the site itself, so the tests can tell a site's own mail-BCC
        // row from those above it. The owner group is inserted if it is missing. The membership
        // row takes MAX(userid), which is the user inserted just before, so these statements must
        // stay in this order; its validity from 1000 to 3000 makes the membership hold whenever
        // the tests run.
        admin.Exec({"UPDATE wq_wendquill.site SET ancestors = '91000,91001' WHERE siteid = 91001",
                    "UPDATE wq_wendquill.site SET demo = -1, parentsiteid = 91001, ancestors = '91000,91001,91002' "
                    "WHERE siteid = 91002",
                    "INSERT INTO wq_wendquill.mailbcc(siteid, emailaddress) VALUES(91000, 'ancestor-bcc@example.org'), "
                    "(91001, 'parent-bcc@example.org'), (91002, 'demo-bcc@example.org')",
                    "INSERT INTO wq_91002.group_table(groupname, displayname, sequence) SELECT 'owner', 'owner', 0 "
                    "FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM wq_91002.group_table WHERE groupname = 'owner')",
                    "INSERT INTO wq_91002.security(username, password, firstname, lastname, created) "
                    "VALUES('owner@example.org', 'x', 'Olga', 'Owner', NOW())",
                    "INSERT INTO wq_91002.usergroup(userid, groupid, validfrom, validuntil) SELECT MAX(s.userid), "
                    "(SELECT groupid FROM wq_91002.group_table WHERE groupname = 'owner'), '1000-01-01', "
                    "'3000-01-01' FROM wq_91002.security s"});
    }
    // The mail-BCC rows and the extra ancestor site are this suite's own additions to the shared
    // schema, so they are removed here before the base class tears down its two sites.
    static void TearDownTestSuite() {
        SiteDatabaseFixture::Admin().Exec("DELETE FROM wq_wendquill.mailbcc");
        SiteDatabaseFixture::Admin().Exec("DELETE FROM wq_wendquill.site WHERE siteid = 91000");
        TwoSiteDatabaseTest::TearDownTestSuite();
    }
    void SetUp() override {
        root_ = SiteDatabaseFixture::UseTestInstallation();
        // Files left by an earlier test would spoil the counts, so the whole tree is removed and
        // then built again with an empty BadMail.
        std::filesystem::remove_all(MailDrop());
        std::filesystem::create_directories(MailDrop() / "BadMail");
        // With an empty mail server a send fails without any network, which the spooling tests
        // rely on. The user name and password are cleared so that the login of the STARTTLS test
        // does not carry over.
        Admin().Exec({"DELETE FROM wq_wendquill.emailerror",
                      "UPDATE wq_wendquill.installation SET mailserver = '', mailserverport = 25, "
                      "mailserverusername = '', mailserverpassword = ''"});
    }
    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    std::filesystem::path MailDrop() const { return root_ / "MailDrop"; }

    std::filesystem::path root_;
};

TEST_F(MailerTest, ATextMailExactlyWithBccOnlyInTheEnvelope) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto mailer = visit->GetMailer();
    mailer->SetSender("server@example.org", "Wendquill Server");
    mailer->AddRecipient("Ada Lovelace <ada@example.org>");
    // The quotes in this name force the quoted form in the To header, with a backslash before each
    // inner quote, while the plain name of Ada stays unquoted.
    mailer->AddRecipient("bob@example.org", "Bob \"the\" Builder");
    mailer->AddCC("cy@example.org");
    mailer->AddBCC("hidden@example.org", "Hidden");
    // An invalid recipient is dropped without failing the mail: the send below succeeds with the
    // valid ones and leaves no error text.
    mailer->AddRecipient("not an address");
    // The line break would start a header of its own if it were passed on. It becomes one space,
    // so the text after it stays part of the subject and eve is missing from the envelope.
    mailer->Subject("Your page\r\nBcc: eve@example.org");
    // The first line has 70 + 1 + 20 = 91 characters, more than 78, so it is broken after its
    // space, which stays at the end of the first part. The bare line feed before the last line
    // becomes a full line end.
    mailer->BodyText(std::string(70, 'a') + " " + std::string(20, 'b') + "\nlast line");
    ASSERT_TRUE(mailer->SendWithoutSite()) << mailer->Error();
    EXPECT_EQ(mailer->Error(), "");

    const auto messages = sink.WaitForMessages(1);
    ASSERT_THAT(messages, SizeIs(1));
    EXPECT_EQ(messages[0].mailFrom, "server@example.org");
    // The envelope lists the To addresses first, then Cc, then BCC, each group in the order it was
    // added.
    EXPECT_THAT(messages[0].rcptTo,
                ElementsAre("ada@example.org", "bob@example.org", "cy@example.org", "hidden@example.org"));
    EXPECT_EQ(Fixed(messages[0].data),
              "From: Wendquill Server <server@example.org>\r\n"
              "To: Ada Lovelace <ada@example.org>, \"Bob \\\"the\\\" Builder\" <bob@example.org>\r\n"
              "Cc: cy@example.org\r\n"
              "Subject: Your page Bcc: eve@example.org\r\n"
              "Date: <date>\r\n"
              "Message-ID: <id@localhost>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "Content-Transfer-Encoding: 7bit\r\n"
              "\r\n" +
                  std::string(70, 'a') + " \r\n" + std::string(20, 'b') +
                  "\r\nlast line\r\n"); // the transport ends the DATA with a line end
    // The search covers headers and body together, so the BCC address must not show up under any
    // header name either.
    EXPECT_THAT(messages[0].data, Not(HasSubstr("hidden@")));
}

TEST_F(MailerTest, AnHtmlMailSendsOnlyItsHtmlBody) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto mailer = visit->GetMailer();
    mailer->SetSender("server@example.org");
    mailer->AddRecipient("ada@example.org");
    // A subject outside ASCII is sent as an encoded word. These five letters are seven bytes in
    // UTF-8, which give the twelve base64 characters expected in the Subject header below.
    mailer->Subject("Grüße");
    mailer->BodyText("a text body that is not sent");
    mailer->BodyHtml("<p>Grüße,</p>\n");
    // This appends to the HTML body set before it, so the decoded body must hold both paragraphs
    // in this order.
    mailer->AddBodyHtml("<p>Ada</p>");
    ASSERT_TRUE(mailer->SendWithoutSite()) << mailer->Error();
    const auto messages = sink.WaitForMessages(1);
    ASSERT_THAT(messages, SizeIs(1));
    const std::string& data = messages[0].data;
    // The first blank line ends the headers; adding 4 keeps that separator in the compared part
    // and starts the body right after it.
    EXPECT_EQ(Fixed(data.substr(0, data.find("\r\n\r\n") + 4)), "From: server@example.org\r\n"
                                                                "To: ada@example.org\r\n"
                                                                "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"
                                                                "Date: <date>\r\n"
                                                                "Message-ID: <id@localhost>\r\n"
                                                                "MIME-Version: 1.0\r\n"
                                                                "Content-Type: text/html; charset=utf-8\r\n"
                                                                "Content-Transfer-Encoding: base64\r\n"
                                                                "\r\n");
    // Decoding gives back the body byte for byte, so the single line feed between the paragraphs
    // has not been turned into a full line end, as it would be in a text body.
    const platform::Bytes body = platform::Base64::Decode(data.substr(data.find("\r\n\r\n") + 4));
    EXPECT_EQ(std::string(body.begin(), body.end()), "<p>Grüße,</p>\n<p>Ada</p>");
}

TEST_F(MailerTest, TargetFormsAndWhatIsNotSent) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto mailer = visit->GetMailer();

    // The "name <address>" form, a separate name winning, an address with a line break being invalid.
    MailTarget target;
    // The blanks around the whole and before the angle bracket are trimmed from the parts.
    EXPECT_TRUE(target.Configure(visit.get(), "  Ada Lovelace <ada@example.org> ", ""));
    EXPECT_EQ(target.Name(), "Ada Lovelace");
    EXPECT_EQ(target.Email(), "ada@example.org");
    EXPECT_EQ(target.ToString(), "Ada Lovelace <ada@example.org>");
    EXPECT_TRUE(target.Configure(visit.get(), "Ada Lovelace <ada@example.org>", "Countess"));
    EXPECT_EQ(target.Name(), "Countess");
    EXPECT_TRUE(target.Configure(visit.get(), "bob@example.org", ""));
    EXPECT_EQ(target.GetNameEmailFormat(), "bob@example.org");
    // The line break in the name becomes one space. Name() keeps the angle bracket, but ToString()
    // leaves it out, so that the one before the address is the first in the text.
    EXPECT_TRUE(target.Configure(visit.get(), "bob@example.org", "a <b\r\nc"));
    EXPECT_EQ(target.Name(), "a <b c");
    EXPECT_EQ(target.ToString(), "a b c <bob@example.org>");
    // A line break is tolerated in a name but not in an address: Configure returns false instead
    // of repairing it.
    EXPECT_FALSE(target.Configure(visit.get(), "bob@example.org\r\nBcc: eve@example.org", ""));

    // Send with no site sends nothing and keeps the mail; the next send for a site sends it.
    mailer->SetSender("server@example.org");
    mailer->AddRecipient("ada@example.org");
    mailer->Subject("kept");
    // A site id of zero or below is turned away before the mail is touched. This differs from the
    // failed SendWithoutSite further down, which empties it.
    EXPECT_FALSE(mailer->Send(0));
    EXPECT_FALSE(mailer->Send(-3));
    // The sender, recipient and subject set above are still there, so this call needs no new
    // set-up. Unlike SendWithoutSite, it adds the mail-BCC addresses of the site and its
    // ancestors.
    ASSERT_TRUE(mailer->Send(SiteId())) << mailer->Error();
    auto messages = sink.WaitForMessages(1);
    ASSERT_THAT(messages, SizeIs(1));
    EXPECT_THAT(messages[0].data, HasSubstr("\r\nSubject: kept\r\n"));
    // The site's and its ancestor's mail-BCC addresses.
    EXPECT_THAT(messages[0].rcptTo,
                ElementsAre("ada@example.org", "ancestor-bcc@example.org", "parent-bcc@example.org"));

    // An invalid sender: nothing is sent, and the mail is emptied all the same.
    mailer->SetSender("no address");
    mailer->AddRecipient("ada@example.org");
    EXPECT_FALSE(mailer->SendWithoutSite());
    EXPECT_EQ(mailer->Error(), "0 - The sender address \"no address\" is not a valid e-mail address.; from: Mailer");
    mailer->SetSender("server@example.org");
    // The sender is valid now, but ada went with the failed send before, so the error changes from
    // the sender to the missing recipient.
    EXPECT_FALSE(mailer->SendWithoutSite()) << "no target is left";
    EXPECT_EQ(mailer->Error(), "0 - The mail has no valid recipient.; from: Mailer");
    // The count is still the one mail sent for the site. Mails that fail these checks are not
    // spooled either, unlike those that a server refuses.
    EXPECT_THAT(sink.Messages(), SizeIs(1));
    EXPECT_THAT(FilesIn(MailDrop()), IsEmpty());
}

TEST_F(MailerTest, TextBodiesAreWrappedAt78) {
    // A word longer than the limit is not cut: 200 characters without a space stay one line, and
    // 100 are broken at the space after them. With 40 + 1 + 40 characters the break falls after
    // the first word. A word of 78 followed by a space and one letter stays whole although the
    // line has 80. The letter ü takes two bytes, so its word has 77 characters but 78 bytes, and
    // it is not broken either. Lone carriage returns and line feeds become full line ends.
    struct Case {
        std::string text;
        std::string formatted;
    } const cases[] = {
        {std::string(200, 'x'), std::string(200, 'x')},
        {"a short line", "a short line"},
        {"one\ntwo\rthree\r\n", "one\r\ntwo\r\nthree\r\n"},
        {"\n\n\n", "\r\n\r\n\r\n"},
        {std::string(78, 'a') + " b", std::string(78, 'a') + " b"},
        {std::string(40, 'a') + " " + std::string(40, 'b') + " c",
         std::string(40, 'a') + " \r\n" + std::string(40, 'b') + " c"},
        {std::string(100, 'a') + " b c", std::string(100, 'a') + " \r\nb c"},
        {"ü" + std::string(76, 'a') + " b", "ü" + std::string(76, 'a') + " b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Mailer::FormatTextBody(c.text), c.formatted);
    }
}

TEST_F(MailerTest, ADemoSitesMailReachesItsOwnerWithTheListsInXHeaders) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    auto visit = SiteDatabaseFixture::SiteVisit(OtherSiteId());
    auto mailer = visit->GetMailer();
    mailer->SetSender("server@example.org");
    mailer->AddRecipient("ada@example.org", "Ada");
    mailer->AddCC("cy@example.org");
    mailer->AddBCC("dee@example.org");
    mailer->Subject("demo");
    mailer->BodyText("text");
    ASSERT_TRUE(mailer->Send(OtherSiteId())) << mailer->Error();
    const auto messages = sink.WaitForMessages(1);
    ASSERT_THAT(messages, SizeIs(1));
    // The owner takes the place of all three lists. The BCC addresses come from the ancestor and
    // the parent, but the demo site's own row, demo-bcc, is left out, although a site that is not
    // a demo does get its own.
    EXPECT_THAT(messages[0].rcptTo,
                ElementsAre("owner@example.org", "ancestor-bcc@example.org", "parent-bcc@example.org"));
    const std::string& data = messages[0].data;
    EXPECT_THAT(data, HasSubstr("\r\nTo: Olga Owner <owner@example.org>\r\n"));
    EXPECT_THAT(data, Not(HasSubstr("\r\nCc:")));
    // The intended lists stand at the end of the headers, just before the blank line. The BCC
    // address is readable here on purpose of the check, since dee does not receive this mail. The
    // name is quoted in X-To, while the real To header leaves a plain name unquoted.
    EXPECT_THAT(data, HasSubstr("\r\nContent-Transfer-Encoding: 7bit\r\n"
                                "X-To: \"Ada\" <ada@example.org>\r\n"
                                "X-Cc: cy@example.org\r\n"
                                "X-Bcc: dee@example.org\r\n\r\n"));
}

TEST_F(MailerTest, AuthenticatesOverStartTlsWithThePrivateCa) {
    SmtpSinkFixture sink({.tls = SmtpSinkFixture::Tls::StartTls, .auth = "mailer:s3cret"});
    sink.SaveIntoInstallation(Admin());
    // The sink's certificate comes from a private authority, so the mailer has to be pointed at
    // its file. The setting lives in the registry, outside the database rows that SetUp resets.
    platform::Registry().SetStringKeyValue(kInstallationKey, "MAIL_SERVER_CA_FILE", sink.CaFile());
    {
        // The login is stored through the installation object instead of by SQL, because that path
        // is the one that keeps the password from being stored as plain text, as checked below.
        // The block ends this visit before another one sends the mail.
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto installation = visit->Installation();
        installation->MailServerUserName("mailer");
        installation->MailServerPassword("s3cret");
        installation->MailServerEncryption(false); // STARTTLS is required all the same
        installation->Update();
    }
    EXPECT_THAT(Admin().Scalar("SELECT mailserverpassword FROM wq_wendquill.installation"), Not(HasSubstr("s3cret")));
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto mailer = visit->GetMailer();
    mailer->SetSender("server@example.org");
    mailer->AddRecipient("ada@example.org");
    mailer->Subject("over TLS");
    const bool sent = mailer->SendWithoutSite();
    // The CA file is cleared before the assertion, which would leave the test at once on a failure
    // and pass the setting on to later tests.
    platform::Registry().SetStringKeyValue(kInstallationKey, "MAIL_SERVER_CA_FILE", "");
    ASSERT_TRUE(sent) << mailer->Error();
    const auto messages = sink.WaitForMessages(1);
    ASSERT_THAT(messages, SizeIs(1));
    EXPECT_TRUE(messages[0].tls);
    EXPECT_EQ(messages[0].authLogin, "mailer");
}

TEST_F(MailerTest, APermanentRefusalGoesToBadMailWithItsRowAndReport) {
    // The sink refuses the recipient with a 550. A 5xx reply is permanent in SMTP, so trying again
    // would not help and the mail belongs in BadMail.
    SmtpSinkFixture sink({.reply = "rcpt=550 5.1.1 No such user"});
    sink.SaveIntoInstallation(Admin());
    // SetUp does not reset this column, so the end of the test puts it back to 0.
    Admin().Exec("UPDATE wq_wendquill.installation SET reporterrors = -1");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto mailer = visit->GetMailer();
    mailer->SetSender("server@example.org", "Server");
    mailer->SetReplyTo("visitor@example.net");
    mailer->AddRecipient("ada@example.org", "Ada");
    mailer->AddCC("cy@example.org");
    mailer->Subject("refused");
    mailer->BodyText("line one\nline two");
    EXPECT_FALSE(mailer->SendWithoutSite());
    // The error text is the number, the message and the source. The blank before the semicolon
    // belongs to it, and the same text reappears in the mail file and in the table row.
    const std::string error = "550 - The server response was: 550 5.1.1 No such user ; from: SmtpClient";
    EXPECT_EQ(mailer->Error(), error);

    EXPECT_THAT(FilesIn(MailDrop()), IsEmpty());
    const auto bad = FilesIn(MailDrop() / "BadMail");
    ASSERT_THAT(bad, SizeIs(1));
    // The name is the date followed by a running number, which is 1 because SetUp emptied the
    // folder.
    EXPECT_THAT(bad[0].filename().string(), ::testing::MatchesRegex("Email-[0-9]{4}-[0-9]{2}-[0-9]{2}-1\\.txt"));
    // The file starts with the error and then holds one field per line. An address without a name
    // is written twice, as name and as address, and the body gets full line ends.
    EXPECT_EQ(FileContents(bad[0]), "MailerResponse:" + error +
                                        "\r\n"
                                        "From:Server <server@example.org>\r\n"
                                        "Reply-To:visitor@example.net <visitor@example.net>\r\n"
                                        "To:Ada <ada@example.org>\r\n"
                                        "Cc:cy@example.org <cy@example.org>\r\n"
                                        "Subject:refused\r\n"
                                        "BodyText:line one\r\nline two");
    // The file holds addresses and the body of the mail, so nobody but its owner may read or write
    // it.
    EXPECT_EQ(std::filesystem::status(bad[0]).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The columns are joined by bars, so the bar at the end stands for an empty BCC list. Names
    // are quoted here, unlike in the mail file.
    EXPECT_THAT(Admin().Rows("SELECT error, subject, fromlist, tolist, cclist, bcclist FROM wq_wendquill.emailerror"),
                ElementsAre(error + "|refused|\"Server\" <server@example.org>|\"Ada\" <ada@example.org>|"
                                    "cy@example.org|"));
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("Location:Mailer.SendMailWithCDO"));
    EXPECT_THAT(sink.Messages(), IsEmpty()) << "no error mail";
    Admin().Exec("UPDATE wq_wendquill.installation SET reporterrors = 0");
}

TEST_F(MailerTest, TemporaryFailuresGoToTheMailDropFolder) {
    struct Case {
        const char* what;
        SmtpSinkFixture::Options options;
        bool server;
        std::string errorStart;
    } const cases[] = {
        {"a 4xx", {.reply = "data=451 4.3.0 Try later"}, true, "451 - The server response was: 451 4.3.0 Try later "},
        {"a stall", {.stall = "rcpt"}, true, "28 - "},
        {"no mail server", {}, false, "0 - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rebuild leaves one file to expect per case. BadMail is left out on purpose, so the
        // check at the end of the loop shows that a temporary failure does not even create it.
        std::filesystem::remove_all(MailDrop());
        std::filesystem::create_directories(MailDrop());
        SmtpSinkFixture sink(c.options);
        if (c.server) {
            sink.SaveIntoInstallation(Admin());
        } else {
            // The case before has saved its own sink, so the server has to be cleared again; the
            // sink of this round is created but not used.
            Admin().Exec("UPDATE wq_wendquill.installation SET mailserver = ''");
        }
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto mailer = visit->GetMailer();
        // One second keeps the stalled case short. The value must still be there after the send,
        // which empties the mail but not this setting.
        mailer->Timeout(1);
        mailer->SetSender("server@example.org");
        mailer->AddRecipient("ada@example.org");
        mailer->Subject(c.what);
        EXPECT_FALSE(mailer->SendWithoutSite());
        EXPECT_THAT(mailer->Error(), StartsWith(c.errorStart));
        EXPECT_EQ(mailer->Timeout(), 1);
        const auto files = FilesIn(MailDrop());
        ASSERT_THAT(files, SizeIs(1));
        EXPECT_THAT(FileContents(files[0]), StartsWith("MailerResponse:" + c.errorStart));
        EXPECT_FALSE(std::filesystem::exists(MailDrop() / "BadMail"));
    }
    // The table is cleared once in SetUp and not in the loop, so the three cases add up to three
    // rows.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.emailerror"), "3");
}

TEST_F(MailerTest, TwentyFailuresFromFourThreadsMakeTwentyFiles) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // SetUp left no mail server, so each send fails and has to find a free file name while the
        // other threads do the same. Each thread opens its own visit, and t is captured by value
        // because the loop goes on changing it.
        threads.emplace_back([this, t] {
            auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
            for (int i = 0; i < 5; ++i) {
                auto mailer = visit->GetMailer();
                mailer->SetSender("server@example.org");
                mailer->AddRecipient("ada@example.org");
                mailer->Subject("thread " + std::to_string(t) + " mail " + std::to_string(i));
                mailer->SendWithoutSite();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto files = FilesIn(MailDrop());
    ASSERT_THAT(files, SizeIs(20));
    // Twenty files alone would not show that no mail was written twice. The text from the subject
    // on names the thread and the mail, so twenty different ones prove that each mail has its own
    // file.
    std::set<std::string> subjects;
    for (const auto& file : files) {
        const std::string text = FileContents(file);
        subjects.insert(text.substr(text.find("Subject:")));
    }
    EXPECT_THAT(subjects, SizeIs(20));
}

TEST_F(MailerTest, AMailFileIsSentAgainAndDeleted) {
    {
        // The first mail is made to fail so that a real spool file is written, with the non-ASCII
        // letter and the BCC address that must survive the way back.
        Admin().Exec("UPDATE wq_wendquill.installation SET mailserver = ''");
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto mailer = visit->GetMailer();
        mailer->SetSender("server@example.org", "Server");
        mailer->SetReplyTo("visitor@example.net", "Visitor");
        mailer->AddRecipient("ada@example.org", "Ada");
        mailer->AddBCC("hidden@example.org");
        mailer->Subject("again");
        mailer->BodyText("Zoë's line one\nline two");
        EXPECT_FALSE(mailer->SendWithoutSite());
    }
    const auto files = FilesIn(MailDrop());
    ASSERT_THAT(files, SizeIs(1));
    const std::string name = files[0].filename().string();

    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto mailer = visit->GetMailer();
    // Only a bare mail-file name inside the folder is taken.
    for (const std::string& bad : {"../" + name, (MailDrop() / name).string(), "Email-2024-01-01-1.txt/../" + name,
                                   std::string("other.txt"), "BadMail/" + name}) {
        SCOPED_TRACE(bad);
        // The error is raised before the file is opened or removed, so the spooled mail is still
        // there for the real attempt below. A well-formed name without a file is a milder case and
        // just returns false.
        EXPECT_EQ(ErrorNumberOf([&] { mailer->SendFromTextFile(bad); }), 75);
    }
    EXPECT_TRUE(std::filesystem::exists(files[0]));
    EXPECT_FALSE(mailer->SendFromTextFile("Email-1999-01-01-7.txt")) << "no such file";

    ASSERT_TRUE(mailer->SendFromTextFile(name)) << mailer->Error();
    // The file goes once its mail has been sent, so a second run cannot send it twice.
    EXPECT_FALSE(std::filesystem::exists(files[0]));
    const auto messages = sink.WaitForMessages(1);
    ASSERT_THAT(messages, SizeIs(1));
    EXPECT_EQ(messages[0].mailFrom, "server@example.org");
    // The BCC address is kept in the mail file, and reading it back puts it into the envelope
    // again without a header.
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("ada@example.org", "hidden@example.org"));
    const std::string& data = messages[0].data;
    EXPECT_THAT(data, HasSubstr("From: Server <server@example.org>\r\nReply-To: Visitor <visitor@example.net>\r\n"
                                "To: Ada <ada@example.org>\r\nSubject: again\r\n"));
    // The letter ë is the bytes C3 and AB in UTF-8, sent here as quoted-printable, while the HTML
    // mail above used base64.
    EXPECT_THAT(data, ::testing::EndsWith("\r\n\r\nZo=C3=AB's line one\r\nline two\r\n"));
}

TEST_F(MailerTest, AFailedPasswordMailIsSpooledWithoutItsBody) {
    Admin().Exec("UPDATE wq_wendquill.installation SET mailserver = ''");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto mailer = visit->GetMailer();
    mailer->SetSender("server@example.org");
    mailer->AddRecipient("ada@example.org");
    mailer->Subject("Your new password");
    mailer->BodyText("Your password is: Secret-123");
    // This must be set before the send, since a failed send writes the file at once.
    mailer->SpoolWithoutBody(true);
    EXPECT_FALSE(mailer->SendWithoutSite());
    const auto files = FilesIn(MailDrop());
    ASSERT_THAT(files, SizeIs(1));
    const std::string text = FileContents(files[0]);
    // The field name stays with nothing after it, so the file keeps its usual form and still shows
    // whose mail failed and under which subject.
    EXPECT_THAT(text, ::testing::EndsWith("\r\nSubject:Your new password\r\nBodyText:"));
    EXPECT_THAT(text, Not(HasSubstr("Secret-123")));
}

} // namespace
} // namespace wq::test

namespace wq::test {
namespace {

// The visit's own mails: the owner's test mail of a web request, and the error report's mail.
TEST_F(MailerTest, TheVisitsTestMailAndErrorMailReachTheSink) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    const platform::Registry registry;
    registry.SetStringKeyValue(kInstallationKey, "SYSTEM_SENDER", "system@example.org");
    registry.SetStringKeyValue(kInstallationKey, "ERRORMAIL_SENDER", "errors@example.org");
    registry.SetStringKeyValue(kInstallationKey, "ERRORMAIL_RECIPIENT", "admin@example.org");
    {
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", "w.example");
        context->Request().SetServerVariable("URL", "/sites/91002/7/default.wq");
        Visit visit;
        visit.OnStartPage(context);
        visit.Configure2(OtherSiteId(), 0);
        // An empty result means that the mail went out; the mail's own recipient is the site's
        // owner, who was created in the suite's set-up.
        EXPECT_EQ(visit.SendTestEmail(), "");
        visit.SendErrorMail("a report", "what happened", false);
        visit.ShutDown();
    }
    // The registry outlives the test, so the three values are emptied before the first assertion
    // that could end it early.
    for (const char* name : {"SYSTEM_SENDER", "ERRORMAIL_SENDER", "ERRORMAIL_RECIPIENT"}) {
        registry.SetStringKeyValue(kInstallationKey, name, "");
    }
    // Both mails arrive in the order in which they were sent, so the first is the test mail and
    // the second the error mail.
    const auto messages = sink.WaitForMessages(2);
    ASSERT_THAT(messages, SizeIs(2));
    EXPECT_EQ(messages[0].mailFrom, "system@example.org");
    // The test mail goes without a site: no demo diversion, no mail-BCC addresses.
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("owner@example.org"));
    // The address in the subject is built from the host name set in the request above.
    EXPECT_THAT(messages[0].data, HasSubstr("\r\nSubject: Email test from: http://w.example\r\n"));
    EXPECT_THAT(messages[0].data, HasSubstr("\r\n\r\nTest email created at: "));
    EXPECT_EQ(messages[1].mailFrom, "errors@example.org");
    EXPECT_THAT(messages[1].rcptTo, ElementsAre("admin@example.org"));
    EXPECT_THAT(messages[1].data, HasSubstr("\r\nSubject: a report\r\n"));
    EXPECT_THAT(messages[1].data, ::testing::EndsWith("\r\n\r\nwhat happened\r\n"));
}

} // namespace
} // namespace wq::test
