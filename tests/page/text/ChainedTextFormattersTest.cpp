// The formatters that hand the tags they do not own to a parent formatter they make at Configure: used before
// Configure, or after ShutDown, each raises 91 in its own name and formats nothing; ShutDown before Configure, or a
// second time, raises nothing; and a configured formatter formats again after a new Configure.

#include "core/features/Features.h"
#include "page/components/CookieClearWidget.h"
#include "page/components/DorrimetSearchFormFormatter.h"
#include "page/components/DorrimetSearchResultsFormatter.h"
#include "page/components/LogInBadUserPassFormFormatter.h"
#include "page/components/OrderPaymentSummaryTextFormatter.h"
#include "page/components/QuenlowDelFailTextFormatter.h"
#include "page/components/QuenlowDelSuccessTextFormatter.h"
#include "page/components/SearchFormFormatter.h"
#include "page/text/CustomViewTextFormatter.h"
#include "page/text/EditCartItemFormatter.h"
#include "page/text/FormatterFactory.h"
#include "page/text/PagerTextFormatter.h"
#include "page/text/QxXViewFormatter.h"
#include "page/text/RssViewTextFormatter.h"
#include "page/text/SearchViewFormatter.h"
#include "page/text/VCardViewTextFormatter.h"
#include "platform/automation/Error.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace wq::page::test {
namespace {

// The number and source of the error a call raises; 0 and "" when it raises none.
template <class F> std::string Raised(F&& call) {
    // The result is the number, a space and the source, so an untroubled call gives "0 " with its
    // trailing space and a PagerTextFormatter that was not configured gives "91
    // PagerTextFormatter". An exception of another type is not caught here and fails the calling
    // test.
    try {
        call();
    } catch (const Error& e) {
        return std::to_string(e.Number()) + " " + e.Source();
    }
    return "0 ";
}

// The tag stands between the plain ends "a " and " b", so a caller can tell a replaced tag from
// lost surrounding text. Each call makes its own EmbedParam, so nothing is carried from one
// formatting to the next.
std::string FormatOnce(ITextFormatter& formatter) {
    EmbedParam param("");
    return formatter.FormatText(0, "a <#Embed.10.1#> b", param);
}

TEST(ChainedTextFormattersTest, BeforeConfigureEachRaisesObjectVariableNotSetInItsOwnName) {
    FormatterFactory factory;
    struct Case {
        // The name is both the trace label and the source the raised error must carry.
        const char* name;
        // A function rather than a ready formatter, so that each one is made inside the loop and
        // meets its first call with nothing done to it before.
        std::function<std::shared_ptr<ITextFormatter>()> make;
    };
    // Most entries hold the factory by reference, so it has to outlive the table; the two made
    // with make_shared need no factory.
    const Case cases[] = {
        {"DorrimetSearchFormFormatter", [&] { return factory.NewDorrimetSearchFormFormatter(); }},
        {"DorrimetSearchResultsFormatter", [&] { return factory.NewDorrimetSearchResultsFormatter(); }},
        {"SearchFormFormatter", [&] { return factory.NewSearchFormFormatter(); }},
        {"LogInBadUserPassFormFormatter", [&] { return factory.NewLogInBadUserPassFormFormatter(); }},
        {"CookieClearTextFormatter", [] { return std::make_shared<CookieClearTextFormatter>(); }},
        {"OrderPaymentSummaryTextFormatter", [&] { return factory.NewOrderPaymentSummaryTextFormatter(); }},
        {"QuenlowDelFailTextFormatter", [&] { return factory.NewQuenlowDelFailTextFormatter(); }},
        {"QuenlowDelSuccessTextFormatter", [&] { return factory.NewQuenlowDelSuccessTextFormatter(); }},
        {"CustomViewTextFormatter", [] { return std::make_shared<CustomViewTextFormatter>(); }},
        {"EditCartItemFormatter", [&] { return factory.NewEditCartItemFormatter(); }},
        {"PagerTextFormatter", [&] { return factory.NewPagerTextFormatter(); }},
        {"QxXViewFormatter", [&] { return factory.NewQxXViewFormatter(); }},
        {"SearchViewFormatter", [&] { return factory.NewSearchViewFormatter(); }},
        {"RssViewTextFormatter", [&] { return factory.NewRssViewTextFormatter(); }},
        {"VCardViewTextFormatter", [&] { return factory.NewVCardViewTextFormatter(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto formatter = c.make();
        ASSERT_NE(formatter, nullptr);
        EXPECT_EQ(Raised([&] { FormatOnce(*formatter); }), "91 " + std::string(c.name));
        // The first ShutDown comes without any Configure, the second repeats it; one Raised covers
        // both, so an error from either shows.
        EXPECT_EQ(Raised([&] {
                      formatter->ShutDown();
                      formatter->ShutDown();
                  }),
                  "0 ");
        // ShutDown must not leave the formatter looking configured: the same error with the same
        // source has to come back.
        EXPECT_EQ(Raised([&] { FormatOnce(*formatter); }), "91 " + std::string(c.name));
    }
}

// It adds nothing to the site fixture but a name of its own, because GoogleTest does not allow
// TEST and TEST_F under one suite name.
class ChainedTextFormattersSiteTest : public TextSiteTest {};

TEST_F(ChainedTextFormattersSiteTest, AfterShutDownEachRaisesAgainAndANewConfigureFormatsAgain) {
    Request request(top, "");
    const auto feature = request.visit->Features()->GetFeature(top);
    ASSERT_NE(feature, nullptr);
    FormatterFactory factory;
    struct Case {
        const char* name;
        std::shared_ptr<ITextFormatter> formatter;
        // The Configure calls differ in their arguments, so each entry wraps its own, while
        // formatting and shutting down go through the common interface.
        std::function<void()> configure;
    };
    // The variables keep their concrete types, because the lambdas below call each type's own
    // Configure. The lambdas hold them by reference, and the shared pointer in the same entry is
    // the same object, so what configure does shows in formatter.
    const auto form = factory.NewDorrimetSearchFormFormatter();
    const auto results = factory.NewDorrimetSearchResultsFormatter();
    const auto search = factory.NewSearchFormFormatter();
    const auto logIn = factory.NewLogInBadUserPassFormFormatter();
    const auto cookie = std::make_shared<CookieClearTextFormatter>();
    const auto failure = factory.NewQuenlowDelFailTextFormatter();
    const Case cases[] = {
        {"DorrimetSearchFormFormatter", form, [&] { form->Configure(request.page, feature, nullptr); }},
        {"DorrimetSearchResultsFormatter", results, [&] { results->Configure(request.page, feature, nullptr); }},
        {"SearchFormFormatter", search, [&] { search->Configure(request.page, feature); }},
        {"LogInBadUserPassFormFormatter", logIn, [&] { logIn->Configure(request.page, feature); }},
        {"CookieClearTextFormatter", cookie, [&] { cookie->Configure(request.page, feature); }},
        {"QuenlowDelFailTextFormatter", failure, [&] { failure->Configure(request.page, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.configure();
        // the tag of major 10 is the standard formatter's (the page's name), reached through the parent chain
        std::string first;
        // The text is kept for the comparison after the second Configure; Raised itself passes on
        // only the error.
        EXPECT_EQ(Raised([&] { first = FormatOnce(*c.formatter); }), "0 ");
        EXPECT_EQ(first.substr(0, 2), "a ");
        EXPECT_EQ(first.substr(first.size() - 2), " b");
        // No opening tag mark may be left, which shows that the tag was replaced and not passed
        // through.
        EXPECT_EQ(first.find("<#"), std::string::npos) << first;
        c.formatter->ShutDown();
        EXPECT_EQ(Raised([&] { FormatOnce(*c.formatter); }), "91 " + std::string(c.name));
        EXPECT_EQ(Raised([&] { c.formatter->ShutDown(); }), "0 ");
        c.configure();
        // The same request and feature must give the same text as the first round, so nothing of
        // the earlier parent chain may be missing or doubled after the new Configure.
        EXPECT_EQ(FormatOnce(*c.formatter), first);
        // The formatter is shut down while the request and its page still exist.
        c.formatter->ShutDown();
    }
}

} // namespace
} // namespace wq::page::test
