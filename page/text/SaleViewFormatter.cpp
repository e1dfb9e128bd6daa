/*
 * Renders a sale view as a grid of records, where a record in stock becomes a form that posts to a
 * cart and one out of stock becomes plain text. GetViewHtml drives the work: it reads the view's
 * field ids, texts and settings, takes the item being posted or edited, and runs a build over the
 * query's expanded document. The build may go through a memo when MayKeep allows it, under the key
 * MemoKey makes. Configure has to come first, and the field ids have to be loaded before stock
 * levels or the key are asked for.
 */
#include "page/text/SaleViewFormatter.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/shop/OrderItem.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/Text.h"
#include "core/texts/TextEmbeds.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/FormatterFactory.h"
#include "page/text/SaleViewMemo.h"
#include "page/text/SaleViewTextFormatter.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/TextFormatter.h"
#include "page/text/ViewFormatterHelper.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include "core/common/Patterns.h"

#include <algorithm>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "SaleViewFormatter";

std::string Setting(Feature& feature, std::string_view name) {
    return platform::CStr(feature.GetSetting(name));
}

// The digits of the name's one group when the whole name matches the pattern, else "".
std::string NameDigits(const platform::RegExp& pattern, const std::string& name) {
    const platform::MatchCollection matches = pattern.Execute(name);
    return matches.Count() == 1 ? matches.Item(0).SubMatchText(0) : std::string();
}

} // namespace

// With an item set, the forms modify that item instead of adding a new one, and records are shown
// with their form even when stock has run out.
void SaleViewFormatter::CartItem(std::shared_ptr<OrderItem> item) {
    cartItem_ = std::move(item);
}
// The document stands in as the current item whenever the request posts none for this view.
void SaleViewFormatter::CartItemDom(platform::XmlDocumentPtr dom) {
    cartItemDom_ = std::move(dom);
}

// Keeps plain pointers, so the objects passed must outlive the use of this formatter until
// ShutDown. A null instance is accepted and gives instance id 0, which also rules the memo out.
void SaleViewFormatter::Configure(WqClass& page, formTemplate&, FormTemplateInstance* instance,
                                  Feature& templateFeature, QueryOutputPage& outputPage, FormTemplateView* view) {
    page_ = &page;
    instance_ = instance;
    instanceId_ = instance ? instance->InstanceId() : 0;
    templateFeature_ = &templateFeature;
    outputPage_ = &outputPage;
    view_ = view;
}

// Drops the borrowed pointers; a later GetViewHtml then raises the "not set" error until Configure
// is called again.
void SaleViewFormatter::ShutDown() {
    page_ = nullptr;
    instance_ = nullptr;
    templateFeature_ = nullptr;
    outputPage_ = nullptr;
    view_ = nullptr;
    cartItemDom_.reset();
}

std::shared_ptr<SaleViewTextFormatter> SaleViewFormatter::NewRecordFormatter() {
    return std::make_shared<SaleViewTextFormatter>();
}

// Reads the quantity and price field ids once per formatter. The flag is set before the document
// is looked at, so a null first document leaves both ids 0 and a later call does not retry.
void SaleViewFormatter::LoadFieldIds(const platform::XmlDocumentPtr& document) {
    if (fieldIdsLoaded_) {
        return;
    }
    fieldIdsLoaded_ = true;
    const platform::XmlNodePtr root = document ? document->documentElement() : nullptr;
    // A missing root, a missing attribute or text that is no number all come out as 0, which the
    // callers treat as "no such field".
    const auto id = [&](std::string_view name) {
        const std::optional<std::string> value = root ? root->getAttribute(name) : std::nullopt;
        return value ? Common::ToLong(platform::Variant(*value), 0) : 0L;
    };
    quantityFieldId_ = id("QuantityFormTemplateFieldId");
    priceFieldId_ = id("PriceFormTemplateFieldId");
    if (quantityFieldId_ > 0) {
        GetStockField(quantityFieldId_, stockFormId_, stockFieldId_);
    }
}

// Finds the form and field a quantity field draws its value from. Both results are zeroed first
// and filled only when the source is a form component, so a quantity from elsewhere leaves stock
// tracking off.
void SaleViewFormatter::GetStockField(long quantityFieldId, long& stockFormId, long& stockFieldId) {
    stockFormId = stockFieldId = 0;
    const std::shared_ptr<FormTemplateField> field =
        page_->Visit()->Features()->FormTemplates()->GetFirstDetailField(quantityFieldId);
    if (field && field->SrcFieldComponentId() == FormComponent) {
        stockFormId = field->SrcFieldFeatureid();
        stockFieldId = field->srcFieldId();
    }
}

// Rebuilds the item the visitor has just posted as a document of options and fields, so that
// GetViewHtml can show those choices again in place of the cart's. It returns null unless the
// query string carries this instance's marker, the view is a sale view and the posted instance id
// is above 0.
platform::XmlDocumentPtr SaleViewFormatter::GetPostedItemDom() {
    WqClass& page = *page_;
    // For instance 12 this matches "a=1&svf12r3=u" but not "svf123r1=u", since the "r" must follow
    // the id directly, and not "svf12r3=up", since the value must end after "u". The name is the
    // form id GetViewHtml gives to a record.
    const platform::RegExp posted =
        patterns::MakeRegExp("(?:^|&|\\?)svf" + std::to_string(instanceId_) + "r\\d+=u(?:&|$)");
    if (!posted.Test(page.FullQueryString())) {
        return nullptr;
    }
    if (!view_ || view_->FormTemplateViewTypeAsLong() != FormTemplateSaleView) {
        return nullptr;
    }
    const long postedInstanceId = Common::ToLong(platform::Variant(page.wqRequest("formtemplateinstanceid")), 0);
    if (postedInstanceId <= 0) {
        return nullptr;
    }
    platform::XmlDocumentPtr document = platform::XmlDocument::Create();
    const platform::XmlNodePtr root = document->createElement("FormTemplateInstanceOrderItem");
    root->setAttribute("FormTemplateInstanceId", postedInstanceId);
    root->setAttribute("ParameterString", page.wqRequest("parameterstring"));
    document->appendChild(root);
    const platform::XmlNodePtr options = root->appendChild(document->createElement("OptionFields"));
    const platform::XmlNodePtr fields = root->appendChild(document->createElement("SaleViewFields"));

    const platform::RegExp optionName = patterns::MakeRegExp("^formtemplatefieldid(\\d+)$");
    const platform::RegExp fieldName = patterns::MakeRegExp("^SaleViewField(\\d+)$");
    const platform::asp::RequestCollection& form = page.RequestForm();
    for (const std::string& name : form.Names()) {
        const std::string value = platform::CStr(form.Item(name));
        if (const std::string digits = NameDigits(optionName, name); !digits.empty()) {
            // An option left empty counts as not chosen and is left out, while an empty
            // SaleViewField below is kept as an empty element.
            if (value.empty()) {
                continue;
            }
            // Spaces are taken out of the value, so "4, 7" is stored as "4,7".
            std::string compact = value;
            std::erase(compact, ' ');
            const platform::XmlNodePtr option = options->appendChild(document->createElement("OptionField"));
            option->setAttribute("FormTemplateFieldId", digits);
            option->setAttribute("Value", compact);
        } else if (const std::string fieldDigits = NameDigits(fieldName, name); !fieldDigits.empty()) {
            const platform::XmlNodePtr field = fields->appendChild(document->createElement("SaleViewField"));
            field->setAttribute("FieldId", fieldDigits);
            field->text(value);
        }
    }
    return document;
}

// Gives the quantity of a record that can still be sold: its stock less what carts already hold,
// never below 0. It gives 0 as well when the view tracks no stock or the record names none, so the
// result alone does not tell "sold out" from "not tracked".
long SaleViewFormatter::GetStockLevel(const platform::XmlNode& record) {
    if (stockFormId_ <= 0) {
        return 0;
    }
    const long recordId =
        page::Common::GetReplyId(std::to_string(stockFormId_), record.getAttribute("ParameterString").value_or(""));
    if (recordId <= 0) {
        return 0; // the parameter string names no stock record
    }
    // Several rows can share one stock record; the kept level spares them another count of the
    // carts.
    if (const auto found = stockLevels_.find(recordId); found != stockLevels_.end()) {
        return found->second;
    }
    const platform::XmlNodePtr field =
        TextFormatter::ChildElement(record, "Field", "FieldId", std::to_string(quantityFieldId_));
    long level = field ? Common::ToLong(platform::Variant(field->text()), 0) : 0;
    // With 5 in stock and 7 in carts the difference is -2, which the step below raises to 0. A
    // level already at or below 0 skips the count.
    if (level > 0) {
        level -=
            page_->Visit()->Features()->OrderProcessorFeatures()->GetFormRecordQuantityInCarts(stockFieldId_, recordId);
    }
    level = std::max(0L, level);
    stockLevels_[recordId] = level;
    return level;
}

// Opens the form and a div inside it and leaves both open; GetViewHtml closes them after the
// record's html. It uses formAction_, which GetViewHtml sets before any record is built. The
// parameter string is encoded because it sits in a quoted attribute.
std::string SaleViewFormatter::GetFormStartHtml(const std::string& formId, const std::string& parameterString) const {
    std::string html = "<form id=\"" + formId + "\" method=\"post\" action=\"" + formAction_ +
                       "\" style=\"margin: 0px;\"><div><input type=\"hidden\" name=\"parameterstring\" value=\"" +
                       page_->ScriptingContext()->HTMLEncode(parameterString) +
                       "\" /><input type=\"hidden\" name=\"formtemplateinstanceid\" value=\"" +
                       std::to_string(instanceId_) +
                       "\" /><input type=\"hidden\" name=\"orderitemtype\" value=\"0\" />";
    // Without an edited item the post adds to the basket; with one it names the order item to be
    // modified.
    if (!cartItem_) {
        html += "<input type=\"hidden\" name=\"basketaction\" value=\"add\" />";
    } else {
        html += "<input type=\"hidden\" name=\"basketaction\" value=\"modify\" /><input type=\"hidden\" "
                "name=\"orderitemid\" value=\"" +
                std::to_string(cartItem_->orderItemId()) + "\" />";
    }
    return html;
}

// Builds the html of the whole view and registers its stylesheet, script and onload call with the
// page. All inputs of the output are gathered first, because they also form the memo key; the
// build itself is a lambda that runs either inside the memo or directly. An empty result returns
// "" and registers nothing.
std::string SaleViewFormatter::GetViewHtml(EmbedParam& paramObj) {
    if (!page_ || !templateFeature_ || !outputPage_ || !view_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    WqClass& page = *page_;
    TextFormatter& formatter = page.TextFormatterObject();

    // The view's document is built from its rows on each call: made once here for both readers.
    const platform::XmlDocumentPtr viewDom = view_->GetXmlDom();
    // Must run before GetStockLevel and MemoKey, which both use the ids it sets.
    LoadFieldIds(viewDom);
    const long viewFeatureId = view_->FeatureId();
    // The view's sub-text 1 is the record's text, 2 the out-of-stock text and 3, read later, the
    // text for no records. A missing text counts as id 0 with an empty body.
    const std::shared_ptr<Text> recordText = formatter.GetFeatureText(viewFeatureId, 1);
    const std::shared_ptr<Text> outOfStockText = formatter.GetFeatureText(viewFeatureId, 2);
    const long recordTextId = recordText ? recordText->textId() : 0;
    const long outOfStockTextId = outOfStockText ? outOfStockText->textId() : 0;
    const std::string recordBody = recordText ? recordText->PublishedText() : std::string();
    const std::string outOfStockBody = outOfStockText ? outOfStockText->PublishedText() : std::string();

    std::shared_ptr<Feature> viewFeature = page.Visit()->Features()->GetFeature(viewFeatureId);
    const long styleSheetId = viewFeature->StyleSheetId();
    const std::string ss = std::to_string(styleSheetId);
    const long targetCartId = Common::ToLong(viewFeature->GetSetting("TargetCartId"), 0);
    // A target cart 57 gives "../57/orderprocessor.wq"; with none set the form posts to "#", the
    // current page.
    formAction_ = targetCartId >= 1 ? "../" + std::to_string(targetCartId) + "/orderprocessor.wq" : "#";
    const std::string positivePrefix = Setting(*viewFeature, "PositivePricePrefix");
    const std::string positiveSuffix = Setting(*viewFeature, "PositivePriceSuffix");
    const std::string negativePrefix = Setting(*viewFeature, "NegativePricePrefix");
    const std::string negativeSuffix = Setting(*viewFeature, "NegativePriceSuffix");
    // The settings have been copied into strings and numbers by now, so the feature can be let go
    // before the build.
    viewFeature->ShutDown();
    viewFeature.reset();

    const platform::XmlDocumentPtr postedItemDom = GetPostedItemDom();
    // A posted item wins over the cart's, so the visitor's latest choices are the ones shown.
    const platform::XmlDocumentPtr currentItemDom = postedItemDom ? postedItemDom : cartItemDom_;

    // Captures by reference, so it has to run while this call is still active. Besides the html it
    // decides, in built.keep, whether the result may be used again.
    const auto build = [&]() -> SaleViewMemo::Built {
        SaleViewMemo::Built built;
        // What the page's query tells the page after the view: a build that changes it is not kept.
        const std::string cookieUpdate = outputPage_->CookieUpdate();
        const auto requirements = [this] {
            return std::to_string(outputPage_->CacheRequiresParams()) +
                   std::to_string(outputPage_->CacheRequiresCookies()) +
                   std::to_string(outputPage_->CacheRequiresUserId()) +
                   std::to_string(outputPage_->CacheRequiresAssociateId());
        };
        // Taken before the query runs: a difference at the end means this build changed what the
        // page's own caching must know, and a reused output would not repeat that change.
        const std::string required = requirements();
        std::string priceUpdateScript;
        // Fills priceUpdateScript through its last argument; that script later goes ahead of the
        // records' own scripts.
        const platform::XmlDocumentPtr document = outputPage_->GetExpandedSaleDom3(
            std::to_string(recordTextId) + "," + std::to_string(outOfStockTextId), viewDom, currentItemDom,
            cartItemDom_, positivePrefix, positiveSuffix, negativePrefix, negativeSuffix, priceUpdateScript);

        const platform::XmlNodeList records =
            document ? document->getElementsByTagName("Record") : platform::XmlNodeList();
        std::string html, listenerScripts;
        if (records.length() > 0) {
            const std::shared_ptr<SaleViewTextFormatter> recordFormatter = NewRecordFormatter();
            recordFormatter->Configure(page, *templateFeature_, *outputPage_, currentItemDom, cartItem_,
                                       stockFormId_ > 0 && stockFieldId_ > 0, priceFieldId_, styleSheetId);
            const ShutDownGuard<SaleViewTextFormatter> recordGuard(*recordFormatter);
            const std::shared_ptr<ViewFormatterHelper> grid = formatter.Formatters().NewViewFormatterHelper();
            const ShutDownGuard<ViewFormatterHelper> gridGuard(*grid);
            grid->Configure(page, view_, instance_, paramObj);
            grid->ApplySingleRecordPageInfo(*document);
            // Counts every record from 1, those out of stock included, so the number in a form id
            // is the record's place in the result: the third record of instance 12 is "svf12r3".
            long number = 0;
            for (const platform::XmlNodePtr& record : records) {
                ++number;
                const std::string parameterString = record->getAttribute("ParameterString").value_or("");
                EmbedParam recordParam(parameterString);
                recordParam.ConfigureInstParams(*record);
                const std::string formId = "svf" + std::to_string(instanceId_) + "r" + std::to_string(number);
                const long stockLevel = GetStockLevel(*record);
                recordFormatter->SetNextRecord(record, formId, stockLevel);
                // While a cart item is being edited, a record is never treated as out of stock, so
                // the item's form stays reachable. Otherwise either the options or the stock level
                // can rule it out.
                const bool outOfStock = !cartItem_ && (record->getAttribute("OptionOutOfStock").value_or("") == "1" ||
                                                       !IsInStock(stockLevel));
                ITextFormatter& textFormatter = *recordFormatter;
                std::string recordHtml;
                if (outOfStock) {
                    recordHtml = textFormatter.FormatText(outOfStockTextId, outOfStockBody, recordParam);
                } else {
                    recordHtml = textFormatter.FormatText(recordTextId, recordBody, recordParam);
                    // Read after FormatText has handled this record and before the next one is
                    // set. An out-of-stock record has no form and adds no script.
                    listenerScripts += recordFormatter->ListenerScript();
                    recordHtml = GetFormStartHtml(formId, parameterString) + recordHtml + "</div></form>";
                }
                grid->AddRecordHtml(recordHtml);
            }
            html = grid->GetHtml();
        } else {
            const std::shared_ptr<Text> noRecordsText = formatter.GetFeatureText(viewFeatureId, 3);
            if (noRecordsText) {
                html = formatter.FormatWithStandardFormatter(noRecordsText->textId(), noRecordsText->PublishedText(),
                                                             paramObj);
            }
        }
        // One record sets the page's title and meta texts, none formats the empty text with any tag: neither kept.
        // A query of the visit's associate (a signed cookie the key does not hold) is not kept either.
        built.keep = records.length() >= 2 && outputPage_->CookieUpdate() == cookieUpdate &&
                     requirements() == required && !outputPage_->CacheRequiresAssociateId();
        built.output.html = std::move(html);
        // The price script comes first, then the listeners in record order.
        built.output.onload = priceUpdateScript + listenerScripts;
        return built;
    };

    std::shared_ptr<const SaleViewMemo::Output> output;
    // The memo is used when the current placement is this very instance, nothing was posted for it
    // and MayKeep agrees. A posted item is not part of the key, so it must be kept away from the
    // memo.
    if (SaleViewMemo::Placement* const placement = SaleViewMemo::Placement::Current();
        placement && placement->InstanceId() == instanceId_ && !postedItemDom && MayKeep(recordBody, outOfStockBody)) {
        bool fromMemo = false;
        const std::string wwwroot = page.Visit()->WQPath() + "/wwwroot/";
        // The stylesheet paths travel beside the key because the key itself says nothing of their
        // content.
        output = SaleViewMemo::Instance().Get(
            *placement,
            MemoKey(paramObj, viewDom, recordTextId, recordBody, outOfStockTextId, outOfStockBody, styleSheetId,
                    targetCartId, {positivePrefix, positiveSuffix, negativePrefix, negativeSuffix}),
            {wwwroot + "Query.xsl", wwwroot + "SaleViewPriceUpdaterQuery.xsl"}, build, fromMemo);
    } else {
        // Outside the memo the output is used once, and built.keep plays no part.
        output = std::make_shared<const SaleViewMemo::Output>(build().output);
    }
    if (output->html.empty()) {
        return {};
    }
    // These calls stay outside the build because a result taken from the memo skips the lambda,
    // and the page still needs its stylesheet and scripts.
    page.AddStyleSheet(ss, "");
    page.AddFileLink1("../v/js/formtemplatesaleview/SaleViewInstance.js");
    page.AddOnloadCall(output->onload, "g_oSaleViewUpdater", "");
    return "<div class=\"basefont" + ss + "\">" + output->html + "</div>";
}

// Tells whether the view's output depends on nothing beyond what MemoKey records. A missing
// instance, a search view or any posted form value says no. The instance check also matters to
// MemoKey, which uses the instance without testing it.
bool SaleViewFormatter::MayKeep(const std::string& recordBody, const std::string& outOfStockBody) const {
    if (!instance_ || instanceId_ <= 0 || instance_->SearchView() != 0 || page_->RequestForm().Count() > 0) {
        return false;
    }
    // A surround with a row divider formats a text of its own with any tag.
    if (instance_->SurroundType() == 1 && instance_->Surround() > 0) {
        return false;
    }
    // Only the tags whose output is made of the record, its stock level, the edited item and the key: the sale
    // tags, the sale-view fields and the record's fields without embed settings of their own.
    for (const std::string* body : {&recordBody, &outOfStockBody}) {
        // One unsuitable tag in either text is enough to refuse, even if that text would not be
        // used for the records at hand.
        for (const platform::Match& match : page_->TextFormatterObject().GetEmbedTags(*body)) {
            const long major = Common::ToLong(platform::Variant(match.SubMatchText(0)), -1);
            // A field tag with an embed id in its settings can bring in other content, so it does
            // not count as plain.
            const bool plainField =
                major == TextEmbedQueryField && match.SubMatchText(2).find("[wqEmbedId") == std::string::npos;
            if (major != TextEmbedSaleView && major != TextEmbedSaleViewField && !plainField) {
                return false;
            }
        }
    }
    return true;
}

// Joins everything the output is made from into one string: the request, the visitor, the
// placement, the view with its texts and settings, and the edited item. A new input to the build
// has to be added here as well, or two different outputs would share a key.
std::string SaleViewFormatter::MemoKey(const EmbedParam& paramObj, const platform::XmlDocumentPtr& viewDom,
                                       long recordTextId, const std::string& recordBody, long outOfStockTextId,
                                       const std::string& outOfStockBody, long styleSheetId, long targetCartId,
                                       const std::vector<std::string>& affixes) const {
    WqClass& page = *page_;
    const auto visit = page.Visit();
    std::string key;
    const auto add = [&key](std::string_view part) {
        // The length before each part keeps neighbours apart: "ab" and "c" give "2:ab1:c", while
        // "a" and "bc" give "1:a2:bc". An empty part still leaves "0:".
        key.append(std::to_string(part.size())).append(1, ':').append(part);
    };
    const auto addNumber = [&add](long value) { add(std::to_string(value)); };
    add(visit->WQPath());
    const auto site = visit->Site();
    addNumber(site ? site->SiteId() : 0);
    const auto current = visit->CurrentFeature();
    addNumber(current ? current->FeatureId() : 0);
    add(visit->ServerVariable("URL"));
    add(page.FullQueryString());
    add(page.QueryCookie());
    // Two flags share one part of two characters, such as "10" for the first set and the second
    // not.
    add(std::string{char('0' + page.NoScript()), char('0' + page.IsWebRequest())});
    // Group membership and the webmaster role are held beside the id, so a change of a user's
    // rights leads to a new key.
    if (const auto user = visit->CurrentUser()) {
        addNumber(user->UserId());
        add(user->IsWebmaster() ? "webmaster" : "");
        add(user->AllUserGroups());
    } else {
        add("no user");
    }
    add(paramObj.ParentParamStr());
    add(paramObj.FormRecordParamStr());
    addNumber(instanceId_);
    addNumber(instance_->Cols());
    addNumber(instance_->MinRows());
    add(instance_->Flow());
    // The paging position is part of the key because the same query gives other records on another
    // page.
    addNumber(outputPage_->StartPoint());
    addNumber(outputPage_->PageSize());
    addNumber(view_->FeatureId());
    add(viewDom ? viewDom->xml() : std::string());
    // These are the ids LoadFieldIds found; the stock pair decides whether levels are computed at
    // all.
    addNumber(quantityFieldId_);
    addNumber(priceFieldId_);
    addNumber(stockFormId_);
    addNumber(stockFieldId_);
    addNumber(recordTextId);
    add(recordBody);
    addNumber(outOfStockTextId);
    add(outOfStockBody);
    addNumber(styleSheetId);
    addNumber(targetCartId);
    // The order is fixed by the caller: positive prefix and suffix, then negative prefix and
    // suffix.
    for (const std::string& affix : affixes) {
        add(affix);
    }
    // The quantity is included because the same order item can change it between two requests.
    if (cartItem_) {
        addNumber(cartItem_->orderItemId());
        addNumber(cartItem_->quantity());
    } else {
        add("no item");
    }
    // The whole document is included, since the build passes it to the query; the fixed words mark
    // its absence.
    add(cartItemDom_ ? cartItemDom_->xml() : std::string("no item document"));
    return key;
}

} // namespace wq::page
