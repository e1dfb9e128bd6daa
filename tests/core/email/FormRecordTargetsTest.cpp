// The records of a placed query instance as the targets of a personalised mail about a form record change, on the
// root site of the query fixture: a form of 33 records (one without an address), a query over it sorted by the
// address, and an instance of it placed for a mail template. The targeter reads the records 30 a page (the 31st and
// later come from the next page), skips the record without an address, and keeps the list's other entries in their
// places; with any other formatter the instance gives no target.

#include "tests/support/QueryFixture.h"
#include "tests/support/SmtpSinkFixture.h"

#include "core/email/Email.h"
#include "core/email/EmailFormatterHelper.h"
#include "core/email/EmailTargeter.h"
#include "core/email/Emails.h"
#include "core/email/IEmailPageSource.h"
#include "core/email/FormRecordChangeEF.h"
#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplateInstance.h"
#include "platform/xml/XmlDocument.h"
#include "core/templates/FormTemplateEnums.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Dictionary.h"
#include "platform/crypto/Base64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::Each;
using ::testing::Not;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The form-record formatter as the targeting reads it: the changed record's link parameters and values.
struct RecordChangeFormatter : FormRecordChangeEF {
    std::string params;
    int valueReads = 0;
    std::string LinkParamString() override { return params; }
    std::shared_ptr<platform::Dictionary> RecordValueDict() override {
        ++valueReads;
        auto values = std::make_shared<platform::Dictionary>();
        values->Add(platform::Variant("field_1"), platform::Variant("changed"));
        return values;
    }
    void ExpandToEmbed(long, long, std::string&, std::string&, long&) override {}
};

// The same formatter as the sending reads it too: the fields expanded by the helper, every tag's text empty.
struct SendingRecordChangeFormatter : RecordChangeFormatter {
    IUtility* utility = nullptr;
    long siteId = 0;
    void FormatEmailFields(Email* email, std::string& from, std::string& to, std::string& cc, std::string& bcc,
                           std::string& subject, std::string& message) override {
        EmailFormatterHelper helper;
        helper.Configure(utility, siteId);
        helper.FormatEmailFields(email, from, to, cc, bcc, subject, message, *this);
    }
    std::string ExpandEmbedTag(Email*, long, long) override { return {}; }
};

// The page component as the rendering sees it: the HTML given back behind the parameter text it was handed.
struct PageDouble : platform::Object, IEmailPageSource {
    struct Page : IEmailPage {
        std::string params;
        std::string ExpandHtml(std::string_view html) override { return "[" + params + "]" + std::string(html); }
        void ShutDown() override {}
    };
    void OnStartPage(std::shared_ptr<platform::asp::ScriptingContext>) override {}
    std::shared_ptr<IEmailPage> GetWqEmailPage(std::shared_ptr<Visit>, std::string_view params) override {
        auto page = std::make_shared<Page>();
        page->params = params;
        return page;
    }
};

// A formatter of another occasion.
struct OtherFormatter : IEmailFormatter2 {
    long FormatterType() const override { return WebPageEF2; }
    void ExpandToEmbed(long, long, std::string&, std::string&, long&) override {}
};

class FormRecordTargetsTest : public QueryFixtureTest {
protected:
    // The form, its query and the instance, made once for the suite's tests.
    void SetUp() override {
        QueryFixtureTest::SetUp();
        if (recipientsInstance > 0) {
            return;
        }
        auto visit = QueryVisit();
        recipients = InsertForm(*visit, "Recipients");
        const long address = AddField(*visit, recipients, "text", "Address");
        ASSERT_GT(address, 0) << SiteDatabaseFixture::ErrorReports();
        ASSERT_GT(AddRecord(*visit, recipients, {{address, ""}}), 0);
        for (int i = 1; i <= 32; ++i) {
            ASSERT_GT(AddRecord(*visit, recipients, {{address, Address(i)}}), 0);
        }
        long group = 0;
        long table = 0;
        const long recipientsQuery = AddQuery(*visit, "Recipients query", recipients, &group, &table);
        ASSERT_GT(recipientsQuery, 0);
        addressColumn = AddQueryField(*visit, recipientsQuery, group, table, address, "Address", 1,
                                      [](QueryMasterField& f) { f.Sort("ASC"); });
        ASSERT_GT(addressColumn, 0);
        const long mailPage = InsertPage(*visit, "Mail page");
        recipientsInstance =
            AddInstance(*visit, mailPage, QueryInstanceTypeFormRecordChangeEmail, 1, recipientsQuery);
        ASSERT_GT(recipientsInstance, 0);
        Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET emailfieldid = " + N(addressColumn) +
                     " WHERE formtemplateinstanceid = " + N(recipientsInstance));
    }
    static std::string Address(int i) {
        char text[32];
        std::snprintf(text, sizeof text, "r%02d@example.org", i);
        return text;
    }
    std::string List() const {
        return "first@example.org,<#E-Embed.12." + N(recipientsInstance) + "#>,last@example.org";
    }

    static inline long recipients = 0, addressColumn = 0, recipientsInstance = 0;
};

TEST_F(FormRecordTargetsTest, APlacedInstancesRecordsAcrossPages) {
    auto visit = QueryVisit();
    RecordChangeFormatter formatter;
    EmailTargeter targeter;
    targeter.Configure(visit.get(), site, List(), formatter);
    std::vector<std::string> addresses;
    std::vector<std::string> names;
    std::vector<std::string> params;
    for (; !targeter.EOF_(); targeter.MoveNext()) {
        addresses.push_back(targeter.TargetAddress());
        names.push_back(targeter.TargetName());
        params.push_back(targeter.ParameterString());
    }
    std::vector<std::string> expected = {"first@example.org"};
    for (int i = 1; i <= 32; ++i) {
        expected.push_back(Address(i));
    }
    expected.push_back("last@example.org");
    // One target per record with an address, the 31st and 32nd from the second page, none twice.
    EXPECT_EQ(addresses, expected) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(formatter.valueReads, 1);
    // Each record's target carries the record's parameter text.
    ASSERT_THAT(params, SizeIs(34));
    const std::vector<std::string> recordParams(params.begin() + 1, params.end() - 1);
    EXPECT_THAT(recordParams, Each(Not(IsEmpty())));
    EXPECT_NE(recordParams[0], recordParams[30]);
    EXPECT_EQ(params.front(), "");
    EXPECT_EQ(params.back(), "");
}

TEST_F(FormRecordTargetsTest, OnlyTheFormRecordFormatterOpensTheInstance) {
    auto visit = QueryVisit();
    OtherFormatter formatter;
    EmailTargeter targeter;
    targeter.Configure(visit.get(), site, List(), formatter);
    std::vector<std::string> addresses;
    for (; !targeter.EOF_(); targeter.MoveNext()) {
        addresses.push_back(targeter.TargetAddress());
    }
    EXPECT_EQ(addresses, (std::vector<std::string>{"first@example.org", "last@example.org"}));
}

// A personalised HTML template whose To list is the instance: one mail per record with an address, each rendered
// with that record's parameter text and the one the sender gave.
TEST_F(FormRecordTargetsTest, OneMailPerRecordWithItsParameterText) {
    platform::ClassFactory::Register("WqPage.Page", [] { return std::make_shared<PageDouble>(); });
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    Admin().Exec("INSERT INTO " + Db() + ".emailevent(featureid, name, editpermission, emaileventtype) VALUES(" +
                 N(page) + ", 'changed', '', 0)");
    const std::string event = Admin().Scalar("SELECT MAX(emaileventid) FROM " + Db() + ".emailevent");
    Admin().Exec("INSERT INTO " + Db() +
                 ".email(emaileventid, name, fromlist, tolist, subject, message, ishtml, personalized) VALUES(" + event +
                 ", 'c', 'from@example.org', '<#E-Embed.12." + N(recipientsInstance) +
                 "#>', 'Changed', '<p>A record changed</p>', -1, -1)");
    const long emailId = std::stol(Admin().Scalar("SELECT MAX(emailid) FROM " + Db() + ".email"));
    {
        auto visit = QueryVisit();
        SendingRecordChangeFormatter formatter;
        formatter.utility = visit.get();
        formatter.siteId = site;
        visit->Emails()->GetEmail(page, emailId)->Send(formatter, page, "given=1");
    }
    platform::ClassFactory::Unregister("WqPage.Page");
    Admin().Exec({"DELETE FROM " + Db() + ".email", "DELETE FROM " + Db() + ".emailevent"});
    const auto messages = sink.WaitForMessages(32);
    ASSERT_THAT(messages, SizeIs(32)) << SiteDatabaseFixture::ErrorReports();
    const std::string records = Admin().Scalar("SELECT MIN(replyid) FROM " + Table(recipients));
    for (int i = 0; i < 32; ++i) {
        EXPECT_THAT(messages[i].rcptTo, ::testing::ElementsAre(Address(i + 1)));
        const std::string data = messages[i].data;
        const platform::Bytes bytes = platform::Base64::Decode(data.substr(data.find("\r\n\r\n") + 4));
        // The records in address order are those in the order they were saved, the first one (no address) skipped.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  "[form_" + N(recipients) + ".userid=0&form_" + N(recipients) +
                      ".replyids=" + N(std::stol(records) + i + 1) + "&given=1]<p>A record changed</p>");
    }
}

// Exactly one page of records: no second page is read (a start point past the last record would show the last page
// again, and its records would be mailed twice).
TEST_F(FormRecordTargetsTest, AFullPageIsReadOnce) {
    Admin().Exec("DELETE FROM " + Table(recipients) + " ORDER BY replyid DESC LIMIT 3");
    auto visit = QueryVisit();
    RecordChangeFormatter formatter;
    EmailTargeter targeter;
    targeter.Configure(visit.get(), site, "<#E-Embed.12." + N(recipientsInstance) + "#>", formatter);
    std::vector<std::string> addresses;
    for (; !targeter.EOF_(); targeter.MoveNext()) {
        addresses.push_back(targeter.TargetAddress());
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 29; ++i) {
        expected.push_back(Address(i));
    }
    EXPECT_EQ(addresses, expected);
}

TEST_F(FormRecordTargetsTest, TheQueryTagGivesTheAddressesOfEveryPageJoined) {
    auto visit = QueryVisit();
    auto values = std::make_shared<platform::Dictionary>();
    auto formatter = visit->Emails()->GetFormRecordChangeEF(site, recipients, recipients, 1, values);
    auto email = visit->Emails()->CreateEmail(recipients);
    std::string from, to = "<#E-Embed.12." + N(recipientsInstance) + "#>", cc, bcc, subject,
                      message = "All: <#E-Embed.12." + N(recipientsInstance) + "#>";
    formatter->FormatEmailFields(email.get(), from, to, cc, bcc, subject, message);
    std::string expected;
    for (int i = 1; i <= 32; ++i) {
        expected += (i == 1 ? "" : ",") + Address(i);
    }
    // 33 records on two pages (30 and 3), the one without an address left out, no leading comma.
    EXPECT_EQ(to, expected);
    EXPECT_EQ(message, "All: " + expected);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
