// The formatters of the events' mails: a form record's change (field values, the link parameter, a field tag in a
// recipient list only as one valid address, HTML-encoded values in HTML messages), a log-in's user and password,
// and the copied form's field-tag rewrite.
#include "core/billing/Account.h"
#include "core/email/CopiedFormEmailFormatter.h"
#include "core/email/Email.h"
#include "core/email/EmailFormatterHelper.h"
#include "core/email/Emails.h"
#include "core/email/FormRecordChangeEF.h"
#include "core/email/LoginPasswordResetEF.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "tests/support/FormFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace wq::test {
namespace {

using ::testing::HasSubstr;

// An account as the warning reads it.
struct WarnedAccount : Account {
    std::string CurrencyCode() override { return "EUR"; }
    long DaysCredit() override { return 7; }
};

class EventFormattersTest : public FormFixtureTest {
protected:
    static std::string Tag(long major, long minor, const std::string& options = {}) {
        return "<#E-Embed." + std::to_string(major) + "." + std::to_string(minor) +
               (options.empty() ? "" : ":" + options) + "#>";
    }
    // The six texts through the formatter, as "from|to|cc|bcc|subject|message".
    static std::string Formatted(IEmailFormatter2& formatter, Email& email, std::string from, std::string to,
                                 std::string subject, std::string message) {
        std::string cc;
        std::string bcc;
        formatter.FormatEmailFields(&email, from, to, cc, bcc, subject, message);
        return from + "|" + to + "|" + subject + "|" + message;
    }
};

TEST_F(EventFormattersTest, ARecordChangesTags) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Mailed");
    const long name = AddField(*visit, form, "text", "Name");
    const long email = AddField(*visit, form, "email", "Email");
    const long rich = AddField(*visit, form, "dhtml", "Notes");
    auto values = std::make_shared<platform::Dictionary>();
    values->Set(platform::Variant("field_" + N(name)), platform::Variant("Ada <b>&\" #x"));
    values->Set(platform::Variant("field_" + N(email)), platform::Variant("ada@example.org"));
    values->Set(platform::Variant("field_" + N(rich)), platform::Variant("<p>Hi</p><script>alert(1)</script>"));
    auto formatter = visit->Emails()->GetFormRecordChangeEF(site, form, form, 77, values);
    auto text = visit->Emails()->CreateEmail(form);
    auto html = visit->Emails()->CreateEmail(form);
    html->IsHtml(true);
    EXPECT_EQ(formatter->FormatterType(), FormRecordChangeEF2);
    struct Case {
        const char* what;
        std::string to;
        std::string message;
        std::string expected; // to|message
        bool html = false;
    } const cases[] = {
        {"a field", "", Tag(13, name), "|Ada <b>&\" #x"},
        {"a field not in the record", "", Tag(13, 999), "|"},
        {"the link parameter", "", Tag(15, 0), "|form_" + N(form) + ".replyids=77&"},
        {"the link parameter of another minor", "", Tag(15, 1), "|"},
        {"an address in a list", "x@example.org," + Tag(13, email), "", "x@example.org,ada@example.org|"},
        {"a name in a list", Tag(13, name), "", "|"},
        {"an HTML message", "", Tag(13, name), "|Ada &lt;b&gt;&amp;&quot; &#35;x", true},
        {"rich text in an HTML message", "", Tag(13, rich), "|<p>Hi</p>\n<nothing>alert(1)</nothing>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = Formatted(*formatter, c.html ? *html : *text, "", c.to, "", c.message);
        EXPECT_EQ(out.substr(out.find('|') + 1, out.find('|', out.find('|') + 1) - out.find('|') - 1) + "|" +
                      out.substr(out.rfind('|') + 1),
                  c.expected);
    }
    // Two addresses in one field name nobody.
    values->Set(platform::Variant("field_" + N(email)), platform::Variant("a@example.org,b@example.org"));
    EXPECT_EQ(Formatted(*formatter, *text, Tag(13, email), "to@example.org," + Tag(13, email), "", ""),
              "|to@example.org,||");
    std::string address = "x";
    std::string person = "y";
    long userId = 5;
    formatter->ExpandToEmbed(13, email, address, person, userId);
    EXPECT_EQ(address + "|" + person + "|" + N(userId), "||0");
    values->Set(platform::Variant("field_" + N(email)), platform::Variant("ada@example.org"));
    formatter->ExpandToEmbed(13, email, address, person, userId);
    EXPECT_EQ(address, "ada@example.org");
}

TEST_F(EventFormattersTest, ARecordChangesOptions) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Optioned");
    const long name = AddField(*visit, form, "text", "Name");
    const long email = AddField(*visit, form, "email", "Email");
    auto formatter = visit->Emails()->GetFormRecordChangeEFForEditing(visit->CurrentUser().shared(), form);
    const std::string xml = formatter->GetEmbedOptionsDom()->documentElement()->xml();
    // The address fields in To and From, every field (by prompt) and the link parameter in the texts.
    const std::string fieldGroup = "<EmbedOptionGroup Name=\"Form Field\" Type=\"13\"><EmbedOption Type=\"" +
                                   N(email) + "\" Name=\"Email\"/></EmbedOptionGroup>";
    EXPECT_THAT(xml, HasSubstr(fieldGroup + "</ToEmbedOptions>"));
    EXPECT_THAT(xml, HasSubstr(fieldGroup + "</FromEmbedOptions>"));
    EXPECT_THAT(xml, HasSubstr("<EmbedOptionGroup Name=\"Form Field\" Type=\"13\"><EmbedOption Type=\"" + N(email) +
                               "\" Name=\"Email\"/><EmbedOption Type=\"" + N(name) +
                               "\" Name=\"Name\"/></EmbedOptionGroup><EmbedOptionGroup Name=\"Link Param\" "
                               "Type=\"15\"><EmbedOption Type=\"0\" Name=\"Record Id\"/></EmbedOptionGroup>"
                               "</TextEmbedOptions>"));
    // A form without a name or address field offers none in the recipient lists.
    const long plain = InsertForm(*visit, "Plain");
    AddField(*visit, plain, "text", "Only");
    auto plainFormatter = visit->Emails()->GetFormRecordChangeEFForEditing(visit->CurrentUser().shared(), plain);
    const std::string plainXml = plainFormatter->GetEmbedOptionsDom()->documentElement()->xml();
    EXPECT_EQ(plainXml.find("Form Field"), plainXml.rfind("Form Field"));
}

TEST_F(EventFormattersTest, ALoginsUserAndPassword) {
    auto visit = FormVisit();
    Admin().Exec("INSERT INTO " + Db() + ".security(username, title, firstname, lastname) VALUES("
                 "'lou@example.org', 'Dr', 'Lou', 'Reed')");
    const long userId = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    auto user = visit->Users()->GetUser(site, userId, "", "");
    auto formatter = visit->Emails()->GetLoginPasswordResetEF(site, 0, *user, "n3w&pass");
    auto email = visit->Emails()->CreateEmail(0);
    EXPECT_EQ(Formatted(*formatter, *email, "", Tag(16, 1),
                        Tag(16, 2) + " " + Tag(16, 3) + " " + Tag(16, 4), Tag(16, 0) + "|" + Tag(16, 5)),
              "|lou@example.org|Dr Lou Reed|n3w&pass|");
    std::string address;
    std::string person;
    long id = 0;
    formatter->ExpandToEmbed(16, 1, address, person, id);
    EXPECT_EQ(address + "|" + person + "|" + N(id), "lou@example.org|Lou Reed|" + N(userId));
    formatter->ExpandToEmbed(16, 0, address, person, id);
    EXPECT_EQ(address + "|" + person + "|" + N(id), "||0");
    auto editing = visit->Emails()->GetLoginResetPasswordEFForEditing(visit->CurrentUser().shared());
    const std::string xml = editing->GetEmbedOptionsDom()->documentElement()->xml();
    EXPECT_EQ(xml, "<EmailOptions><ToEmbedOptions><EmbedOptionGroup Name=\"User Group\" Type=\"2\"/><EmbedOptionGroup "
                   "Name=\"User\" Type=\"16\"><EmbedOption Type=\"1\" Name=\"User Name\"/></EmbedOptionGroup>"
                   "</ToEmbedOptions><FromEmbedOptions/><TextEmbedOptions><EmbedOptionGroup Name=\"Page Link...\" "
                   "Type=\"14\"><EmbedOption Type=\"*\" Name=\"\"/></EmbedOptionGroup><EmbedOptionGroup "
                   "Name=\"Current Page\" Type=\"4\"><EmbedOption Type=\"0\" Name=\"Page Name\"/><EmbedOption "
                   "Type=\"1\" Name=\"Full Url\"/><EmbedOption Type=\"2\" Name=\"Domain Url\"/></EmbedOptionGroup>"
                   "<EmbedOptionGroup Name=\"User\" Type=\"16\"><EmbedOption Type=\"2\" Name=\"Title\"/>"
                   "<EmbedOption Type=\"3\" Name=\"First Name\"/><EmbedOption Type=\"4\" Name=\"Last Name\"/>"
                   "<EmbedOption Type=\"1\" Name=\"User Name\"/><EmbedOption Type=\"0\" Name=\"Password\"/>"
                   "</EmbedOptionGroup></TextEmbedOptions></EmailOptions>");
    EXPECT_EQ(xml.find("Current User"), std::string::npos);
}

TEST_F(EventFormattersTest, TheCopiedFormsFieldTags) {
    const std::map<long, long> idMap = {{5, 8}, {8, 9}};
    struct Case {
        std::string text;
        std::string expected;
    } const cases[] = {
        {"no tags at all", "no tags at all"},
        {"&lt;#E-Embed.13.5:opt&#35;ion#&gt;", "&lt;#E-Embed.13.8:opt&#35;ion#&gt;"},
        {"<#E-Embed.13.5#>", "<#E-Embed.13.8#>"},
        // One pass: a rewritten minor is not rewritten again by the row of its new id.
        {"<#E-Embed.13.5#> <#E-Embed.13.8#>", "<#E-Embed.13.8#> <#E-Embed.13.9#>"},
        {"<#E-Embed.12.5#>", "<#E-Embed.12.5#>"},
        {"<#E-Embed.13.55#>", "<#E-Embed.13.55#>"},
        {"<#E-Embed.13.6#>", "<#E-Embed.13.6#>"},
        {"#E-Embed.13.5#>", "#E-Embed.13.5#>"},
        {"<#E-Embed.13.5", "<#E-Embed.13.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopiedFormEmailFormatter::RewriteFieldTags(c.text, idMap), c.expected) << c.text;
    }
    // Through the copy's field rows, the same on a second call.
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Copied fields");
    const long field = AddField(*visit, form, "text", "Copied");
    Admin().Exec("UPDATE " + Db() + ".formfield SET copiedformfieldid = 5 WHERE formfieldid = " + N(field));
    CopiedFormEmailFormatter formatter;
    formatter.Configure(visit.operator->(), Forms(*visit)->GetForm(form)->GetFieldRs());
    for (int call = 0; call < 2; ++call) {
        std::string from = "<#E-Embed.13.5#>", to, cc, bcc, subject = "s <#E-Embed.13.5#>", message;
        formatter.FormatEmailFields(from, to, cc, bcc, subject, message);
        EXPECT_EQ(from + "|" + subject, "<#E-Embed.13." + N(field) + "#>|s <#E-Embed.13." + N(field) + "#>");
    }
    formatter.ShutDown();
}

TEST_F(EventFormattersTest, TheHostingMailsTags) {
    auto visit = FormVisit();
    Admin().Exec("INSERT INTO " + Db() + ".security(username, title, firstname, lastname) VALUES('owner@example.org', "
                 "'Ms', 'Olga', 'Owner'), ('reseller@example.org', 'Mr', 'Rex', 'Seller')");
    const long ownerId = std::stol(Admin().Scalar("SELECT userid FROM " + Db() +
                                                  ".security WHERE username = 'owner@example.org'"));
    const long resellerId = std::stol(Admin().Scalar("SELECT userid FROM " + Db() +
                                                     ".security WHERE username = 'reseller@example.org'"));
    auto owner = visit->Users()->GetUser(site, ownerId, "", "");
    auto reseller = visit->Users()->GetUser(site, resellerId, "", "");
    auto theSite = visit->Sites()->GetSite(site);
    auto emails = visit->Emails();
    auto newSite = emails->GetNewSiteEF(site, 0, *theSite);
    auto suspended = emails->GetSiteSuspendedEF(site, *owner, *theSite);
    auto upstream = emails->GetUpstreamSiteSuspendedEF(site, *reseller, *owner, *theSite);
    WarnedAccount account;
    auto warning = emails->GetAccountWarningEF(site, *owner, account);
    auto email = emails->CreateEmail(0);
    const std::string siteName = theSite->SiteName();
    struct Case {
        IEmailFormatter2* formatter;
        long major, minor;
        std::string text;
    } const cases[] = {
        {newSite.get(), 1, 0, siteName},
        {newSite.get(), 1, 1, visit->DomainName() + "/sites/" + N(site) + "/default.wq"},
        {newSite.get(), 1, 2, ""},
        {suspended.get(), 6, 0, "Ms"},
        {suspended.get(), 6, 3, "owner@example.org"},
        {suspended.get(), 7, 0, siteName},
        {suspended.get(), 7, 1, ""},
        {suspended.get(), 4, 2, ""}, // no page formatter behind it
        {upstream.get(), 8, 1, "Rex"},
        {upstream.get(), 8, 3, ""},
        {upstream.get(), 6, 2, "Owner"},
        {upstream.get(), 7, 0, siteName},
        {warning.get(), 9, 1, "Olga"},
        {warning.get(), 10, 0, "EUR"},
        {warning.get(), 10, 1, "7"},
        {warning.get(), 10, 2, ""},
        {warning.get(), 4, 2, ""}, // no page formatter behind it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.formatter->ExpandEmbedTag(email.get(), c.major, c.minor), c.text) << c.major << "." << c.minor;
    }
    // In an upstream suspension the owner's user-name tag names a recipient, a reseller tag none.
    std::string address, person;
    long id = 0;
    upstream->ExpandToEmbed(6, 3, address, person, id);
    EXPECT_EQ(address + "|" + person + "|" + N(id), "owner@example.org|Olga Owner|" + N(ownerId));
    upstream->ExpandToEmbed(8, 0, address, person, id);
    EXPECT_EQ(address + "|" + person + "|" + N(id), "||0");
    // The upstream editor offers Site Owner, Site, then Reseller in its texts, only Site Owner (beside the groups)
    // in its recipients.
    auto editing = emails->GetUpstreamSiteSuspendedEFForEditing(visit->CurrentUser().shared());
    const std::string xml = editing->GetEmbedOptionsDom()->documentElement()->xml();
    EXPECT_EQ(xml, "<EmailOptions><ToEmbedOptions><EmbedOptionGroup Name=\"User Group\" Type=\"2\"/>"
                   "<EmbedOptionGroup Name=\"Site Owner\" Type=\"6\"><EmbedOption Type=\"3\" Name=\"User Name\"/>"
                   "</EmbedOptionGroup></ToEmbedOptions><FromEmbedOptions/><TextEmbedOptions><EmbedOptionGroup "
                   "Name=\"Site Owner\" Type=\"6\"><EmbedOption Type=\"0\" Name=\"Title\"/><EmbedOption Type=\"1\" "
                   "Name=\"First Name\"/><EmbedOption Type=\"2\" Name=\"Last Name\"/></EmbedOptionGroup>"
                   "<EmbedOptionGroup Name=\"Site\" Type=\"7\"><EmbedOption Type=\"0\" Name=\"Site Name\"/>"
                   "</EmbedOptionGroup><EmbedOptionGroup Name=\"Reseller\" Type=\"8\"><EmbedOption Type=\"0\" "
                   "Name=\"Title\"/><EmbedOption Type=\"1\" Name=\"First Name\"/><EmbedOption Type=\"2\" "
                   "Name=\"Last Name\"/></EmbedOptionGroup></TextEmbedOptions></EmailOptions>");
}

} // namespace
} // namespace wq::test
