// The records of a placed query instance as the targets of a personalised mail about a form record change, on the
// root site of the query fixture: a form of 33 records (one without an address), a query over it sorted by the
// address, and an instance of it placed for a mail template. The targeter reads the records 30 a page (the 31st and
// later come from the next page), skips the record without an address, and keeps the list's other entries in their
// places; with any other formatter the instance gives no target.

#include "tests/support/QueryFixture.h"

#include "core/email/EmailTargeter.h"
#include "core/email/FormRecordChangeEF.h"
#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplateInstance.h"
#include "platform/xml/XmlDocument.h"
#include "core/templates/FormTemplateEnums.h"
#include "platform/automation/Dictionary.h"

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

} // namespace
} // namespace wq::test
