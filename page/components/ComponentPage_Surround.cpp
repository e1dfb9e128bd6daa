/*
 * Builds the editors' view of a pager and the page frame shared through EditTextsPreviewPage. Main
 * holds the page and the feature, then passes the text labels and a callback. The shared function
 * first registers settings, style sheets and edit links on the page, and runs the callback while
 * it puts the returned html together. That callback, GetPreviewHtml, reads the page pointer held
 * by Main, so it must run before Main returns.
 */
#include "page/components/ComponentPage_Surround.h"

#include "core/features/Feature.h"
#include "core/request/visit/Visit.h"
#include "core/templates/PageData.h"
#include "page/PageCommon.h"
#include "page/components/WqEditUtilities.h"
#include "page/text/Formatters.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"

#include "core/common/Patterns.h"

namespace wq::page {

namespace {

constexpr long kPageSize = 10;
constexpr long kExampleRecords = 100;

} // namespace

std::string EditTextsPreviewPage(WqClass& page, long featureId, std::initializer_list<const char*> textLabels,
                                 const std::function<std::string()>& preview, bool standardBorder) {
    page.DoGenerics();
    page.AddFileLink1("../v/css/wqEditPage.css");
    page.AddFileLink1("../v/css/wqEdit.css");
    page.AddEditAbstractLink(featureId);
    const std::string parent = page.AddEditControlLink("", "Edit Text", "null", 0, false);
    long subFeatureId = 0;
    // The position of a label picks its text: "Surround" links sub-feature 0 and "Row divider"
    // sub-feature 1, so reordering the labels would link them to other texts.
    for (const char* label : textLabels) {
        page.AddEditTextLink3(parent, featureId, subFeatureId++, label, true);
    }
    WqEditUtilities& edit = page.EditUtilities();
    return "<div class=\"wqEditTabBar\"><ul>" + edit.GetTabHtml("", "", "", "Preview", true) +
           "</ul></div><div style=\"clear: both;\"></div>" + edit.GetTextPreviewHtml(preview(), standardBorder) +
           edit.GetBrandingHtml();
}

std::string ComponentPage_Surround::Main(WqClass& page) {
    const HeldPage held(page, page_, feature_);
    if (!feature_) {
        return {};
    }
    return EditTextsPreviewPage(
        page, feature_->FeatureId(), {"Surround", "Row divider"}, [this] { return GetPreviewHtml(); }, true);
}

std::string ComponentPage_Surround::GetPreviewHtml() {
    WqClass& page = *page_;
    long start = Common::ToLong(platform::Variant(page.wqRequest("sp")), 0);
    // 99 is the last start kept; 100 or -1 becomes 0.
    if (start < 0 || start >= kExampleRecords) {
        start = 0; // no page of the examples starts there
    }
    // only the parameter "sp" itself, not every name holding those letters
    const std::string others = page.GetFilteredQueryString(patterns::MakeRegExp("^sp$"), false);
    // Ends in "sp=" so that a start number can follow; with "a=1" as the other parameters the
    // encoded ampersand stands between the two, without any the question mark is followed by "sp="
    // directly.
    const std::string pagerUrl = page.Url() + "?" + others + (others.empty() ? "" : "&amp;") + "sp=";
    PageData pageData;
    pageData.Configure(kPageSize, start, kExampleRecords);
    TextFormatter& formatter = page.TextFormatterObject();
    EmbedParam param = formatter.CreateEmbedParam(page.FullQueryString());
    const auto records = formatter.Formatters().NewViewFormatterHelper();
    // Declared after the helper, so it is destroyed first, and only after the return expression
    // has read the helper's html.
    const ShutDownGuard<ViewFormatterHelper> guard(*records);
    records->Configure(page, nullptr, nullptr, param);
    records->SurroundId(feature_->FeatureId());
    for (long n = pageData.FirstRecord(); n <= pageData.LastRecord(); ++n) {
        records->AddRecordHtml("Example record " + std::to_string(n));
    }
    return formatter.FormatPagerText(feature_, pageData, records->GetHtml(), param, pagerUrl);
}

} // namespace wq::page
