/*
 * Builds the html of a query's records by formatting one text per record and letting a grid helper
 * arrange the results. Configure keeps pointers to objects owned elsewhere, GetViewHtml does the
 * work, and ShutDown drops the pointers, after which GetViewHtml raises 91. With a view, the texts
 * and css class come from the view's feature; without one, they come from the template feature. A
 * message text replaces the records when there are none or, with a view, when there are too many.
 */
#include "page/text/CustomViewFormatter.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateView.h"
#include "core/texts/Text.h"
#include "page/text/CustomViewTextFormatter.h"
#include "page/text/FormatterFactory.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/TextFormatter.h"
#include "page/text/ViewFormatterHelper.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "CustomViewFormatter";

// The feature's text formatted with the standard formatter; "" when the feature has none.
std::string FormatFeatureText(TextFormatter& formatter, long featureId, long subFeatureId, EmbedParam& paramObj) {
    // The text's own id goes along with its published body, and the caller's parameters apply, as
    // no single record is involved.
    const std::shared_ptr<Text> text = formatter.GetFeatureText(featureId, subFeatureId);
    if (!text) {
        return {};
    }
    return formatter.FormatWithStandardFormatter(text->textId(), text->PublishedText(), paramObj);
}

} // namespace

// The instance and the view may be null: a null instance means no record limit, and a null view
// selects template mode. The other objects must outlive the use of this formatter, up to ShutDown.
void CustomViewFormatter::Configure(WqClass& page, formTemplate& formTemplate, FormTemplateInstance* instance,
                                    Feature& templateFeature, QueryOutputPage& outputPage, FormTemplateView* view) {
    page_ = &page;
    formTemplate_ = &formTemplate;
    instance_ = instance;
    templateFeature_ = &templateFeature;
    outputPage_ = &outputPage;
    view_ = view;
}

void CustomViewFormatter::ShutDown() {
    page_ = nullptr;
    formTemplate_ = nullptr;
    instance_ = nullptr;
    templateFeature_ = nullptr;
    outputPage_ = nullptr;
    view_ = nullptr;
}

// Returns an unconfigured formatter; GetViewHtml configures it and uses the same one for all
// records of a call.
std::shared_ptr<CustomViewTextFormatter> CustomViewFormatter::NewRecordFormatter() {
    return std::make_shared<CustomViewTextFormatter>();
}

std::string CustomViewFormatter::GetViewHtml(EmbedParam& paramObj) {
    if (!page_ || !templateFeature_ || !outputPage_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    WqClass& page = *page_;
    TextFormatter& formatter = page.TextFormatterObject();

    // The texts: the view feature's in view mode, the template feature's in template mode.
    std::shared_ptr<Feature> viewFeature;
    if (view_) {
        viewFeature = page.Visit()->Features()->GetFeature(view_->FeatureId());
    }
    // Shuts the view feature down on every way out, including exceptions. It is declared after
    // viewFeature and so is destroyed first, while the pointer it refers to still exists. The
    // template feature belongs to the caller and is not shut down here.
    struct ShutDownView {
        std::shared_ptr<Feature>& feature;
        ~ShutDownView() {
            if (feature) {
                feature->ShutDown();
            }
        }
    } shutDownView{viewFeature};
    Feature& textFeature = viewFeature ? *viewFeature : *templateFeature_;
    const long textFeatureId = textFeature.FeatureId();
    // These sub-feature ids differ by mode: the record text is 0 with a view and 1 without, the
    // text for no records 1 and 3.
    const long recordText = viewFeature ? 0 : 1;
    const long noRecordsText = viewFeature ? 1 : 3;
    const std::string cssClass = viewFeature ? "basefont" + std::to_string(viewFeature->StyleSheetId())
                                             : "basefontcustom" + std::to_string(templateFeature_->StyleSheetId());

    std::string html;
    // A negative maximum means no limit. With a maximum of 50, 50 records are shown and 51 are
    // not. Without a view feature the html then stays empty, so the result is an empty string.
    if (instance_ && instance_->MaxRecords() > -1 && instance_->MaxRecords() < outputPage_->TotalRecords()) {
        if (viewFeature) {
            html = FormatFeatureText(formatter, textFeatureId, 2, paramObj);
        }
    } else {
        // The text is fetched before the document because its id is passed to GetExpandedDom3. A
        // missing text gives id 0 and an empty body, and the records are still run through the
        // grid.
        const std::shared_ptr<Text> text = formatter.GetFeatureText(textFeatureId, recordText);
        const long textId = text ? text->textId() : 0;
        const std::string body = text ? text->PublishedText() : std::string();
        const platform::XmlDocumentPtr document = outputPage_->GetExpandedDom3(textId, "");
        // A null document counts as one without records, so the dereference further down is
        // reached only with a real document.
        const platform::XmlNodeList records =
            document ? document->selectNodes("FormTemplate/Records/Record") : platform::XmlNodeList();
        if (records.length() == 0) {
            html = FormatFeatureText(formatter, textFeatureId, noRecordsText, paramObj);
        } else {
            const std::shared_ptr<CustomViewTextFormatter> recordFormatter = NewRecordFormatter();
            recordFormatter->Configure(page, *templateFeature_, *outputPage_);
            const ShutDownGuard<CustomViewTextFormatter> recordGuard(*recordFormatter);
            const std::shared_ptr<ViewFormatterHelper> grid = formatter.Formatters().NewViewFormatterHelper();
            const ShutDownGuard<ViewFormatterHelper> gridGuard(*grid);
            grid->Configure(page, view_, instance_, paramObj);
            grid->ApplySingleRecordPageInfo(*document);
            for (const platform::XmlNodePtr& record : records) {
                // Each record gets parameters of its own, from its ParameterString (empty when
                // absent) and its node, while the grid keeps the caller's.
                EmbedParam recordParam(record->getAttribute("ParameterString").value_or(""));
                recordParam.ConfigureInstParams(*record);
                // The formatter is shared by the loop, so the record must be set before each
                // FormatText call, or the text would be filled from the previous one.
                recordFormatter->SetNextRecord(record);
                grid->AddRecordHtml(
                    static_cast<ITextFormatter&>(*recordFormatter).FormatText(textId, body, recordParam));
            }
            html = grid->GetHtml();
        }
    }
    // Nothing to show means no wrapper div and no style sheet added to the page.
    if (html.empty()) {
        return {};
    }
    page.AddStyleSheet(std::to_string(templateFeature_->StyleSheetId()), "");
    return "<div class=\"" + cssClass + "\">" + html + "</div>";
}

} // namespace wq::page
