/*
 * Builds the inline frame that shows a ticker inside a text. Configure stores the page and the
 * feature, GetHtml reads both and ShutDown drops them, so GetHtml raises an error before the first
 * and after the last. It tests the visitor's permission before the size, and either refusal gives
 * an empty string.
 */
#include "page/components/NewsTickerWidget.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"

namespace wq::page {

void NewsTickerWidget::Configure(WqClass& page, std::shared_ptr<Feature> feature) {
    page_ = &page;
    feature_ = std::move(feature);
}

void NewsTickerWidget::ShutDown() {
    feature_.reset();
    page_ = nullptr;
}

std::string NewsTickerWidget::GetHtml() {
    if (!page_ || !feature_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "NewsTickerWidget", "Object variable not set");
    }
    const auto visit = page_->Visit();
    const long tickerId = feature_->FeatureId();
    const auto user = visit->CurrentUser();
    const auto site = visit->Site();
    if (!user || !site || !user->HasPermission(tickerId, "View When Embedded")) {
        return {};
    }
    const long width = Common::ToLong(feature_->GetSetting("TickerWidth"), 0);
    const long height = Common::ToLong(feature_->GetSetting("TickerHeight"), 0);
    // A missing or non-numeric size has become 0 above, so it hides the ticker just as a stored 0
    // does.
    if (width <= 0 || height <= 0) {
        return {};
    }
    const auto current = visit->CurrentFeature();
    const std::string html = "<iframe frameborder=\"0\" scrolling=\"no\" style=\"width: " + std::to_string(width) +
                             "px; height: " + std::to_string(height) +
                             "px;\" src=\"../v/wq/LetterTicker.wq?0=" + std::to_string(site->SiteId()) +
                             "&1=" + std::to_string(tickerId) +
                             "&500=" + std::to_string(current ? current->FeatureId() : 0) + "\"></iframe>";
    // Set only after the early returns, so a ticker that yields no frame does not affect the
    // page's doctype.
    page_->SetIFrameAdded();
    return html;
}

} // namespace wq::page
