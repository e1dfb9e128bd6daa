/*
 * Supplies the address that the base class asks for through GetAddress, which simply forwards to
 * the public GetVCardUrl. The address is either a relative path made from the view id or a
 * query-file path looked up for one instance.
 */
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

VCardViewTextFormatter::VCardViewTextFormatter() : FeedViewTextFormatter("VCardViewTextFormatter", 1) {}

std::string VCardViewTextFormatter::GetAddress() {
    return GetVCardUrl();
}

std::string VCardViewTextFormatter::GetVCardUrl() {
    // Called before view_ and page_ are used; its return value is not needed.
    Parent();
    if (instanceId_ == 0) {
        return "../" + std::to_string(view_->FeatureId()) + "/vcard.wq";
    }
    const std::string pageUrl = InstancePageUrl(*page_, templateFeatureId_, instanceId_);
    // Tested before the lookup, so a page address and parameters that do not fit give an empty
    // address and never reach GetQueryFilePath.
    if (!FitsLookup(pageUrl, paramString_)) {
        return {};
    }
    return page_->Visit()->Features()->FormTemplateViews()->GetQueryFilePath(templateFeatureId_, view_->FeatureId(),
                                                                             instanceId_, pageUrl, paramString_, "vcf");
}

} // namespace wq::page
