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

namespace {

constexpr std::string_view kClass = "RssViewTextFormatter";
constexpr long kSpecialLinkMajor = 39;

long TagPart(const platform::Match& match, long index) {
    return Common::ToLong(platform::Variant(match.SubMatchText(index)), -1);
}

} // namespace

RssViewTextFormatter::~RssViewTextFormatter() {
    RssViewTextFormatter::ShutDown();
}

void RssViewTextFormatter::Configure(WqClass& page, long templateFeatureId, FormTemplateView& view,
                                     QueryOutputPage& outputPage, long instanceId, std::string_view paramString,
                                     long styleSheetId) {
    page_ = &page;
    view_ = &view;
    outputPage_ = &outputPage;
    templateFeatureId_ = templateFeatureId;
    instanceId_ = instanceId;
    paramString_ = paramString;
    styleSheetId_ = styleSheetId;
    parent_ = page.TextFormatterObject().Formatters().NewStandardTextFormatter();
    parent_->Configure(page);
}

void RssViewTextFormatter::ShutDown() {
    page_ = nullptr;
    view_ = nullptr;
    outputPage_ = nullptr;
    if (parent_) {
        parent_->ShutDown();
        parent_.reset();
    }
}

StandardTextFormatter& RssViewTextFormatter::Parent() const {
    if (!parent_ || !page_ || !view_ || !outputPage_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    return *parent_;
}

std::string RssViewTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    const std::string html = static_cast<IParentTextFormatter&>(Parent()).ExpandEmbedTags(textId, text, paramObj, this);
    if (html.empty()) {
        return {};
    }
    return "<div class=\"basefont" + std::to_string(styleSheetId_) + "\">" + html + "</div>";
}

std::string RssViewTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    StandardTextFormatter& parent = Parent();
    if (TagPart(match, 0) == kSpecialLinkMajor && TagPart(match, 1) == 0) {
        return page_->ScriptingContext()->HTMLEncode(GetRssUrl());
    }
    return static_cast<IParentTextFormatter&>(parent).ExpandTag(textId, match, paramObj);
}

std::string RssViewTextFormatter::GetRssUrl() {
    Parent();
    std::string feedUrl;
    if (instanceId_ != 0) {
        feedUrl = page_->Visit()->Features()->FormTemplateViews()->GetRssFilePath(
            templateFeatureId_, view_->FeatureId(), instanceId_,
            InstancePageUrl(*page_, templateFeatureId_, instanceId_), paramString_);
    } else {
        feedUrl = "../" + std::to_string(view_->FeatureId()) + "/rss.wq";
    }
    AddAlternateLink(feedUrl);
    return feedUrl;
}

std::string RssViewTextFormatter::InstancePageUrl(WqClass& page, long templateFeatureId, long instanceId) {
    const std::string names[] = {"startpointt" + std::to_string(templateFeatureId) + "i" + std::to_string(instanceId),
                                 "searchstring",
                                 "advanced",
                                 "allwords",
                                 "exactphrase",
                                 "anywords",
                                 "withoutwords"};
    std::string query;
    for (const std::string& name : names) {
        const std::string value = page.wqRequest(name);
        if (!value.empty()) {
            query += (query.empty() ? "" : "&") + name + "=" + platform::asp::URLEncode(value);
        }
    }
    std::string url = page.FullUrl();
    if (const std::size_t question = url.find('?'); question != std::string::npos) {
        url.erase(question);
    }
    return query.empty() ? url : url + "?" + query;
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
    const long id = Common::ToLong(platform::Variant(element->getAttribute("queryfieldids").value_or("")), -1);
    const std::string title = id != -1 ? outputPage_->GetFormattedFirstQueryFieldAsString(id) : element->text();
    if (title.empty()) {
        return;
    }
    const IWqScriptingContext& context = *page_->ScriptingContext();
    page_->PrependHeadHtml("<link rel=\"alternate\" type=\"application/rss+xml\" title=\"" + context.HTMLEncode(title) +
                           "\" href=\"" + context.HTMLEncode(feedUrl) + "\" />");
}

} // namespace wq::page
