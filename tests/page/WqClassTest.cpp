// The central page object's request side over a web page consumer: values as the consumer gives them, the query
// string as a dictionary and its user-id lists, the doctype change for inline frames, the stack keys, a text
// download that happens once, an Assert message that is encoded, and the members that come with rendering.

#include "page/wqclass/WqClass.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/consumer/WqWebPage.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using platform::asp::FakeScriptingContext;

// Binds a page object to a web page consumer over a fake request, so that a test can set request
// data in the context and read it back through the page. Values travel from the fake context
// through the consumer to the page, and what the page writes comes back in the fake response.
// Tests that need no request build a bare page without a consumer. The last tests cover the body
// builders, which are registered statically by component number, and the stack of expansion keys.
struct Bound {
    std::shared_ptr<FakeScriptingContext> context = std::make_shared<FakeScriptingContext>();
    std::shared_ptr<WqWebPage> consumer = std::make_shared<WqWebPage>();
    WqClass page;

    // The request is filled before Configure and Begin, so both find the script name, host, query
    // string and form already there.
    explicit Bound(const std::string& query) {
        context->Request().SetServerVariable("SCRIPT_NAME", "/sites/3/41/default.wq");
        context->Request().SetServerVariable("HTTP_HOST", "www.example.com");
        context->Request().SetQueryString(query);
        context->Request().PostForm("f=posted");
        consumer->Configure(context, nullptr);
        page.Begin(consumer, nullptr, WqPageConsumerWebPage);
    }
};

TEST(WqClassTest, RequestValuesComeFromTheConsumer) {
    Bound bound("a=1&b=2");
    auto& page = bound.page;
    EXPECT_EQ(page.Url(), "/sites/3/41/default.wq");
    EXPECT_EQ(page.FullUrl(), "http://www.example.com/sites/3/41/default.wq");
    EXPECT_EQ(page.FullQueryString(), "a=1&b=2");
    EXPECT_EQ(page.wqRequest("b"), "2");
    EXPECT_EQ(platform::CStr(page.RequestForm().Item("f")), "posted");
    EXPECT_EQ(page.Response(), &bound.context->Response());
    ASSERT_NE(page.ScriptingContext(), nullptr);
    EXPECT_EQ(page.ScriptingContext()->ServerVariables("HTTP_HOST"), "www.example.com");
    EXPECT_EQ(page.GetReferalId(), 0); // no visit
}

TEST(WqClassTest, TheQueryStringAsADictionaryAndItsUserIds) {
    // Repeated keys join with a comma, %20 is decoded, and a key with an empty value is left out.
    // User ids come from the keys ending in .userid in either case: 5, then 7 and 8 from one
    // value, then 9; the x of form_4 is no number and is dropped.
    Bound bound("a=1&a=2&b=%20&c=&user.userid=5&form_3.userid=7,8&form_4.userid=x&FORM_9.USERID=9");
    const auto dict = bound.page.GetQueryStringDict();
    EXPECT_EQ(platform::CStr(dict->Item(platform::Variant("a"))), "1,2");
    EXPECT_EQ(platform::CStr(dict->Item(platform::Variant("b"))), " ");
    EXPECT_FALSE(dict->Exists(platform::Variant("c")));
    EXPECT_EQ(bound.page.GetQueryStringUserIds(), "5,7,8,9");
}

TEST(WqClassTest, AnInlineFrameMakesTheStrictDoctypesTransitional) {
    // Indexed by the doctype number: 1 becomes 2 and 3 becomes 4, while 0, 2 and 4 stay as they
    // are.
    const long expected[] = {0, 2, 2, 4, 4};
    for (long dtd = 0; dtd <= 4; ++dtd) {
        SCOPED_TRACE(dtd);
        WqClass page;
        page.SetDtdType(dtd);
        page.SetIFrameAdded();
        EXPECT_EQ(page.DtdType(), expected[dtd]);
    }
    EXPECT_EQ(WqClass::GetEmbedStackKey("1", "2", "3"), "Q1I2V3");
    EXPECT_EQ(WqClass::GetTextStackKey("7"), "T7");
}

TEST(WqClassTest, ATextDownloadReplacesThePageOnce) {
    Bound bound("");
    bound.context->Response().Write("<html>");
    // The first call discards the output already written. The quote, backslash, CR and LF are
    // taken out of the file name, which leaves abcd.csv and keeps the header value one quoted
    // string on one line.
    bound.page.WriteTextDownload("text/csv", "a\"b\\c\r\nd.csv", "x;y");
    bound.page.WriteTextDownload("text/plain", "second.txt", "again");
    // Taken from the context, because the page returns a null response once the download is sent.
    auto& response = bound.context->Response();
    EXPECT_EQ(response.Output(), "x;y");
    EXPECT_EQ(response.ContentType(), "text/csv");
    EXPECT_THAT(response.Headers(), ::testing::ElementsAre(std::pair<std::string, std::string>(
                                        "content-disposition", "attachment; filename=\"abcd.csv\"")));
    EXPECT_TRUE(bound.page.RawOutputSent());
    EXPECT_EQ(bound.page.Response(), nullptr);
}

TEST(WqClassTest, TheRequestReadsOfARenderingAreRecordedOnThePageBlock) {
    Bound bound("b=2");
    // Cookies, variables and session values added after Begin still reach the page, since it looks
    // them up when asked.
    bound.context->Request().AddCookie("c", "crumb");
    bound.context->Request().SetServerVariable("HTTP_USER_AGENT", "Mozilla/5.0 (Windows NT 10.0) Firefox/120.0");
    bound.context->Request().SetServerVariable("HTTP_ACCEPT_LANGUAGE", "de");
    bound.context->Session().SetValue("s", platform::Variant("held"));
    auto& page = bound.page;
    // the key parts of a cached block read the browser without making the page vary by it
    page.CurrentCacheKey();
    EXPECT_FALSE(page.Reads().Browser());

    page.wqRequest("b");
    page.wqRequest("B"); // the same key: the first read stands
    // A key without a value is recorded as well, with an empty string, so the absence of a value
    // counts as a read.
    page.wqRequest("missing");
    page.ServerVariable("HTTP_HOST");
    page.ScriptingContext()->ServerVariables("HTTP_ACCEPT_LANGUAGE");
    page.RequestCookie("c");
    page.SessionValue("s");
    EXPECT_FALSE(page.Reads().Browser());
    page.ScriptingContext()->ServerVariables("HTTP_USER_AGENT"); // stands for the browser, not kept as a value
    EXPECT_TRUE(page.Reads().Browser());

    std::vector<std::string> reads;
    // The leading number is the enum value of the source: 0 for wqRequest, 1 for server variables,
    // 2 for cookies and 3 for session values. Reordering that enum breaks the expected strings.
    for (const RequestValueRead& read : page.Reads().Values()) {
        reads.push_back(std::to_string(static_cast<int>(read.source)) + " " + read.name + "=" + read.value);
    }
    EXPECT_THAT(reads, ::testing::ElementsAre("0 b=2", "0 missing=", "1 HTTP_HOST=www.example.com",
                                              "1 HTTP_ACCEPT_LANGUAGE=de", "2 c=crumb", "3 s=held"));
    // Asking for the browser directly sets the same mark, even on a page without a consumer.
    WqClass fresh;
    fresh.Browser();
    EXPECT_TRUE(fresh.Reads().Browser());
}

TEST(WqClassTest, TheFileLinksOfAnAjaxResponseAreFileElements) {
    WqClass page;
    page.AddFileLink1("../v/js/a.js");
    page.AddStyleSheet("7", "s7");
    const auto document = platform::XmlDocument::Create();
    document->loadXML("<Response><Files/></Response>");
    auto files = document->selectSingleNode("/Response/Files");
    page.AddFileLinksToDom(*document, *files);
    EXPECT_EQ(files->xml(), "<Files><File src=\"../v/js/a.js\"/><File src=\"../g/7ie.css\"/></Files>");
}

TEST(WqClassTest, AssertShowsEncodedMessagesInDebugModeOnly) {
    WqClass page;
    page.Assert("<b>ignored</b>");
    EXPECT_EQ(page.AssertHtml(), "");
    page.SetDebug(true);
    page.Assert("<script>x</script>");
    // Matches just the encoded text and the closing tag, so the markup in front of them may
    // change.
    EXPECT_THAT(page.AssertHtml(), ::testing::HasSubstr("&lt;script&gt;x&lt;/script&gt;</div>"));
}

} // namespace
} // namespace wq::page

#include "page/runner/PageHelper.h"

namespace wq::page {
namespace {

TEST(PageHelperTest, TheBodyComesFromTheComponentsRegisteredBodyElseIsNotBuilt) {
    WqClass page; // no visit: no feature, component 0
    PageHelper helper;
    EXPECT_EQ(test::ErrorNumberOf([&] { helper.GetMainBody(page); }), 445);
    // The builder receives the page itself, whose doctype number is 0 here, and GetMainBody
    // returns its string unchanged.
    PageHelper::RegisterMainBody(0, [](WqClass& p) { return "<p>body of " + std::to_string(p.DtdType()) + "</p>"; });
    EXPECT_EQ(helper.GetMainBody(page), "<p>body of 0</p>");
    // Registering an empty function takes the body away again. The registry is static, so a body
    // left in place would reach later tests in the same process.
    PageHelper::RegisterMainBody(0, {});
    EXPECT_EQ(test::ErrorNumberOf([&] { helper.GetMainBody(page); }), 445);
}

} // namespace
} // namespace wq::page

namespace wq::page {
namespace {

TEST(CallStackTest, KeysOfExpansionsInOrder) {
    CallStack stack;
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), "");
    EXPECT_EQ(stack.Top(), "");
    for (const char* key : {"a", "b", "a"}) {
        stack.Push(key);
    }
    EXPECT_TRUE(stack.OccursAtLeast("a", 2));
    EXPECT_FALSE(stack.OccursAtLeast("b", 2));
    // A key that is not on the stack fails even for a count of 0, so this is more than a
    // comparison of counts.
    EXPECT_FALSE(stack.OccursAtLeast("c", 0));
    EXPECT_EQ(stack.GetStackStr(), "aba");
    EXPECT_EQ(stack.Bottom(), "a");
    EXPECT_EQ(stack.Pop(), "a");
    // Pop took the upper a; one is left at the bottom, which is too few for a count of 2.
    EXPECT_FALSE(stack.OccursAtLeast("a", 2));
    // Eleven keys on top of a and b make a height of 13. The last key, 10, has two characters, so
    // the joined string is 14 long: the height counts keys, not characters.
    for (int i = 0; i < 11; ++i) {
        stack.Push(std::to_string(i));
    }
    EXPECT_EQ(stack.Height(), 13);
    EXPECT_EQ(stack.GetStackStr(), "ab012345678910");
}

} // namespace
} // namespace wq::page
