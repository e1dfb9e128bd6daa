/*
 * Writes the html of one sale view record by expanding the embed tags of its text. FormatText
 * hands the text to the inner custom view formatter together with this object, so each tag found
 * comes back to ExpandTag, which answers the sale tags and the price itself and passes the rest
 * inward again. SetNextRecord gives both formatters the same record and clears what the last one
 * gathered. The price tags add their listener calls to a script as a side effect, so it is
 * complete only once FormatText has returned.
 */
#include "page/text/SaleViewTextFormatter.h"

#include "core/common/Common.h"
#include "core/queries/QueryOutputPage.h"
#include "core/shop/OrderItem.h"
#include "core/texts/TextEmbeds.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/CurrencyQueryFieldEmbed.h"
#include "page/text/CustomViewTextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/regexp/Match.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "SaleViewTextFormatter";

// A part that is missing or not a number becomes -1, which the callers treat as no known kind or
// field.
long TagPart(const platform::Match& match, long index) {
    return Common::ToLong(platform::Variant(match.SubMatchText(index)), -1);
}

} // namespace

SaleViewTextFormatter::~SaleViewTextFormatter() {
    // The qualified name fixes the call to this class's own version. Running it after an earlier
    // ShutDown is harmless, since everything is already null by then.
    SaleViewTextFormatter::ShutDown();
}

std::shared_ptr<CustomViewTextFormatter> SaleViewTextFormatter::NewRecordFormatter() {
    return std::make_shared<CustomViewTextFormatter>();
}

void SaleViewTextFormatter::Configure(WqClass& page, Feature& queryFeature, QueryOutputPage& outputPage,
                                      platform::XmlDocumentPtr currentItemDom, std::shared_ptr<OrderItem> cartItem,
                                      bool useStock, long priceQueryFieldId, long styleSheetId) {
    page_ = &page;
    queryFeature_ = &queryFeature;
    outputPage_ = &outputPage;
    currentItemDom_ = std::move(currentItemDom);
    cartItem_ = std::move(cartItem);
    useStock_ = useStock;
    priceQueryFieldId_ = priceQueryFieldId;
    styleSheetId_ = styleSheetId;
    inner_ = NewRecordFormatter();
    inner_->Configure(page, queryFeature, outputPage);
}

void SaleViewTextFormatter::SetNextRecord(platform::XmlNodePtr record, std::string_view formId, long stockLevel) {
    // The record is copied here before it is moved into the inner formatter below; PriceHtml needs
    // this copy.
    record_ = record;
    formId_ = formId;
    stockLevel_ = stockLevel;
    priceCounter_ = 0;
    // The calls gathered for the previous record are lost here, so they must be fetched before
    // moving on.
    listenerScript_.clear();
    Inner().SetNextRecord(std::move(record));
}

void SaleViewTextFormatter::ShutDown() {
    page_ = nullptr;
    queryFeature_ = nullptr;
    outputPage_ = nullptr;
    currentItemDom_.reset();
    cartItem_.reset();
    record_.reset();
    if (inner_) {
        inner_->ShutDown();
        inner_.reset();
    }
}

// Guards every use of the page and output page pointers: FormatText and ExpandTag pass through
// here first, so a call before Configure or after ShutDown throws instead of following a null
// pointer.
CustomViewTextFormatter& SaleViewTextFormatter::Inner() const {
    if (!inner_ || !page_ || !outputPage_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    return *inner_;
}

std::string SaleViewTextFormatter::Encode(std::string_view text) const {
    return page_->ScriptingContext()->HTMLEncode(text);
}

std::string SaleViewTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return Inner().ExpandEmbedTags(textId, text, paramObj, this);
}

std::string SaleViewTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    CustomViewTextFormatter& inner = Inner();
    const long major = TagPart(match, 0);
    if (major == TextEmbedSaleView) {
        switch (TagPart(match, 1)) {
        case 0:
            // The add button shows only while no basket item is edited. With stock in use a level
            // of 0 removes it, and without stock the level is ignored. The third part of the tag
            // is the caption.
            return !cartItem_ && (!useStock_ || stockLevel_ >= 1) ? Button(match.SubMatchText(2)) : std::string();
        case 1:
            return cartItem_ ? Button(match.SubMatchText(2)) : std::string();
        case 2:
            return std::to_string(stockLevel_);
        case 4: {
            // An edited basket item shows its own quantity; a new purchase starts at 1.
            const long quantity = cartItem_ ? cartItem_->quantity() : 1;
            return "<input type=\"text\" name=\"quantity\" value=\"" + std::to_string(quantity) +
                   "\" class=\"SaleViewQuantityFld" + std::to_string(styleSheetId_) + "\" />";
        }
        default:
            return {};
        }
    }
    if (major == TextEmbedSaleViewField) {
        const long fieldId = TagPart(match, 1);
        return fieldId >= 0 ? SaleViewFieldInput(fieldId) : std::string();
    }
    // The data type is asked last, and only for the configured price field. A price field of
    // another type falls through to the inner formatter and gets no span and no listener.
    if (major == TextEmbedQueryField && priceQueryFieldId_ > 0 && TagPart(match, 1) == priceQueryFieldId_ &&
        outputPage_->GetFieldFormDataType(priceQueryFieldId_) == "currency") {
        return Price(match);
    }
    return inner.ExpandTag(textId, match, paramObj);
}

std::string SaleViewTextFormatter::Button(std::string_view text) const {
    const std::string ss = std::to_string(styleSheetId_);
    return "<input value=\"" + Encode(text) + "\" type=\"submit\"  class=\"SaleViewButton" + ss +
           "\" onmouseover=\"this.className='SaleViewButtonOver" + ss +
           "';\" onmouseout=\"this.className='SaleViewButton" + ss + "';\" />";
}

// Refills the box from the current item document: field 7 looks for a SaleViewField element whose
// FieldId is 7. Without a document or a matching element the box is empty.
std::string SaleViewTextFormatter::SaleViewFieldInput(long fieldId) const {
    const std::string id = std::to_string(fieldId);
    std::string value;
    if (currentItemDom_) {
        // the id is digits only, so the path holds nothing of the request
        const platform::XmlNodePtr node = currentItemDom_->selectSingleNode("//SaleViewField[@FieldId='" + id + "']");
        if (node) {
            value = node->text();
        }
    }
    return "<input type=\"text\" name=\"SaleViewField" + id + "\" class=\"SaleViewTextFld" +
           std::to_string(styleSheetId_) + "\" value=\"" + Encode(value) + "\" />";
}

std::string SaleViewTextFormatter::PriceHtml(const platform::Match& match, double& percentage) {
    CurrencyQueryFieldEmbed embed;
    embed.Configure(*page_, *outputPage_, match);
    embed.Record(record_);
    std::string html = embed.GetHtml();
    percentage = embed.Percentage();
    return html;
}

// An empty price returns before the counter moves, so the span numbers of a record have no gaps.
// With form id "f1" the first price shown gets the span "f1Price1", and the same id goes into the
// listener call so that the script can find the span.
std::string SaleViewTextFormatter::Price(const platform::Match& match) {
    double percentage = 0;
    const std::string html = PriceHtml(match, percentage);
    if (html.empty()) {
        return {};
    }
    ++priceCounter_;
    const std::string spanId = formId_ + "Price" + std::to_string(priceCounter_);
    listenerScript_ += "g_oSaleViewUpdater.AddListener('" + formId_ + "', '" + spanId + "', " +
                       platform::CStr(platform::Variant(percentage)) + ");";
    return "<span id=\"" + spanId + "\">" + html + "</span>";
}

} // namespace wq::page
