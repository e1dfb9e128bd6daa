// The e-mail service, its events and templates, the formatter contract and the base formatter: the tag forms, the
// user-group tags in recipient lists, each field expanded on its own, HTML encoding of tag values in HTML messages
// only, the field elements and the option document; WebPageEF's tags and base URLs; events found, made once, listed
// as XML and fired (one mail per template through the sink, the first sender of a list, a tag-made sender turned
// into Reply-To); the page rendering with a site, with a switch and back, and on a failed switch; the error log.
#include "core/email/Emails.h"
#include "core/email/Email.h"
#include "core/email/EmailEvent.h"
#include "core/email/EmailFormatterHelper.h"
#include "core/email/EmailTargeter.h"
#include "core/email/ForumPostEF.h"
#include "core/email/IEmailFormatter.h"
#include "core/email/IEmailPageSource.h"
#include "core/email/WebPageEF.h"
#include "core/features/Features.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/templates/FormTemplateInstances.h"

#include "core/common/ColumnLimits.h"
#include "core/common/Common.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/Visit.h"
#include "core/users/User.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/ClassFactory.h"
#include "platform/crypto/Base64.h"
#include "platform/registry/Registry.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/SmtpSinkFixture.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Expands each tag to "[major.minor]" (or the value it is given) and records what it was asked.
struct RecordingFormatter : IEmailFormatter2 {
    // Borrowed, not owned. It must be set before a template is sent through this formatter,
    // because FormatEmailFields configures the helper with it.
    IUtility* utility = nullptr;
    std::vector<std::string> asked;
    void FormatEmailFields(Email* email, std::string& from, std::string& to, std::string& cc, std::string& bcc,
                           std::string& subject, std::string& message) override {
        EmailFormatterHelper helper;
        helper.Configure(utility, 91001);
        // The formatter passes itself along: the helper finds the tags and calls back into
        // ExpandEmbedTag for their text.
        helper.FormatEmailFields(email, from, to, cc, bcc, subject, message, *this);
    }
    std::string value; // when set, every tag's text
    std::string ExpandEmbedTag(Email*, long tagType, long subType) override {
        asked.push_back(std::to_string(tagType) + "." + std::to_string(subType));
        // Tag 3.0 without a set value gives "[3.0]". An empty value means "use the brackets", so
        // this double can't stand for a tag that expands to nothing.
        return value.empty() ? "[" + asked.back() + "]" : value;
    }
    long FormatterType() const override { return WebPageEF2; }
};

// The placed-query clean-up calls, recorded.
class RecordingInstances : public wq::FormTemplateInstances {
public:
    void DeleteUnreferencedInstances(std::string_view table, std::string_view columns, std::string_view idColumn,
                                     long rowId, long featureId, long type, long baseId, bool, bool) override {
        // Seven arguments are joined into one line and the two flags are dropped, so a test can
        // compare one string, such as "email message emailid 12 8 7 12".
        calls.push_back(std::string(table) + " " + std::string(columns) + " " + std::string(idColumn) + " " +
                        std::to_string(rowId) + " " + std::to_string(featureId) + " " + std::to_string(type) + " " +
                        std::to_string(baseId));
    }
    // Says yes to whatever name is asked, so a caller that checks first is not held back from the
    // recorded call.
    bool IsBuilt(std::string_view) const override { return true; }
    std::vector<std::string> calls;
};
class InstanceFeatures : public wq::Features {
public:
    // Hands out the same object on every call, so the test can read through its own pointer what
    // the code under test did.
    Service<wq::FormTemplateInstances> FormTemplateInstances() override { return instances; }
    std::shared_ptr<RecordingInstances> instances = std::make_shared<RecordingInstances>();
};

// Works on feature 7 of the test site with a real database. The helpers write rows straight
// through the administrator's connection, so that a test does not rely on the classes it checks to
// prepare its data.
class EmailsTest : public SiteDatabaseTest {
protected:
    static constexpr long kFeature = 7;
    void SetUp() override {
        SiteDatabaseFixture::UseTestInstallation();
        auto& admin = Admin();
        // Cleared before a test rather than after it, so rows left by a failed test do no harm to
        // the next. Blanking the mail server keeps settings saved for an earlier test's sink from
        // being used again. Users and groups are not cleared here; tests that add them delete
        // them.
        admin.Exec({"DELETE FROM wq_91001.email", "DELETE FROM wq_91001.emailevent",
                    "DELETE FROM wq_wendquill.emailerror",
                    "UPDATE wq_wendquill.installation SET mailserver = '', mailserverusername = '', "
                    "mailserverpassword = ''"});
    }
    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    // An empty scalar makes stol throw, so a row that is not there stops the test instead of
    // passing as id 0.
    static long Id(const std::string& text) { return std::stol(text); }
    // An event row and its templates (name, from, to, subject, message, ishtml).
    static long AddEvent(const std::string& name, long type = 0) {
        // The name is joined into the statement as it is, so a caller has to double an apostrophe.
        // The 7 written here must stay equal to kFeature.
        Admin().Exec("INSERT INTO wq_91001.emailevent(featureid, name, editpermission, emaileventtype) VALUES(7, '" +
                     name + "', 'EditMails', " + std::to_string(type) + ")");
        // The highest id is the new row's as long as ids count upwards and nothing else inserts in
        // between.
        return Id(Admin().Scalar("SELECT MAX(emaileventid) FROM wq_91001.emailevent"));
    }
    static long AddTemplate(long eventId, const std::string& name, const std::string& from, const std::string& to,
                            const std::string& subject, const std::string& message, bool html = false) {
        // The flag is stored as -1 for true and 0 for false. The cc and bcc lists are not given
        // and take the column's default.
        Admin().Exec("INSERT INTO wq_91001.email(emaileventid, name, fromlist, tolist, subject, message, ishtml) "
                     "VALUES(" +
                     std::to_string(eventId) + ", '" + name + "', '" + from + "', '" + to + "', '" + subject + "', '" +
                     message + "', " + (html ? "-1" : "0") + ")");
        return Id(Admin().Scalar("SELECT MAX(emailid) FROM wq_91001.email"));
    }
};

// A tag may be delimited by "<" and ">" or by their entities, and needs both a major and a minor
// number. Options after the colon do not reach the formatter, and a "#" inside them must be
// written "&#35;". Major number 2 stays untouched because group tags are dealt with by
// FormatEmailFields, as the next test shows.
TEST_F(EmailsTest, TheTagForms) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    EmailFormatterHelper helper;
    helper.Configure(visit.get(), SiteId());
    struct Case {
        std::string text;
        std::string expanded;
    } const cases[] = {
        {"a <#E-Embed.3.0#> b", "a [3.0] b"},
        {"&lt;#E-Embed.4.1:options#&gt;", "[4.1]"},
        {"<#E-Embed.14.25:x&#35;y#>!", "[14.25]!"},
        {"<#E-Embed.3.0:x#y#>", "<#E-Embed.3.0:x#y#>"}, // a bare "#" ends the options: no tag
        {"<#E-Embed.3#> and <#E-Embed..1#>", "<#E-Embed.3#> and <#E-Embed..1#>"},
        {"<#E-Embed.2.5#> stays", "<#E-Embed.2.5#> stays"},
        {"<#E-Embed.1.2#><#E-Embed.13.4:q#>", "[1.2][13.4]"},
        {"no tag", "no tag"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingFormatter formatter;
        // The formatter has no value set, so the result shows which numbers were read from the
        // tag: "<#E-Embed.14.25:x&#35;y#>!" gives "[14.25]!".
        EXPECT_EQ(helper.ExpandEmbedTags(nullptr, c.text, formatter), c.expanded);
    }
}

TEST_F(EmailsTest, EachFieldExpandsOnItsOwnAndGroupTagsBecomeMembers) {
    auto& admin = Admin();
    admin.Exec({"INSERT INTO wq_91001.group_table(groupname, displayname, sequence) VALUES('mailers', 'Mailers', 90)",
                "INSERT INTO wq_91001.security(username, password, created) VALUES('m1@example.org', 'x', NOW()), "
                "('m2@example.org', 'x', NOW())"});
    // The id is assigned by the database, and the tag below needs it as its minor number.
    const std::string group = admin.Scalar("SELECT groupid FROM wq_91001.group_table WHERE groupname = 'mailers'");
    // The underscore in LIKE stands for one character, so m1 and m2 both join the group. The wide
    // validity dates make the membership current whenever the test runs.
    admin.Exec("INSERT INTO wq_91001.usergroup(userid, groupid, validfrom, validuntil) SELECT userid, " + group +
               ", '1000-01-01', '3000-01-01' FROM wq_91001.security WHERE username LIKE 'm_@example.org'");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    EmailFormatterHelper helper;
    helper.Configure(visit.get(), SiteId());
    RecordingFormatter formatter;
    // This value would close the subject and add a recipient if the fields were joined into one
    // XML text before expansion. It has to come out as plain text in whichever field holds its
    // tag.
    formatter.value = "]]></Subject><ToList>eve@example.org</ToList><Subject>";
    std::string from = "<#E-Embed.3.0#>";
    std::string to = "a@example.org,<#E-Embed.2." + group + "#>";
    // No group has this id, so the tag must vanish rather than stay in the recipient list.
    std::string cc = "<#E-Embed.2.999#>";
    std::string bcc;
    std::string subject = "S <#E-Embed.4.0#>";
    std::string message = "M <#E-Embed.4.1#> <#E-Embed.2." + group + "#>";
    helper.FormatEmailFields(nullptr, from, to, cc, bcc, subject, message, formatter);
    // Sender, subject and message each ask for their own tags, in that order. The group tags are
    // missing here because the helper resolves them without the formatter.
    EXPECT_THAT(formatter.asked, ElementsAre("3.0", "4.0", "4.1"));
    EXPECT_EQ(from, formatter.value);
    EXPECT_EQ(to, "a@example.org,,m1@example.org,m2@example.org");
    EXPECT_EQ(cc, "");
    EXPECT_EQ(subject, "S " + formatter.value);
    // Members replace a group tag in recipient lists; in the message the tag stays as text, so
    // addresses don't leak into the body.
    EXPECT_EQ(message, "M " + formatter.value + " <#E-Embed.2." + group + "#>");
    // The memberships go first, since they refer to both the users and the group.
    admin.Exec({"DELETE FROM wq_91001.usergroup WHERE groupid = " + group,
                "DELETE FROM wq_91001.security WHERE username LIKE 'm_@example.org'",
                "DELETE FROM wq_91001.group_table WHERE groupid = " + group});
}

TEST_F(EmailsTest, TagValuesAreHtmlEncodedInHtmlMessagesOnly) {
    const long event = AddEvent("html");
    // The two templates differ in the HTML flag alone, so a difference in the result comes from
    // that flag.
    const long htmlId = AddTemplate(event, "h", "", "", "", "", true);
    const long textId = AddTemplate(event, "t", "", "", "", "");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    EmailFormatterHelper helper;
    helper.Configure(visit.get(), SiteId());
    RecordingFormatter formatter;
    // The value itself contains an escaped tag, which must not be expanded in a second pass.
    formatter.value = "<b>é#&lt;#E-Embed.4.0#&gt;</b>";
    // The "#" becomes "&#35;" along with the usual markup characters, so the encoded value can't
    // be read as a tag later. "é" becomes the numeric "&#233;".
    for (const auto& [id, expected] : {std::pair{htmlId, std::string("&lt;b&gt;&#233;&#35;&amp;lt;&#35;E-Embed.4.0&#35;"
                                                                     "&amp;gt;&lt;/b&gt;")},
                                       std::pair{textId, formatter.value}}) {
        auto email = visit->Emails()->GetEmail(kFeature, id);
        std::string from, to, cc, bcc;
        std::string subject = "<#E-Embed.4.0#>";
        std::string message = "<#E-Embed.4.0#>";
        helper.FormatEmailFields(email.get(), from, to, cc, bcc, subject, message, formatter);
        EXPECT_EQ(message, expected);
        EXPECT_EQ(subject, formatter.value) << "a subject is never encoded";
    }
}

TEST_F(EmailsTest, FieldElementsAndTheOptionDocument) {
    auto dom = platform::XmlDocument::Create();
    // "]]>" ends a CDATA section and can't stand inside one, so writing the text into a single
    // section would break the document at that point.
    const std::string hostile = "a ]]> b <[CDATA[ c </Message>";
    EmailFormatterHelper::WriteFieldElement(*dom, "Message", hostile);
    EmailFormatterHelper::WriteFieldElement(*dom, "Subject", "plain");
    auto reloaded = platform::XmlDocument::Create();
    // The document goes through its text form first; reading from the same tree would not show
    // whether the markup characters were written correctly. Loading also proves that both elements
    // ended up under one root.
    ASSERT_TRUE(reloaded->loadXML(dom->xml()));
    EXPECT_EQ(EmailFormatterHelper::ReadFieldElement(*reloaded, "Message"), hostile);
    EXPECT_EQ(EmailFormatterHelper::ReadFieldElement(*reloaded, "Subject"), "plain");

    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto formatter = visit->Emails()->GetWebPageEFForEditing(nullptr);
    // The types are the numbers used in tags: type 4 with option 1 is "<#E-Embed.4.1#>", and "*"
    // leaves the minor number to be filled in, as a page link needs. Recipients may come from a
    // group or the current user, the sender from the current user alone. The comparison is exact,
    // so the order of groups and attributes counts too.
    EXPECT_EQ(formatter->GetEmbedOptionsDom()->xml(),
              "<EmailOptions><ToEmbedOptions><EmbedOptionGroup Name=\"User Group\" Type=\"2\"/>"
              "<EmbedOptionGroup Name=\"Current User\" Type=\"3\"><EmbedOption Type=\"0\" Name=\"User Name\"/>"
              "</EmbedOptionGroup></ToEmbedOptions><FromEmbedOptions><EmbedOptionGroup Name=\"Current User\" "
              "Type=\"3\"><EmbedOption Type=\"0\" Name=\"User Name\"/></EmbedOptionGroup></FromEmbedOptions>"
              "<TextEmbedOptions><EmbedOptionGroup Name=\"Page Link...\" Type=\"14\"><EmbedOption Type=\"*\" "
              "Name=\"\"/></EmbedOptionGroup><EmbedOptionGroup Name=\"Current User\" Type=\"3\"><EmbedOption "
              "Type=\"1\" Name=\"Title\"/><EmbedOption Type=\"2\" Name=\"First Name\"/><EmbedOption Type=\"3\" "
              "Name=\"Last Name\"/><EmbedOption Type=\"0\" Name=\"User Name\"/></EmbedOptionGroup>"
              "<EmbedOptionGroup Name=\"Current Page\" Type=\"4\"><EmbedOption Type=\"0\" Name=\"Page Name\"/>"
              "<EmbedOption Type=\"1\" Name=\"Full Url\"/><EmbedOption Type=\"2\" Name=\"Domain Url\"/>"
              "</EmbedOptionGroup></TextEmbedOptions></EmailOptions>\r\n");
    // Asked again after the switch, the same formatter leaves the current user out of all three
    // parts, so the first document must not be kept and reused.
    std::dynamic_pointer_cast<WebPageEF>(formatter)->CurrentUserTags(false);
    EXPECT_THAT(formatter->GetEmbedOptionsDom()->xml(), Not(HasSubstr("Current User")));
}

TEST_F(EmailsTest, WebPageTagsAndBaseUrls) {
    auto context = std::make_shared<platform::asp::FakeScriptingContext>();
    // Host and path are what the base URL is made from, so both have to be in place before the
    // visit starts on this context.
    context->Request().SetServerVariable("HTTP_HOST", "w.example");
    context->Request().SetServerVariable("URL", "/sites/91001/7/default.wq");
    Visit web;
    web.OnStartPage(context);
    web.Configure2(SiteId(), kFeature);
    auto formatter = std::dynamic_pointer_cast<WebPageEF>(web.Emails()->GetWebPageEF(SiteId(), kFeature));
    ASSERT_NE(formatter, nullptr);
    EXPECT_EQ(formatter->FormatterType(), 3);
    // The path is cut after the site: "/sites/91001/7/default.wq" leaves "/sites/91001", without
    // the feature and the page name.
    EXPECT_EQ(formatter->SiteBaseUrl(), "http://w.example/sites/91001");
    // Under major 4, minor 1 is the current page, with feature 7 from the visit, and minor 2 is
    // the site's base URL. Under major 14 the minor number is itself the page linked to, so 14.25
    // ends in "/25/?". An unknown number gives an empty text, not an error.
    struct Case {
        long major, minor;
        std::string text;
    } const cases[] = {
        {4, 1, "http://w.example/sites/91001/7/?"},
        {4, 2, "http://w.example/sites/91001"},
        {14, 25, "http://w.example/sites/91001/25/?"},
        {4, 9, ""},
        {1, 0, ""},
        {99, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        EXPECT_EQ(formatter->ExpandEmbedTag(nullptr, c.major, c.minor), c.text);
    }
    auto user = web.CurrentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(formatter->ExpandEmbedTag(nullptr, 3, 0), user->userName());
    // With the switch off the tag still counts as a tag but expands to nothing, so the raw tag
    // does not show up in a mail.
    formatter->CurrentUserTags(false);
    EXPECT_EQ(formatter->ExpandEmbedTag(nullptr, 3, 0), "");
    web.ShutDown();

    // Without a current URL (background work) the base URL is the domain name.
    auto background = SiteDatabaseFixture::SiteVisit(SiteId());
    auto backgroundFormatter = std::dynamic_pointer_cast<WebPageEF>(background->Emails()->GetWebPageEF(SiteId(), 3));
    EXPECT_EQ(backgroundFormatter->SiteBaseUrl(), background->DomainName());
    // The page link is built by the same rule as above, with the domain name in place of the URL's
    // first part.
    EXPECT_EQ(backgroundFormatter->ExpandEmbedTag(nullptr, 14, 25), background->DomainName() + "/25/?");
}

TEST_F(EmailsTest, EventsAreFoundMadeOnceAndListed) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto emails = visit->Emails();
    auto missing = emails->GetEmailEventByFeatureId(kFeature, "nothing");
    // A search without a match returns an object with id 0, not null, so callers test the id. Such
    // an event can't make templates: CreateEmail returns null and writes no row.
    EXPECT_EQ(missing->EmailEventId(), 0);
    EXPECT_EQ(missing->CreateEmail(), nullptr);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91001.email"), "0");

    // The apostrophe checks the quoting on both ways: the insert must store it and the second
    // search must find it, or a second row would appear.
    auto made = emails->GetOrCreateEmailEventByFeatureId(kFeature, "it's new", "Edit");
    auto again = emails->GetOrCreateEmailEventByFeatureId(kFeature, "it's new", "Edit");
    EXPECT_GT(made->EmailEventId(), 0);
    EXPECT_EQ(again->EmailEventId(), made->EmailEventId());
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91001.emailevent WHERE name = 'it''s new'"), "1");
    EXPECT_EQ(made->EditPermission(), "Edit");

    // "b" is added before "a", so the list below shows sorting by name and not by id.
    const long b = AddTemplate(made->EmailEventId(), "b <&>", "", "", "", "");
    const long a = AddTemplate(made->EmailEventId(), "a", "", "", "", "");
    const long other = AddTemplate(AddEvent("other"), "x", "", "", "", "");
    // The name's "<" and "&" are escaped while ">" may stay as it is in XML text. The line break
    // at the end is part of the document's text form.
    EXPECT_EQ(made->GetEmailXML(), "<EmailEvent Id=\"" + std::to_string(made->EmailEventId()) + "\"><Email Id=\"" +
                                       std::to_string(a) + "\" Name=\"a\"/><Email Id=\"" + std::to_string(b) +
                                       "\" Name=\"b &lt;&amp;>\"/></EmailEvent>\r\n");
    // An event gives out its own templates alone, even when the id exists under another event.
    EXPECT_EQ(made->GetEmail(other), nullptr);
    ASSERT_NE(made->GetEmail(a), nullptr);
    EXPECT_EQ(made->GetEmail(a)->Name(), "a");
    auto created = made->CreateEmail();
    ASSERT_NE(created, nullptr);
    // The new template already knows its event and feature, so the caller need not set them.
    EXPECT_EQ(created->EmailEventId(), made->EmailEventId());
    EXPECT_EQ(created->FeatureId(), kFeature);

    // A standard event named "postorderpayment" gives its templates no event.
    const long payment = AddTemplate(AddEvent("postorderpayment"), "p", "", "", "", "");
    EXPECT_EQ(emails->GetEmail(kFeature, payment)->EmailEventId(), 0);
    // Here a miss gives an object with id 0, while the event's own GetEmail above returns null;
    // callers have to check differently.
    EXPECT_EQ(emails->GetEmail(kFeature, 999999)->emailId(), 0);
}

TEST_F(EmailsTest, FiringSendsEveryTemplateThroughTheSink) {
    SmtpSinkFixture sink;
    // The sink's settings have to be stored before the visit sends, because the mail server is
    // read from the installation.
    sink.SaveIntoInstallation(Admin());
    const platform::Registry registry;
    registry.SetStringKeyValue(kInstallationKey, "SYSTEM_SENDER", "system@example.org");
    const long event = AddEvent("fired");
    // Two senders are given and one is used. The recipient list has an empty entry in the middle
    // and one at the end, as expanded groups can leave, and both must be dropped before delivery.
    AddTemplate(event, "one", "first@example.org,second@example.org", "a@example.org,,b@example.org,",
                "Page <#E-Embed.4.2#>", "Link <#E-Embed.14.25#>");
    AddTemplate(event, "two", "<#E-Embed.3.0#>", "c@example.org", "two", "two");
    AddTemplate(event, "three", "x@example.org", "d@example.org", "three", "three");
    auto context = std::make_shared<platform::asp::FakeScriptingContext>();
    context->Request().SetServerVariable("HTTP_HOST", "w.example");
    context->Request().SetServerVariable("URL", "/sites/91001/7/default.wq");
    auto visit = std::make_shared<Visit>();
    visit->OnStartPage(context);
    visit->Configure2(SiteId(), kFeature);
    // Kept before firing, because whether a Reply-To header is expected depends on who the visitor
    // is.
    const std::string visitor = visit->CurrentUser()->userName();
    {
        auto web = visit->Emails()->GetWebPageEF(SiteId(), kFeature);
        visit->Emails()->GetSiteEmailEvent(SiteId(), event)->Fire(*web);
    }
    auto messages = sink.WaitForMessages(3);
    // Restored before the first assertion that can leave the test, since the value lives in the
    // registry and would reach later tests.
    registry.SetStringKeyValue(kInstallationKey, "SYSTEM_SENDER", "");
    ASSERT_THAT(messages, SizeIs(3));
    // The mails come in the order in which the templates were added; by name, "three" would come
    // before "two".
    EXPECT_EQ(messages[0].mailFrom, "first@example.org");
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("a@example.org", "b@example.org"));
    // Tag 4.2 in the subject and 14.25 in the message go through the real WebPageEF, so this also
    // checks that the base URL of the visit reaches the mail.
    EXPECT_THAT(messages[0].data, HasSubstr("\r\nSubject: Page http://w.example/sites/91001\r\n"));
    EXPECT_THAT(messages[0].data, HasSubstr("\r\n\r\nLink http://w.example/sites/91001/25/?"));
    // The current user's tag as the sender: the mail goes from the system, the visitor (a guest here, no address)
    // would only receive the replies.
    EXPECT_EQ(messages[1].mailFrom, "system@example.org");
    if (visitor.empty()) {
        EXPECT_THAT(messages[1].data, Not(HasSubstr("Reply-To:")));
    }
    EXPECT_EQ(messages[2].mailFrom, "x@example.org");

    // No utility is set on this formatter; with no template to send, its field expansion is not
    // reached.
    RecordingFormatter formatter;
    // Firing an event that does not exist sends nothing.
    visit->Emails()->GetSiteEmailEvent(SiteId(), 999999)->Fire(formatter);
    EXPECT_THAT(sink.Messages(), SizeIs(3));
    visit->ShutDown();
}

TEST_F(EmailsTest, ATagMadeSenderOnlyReceivesTheReplies) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    const platform::Registry registry;
    registry.SetStringKeyValue(kInstallationKey, "SYSTEM_SENDER", "system@example.org");
    const long event = AddEvent("replies");
    // The blank before the tag and the second sender behind it are deliberate: the tag must still
    // be recognised as the first sender, and the other address must play no part.
    AddTemplate(event, "one", " <#E-Embed.3.0#>,other@example.org", "a@example.org", "s", "m");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    RecordingFormatter formatter;
    // Unlike the empty event above, this one has a template, so the helper is configured with this
    // pointer while the mail is built.
    formatter.utility = visit.get();
    formatter.value = "visitor@example.net";
    visit->Emails()->GetSiteEmailEvent(SiteId(), event)->Fire(formatter);
    auto messages = sink.WaitForMessages(1);
    registry.SetStringKeyValue(kInstallationKey, "SYSTEM_SENDER", "");
    ASSERT_THAT(messages, SizeIs(1));
    EXPECT_EQ(messages[0].mailFrom, "system@example.org");
    // Checked as one piece of text, so the two headers must stand directly below each other and
    // the visitor's address can't appear as the sender.
    EXPECT_THAT(messages[0].data, HasSubstr("From: system@example.org\r\nReply-To: visitor@example.net\r\n"));
}

// The page component as the rendering sees it: records the visit's site and gives the HTML back marked.
struct PageDouble : platform::Object, IEmailPageSource {
    struct Page : IEmailPage {
        long site = 0;
        std::string params;
        std::string ExpandHtml(std::string_view html) override {
            // Site and parameters go in front of the HTML, so one comparison shows both: "[site
            // 91001 a=1]<p>x</p>".
            return "[site " + std::to_string(site) + " " + params + "]" + std::string(html);
        }
        void ShutDown() override {}
    };
    void OnStartPage(std::shared_ptr<platform::asp::ScriptingContext>) override {}
    std::shared_ptr<IEmailPage> GetWqEmailPage(std::shared_ptr<Visit> visit, std::string_view params) override {
        auto page = std::make_shared<Page>();
        // The site is read when the page is made, not when it expands the HTML, so a switch of
        // site has to happen before the page is asked for.
        page->site = visit->ContextSiteId();
        page->params = params;
        return page;
    }
};

TEST_F(EmailsTest, RenderingAsAPageOfTheSite) {
    // Registered under the class name the renderer creates its page by. The registration is
    // global, hence the removal at the end of the test.
    platform::ClassFactory::Register("WqPage.Page", [] { return std::make_shared<PageDouble>(); });
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        // The visit is already on the wanted site, so no switch is needed here.
        EXPECT_EQ(visit->Emails()->RenderEmailPage("<p>x</p>", SiteId(), kFeature, "a=1"), "[site 91001 a=1]<p>x</p>");
    }
    {
        auto master = SiteDatabaseFixture::MasterVisit();
        ASSERT_EQ(master->ContextSiteId(), 0);
        // The master visit stands on site 0, so the renderer has to change to 91001 for the page
        // and give the visit back as it found it.
        EXPECT_EQ(master->Emails()->RenderEmailPage("<p>y</p>", SiteId(), kFeature, ""), "[site 91001 ]<p>y</p>");
        EXPECT_EQ(master->ContextSiteId(), 0) << "switched back";
        // Site 999999 can't be switched to. The HTML is then not lost: it comes back unrendered
        // inside a bare HTML document, without the double's mark, and no error is raised.
        EXPECT_EQ(master->Emails()->RenderEmailPage("<p>z</p>", 999999, kFeature, ""),
                  "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                  "\"http://www.w3.org/TR/html4/loose.dtd\"><html><head><meta http-equiv=\"Content-Type\" "
                  "content=\"text/html; charset=utf-8\"></head><body><p>z</p></body></html>");
    }
    platform::ClassFactory::Unregister("WqPage.Page");
}

TEST_F(EmailsTest, ATemplateNameLongerThanItsColumnIsRefusedAndNothingIsWritten) {
    const long event = AddEvent("named");
    const long id = AddTemplate(event, "t", "", "", "s", "m");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto email = visit->Emails()->GetEmailEventByEmailEventId(event)->GetEmail(id);
    // Fifty characters are the most the column takes, so this update must pass and 51 must fail.
    email->Name(std::string(50, 'n'));
    email->Update();
    EXPECT_EQ(Admin().Scalar("SELECT name FROM wq_91001.email WHERE emailid = " + std::to_string(id)),
              std::string(50, 'n'));
    email->Name(std::string(51, 'n'));
    // Stays empty when Update throws nothing, which makes the check below fail instead of passing
    // unnoticed.
    std::string message;
    try {
        email->Update();
    } catch (const ValueTooLong& e) {
        // The description names the property, the column and the actual length, so the user can
        // see which text to shorten.
        message = e.Description();
    }
    EXPECT_THAT(message, HasSubstr("\"Name\" (name) is 51 characters long"));
    // Still the name of the earlier update: the text is neither cut to fit nor partly stored.
    EXPECT_EQ(Admin().Scalar("SELECT name FROM wq_91001.email WHERE emailid = " + std::to_string(id)),
              std::string(50, 'n'));
}

TEST_F(EmailsTest, TheStatementsAsTheServerReceivesThem) {
    const long event = AddEvent("logged");
    const long id = AddTemplate(event, "t", "", "", "", "");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto features = std::make_shared<InstanceFeatures>();
    // The recording features take the place of the real ones, so clean-up of placed queries that
    // an update asks for ends in the list of calls.
    visit->SetFeaturesFactory([features] { return features; });
    auto emails = visit->Emails();
    // Opened after the rows are prepared, so the log covers the calls that follow.
    StatementLog log(Admin());
    auto byName = emails->GetEmailEventByFeatureId(kFeature, "it's");
    byName->EmailEventId();
    // Both texts carry an apostrophe, which must reach the server doubled.
    emails->CreateEmailEvent(kFeature, "it's", "Edit's", 3)->EmailEventId();
    auto byId = emails->GetEmailEventByEmailEventId(event);
    byId->GetEmailXML();
    byId->GetEmail(id)->Update();
    const std::string e = std::to_string(event);
    const std::string i = std::to_string(id);
    // The event found by id is asked for its list and for a template, yet its own row is read
    // once. A further entry here means an extra round trip to the server.
    EXPECT_THAT(log.Statements("SELECT * FROM emailevent"),
                ElementsAre("SELECT * FROM emailevent WHERE featureid=7 AND name='it''s'",
                            "SELECT * FROM emailevent WHERE featureid=7 AND name='it''s'",
                            "SELECT * FROM emailevent WHERE emaileventid=" + e));
    EXPECT_THAT(log.Statements("INSERT INTO emailevent"),
                ElementsAre("INSERT INTO emailevent(featureid, name, editpermission, emaileventtype) VALUES(7, "
                            "'it''s', 'Edit''s', 3)"));
    EXPECT_THAT(log.Statements("SELECT email.*"),
                ElementsAre("SELECT email.* FROM email WHERE emaileventid = " + e + " ORDER BY name"));
    // The template is looked up by both ids, which is what keeps a template of another event out
    // of reach.
    EXPECT_THAT(log.Statements("SELECT emailid FROM email"),
                ElementsAre("SELECT emailid FROM email WHERE emailid = " + i + " AND emaileventid = " + e));
    // An update writes every column in this list, not just changed ones, so a field that was not
    // loaded would be overwritten. The match is exact down to the blanks, such as the missing one
    // before "subject".
    EXPECT_THAT(log.Statements("UPDATE wq_91001.email"),
                ElementsAre("UPDATE wq_91001.email SET name='t', fromlist='', tolist='', cclist='', bcclist='',"
                            "subject='', message='', ishtml = 0, personalized = 0, adddefaultparentparams = -1 WHERE "
                            "emailid = " +
                            i));
}

TEST_F(EmailsTest, TheErrorLogNewestFirst) {
    // Entry i is dated i minutes after the same start, so "s25" is the newest whatever order the
    // server returns rows in.
    for (int i = 1; i <= 25; ++i) {
        Admin().Exec("INSERT INTO wq_wendquill.emailerror(errortime, error, subject) VALUES(DATE_ADD('2024-01-01', "
                     "INTERVAL " +
                     std::to_string(i) + " MINUTE), 'e', 's" + std::to_string(i) + "')");
    }
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_EQ(visit->Emails()->GetErrorCount(), 25);
    // The first argument is the number of rows to skip and the second the size of the page: 20 of
    // the 25 rows come back, starting with "s25".
    auto rs = visit->Emails()->GetErrorRs(0, 20);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 20);
    EXPECT_EQ(Common::GetFieldStr(rs->Fields()["subject"]), "s25");
    // A negative start does not fail and still gives a full page of two.
    EXPECT_EQ(visit->Emails()->GetErrorRs(-5, 2)->RecordCount(), 2);
    // One row is left after skipping 24, but a negative size counts as no rows at all.
    EXPECT_EQ(visit->Emails()->GetErrorRs(24, -1)->RecordCount(), 0);
}

// Turns the current-user tag into one person, as the base formatter does for a logged-on user.
struct PersonFormatter : RecordingFormatter {
    // Other tags leave the three out-parameters untouched, and that is how the targeter learns
    // that a tag names no one person.
    void ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) override {
        if (tagType == 3 && subType == 0) {
            email = "cu@example.org";
            name = "Current User";
            userId = 42;
        }
    }
};

TEST_F(EmailsTest, TargetsOfAPersonalisedList) {
    auto& admin = Admin();
    // One person lacks a first name and one group has no members; both are edge cases of the list
    // below.
    admin.Exec({"INSERT INTO wq_91001.group_table(groupname, displayname, sequence) VALUES('pair', 'Pair', 91), "
                "('nobody', 'Nobody', 92)",
                "INSERT INTO wq_91001.security(username, password, firstname, lastname, created) VALUES"
                "('p1@example.org', 'x', 'Pia', 'One', NOW()), ('p2@example.org', 'x', '', 'Two', NOW())"});
    const std::string pair = admin.Scalar("SELECT groupid FROM wq_91001.group_table WHERE groupname = 'pair'");
    const std::string nobody = admin.Scalar("SELECT groupid FROM wq_91001.group_table WHERE groupname = 'nobody'");
    admin.Exec("INSERT INTO wq_91001.usergroup(userid, groupid, validfrom, validuntil) SELECT userid, " + pair +
               ", '1000-01-01', '3000-01-01' FROM wq_91001.security WHERE username LIKE 'p_@example.org'");
    const std::string p1 = admin.Scalar("SELECT userid FROM wq_91001.security WHERE username = 'p1@example.org'");
    const std::string p2 = admin.Scalar("SELECT userid FROM wq_91001.security WHERE username = 'p2@example.org'");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    PersonFormatter formatter;
    EmailTargeter targeter;
    // The list mixes a quoted name with escaped quotes, a bare address, a group without members,
    // an empty entry, a group tag with options, a tag with an address behind it, and a tag that is
    // not a person. The empty group, the empty entry and the last tag add no target.
    targeter.Configure(visit.get(), SiteId(),
                       "\"Ann \\\"A\\\" Lee\" <ann@example.org>, bob@example.org,<#E-Embed.2." + nobody +
                           "#>,,<#E-Embed.2." + pair + ":x#><#E-Embed.3.0#> p1@example.org <#E-Embed.4.0#>",
                       formatter);
    // The entry of a tag is the tag alone (the text after it goes with it); a tag naming no one person is skipped.
    std::vector<std::string> targets;
    // The targeter is a forward cursor: it stands on the first target after Configure, and the end
    // must be tested before a target is read.
    for (; !targeter.EOF_(); targeter.MoveNext()) {
        targets.push_back(targeter.TargetName() + "|" + targeter.TargetAddress() + "|" + targeter.ParameterString());
    }
    // A bare address doubles as its own name, and a missing first name leaves "Two" without a
    // leading blank. Targets known as users carry their id as a parameter, so the page can be
    // rendered for that person; plain addresses carry none.
    EXPECT_THAT(targets, ElementsAre("Ann \"A\" Lee|ann@example.org|", "bob@example.org|bob@example.org|",
                                     "Pia One|p1@example.org|User.userid=" + p1, "Two|p2@example.org|User.userid=" + p2,
                                     "Current User|cu@example.org|User.userid=42"));
    admin.Exec({"DELETE FROM wq_91001.usergroup WHERE groupid = " + pair,
                "DELETE FROM wq_91001.security WHERE username LIKE 'p_@example.org'",
                "DELETE FROM wq_91001.group_table WHERE groupid IN (" + pair + ", " + nobody + ")"});
}

// A posting's formatter whose subscribers receive the mail too.
struct SubscribersFormatter : ForumPostEF {
    // This switch makes the targeter add the feature's subscribers; the site and feature below
    // tell it whose.
    bool AddSubscribers() override { return true; }
    long SiteId() override { return 91001; }
    long FeatureId() override { return 7; }
    // Expands nothing, so the targets can come from the subscribers and the plain address alone.
    void ExpandToEmbed(long, long, std::string&, std::string&, long&) override {}
};

TEST_F(EmailsTest, APostingsSubscribersComeFirstAndUnbuiltFormattersRefuse) {
    auto& admin = Admin();
    // The notification row for feature 7 is what makes the user a subscriber; being a user of the
    // site is not enough.
    admin.Exec({"INSERT INTO wq_91001.security(username, password, firstname, lastname, created) VALUES"
                "('sub@example.org', 'x', 'Sue', 'Scriber', NOW())",
                "INSERT INTO wq_91001.updatenotification(userid, featureid, type) SELECT userid, 7, 0 FROM "
                "wq_91001.security WHERE username = 'sub@example.org'"});
    const std::string sub = admin.Scalar("SELECT userid FROM wq_91001.security WHERE username = 'sub@example.org'");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    SubscribersFormatter formatter;
    EmailTargeter targeter;
    targeter.Configure(visit.get(), SiteId(), "to@example.org", formatter);
    std::vector<std::string> targets;
    for (; !targeter.EOF_(); targeter.MoveNext()) {
        targets.push_back(targeter.TargetName() + "|" + targeter.TargetAddress() + "|" + targeter.ParameterString());
    }
    EXPECT_THAT(targets,
                ElementsAre("Sue Scriber|sub@example.org|User.userid=" + sub, "to@example.org|to@example.org|"));
    // The subscription refers to the user by id and so is deleted first.
    admin.Exec({"DELETE FROM wq_91001.updatenotification", "DELETE FROM wq_91001.security WHERE username = "
                                                           "'sub@example.org'"});

    auto emails = visit->Emails();
    EXPECT_TRUE(emails->IsBuilt("GetFormRecordChangeEF"));
    EXPECT_TRUE(emails->IsBuilt("GetOrderEFForEditing"));
    EXPECT_TRUE(emails->IsBuilt("GetForumPostEF"));
    EXPECT_TRUE(emails->IsBuilt("GetWebPageEF"));
    EXPECT_EQ(emails->GetOrderEFForEditing(nullptr)->FormatterType(), OrderEF2);
}

TEST_F(EmailsTest, APersonalisedTemplateSendsOneMailPerTarget) {
    // The template is HTML and is rendered as a page, so the double has to be in place before
    // Send.
    platform::ClassFactory::Register("WqPage.Page", [] { return std::make_shared<PageDouble>(); });
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    const long event = AddEvent("personal");
    const long id =
        AddTemplate(event, "p", "from@example.org", "ann@example.org,<#E-Embed.3.0#>", "Hello", "<p>Hi</p>", true);
    // AddTemplate has no arguments for these two columns, so they are set afterwards; -1 turns
    // personalising on.
    Admin().Exec("UPDATE wq_91001.email SET personalized = -1, cclist = 'cc@example.org' WHERE emailid = " +
                 std::to_string(id));
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    PersonFormatter formatter;
    formatter.utility = visit.get();
    visit->Emails()->GetEmail(kFeature, id)->Send(formatter, kFeature, "given=1");
    // Send has done its rendering when it returns, so the double can go before the messages are
    // checked, and a failed assertion does not leave it behind.
    platform::ClassFactory::Unregister("WqPage.Page");
    const auto messages = sink.WaitForMessages(2);
    ASSERT_THAT(messages, SizeIs(2));
    // The cc list goes along with each personal mail, so the cc address gets two copies here.
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("ann@example.org", "cc@example.org"));
    EXPECT_THAT(messages[1].rcptTo, ElementsAre("cu@example.org", "cc@example.org"));
    EXPECT_THAT(messages[1].data, HasSubstr("\r\nTo: Current User <cu@example.org>\r\n"));
    // The target's parameter string, then the given one, reach the page rendering.
    const auto body = [](const std::string& data) {
        // The body starts after the first blank line, four characters past its "\r\n\r\n", and is
        // sent in Base64, so the page's text can't be looked for in the raw data.
        const platform::Bytes bytes = platform::Base64::Decode(data.substr(data.find("\r\n\r\n") + 4));
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(body(messages[0].data), "[site 91001 given=1]<p>Hi</p>");
    // The "&" joins the two parts. The first target has no parameter string, and its "given=1"
    // must stand without a leading "&".
    EXPECT_EQ(body(messages[1].data), "[site 91001 User.userid=42&given=1]<p>Hi</p>");
}

// Rewrites every text to upper case, as a copied-form formatter rewrites field ids.
struct UpperFormatter : IEmailFormatter {
    // The six texts are sender, to, cc, bcc, subject and message, and are changed in place.
    void FormatEmailFields(std::string& a, std::string& b, std::string& c, std::string& d, std::string& e,
                           std::string& f) override {
        for (std::string* text : {&a, &b, &c, &d, &e, &f}) {
            for (char& ch : *text) {
                // toupper is undefined for negative values, and a char holding a UTF-8 byte may be
                // negative, hence the cast to unsigned char first.
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
        }
    }
    std::shared_ptr<platform::XmlDocument> GetEmbedOptionsDom() override { return nullptr; }
    std::string ValidateEmbedOptions(std::string) override { return {}; }
};

TEST_F(EmailsTest, CopyUpdateAndDeleteOfTemplates) {
    // A site that keeps placed queries (their table comes with the first form or query feature).
    Admin().Exec("CREATE TABLE IF NOT EXISTS wq_91001.formtemplateinstance(formtemplateinstanceid INT)");
    // Drops the table in a destructor, so it goes even when an exception ends the test early. It
    // is declared before the visit and therefore runs after the visit is gone.
    struct DropTable {
        ~DropTable() { SiteDatabaseFixture::Admin().Exec("DROP TABLE IF EXISTS wq_91001.formtemplateinstance"); }
    } const dropTable;
    const long event = AddEvent("copied");
    const long text = AddTemplate(event, "plain", "a@example.org", "b@example.org", "subject", "../7/emails/1/x");
    // The links must carry the template's own id, which is not known until the row exists, so a 0
    // is written first and the message is replaced by the update below.
    const long html =
        AddTemplate(event, "html", "", "", "s", "<img src=\"../7/emails/" + std::to_string(0) + "\">", true);
    Admin().Exec("UPDATE wq_91001.email SET message = '<img src=\"../7/emails/" + std::to_string(html) +
                 "/a.png\"> <a href=\"../7/emails/" + std::to_string(html) +
                 "/\">' WHERE emailid = " + std::to_string(html));
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto features = std::make_shared<InstanceFeatures>();
    visit->SetFeaturesFactory([features] { return features; });
    auto emails = visit->Emails();

    // A plain copy keeps its message but for the formatter's rewrite.
    UpperFormatter upper;
    // Copies from feature 7 to feature 8. The formatter is optional and gets the six texts before
    // the new row is stored.
    auto plainCopy = emails->CopyEmail(kFeature, 8, text, &upper);
    EXPECT_GT(plainCopy->emailId(), html);
    // The name keeps its case because it is not among the texts given to the formatter. The link
    // in the plain message still says 7: feature and id in links are replaced in HTML templates
    // alone.
    EXPECT_EQ(Admin().Rows("SELECT name, fromlist, tolist, subject, message, ishtml FROM wq_91001.email WHERE "
                           "emailid = " +
                           std::to_string(plainCopy->emailId())),
              std::vector<std::string>{"plain|A@EXAMPLE.ORG|B@EXAMPLE.ORG|SUBJECT|../7/EMAILS/1/X|0"});

    // An HTML copy: the copied feature's folder of the old template takes the new id, the links follow.
    auto files = visit->FileManagement();
    files->GetOrCreateFolder("8/emails/" + std::to_string(html));
    // Resolved before the copy, since the folder is moved and the test has to look at the place it
    // left.
    const std::string oldPath = files->ResolvePath("8/emails/" + std::to_string(html), false);
    // Without a formatter the texts are taken over as they are, apart from the links.
    auto htmlCopy = emails->CopyEmail(kFeature, 8, html, nullptr);
    const long copyId = htmlCopy->emailId();
    EXPECT_FALSE(std::filesystem::exists(oldPath));
    EXPECT_TRUE(std::filesystem::is_directory(files->ResolvePath("8/emails/" + std::to_string(copyId), false)));
    // Both numbers in a link change: with old id 12 and new id 13, "../7/emails/12/a.png" becomes
    // "../8/emails/13/a.png". Changing one of them would point to a folder that is not there.
    EXPECT_EQ(Admin().Scalar("SELECT message FROM wq_91001.email WHERE emailid = " + std::to_string(copyId)),
              "<img src=\"../8/emails/" + std::to_string(copyId) + "/a.png\"> <a href=\"../8/emails/" +
                  std::to_string(copyId) + "/\">");
    const std::string id = std::to_string(copyId);
    // The copy's row is checked in two calls, the recipient lists with type 1 and the message with
    // type 7, each with the new id and feature 8.
    EXPECT_THAT(features->instances->calls,
                ::testing::Contains("email tolist,cclist,bcclist emailid " + id + " 8 1 " + id));
    EXPECT_THAT(features->instances->calls, ::testing::Contains("email message emailid " + id + " 8 7 " + id));

    // Delete removes the row, then the folder, then the placed queries; a second delete finds nothing.
    features->instances->calls.clear();
    // Fetched again through feature 8, so the deletion works from what is stored and not from the
    // object that made the copy.
    auto again = emails->GetEmail(8, copyId);
    EXPECT_TRUE(again->Delete());
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91001.email WHERE emailid = " + id), "0");
    EXPECT_FALSE(std::filesystem::exists(files->ResolvePath("8/emails/" + id, false)));
    EXPECT_THAT(features->instances->calls, SizeIs(2));
    // The row is gone, so GetEmail gives an object with id 0, and Delete reports false instead of
    // raising an error.
    EXPECT_FALSE(emails->GetEmail(8, copyId)->Delete());
}

} // namespace
} // namespace wq::test
