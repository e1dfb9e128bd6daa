/*
 * Renders an e-mail text as a whole HTML document through the same page object that web pages use.
 * SetVisit has to come before ExpandHtml, which returns "" without a visit. ExpandHtml stores the
 * text and runs WQMain, whose main body comes from CreatePage; the head and the closing parts are
 * put round the result afterwards. The visit belongs to the caller and is only released here.
 */
#include "page/consumer/WqEmailPage.h"

#include "core/common/Patterns.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/request/visit/Visit.h"
#include "page/PageCommon.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/MatchCollection.h"

namespace wq::page {

WqEmailPage::~WqEmailPage() {
    ShutDown();
}

void WqEmailPage::Configure(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext,
                            std::shared_ptr<platform::Object> pageHelper) {
    context_ = std::move(scriptingContext);
    pageHelper_ = std::move(pageHelper);
}

void WqEmailPage::SetVisit(std::shared_ptr<wq::Visit> visit) {
    visit_ = std::move(visit);
    // The address ends in "/" because it also serves as the base for relative links: domain name D
    // and feature 12 give "D/12/".
    url_ = visit_ ? visit_->DomainName() + "/" + std::to_string(visit_->FeatureId()) + "/" : std::string();
}

std::string WqEmailPage::wqRequest(std::string_view key) {
    // The lookahead leaves the "&" after a value unread, so the next pair can still begin with it:
    // key "a" in "a=1&a=2&b=3" gives "1,2". A pair with an empty value, as in "a=", does not match
    // and adds nothing.
    const platform::RegExp regExp =
        patterns::MakeRegExp("(?:^|&)" + Common::RegExpEscape(key) + "=([^&]+)(?=&|$)", true);
    const platform::MatchCollection matches = regExp.Execute(fullQueryString_);
    std::string joined;
    for (long i = 0; i < matches.Count(); ++i) {
        joined += (i > 0 ? "," : "") + platform::CStr(matches.Item(i).SubMatches(0));
    }
    return joined;
}

std::string WqEmailPage::CreatePage() {
    if (!page_) {
        throw Error(91, "WqEmailPage", "CreatePage runs only inside ExpandHtml");
    }
    return page_->TextFormatterObject().FormatStandardText(emailText_);
}

std::string WqEmailPage::ExpandHtml(std::string_view html) {
    emailText_ = html;
    if (!visit_) {
        return {};
    }
    WqClass page;
    page_ = &page;
    // Clears page_ on every way out, since it points to a local object that CreatePage must not
    // reach later.
    struct Release {
        WqClass*& page;
        ~Release() { page = nullptr; }
    } release{page_};
    std::shared_ptr<IWqPageConsumer> self = weak_from_this().lock();
    if (!self) {
        self = std::shared_ptr<IWqPageConsumer>(std::shared_ptr<IWqPageConsumer>(), this);
    }
    // A reference of its own keeps the visit usable for the rest of the method, whatever happens
    // to visit_ during rendering.
    const auto visit = visit_;
    const std::string body = page.WQMain(self, pageHelper_, WqPageConsumerEmailPage);
    // Built only after WQMain, because the file links in the head are those the rendering
    // gathered.
    std::string document = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                           "\"http://www.w3.org/TR/html4/loose.dtd\"><html><head>"
                           // the texts are UTF-8
                           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
                           "<base href=\"" +
                           platform::asp::HTMLEncode(GetBaseHref(false)) + "\" />" + page.GetFileLinksHtml();
    if (const std::string redirect = page.RedirectTarget(); !redirect.empty()) {
        // The same encoded text serves as the attribute value and as the visible link text; the
        // rendered body is left out.
        const std::string encoded = platform::asp::HTMLEncode(redirect);
        document += "</head><body><a href=\"" + encoded + "\">" + encoded + "</a>";
    } else {
        std::string className = "basefont";
        const auto feature = visit->CurrentFeature();
        if (feature && feature->ComponentId() == LoginComponent) {
            // On a log-on page with style sheet 5 the class becomes "basefont5".
            className += std::to_string(feature->StyleSheetId());
        }
        document += "</head><body><div class=\"" + className + "\">" + body + "</div><img src=\"" +
                    platform::asp::HTMLEncode(visit->DomainName() + "/v/images/blank.gif") +
                    "\" style=\"display: none;\" />";
    }
    document += "</body></html>";
    // The page is shut down only after its redirect and file links have been read.
    page.ShutDown();
    return document;
}

void WqEmailPage::ShutDown() {
    context_.reset();
    pageHelper_.reset();
    visit_.reset();
}

} // namespace wq::page
