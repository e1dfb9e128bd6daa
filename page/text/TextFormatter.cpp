/*
 * Turns texts and views into html by choosing a formatter, configuring it, running it and shutting
 * it down. Configure has to attach a page first: the formatting methods fetch it through Page(),
 * which throws before that and again after ShutDown. They then get a formatter from the factory,
 * hand it the page and the objects it works on, and format with an EmbedParam that carries the
 * parameters. The query call stack kept here is shared by nested views, which push and pop their
 * instances on it. The remaining helpers find embed tags, fill in style cache ids and build
 * buttons.
 */
#include "page/text/TextFormatter.h"

#include "core/common/NotBuilt.h"
#include "core/common/Patterns.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/PageCommon.h"
#include "page/components/DorrimetSearchFormFormatter.h"
#include "page/components/DorrimetSearchResultsFormatter.h"
#include "page/components/LogInBadUserPassFormFormatter.h"
#include "page/components/SearchFormFormatter.h"
#include "page/components/SearchResultsFormatter.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/Formatters.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/regexp/RegExp.h"
#include "platform/scripting/Paths.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "TextFormatter";
// GetSearchViewHtml answers only for features of this component.
constexpr long kSearchViewComponent = 3100;

// The embed-tag pattern around a majors pattern.
std::string EmbedTagPattern(std::string_view major) {
    // Group 1 is the major, group 2 the number after it and group 3 the optional part between the
    // slash and the colon: #Embed.3.45/wide:Text# gives 3, 45 and wide. The brackets may be plain
    // or written as entities, and a # inside the tag must be written as its entity, since a bare
    // one ends it. The majors pattern must not bring capturing groups of its own, or the later
    // numbers would shift.
    std::string pattern = R"((?:<|&lt;)#Embed\.()";
    pattern += major;
    pattern += R"()\.(\d+)(?:/((?:[^:#]|(?:&#35;))+))?:?(?:[^#]|(?:&#35;))*#(?:>|&gt;))";
    return pattern;
}

// Runs a formatter of the facade's operations: configured by the caller, formats the text with the page's full
// query string as the parent parameters, and is shut down on every path.
template <class F> std::string RunFormatter(F& formatter, long textId, std::string_view text, EmbedParam&& param) {
    const ShutDownGuard<F> guard(formatter);
    return static_cast<ITextFormatter&>(formatter).FormatText(textId, text, param);
}

// A custom or sale view formatter: configured with the view's objects, its html for the parameters, shut down.
std::string RunViewFormatter(ViewTextFormatter& formatter, WqClass& page, formTemplate& formTemplate,
                             FormTemplateInstance* instance, Feature& templateFeature, QueryOutputPage& outputPage,
                             EmbedParam& paramObj, FormTemplateView* view) {
    // Configured before the guard is set, so ShutDown runs only on a formatter whose Configure
    // succeeded.
    formatter.Configure(page, formTemplate, instance, templateFeature, outputPage, view);
    const ShutDownGuard<ViewTextFormatter> guard(formatter);
    return formatter.GetViewHtml(paramObj);
}

} // namespace

// Creates the stack and the factory but no page, so the object can do nothing with a page until
// Configure is called.
TextFormatter::TextFormatter()
    : queryCallStack_(std::make_unique<CallStack>()), factory_(std::make_shared<FormatterFactory>()) {}

TextFormatter::~TextFormatter() {
    // Named with its class because a virtual call in a destructor does not reach a derived class
    // anyway. Running it after an explicit ShutDown changes nothing, as both members are then
    // already cleared.
    TextFormatter::ShutDown();
}

// Keeps a plain pointer and does not own the page, which must therefore outlive the use of this
// object or be dropped by ShutDown first. The call stack is not created again here; it comes from
// the constructor alone.
void TextFormatter::Configure(WqClass& page) {
    page_ = &page;
}

void TextFormatter::ShutDown() {
    page_ = nullptr;
    queryCallStack_.reset();
}

// Gives an error that can be caught where a null pointer would otherwise be dereferenced.
WqClass& TextFormatter::Page() const {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    return *page_;
}

// The reference is good only until ShutDown, which destroys the stack.
CallStack& TextFormatter::QueryCallStack() {
    if (!queryCallStack_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    return *queryCallStack_;
}

// ---- formatting

std::string TextFormatter::GetFeatureTextHtml(std::shared_ptr<Feature> feature, long subFeatureId,
                                              std::string_view parameterString,
                                              std::shared_ptr<platform::Object> helper) {
    // The stored text of the feature and sub-feature decides by its type which formatter runs, and
    // its published version is what gets formatted.
    WqClass& page = Page();
    const std::shared_ptr<Text> text =
        page.Visit()->Features()->Texts()->GetTextByFeatureId(feature->FeatureId(), subFeatureId);
    // Held through the common interface for the run at the end. Each case keeps its concrete type
    // in f first, because the Configure calls differ in their arguments.
    std::shared_ptr<ITextFormatter> formatter;
    switch (text->TextType()) {
    case SearchFormTextType: {
        auto f = Formatters().NewSearchFormFormatter();
        f->Configure(page, feature);
        formatter = f;
        break;
    }
    case SearchResultsTextType: {
        auto f = Formatters().NewSearchResultsFormatter();
        f->Configure(page, feature);
        formatter = f;
        break;
    }
    // This type and the next one receive the helper; the other cases do not use it.
    case DorrimetSearchFormTextType: {
        auto f = Formatters().NewDorrimetSearchFormFormatter();
        f->Configure(page, feature, helper);
        formatter = f;
        break;
    }
    case DorrimetSearchResultsTextType: {
        auto f = Formatters().NewDorrimetSearchResultsFormatter();
        f->Configure(page, feature, helper);
        formatter = f;
        break;
    }
    case LogInBadUserPassFormTextType: {
        auto f = Formatters().NewLogInBadUserPassFormFormatter();
        f->Configure(page, feature);
        formatter = f;
        break;
    }
    // Any type not listed above is formatted as standard text, which is configured with the page
    // alone.
    default: {
        auto f = Formatters().NewStandardTextFormatter();
        f->Configure(page);
        formatter = f;
        break;
    }
    }
    return RunFormatter(*formatter, text->textId(), text->PublishedText(), CreateEmbedParam(parameterString));
}

// Uses the page's full query string as the parent parameters, where FormatStandardText2 lets the
// caller supply them.
std::string TextFormatter::FormatStandardText(std::string_view text) {
    return FormatStandardText2(text, platform::Variant(Page().FullQueryString()));
}

// Takes either one string, used as the parent parameters, or an array of rows that can set the
// parent and the form record parameters separately. An empty array sets neither.
std::string TextFormatter::FormatStandardText2(std::string_view text, const platform::Variant& paramStr) {
    EmbedParam param;
    if (!paramStr.IsArray()) {
        param.ParentParamStr(platform::CStr(paramStr));
    } else {
        // One row per entry: the kind, then the text.
        for (const platform::Variant& row : paramStr.AsArray()) {
            // Checked before the row is read, as indexing a shorter array would be undefined
            // behaviour. Elements after the second are ignored.
            if (!row.IsArray() || row.AsArray().size() < 2) {
                throw Error(ErrorNumber::SubscriptOutOfRange, std::string(kClass), "Subscript out of range");
            }
            const long kind = platform::CLng(row.AsArray()[0]);
            // Rows of any other kind are skipped without an error.
            if (kind == ParamStrTypeParent) {
                param.ParentParamStr(platform::CStr(row.AsArray()[1]));
            } else if (kind == ParamStrTypeFormRecord) {
                param.FormRecordParamStr(platform::CStr(row.AsArray()[1]));
            }
        }
    }
    // The text comes from the caller and not from a stored text, so its id is 0.
    return FormatWithStandardFormatter(0, text, param);
}

// Sets the pattern for the methods that follow: fetch the page first, so that an object without
// one fails before a formatter is made, move the objects into Configure, then run with the full
// query string. The moved pointers must not be used after Configure.
std::string TextFormatter::FormatOrderPaymentSummaryText(long textId, std::string_view text,
                                                         std::shared_ptr<Feature> feature,
                                                         std::shared_ptr<Order> order) {
    WqClass& page = Page();
    auto formatter = Formatters().NewOrderPaymentSummaryTextFormatter();
    formatter->Configure(page, std::move(feature), std::move(order));
    return RunFormatter(*formatter, textId, text, CreateEmbedParam(page.FullQueryString()));
}

// The feature is a reference to the caller's pointer and is passed on without a move, so this
// method does not empty it as a move would.
std::string TextFormatter::FormatFeatureCoreText(long textId, std::string_view text,
                                                 std::shared_ptr<Feature>& feature) {
    WqClass& page = Page();
    auto formatter = Formatters().NewFeatureCoreTextFormatter();
    formatter->Configure(page, feature);
    return RunFormatter(*formatter, textId, text, CreateEmbedParam(page.FullQueryString()));
}

std::string TextFormatter::FormatSectionCoreText(long textId, std::string_view text, std::shared_ptr<Feature> feature) {
    WqClass& page = Page();
    auto formatter = Formatters().NewSectionCoreTextFormatter();
    formatter->Configure(page, std::move(feature));
    return RunFormatter(*formatter, textId, text, CreateEmbedParam(page.FullQueryString()));
}

// The text has no stored id to pass, so the formatter runs with 0.
std::string TextFormatter::FormatEditCartItemText(std::string_view text, std::shared_ptr<Feature> cartFeature,
                                                  std::shared_ptr<OrderItem> cartItem) {
    WqClass& page = Page();
    auto formatter = Formatters().NewEditCartItemFormatter();
    formatter->Configure(page, std::move(cartFeature), std::move(cartItem));
    return RunFormatter(*formatter, 0, text, CreateEmbedParam(page.FullQueryString()));
}

std::string TextFormatter::FormatQuenlowDelSuccessText(long textId, std::string_view text,
                                                       std::shared_ptr<Feature> feature, std::shared_ptr<Order> order,
                                                       std::shared_ptr<OrderItem> orderItem) {
    WqClass& page = Page();
    auto formatter = Formatters().NewQuenlowDelSuccessTextFormatter();
    formatter->Configure(page, std::move(feature), std::move(order), std::move(orderItem));
    return RunFormatter(*formatter, textId, text, CreateEmbedParam(page.FullQueryString()));
}

// Needs only the order item, where the success text above also takes the feature and the order.
std::string TextFormatter::FormatQuenlowDelFailText(long textId, std::string_view text,
                                                    std::shared_ptr<OrderItem> orderItem) {
    WqClass& page = Page();
    auto formatter = Formatters().NewQuenlowDelFailTextFormatter();
    formatter->Configure(page, std::move(orderItem));
    return RunFormatter(*formatter, textId, text, CreateEmbedParam(page.FullQueryString()));
}

// Empty text returns before a formatter is made, but the page is fetched first, so an object
// without a page throws even then.
std::string TextFormatter::FormatQxXViewText(long textId, std::string_view text, long queryFeatureId, bool flag) {
    WqClass& page = Page();
    if (text.empty()) {
        return {};
    }
    auto formatter = Formatters().NewQxXViewFormatter();
    formatter->Configure(page, queryFeatureId, flag);
    return RunFormatter(*formatter, textId, text, CreateEmbedParam(page.FullQueryString()));
}

// Works on the caller's own EmbedParam, where RunFormatter takes one made for the call. That is
// how form record parameters set in FormatStandardText2 reach the formatter.
std::string TextFormatter::FormatWithStandardFormatter(long textId, std::string_view text, EmbedParam& paramObj) {
    WqClass& page = Page();
    auto formatter = Formatters().NewStandardTextFormatter();
    formatter->Configure(page);
    const ShutDownGuard<StandardTextFormatter> guard(*formatter);
    return static_cast<ITextFormatter&>(*formatter).FormatText(textId, text, paramObj);
}

// Copies the text into the object, so the view passed in need not outlive the call.
EmbedParam TextFormatter::CreateEmbedParam(std::string_view parentParamStr) {
    return EmbedParam(std::string(parentParamStr));
}

// Gives empty html for a feature that is not a search view.
std::string TextFormatter::GetSearchViewHtml(long featureId, std::string_view additionalSearchIds) {
    WqClass& page = Page();
    const auto features = page.Visit()->Features();
    const std::shared_ptr<Feature> feature = features->GetFeature(featureId);
    const ShutDownGuard<Feature> featureGuard(*feature);
    if (feature->ComponentId() != kSearchViewComponent) {
        return {};
    }
    const auto view = features->FormTemplateViews()->GetView(featureId);
    auto formatter = Formatters().NewSearchViewFormatter();
    // Without a view for the feature, 0 is passed as the template feature id.
    formatter->Configure(page, feature, view ? view->FormTemplateFeatureId() : 0, -1);
    // Declared after the feature's guard and so destroyed before it: the formatter is shut down
    // while the feature it was configured with is still open.
    const ShutDownGuard<SearchViewFormatter> formatterGuard(*formatter);
    // Has to be set before GetText builds the html.
    formatter->AdditionalSearchIds(additionalSearchIds);
    EmbedParam param = CreateEmbedParam(page.FullQueryString());
    return formatter->GetText(param);
}

// The view is null when RenderView shows the built-in custom view, so a formatter behind this call
// must cope with that.
std::string TextFormatter::FormatCustomView(formTemplate& formTemplate, FormTemplateInstance* instance,
                                            Feature& templateFeature, QueryOutputPage& outputPage, EmbedParam& paramObj,
                                            FormTemplateView* view) {
    WqClass& page = Page();
    // The pointer returned by the factory is a temporary that lives until the end of this
    // statement, so the dereferenced formatter stays alive for the whole call. Storing only the
    // reference and using it later would leave it dangling.
    return RunViewFormatter(*Formatters().NewCustomViewFormatter(), page, formTemplate, instance, templateFeature,
                            outputPage, paramObj, view);
}

// Follows the same path as FormatCustomView with another formatter; RenderView calls it only with
// a stored view.
std::string TextFormatter::FormatSaleView(formTemplate& formTemplate, FormTemplateInstance* instance,
                                          Feature& templateFeature, QueryOutputPage& outputPage, EmbedParam& paramObj,
                                          FormTemplateView* view) {
    WqClass& page = Page();
    return RunViewFormatter(*Formatters().NewSaleViewFormatter(), page, formTemplate, instance, templateFeature,
                            outputPage, paramObj, view);
}

// Two texts are involved. The published text of the pager feature is the one that is formatted,
// while the text argument goes to the formatter through Configure together with the page data and
// the link prefix.
std::string TextFormatter::FormatPagerText(std::shared_ptr<Feature> pagerFeature, PageData& pageData,
                                           std::string_view text, EmbedParam& paramObj, std::string_view linkPrefix) {
    WqClass& page = Page();
    const std::shared_ptr<Text> pagerText = GetFeatureText(pagerFeature->FeatureId(), 0);
    auto formatter = Formatters().NewPagerTextFormatter();
    formatter->Configure(page, pagerFeature, pageData, text, linkPrefix);
    const ShutDownGuard<ITextFormatter> guard(*formatter);
    return static_cast<ITextFormatter&>(*formatter)
        .FormatText(pagerText->textId(), pagerText->PublishedText(), paramObj);
}

// Only looks the text up; formatting it is left to the caller, as in FormatPagerText.
std::shared_ptr<Text> TextFormatter::GetFeatureText(long featureId, long subFeatureId) {
    return Page().Visit()->Features()->Texts()->GetTextByFeatureId(featureId, subFeatureId);
}

// ---- embed tags

platform::MatchCollection TextFormatter::GetEmbedTags(std::string_view text) {
    // The pattern is the same for every call, so it is put together once, on the first one.
    static const std::string kAllMajors = EmbedTagPattern(R"(\d+)");
    platform::RegExp regExp;
    regExp.Pattern(kAllMajors);
    // Without this only the first tag of the text would be found.
    regExp.Global(true);
    return regExp.Execute(text);
}

platform::MatchCollection TextFormatter::GetEmbedTagsByMajor(std::string_view text, std::string_view major) {
    // Accepts one number or several joined by bars, such as 3 or 3|7|12, and refuses 3| or an
    // empty string. As the majors become part of the pattern, this also keeps out brackets that
    // would shift its group numbers.
    static const platform::RegExp kMajors = patterns::MakeRegExp(R"(^\d+(\|\d+)*$)");
    // The digit pattern itself is let through as well and finds the tags of all majors, as
    // GetEmbedTags does.
    if (major != R"(\d+)" && !kMajors.Test(major)) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kClass),
                    "The majors of embed tags must be numbers joined by |");
    }
    platform::RegExp regExp;
    regExp.Pattern(EmbedTagPattern(major));
    regExp.Global(true);
    return regExp.Execute(text);
}

std::string TextFormatter::ReplaceStyleCacheId(std::string_view text, long cacheId) {
    // The marker counts only between the angle brackets of a tag, so the same word in running text
    // stays as it is.
    static const platform::RegExp kMarker = patterns::MakeRegExp("(<[^>]*)wqStyleCacheId([^>]*>)", true);
    // "$1" and the digits: the layer reads "$1" followed by digits as group 1 and those digits, as the pattern has
    // only two groups; each pass rewrites one marker of every tag, so the loop ends once no tag holds one.
    const std::string replacement = "$1" + std::to_string(cacheId) + "$2";
    std::string result(text);
    // With cache id 12, a link to a.css?c=wqStyleCacheId becomes one to a.css?c=12. The first
    // group is greedy, so in a tag with two markers the last is replaced in the first pass and the
    // other in the second.
    while (kMarker.Test(result)) {
        result = kMarker.Replace(result, replacement);
    }
    return result;
}

// ---- shared pieces

std::string TextFormatter::GetButton(std::string_view id, std::string_view type, std::string_view value,
                                     std::string_view onclick, std::string_view className,
                                     std::string_view overClassName, std::string_view style) {
    std::string html = "<input type=\"";
    html.append(type).append("\" value=\"").append(value).append("\" ");
    // The onclick, style and id attributes are left out when empty, while type, value, class and
    // the two mouse handlers are written in any case.
    if (!onclick.empty()) {
        html.append("onclick=\"").append(onclick).append("\" ");
    }
    if (!style.empty()) {
        html.append("style=\"").append(style).append("\" ");
    }
    html.append(" class=\"").append(className).append("\" ");
    // Moving over the button swaps its class, and moving out puts className back, so both classes
    // must be complete in themselves.
    html.append("onmouseover=\"this.className='").append(overClassName).append("';\"");
    html.append(" onmouseout=\"this.className='").append(className).append("';\" ");
    // The id serves as the name too, so a submit button is sent with the form under that name;
    // without an id it is not sent at all.
    if (!id.empty()) {
        html.append("id=\"").append(id).append("\" name=\"").append(id).append("\" ");
    }
    html.append(" />");
    return html;
}

} // namespace wq::page
