/*
 * Builds the HTML of a small search form out of a feature's stored text and settings. GetHtml
 * first replaces the form's own tags in the text, then lets the page render the rest, and finally
 * wraps the result with the hidden inputs and the address of the target search page. Configure
 * must come before it and supplies the page, which is borrowed and has to outlive the use, and the
 * feature, which is shared until ShutDown.
 */
#include "page/components/SatelliteSearchWidget.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "page/PageCommon.h"
#include "page/components/SearchFormFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/MatchCollection.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "SatelliteSearchWidget";

} // namespace

void SatelliteSearchWidget::Configure(WqClass& page, std::shared_ptr<Feature> feature) {
    page_ = &page;
    feature_ = std::move(feature);
}

void SatelliteSearchWidget::ShutDown() {
    feature_.reset();
    page_ = nullptr;
}

std::string SatelliteSearchWidget::GetHtml() {
    // ShutDown clears both members, so a call after it ends here just like a call before
    // Configure.
    if (!page_ || !feature_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    WqClass& page = *page_;
    Feature& widget = *feature_;
    TextFormatter& formatter = page.TextFormatterObject();
    const std::string styleSheetId = std::to_string(widget.StyleSheetId());

    // Without a stored text the form is still returned, holding nothing but its hidden inputs.
    const auto stored = formatter.GetFeatureText(widget.FeatureId(), 0);
    std::string text = stored ? stored->PublishedText() : std::string();
    std::string replacement;
    // The tags are collected once, before the first replacement. A tag of major 28 that arrives
    // through a replacement is therefore not visited by this loop.
    for (const platform::Match& match : formatter.GetEmbedTagsByMajor(text, "28")) {
        switch (Common::ToLong(platform::Variant(match.SubMatchText(1)), -1)) {
        case 0:
            replacement = "<input type=\"text\" class=\"SatelliteSearchTextBox" + styleSheetId +
                          "\" name=\"searchstring\" value=\"" + match.SubMatchText(2) +
                          "\" onfocus=\"this.value='';\" />";
            break;
        case 1:
            replacement =
                formatter.GetButton("", "submit", match.SubMatchText(2), "", "SatelliteSearchBtn" + styleSheetId,
                                    "SatelliteSearchBtnOver" + styleSheetId, "");
            break;
        default:
            break; // the replacement of the tag before
        }
        // The tag is found again by its text and not by its position, so the earlier replacements
        // may change the length of the text freely.
        text = platform::Replace(text, match.Value(), replacement);
    }
    // This has to follow the loop: the form's own tags must be turned into inputs before the
    // page's general rendering sees the text.
    text = page.RenderText(text);

    // A missing or unreadable setting gives 0, which skips the lookup and leaves the action as
    // "../0/". With target 412 and the component file "find.asp" it becomes "../412/find.asp", and
    // if no feature 412 is found, "../412/".
    const long targetId = Common::ToLong(widget.GetSetting("TargetFeatureId"), 0);
    std::string componentFile;
    if (targetId > 0) {
        if (const auto target = page.Visit()->Features()->GetFeature(targetId)) {
            componentFile = target->ComponentFile();
            // The file name has been copied into componentFile by now, so the target can be shut
            // down before the action is put together.
            target->ShutDown();
        }
    }
    const std::string action = "../" + std::to_string(targetId) + "/" + componentFile;

    std::string hidden = "<input type=\"hidden\" name=\"action\" value=\"search\" />";
    const platform::Variant instances = widget.GetSetting("TargetInstanceIds");
    // WholeNumberItems lets through digits alone, which is why the ids can go into the input names
    // without encoding. A setting of "7, x,12" gives SearchInstance7 and SearchInstance12.
    for (const std::string& id :
         WholeNumberItems(instances.IsEmpty() || instances.IsNull() ? std::string() : platform::CStr(instances))) {
        hidden += "<input type=\"hidden\" name=\"SearchInstance" + id + "\" value=\"1\" />";
    }
    hidden += "<input type=\"hidden\" name=\"14\" value=\"1\" />";

    page.AddStyleSheet(styleSheetId, "");
    return "<div class=\"basefont" + styleSheetId + " SatSearchContainer" + styleSheetId + "\">" +
           "<form id=\"SatSearch" + std::to_string(widget.FeatureId()) + "\" action=\"" + page.HtmlEncode(action) +
           "\" style=\"margin: 0px;\" method=\"post\">" + hidden + text + "</form></div>";
}

} // namespace wq::page
