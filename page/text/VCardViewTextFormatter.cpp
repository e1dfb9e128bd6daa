#include "page/text/VCardViewTextFormatter.h"

#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/FormatterFactory.h"
#include "page/text/RssViewTextFormatter.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "VCardViewTextFormatter";
constexpr long kSpecialLinkMajor = 39;

long TagPart(const platform::Match& match, long index) {
    return Common::ToLong(platform::Variant(match.SubMatchText(index)), -1);
}

} // namespace

VCardViewTextFormatter::~VCardViewTextFormatter() {
    VCardViewTextFormatter::ShutDown();
}

void VCardViewTextFormatter::Configure(WqClass& page, long templateFeatureId, FormTemplateView& view,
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

void VCardViewTextFormatter::ShutDown() {
    page_ = nullptr;
    view_ = nullptr;
    outputPage_ = nullptr;
    if (parent_) {
        parent_->ShutDown();
        parent_.reset();
    }
}

StandardTextFormatter& VCardViewTextFormatter::Parent() const {
    if (!parent_ || !page_ || !view_ || !outputPage_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    return *parent_;
}

std::string VCardViewTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    const std::string html = static_cast<IParentTextFormatter&>(Parent()).ExpandEmbedTags(textId, text, paramObj, this);
    if (html.empty()) {
        return {};
    }
    return "<div class=\"basefont" + std::to_string(styleSheetId_) + "\">" + html + "</div>";
}

std::string VCardViewTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    StandardTextFormatter& parent = Parent();
    if (TagPart(match, 0) == kSpecialLinkMajor && TagPart(match, 1) == 1) {
        return page_->ScriptingContext()->HTMLEncode(GetVCardUrl());
    }
    return static_cast<IParentTextFormatter&>(parent).ExpandTag(textId, match, paramObj);
}

std::string VCardViewTextFormatter::GetVCardUrl() {
    Parent();
    if (instanceId_ == 0) {
        return "../" + std::to_string(view_->FeatureId()) + "/vcard.wq";
    }
    return page_->Visit()->Features()->FormTemplateViews()->GetQueryFilePath(
        templateFeatureId_, view_->FeatureId(), instanceId_,
        RssViewTextFormatter::InstancePageUrl(*page_, templateFeatureId_, instanceId_), paramString_, "vcf");
}

} // namespace wq::page
