/*
 * Replaces the edit tag in a basket text with a sale view's form for one order item. FormatText
 * parses the item's details into details_ and starts the parent's expansion with itself as the tag
 * handler; ExpandTag then calls GetEditFormHtml for the edit tag and leaves other majors to the
 * parent. GetEditFormHtml follows the ids from the details to the instance, its template and its
 * view, and lets a SaleViewFormatter render the result. The parsed document is shared state that
 * lives only for the duration of FormatText, so the form can be drawn only from inside that call.
 */
#include "page/text/EditCartItemFormatter.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/shop/OrderItem.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "core/texts/TextEmbeds.h"
#include "page/PageCommon.h"
#include "page/text/FormatterFactory.h"
#include "page/text/Formatters.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/xml/XmlDocument.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "EditCartItemFormatter";
constexpr long kEditFormMinor = 0;

// A whole number of decimal digits within 32 bits; 0 for anything else.
long WholeNumber(std::string_view text) {
    // Ten digits is the length of 2147483647, the largest 32-bit value, so longer texts are turned
    // away before conversion. Signs and spaces fail the digit test below: "12" gives 12, while
    // "-5" and "12a" give 0.
    if (text.empty() || text.size() > 10) {
        return 0;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    return Common::ToLong(platform::Variant(std::string(text)), 0);
}

// Drops the details document when FormatText ends, on every path.
struct DetailsScope {
    // A reference, so the destructor clears the formatter's own member rather than a copy of the
    // pointer.
    platform::XmlDocumentPtr& slot;
    ~DetailsScope() { slot.reset(); }
};

} // namespace

EditCartItemFormatter::~EditCartItemFormatter() {
    ShutDown();
}

// The feature and item are held as shared owners until ShutDown, so the caller may release its own
// references while the formatter is in use.
void EditCartItemFormatter::Configure(WqClass& page, std::shared_ptr<Feature> cartFeature,
                                      std::shared_ptr<OrderItem> cartItem) {
    cartFeature_ = std::move(cartFeature);
    cartItem_ = std::move(cartItem);
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewStandardTextFormatter());
}

void EditCartItemFormatter::ShutDown() {
    cartFeature_.reset();
    cartItem_.reset();
    details_.reset();
    ShutDownParent();
}

StandardTextFormatter& EditCartItemFormatter::ParentFormatter() {
    // Readiness rests on the item, which FormatText dereferences for its details; a null item
    // passed to Configure fails this condition.
    return ConfiguredParent(kClass, cartItem_ != nullptr);
}

std::string EditCartItemFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    StandardTextFormatter& parent = ParentFormatter();
    // Set up before the document is created, so the early return for unreadable details clears the
    // member too.
    const DetailsScope scope{details_};
    details_ = platform::XmlDocument::Create();
    // Both tests are needed: GetEditFormHtml reads attributes from the document element without
    // checking it for null.
    if (!details_->loadXML(cartItem_->DetailsXml()) || !details_->documentElement()) {
        return std::string(kNotFoundMessage);
    }
    return static_cast<IParentTextFormatter&>(parent).ExpandEmbedTags(textId, text, paramObj, this);
}

std::string EditCartItemFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    StandardTextFormatter& parent = ParentFormatter();
    if (Common::ToLong(platform::Variant(match.SubMatchText(0)), -1) != TextEmbedEditOrderItem) {
        return static_cast<IParentTextFormatter&>(parent).ExpandTag(textId, match, paramObj);
    }
    // details_ is null when ExpandTag is called outside FormatText, and the tag then gives an
    // empty text instead of reaching GetEditFormHtml.
    if (Common::ToLong(platform::Variant(match.SubMatchText(1)), -1) != kEditFormMinor || !details_) {
        return {};
    }
    return GetEditFormHtml();
}

std::string EditCartItemFormatter::GetEditFormHtml() {
    WqClass& page = *page_;
    const platform::XmlNodePtr element = details_->documentElement();
    // A missing or non-numeric attribute becomes 0, and the lookup below is then skipped, ending
    // in the not-found message.
    const long instanceId =
        Common::ToLong(platform::Variant(element->getAttribute("FormTemplateInstanceId").value_or("")), 0);
    const std::string parameterString = element->getAttribute("ParameterString").value_or("");

    const auto features = page.Visit()->Features();
    const auto templates = features->FormTemplates();
    const std::shared_ptr<FormTemplateInstance> instance =
        instanceId > 0 ? templates->GetFormTemplateInstance(instanceId) : nullptr;
    // the instance's row is read by its first field; a missing row leaves the id 0
    const long viewId = instance ? WholeNumber(instance->View()) : 0;
    // The view text can be a name such as "custom" as well as a number; WholeNumber turns the name
    // into 0, which stops here because only a numbered view can be a sale view.
    if (!instance || instance->InstanceId() <= 0 || viewId <= 0) {
        return std::string(kNotFoundMessage);
    }
    const std::shared_ptr<formTemplate> formTemplate = templates->GetFormTemplate(instance->FormTemplateId());
    // The view is looked up by id alone, so nothing yet ties it to this template. Comparing the
    // two feature ids below makes that tie: view 12 belonging to feature 7 is refused for an
    // instance whose template is feature 9.
    const std::shared_ptr<FormTemplateView> view = features->FormTemplateViews()->GetView(viewId);
    // a view of another template, of another type or without a row is no form of this item
    if (!formTemplate || formTemplate->FeatureId() <= 0 || !view ||
        view->FormTemplateViewType() != FormTemplateSaleView ||
        view->FormTemplateFeatureId() != formTemplate->FeatureId()) {
        return std::string(kNotFoundMessage);
    }
    const std::shared_ptr<Feature> templateFeature = features->GetFeature(formTemplate->FeatureId());
    // Locals are destroyed in reverse order, so the sale view's guard ends before those of the
    // output page and this feature, both of which the sale view was given by reference. Keep the
    // guards in this order.
    const ShutDownGuard<Feature> featureGuard(*templateFeature);
    const std::shared_ptr<QueryOutputPage> outputPage =
        formTemplate->GetOutputPageWithInstance2(*instance, parameterString, true);
    const ShutDownGuard<QueryOutputPage> outputGuard(*outputPage);

    TextFormatter& facade = page.TextFormatterObject();
    const std::shared_ptr<SaleViewFormatter> saleView = facade.Formatters().NewSaleViewFormatter();
    const ShutDownGuard<SaleViewFormatter> saleViewGuard(*saleView);
    saleView->Configure(page, *formTemplate, instance.get(), *templateFeature, *outputPage, view.get());
    // The details and the item must be set between Configure and GetViewHtml, since they carry the
    // choices the form is filled in with.
    saleView->CartItemDom(details_);
    saleView->CartItem(cartItem_);
    // A fresh parameter object is built from the item's stored string, so ExpandTag's own paramObj
    // does not reach the sale view. The html is returned by value and is complete before the
    // guards run.
    EmbedParam itemParam = facade.CreateEmbedParam(parameterString);
    return saleView->GetViewHtml(itemParam);
}

} // namespace wq::page
