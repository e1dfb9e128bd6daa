/*
 * Works out where the feed of a placed view can be fetched and announces that address in the page
 * head as part of the same call. GetAddress passes straight to GetRssUrl, which chooses the path
 * and then hands it to AddAlternateLink for the title and the link.
 */
#include "page/text/RssViewTextFormatter.h"

#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/FormatterFactory.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"

namespace wq::page {

RssViewTextFormatter::RssViewTextFormatter() : FeedViewTextFormatter("RssViewTextFormatter", 0) {}

std::string RssViewTextFormatter::GetAddress() {
    return GetRssUrl();
}

std::string RssViewTextFormatter::GetRssUrl() {
    Parent();
    std::string feedUrl;
    if (instanceId_ != 0) {
        const std::string pageUrl = InstancePageUrl(*page_, templateFeatureId_, instanceId_);
        // An address that does not fit the lookup ends here with an empty result, before
        // AddAlternateLink, so the head gets no link without a target.
        if (!FitsLookup(pageUrl, paramString_)) {
            return {};
        }
        feedUrl = page_->Visit()->Features()->FormTemplateViews()->GetRssFilePath(
            templateFeatureId_, view_->FeatureId(), instanceId_, pageUrl, paramString_);
    } else {
        feedUrl = "../" + std::to_string(view_->FeatureId()) + "/rss.wq";
    }
    AddAlternateLink(feedUrl);
    return feedUrl;
}

void RssViewTextFormatter::AddAlternateLink(const std::string& feedUrl) {
    const platform::XmlDocumentPtr document = view_->GetXmlDom();
    const platform::XmlNodePtr element =
        document ? document->selectSingleNode("FormTemplateView/Field[@type='" +
                                              std::to_string(FormTemplateViewTitleField) + "']")
                 : nullptr;
    if (!element) {
        return;
    }
    // A missing id attribute falls back to -1, which takes the element's own text as the title;
    // another id takes that field's formatted first value.
    const long id = Common::ToLong(platform::Variant(element->getAttribute("queryfieldids").value_or("")), -1);
    const std::string title = id != -1 ? outputPage_->GetFormattedFirstQueryFieldAsString(id) : element->text();
    if (title.empty()) {
        return;
    }
    const IWqScriptingContext& context = *page_->ScriptingContext();
    // Title and address are both encoded because they land inside quoted attributes.
    page_->PrependHeadHtml("<link rel=\"alternate\" type=\"application/rss+xml\" title=\"" + context.HTMLEncode(title) +
                           "\" href=\"" + context.HTMLEncode(feedUrl) + "\" />");
}

} // namespace wq::page
