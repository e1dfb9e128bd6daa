// The sale view and order item documents: the record document with each record's base price, the options of its
// multi-record-link columns chosen, priced and checked against stock, and, for a sale view, the price-update script
// of the page.
//
// What reaches the script: the stylesheet's own variables, set from the page's settings and the caller's affixes
// (each through Common::JsQuoteEscape), the instance id, invariant prices and option ids; never record text. Ids read
// from the view and cart documents enter XPath only as whole numbers.
#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "core/queries/QueryFld_QOPHlpr.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/LightTree.h"
#include "platform/xml/StylesheetCache.h"

#include <charconv>
#include <functional>
#include <limits>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// A run of digits as a whole number above 0 within 32 bits; nothing for any other text.
std::optional<long> PositiveId(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<long>(value);
}

std::string Attribute(const platform::XmlNodePtr& node, std::string_view name) {
    return node ? node->getAttribute(name).value_or(std::string()) : std::string();
}

long LongAttribute(const platform::XmlNodePtr& node, std::string_view name) {
    return Common::ToLong(platform::Variant(Attribute(node, name)), 0);
}

std::string FieldPath(long queryFieldId) {
    return "Field[@FormTemplateFieldId='" + N(queryFieldId) + "']";
}

std::string OptionFieldPath(long queryFieldId) {
    return "FormTemplateInstanceOrderItem/OptionFields/OptionField[@FormTemplateFieldId='" + N(queryFieldId) + "']";
}

// Embed property types of a query-field embed that the sale view reads.
constexpr long kQueryFieldFormatProperty = 10;
constexpr long kHideIfNoOptionsProperty = 11;

} // namespace

namespace {

// Every Record's BasePrice: the unformatted value of its price field (the first child FieldPath(priceFieldId)
// selects, found by a walk of the record's few children), 0 without one. Whether there is a record.
bool AddBasePrices(platform::XmlDocument& recordDom, long priceFieldId) {
    const auto records = recordDom.selectNodes("FormTemplate/Records/Record");
    const std::string priceId = N(priceFieldId);
    for (const auto& record : records) {
        std::string base;
        for (platform::XmlNodeRef child = record->Ref().firstChild(); child; child = child.nextSibling()) {
            if (child.IsElement("Field") && child.AttributeIs("FormTemplateFieldId", priceId)) {
                base = child.getAttribute("unformatted").value_or(std::string());
                break;
            }
        }
        // a null price (no unformatted value) counts as 0
        record->setAttribute("BasePrice", base.empty() ? std::string("0") : base);
    }
    return records.length() > 0;
}

// The multi-record-link columns of the first field group: those whose options the sale document chooses, prices
// and checks against stock.
std::vector<std::shared_ptr<FormTemplateField>> OptionColumns(QueryOutputPage& page) {
    std::vector<std::shared_ptr<FormTemplateField>> columns;
    auto first = page.GetFirstFieldGroupDetail();
    auto fields = first ? first->Fields() : nullptr;
    for (const auto& column : fields ? fields->Items() : std::vector<std::shared_ptr<FormTemplateField>>{}) {
        if (column->PrimitiveType() == DataFeedMultiRecordLinkPrimitive) {
            columns.push_back(column);
        }
    }
    return columns;
}

} // namespace

platform::Currency QueryOutputPage::OptionPrice(const platform::XmlNodePtr& option) {
    const std::string price = Attribute(option, "Price");
    if (price.empty()) {
        return platform::Currency();
    }
    return Utility()->GetVisit()->Utilities()->GetCurrFromUsStr(price);
}

platform::XmlDocumentPtr QueryOutputPage::GetSaleRecordsDom(const platform::XmlDocumentPtr& viewDom,
                                                            const platform::XmlDocumentPtr& cartItemDom,
                                                            const platform::XmlDocumentPtr& ignoreQuantityDom,
                                                            bool orderItem) {
    const long priceFieldId = viewDom ? LongAttribute(viewDom->documentElement(), "PriceFormTemplateFieldId") : 0;
    auto recordDom = GetRecordsDom(N(priceFieldId), orderItem ? 1 : 0);
    if (!AddBasePrices(*recordDom, priceFieldId)) {
        return recordDom;
    }
    for (const auto& column : OptionColumns(*this)) {
        auto helper = column->GetQOPHlpr(*this);
        auto hasFormat = [&](std::initializer_list<long> formats) {
            for (long format : formats) {
                if (helper->HasEmbedWithValue(kQueryFieldFormatProperty, platform::Variant(format))) {
                    return true;
                }
            }
            return false;
        };
        bool hasOptionInput = false, allowNoOptions = false, multiple = false;
        if (column->FormDataType() == "productfamily" && !column->SrcFieldMultipleSaleViewOption()) {
            hasOptionInput = hasFormat({3, 4, 5});
            allowNoOptions = !hasOptionInput;
            multiple = false;
        } else if (column->FormDataType() == "productfamily") {
            hasOptionInput = hasFormat({1, 2});
            allowNoOptions = true;
            multiple = true;
        } else {
            hasOptionInput = hasFormat({1, 2, 3, 4, 5});
            allowNoOptions = !helper->HasEmbedWithValue(kHideIfNoOptionsProperty, platform::Variant(true));
            multiple = hasFormat({1, 2});
        }
        ApplyRecordLinkOptions(*recordDom, cartItemDom, ignoreQuantityDom, *column, priceFieldId, multiple, orderItem,
                               allowNoOptions, hasOptionInput);
    }
    return recordDom;
}

void QueryOutputPage::ApplyRecordLinkOptions(platform::XmlDocument& recordDom,
                                             const platform::XmlDocumentPtr& cartItemDom,
                                             const platform::XmlDocumentPtr& ignoreQuantityDom,
                                             FormTemplateField& column, long priceFieldId, bool multiple,
                                             bool orderItem, bool allowNoOptions, bool hasOptionInput) {
    const long queryFieldId = column.QueryFieldId();
    std::vector<std::string> chosen;
    std::string cartParams;
    if (cartItemDom) {
        cartParams = Attribute(cartItemDom->documentElement(), "ParameterString");
        const std::string value = Attribute(cartItemDom->selectSingleNode(OptionFieldPath(queryFieldId)), "Value");
        if (!value.empty()) {
            chosen = platform::Split(value, ",");
        }
    }
    auto utilities = Utility()->GetVisit()->Utilities();
    for (const auto& field : recordDom.selectNodes("FormTemplate/Records/Record/" + FieldPath(queryFieldId))) {
        auto record = field->parentNode();
        if (cartItemDom && cartParams == Attribute(record, "ParameterString")) {
            // The cart item's own record: exactly its chosen options.
            for (const auto& option : field->selectNodes("FormLink[@Selected='1']")) {
                option->setAttribute("Selected", "0");
            }
            if (!chosen.empty()) {
                SelectOptionsByValues(*field, chosen);
            }
            if (ignoreQuantityDom) {
                for (const auto& ignored : ignoreQuantityDom->selectNodes(OptionFieldPath(queryFieldId) + "/Option")) {
                    if (const auto id = PositiveId(Attribute(ignored, "RecordId"))) {
                        for (const auto& option : field->selectNodes("FormLink[@RecordId='" + N(*id) + "']")) {
                            option->setAttribute("IgnoreQuantity", 1L);
                        }
                    }
                }
            }
        } else if (!multiple) {
            const auto selected = field->selectNodes("FormLink[@Selected='1']");
            if (selected.length() == 0) {
                if (auto firstOption = field->selectSingleNode("FormLink[1]")) {
                    firstOption->setAttribute("Selected", 1L);
                }
            }
            for (long i = 1; i < selected.length(); ++i) {
                selected.item(i)->setAttribute("Selected", "0");
            }
        }
        // Stock: what unexpired baskets hold is no longer on offer.
        const long quantityFieldId = LongAttribute(field, "TargetFormQuantityFieldId");
        if (quantityFieldId > 0) {
            auto shop = Utility()->Features()->OrderProcessorFeatures();
            RequireBuilt(*shop, "OrderProcessorFeatures", "GetFormRecordQuantityInCarts");
            const auto options = field->selectNodes("FormLink");
            for (long i = options.length() - 1; i >= 0; --i) {
                const auto option = options.item(i);
                const long quantity = LongAttribute(option, "Quantity");
                bool remove = quantity <= 0;
                if (Attribute(option, "IgnoreQuantity") == "1") {
                    remove = false;
                } else if (quantity > 0) {
                    const long inCarts =
                        shop->GetFormRecordQuantityInCarts(quantityFieldId, LongAttribute(option, "RecordId"));
                    remove = quantity - inCarts < 1;
                }
                if (!remove) {
                    continue;
                }
                const bool wasSelected = Attribute(option, "Selected") == "1";
                field->removeChild(option);
                if (wasSelected) {
                    if (auto firstOption = field->selectSingleNode("FormLink[1]")) {
                        firstOption->setAttribute("Selected", 1L);
                    }
                }
            }
        }
        const auto options = field->selectNodes("FormLink");
        if (options.length() > 0) {
            platform::Currency base;
            if (!multiple) {
                if (auto selected = field->selectSingleNode("FormLink[@Selected='1']")) {
                    base = OptionPrice(selected);
                }
            }
            platform::Currency sum;
            for (const auto& option : options) {
                const platform::Currency price = OptionPrice(option);
                const bool selected = Attribute(option, "Selected") == "1";
                if (selected) {
                    sum = sum + price;
                }
                if (!multiple) {
                    option->setAttribute("Price", utilities->GetUsCurrStr(price - base));
                } else if (selected) {
                    option->setAttribute("Price", utilities->GetUsCurrStr(platform::Currency() - price));
                }
                option->setAttribute("BasePrice", utilities->GetUsCurrStr(price));
            }
            if (hasOptionInput && sum != platform::Currency()) {
                AddToRecordPrice(*field, priceFieldId, sum, orderItem);
            }
        } else if (!allowNoOptions) {
            record->setAttribute("OptionOutOfStock", 1L);
        }
    }
}

void QueryOutputPage::SelectOptionsByValues(platform::XmlNode& fieldElement, const std::vector<std::string>& values) {
    for (const std::string& value : values) {
        const std::size_t underscore = value.find('_');
        if (underscore == std::string::npos) {
            continue;
        }
        const auto form = PositiveId(std::string_view(value).substr(0, underscore));
        const auto record = PositiveId(std::string_view(value).substr(underscore + 1));
        if (!form || !record) {
            continue;
        }
        for (const auto& option :
             fieldElement.selectNodes("FormLink[@FormId='" + N(*form) + "' and @RecordId='" + N(*record) + "']")) {
            option->setAttribute("Selected", 1L);
        }
    }
}

void QueryOutputPage::AddToRecordPrice(platform::XmlNode& fieldElement, long priceFieldId, platform::Currency amount,
                                       bool orderItem) {
    auto record = fieldElement.parentNode();
    auto price = record ? record->selectSingleNode(FieldPath(priceFieldId)) : nullptr;
    if (!price) {
        return;
    }
    auto utilities = Utility()->GetVisit()->Utilities();
    const std::string unformatted = Attribute(price, "unformatted");
    const platform::Currency newPrice =
        (unformatted.empty() ? platform::Currency() : utilities->GetCurrFromUsStr(unformatted)) + amount;
    const std::string invariant = utilities->GetUsCurrStr(newPrice);
    price->setAttribute("unformatted", invariant);
    auto column = orderItem ? nullptr : GetFirstTableGroupField(priceFieldId);
    if (!column) {
        price->text(invariant);
        return;
    }
    const auto format =
        static_cast<NumericFormatTypeEnum>(Common::ToLong(platform::Variant(column->FormatString()), 0));
    price->text(column->Prefix() + utilities->FormatCurrency(newPrice, format) + column->Suffix());
}

void QueryOutputPage::SetXslVariable(const platform::XmlNodePtr& templateElement, std::string_view name,
                                     std::string_view value, std::string_view stylesheetName) {
    const std::string path = "xsl:variable[@name='" + std::string(name) + "']";
    auto variable = templateElement ? templateElement->selectSingleNode(path) : nullptr;
    if (!variable) {
        throw Error(ErrorNumber::InvalidProcedureCall, "QueryOutputPage",
                    "The stylesheet " + std::string(stylesheetName) + " has no " + path);
    }
    variable->text(value);
}

platform::XmlDocumentPtr QueryOutputPage::GetExpandedSaleDom3(
    std::string_view textIds, const platform::XmlDocumentPtr& viewDom, const platform::XmlDocumentPtr& cartItemDom,
    const platform::XmlDocumentPtr& ignoreQuantityDom, std::string_view positivePrefix, std::string_view positiveSuffix,
    std::string_view negativePrefix, std::string_view negativeSuffix, std::string& priceUpdateScript) {
    TextIds(textIds);
    // The record document first, as ever. Without option columns it is the light tree's with the base prices added,
    // which depend on the tree and the price field alone: the outputs below are kept under both, and the document is
    // made only where they are not. Otherwise it is the whole sale document, whose digest is taken once for both.
    const long priceFieldId = viewDom ? LongAttribute(viewDom->documentElement(), "PriceFormTemplateFieldId") : 0;
    std::string digest;
    std::function<platform::XmlDocumentPtr()> source;
    platform::XmlDocumentPtr recordDom;
    platform::LightTree tree;
    if (OptionColumns(*this).empty()) {
        recordDom = BuildRecordDocument(N(priceFieldId), 0, tree);
        if (!recordDom) {
            digest = platform::StylesheetCache::TreeDigest(tree, "BasePrice " + N(priceFieldId));
            source = [&] {
                if (!recordDom) {
                    recordDom = tree.ToDocument();
                    AddBasePrices(*recordDom, priceFieldId);
                }
                return recordDom;
            };
        } else {
            AddBasePrices(*recordDom, priceFieldId);
        }
    } else {
        recordDom = GetSaleRecordsDom(viewDom, cartItemDom, ignoreQuantityDom, false);
    }
    // The affixes become text nodes of the view, and string literals of the update script (escaped for it).
    auto setAffixes = [&](const platform::XmlNodePtr& node, std::string_view stylesheetName, bool forScript) {
        auto affix = [&](std::string_view text) { return forScript ? Common::JsQuoteEscape(text) : std::string(text); };
        SetXslVariable(node, "PositivePrefix", " " + affix(positivePrefix) + " ", stylesheetName);
        SetXslVariable(node, "PositiveSuffix", affix(positiveSuffix), stylesheetName);
        SetXslVariable(node, "NegativePrefix", " " + affix(negativePrefix) + " ", stylesheetName);
        SetXslVariable(node, "NegativeSuffix", affix(negativeSuffix), stylesheetName);
    };

    // The query's stylesheet with the affixes in its price template, compiled once for the query's additions and
    // these affixes (kept as the list view's is).
    std::string affixKey;
    for (const std::string_view affix : {positivePrefix, positiveSuffix, negativePrefix, negativeSuffix}) {
        affixKey.append(std::to_string(affix.size())).append(1, ' ').append(affix);
    }
    const auto compiled = GetCompiledQueryXsl(affixKey, [&](platform::XmlDocument& stylesheet) {
        const std::string pricePath = "//xsl:template[@name='ProcessRL_Price']";
        auto priceTemplate = stylesheet.selectSingleNode(pricePath);
        if (!priceTemplate) {
            throw Error(ErrorNumber::InvalidProcedureCall, "QueryOutputPage",
                        "The stylesheet Query.xsl has no " + pricePath);
        }
        setAffixes(priceTemplate, "Query.xsl", false);
    });

    // The updater with this view's variables set, compiled once for the instance, the price column's format and
    // affixes and the view's affixes (its key holds every value set), so that a request neither copies nor changes
    // nor compiles it.
    static constexpr std::string_view kUpdater = "SaleViewPriceUpdaterQuery.xsl";
    std::vector<std::pair<std::string_view, std::string>> variables = {{"InstanceId", N(instanceId_)}};
    if (auto price = GetFirstTableGroupField(priceFieldId)) {
        variables.emplace_back("NumericFormatType", N(Common::ToLong(platform::Variant(price->FormatString()), 0)));
        variables.emplace_back("PricePrefix", Common::JsQuoteEscape(price->Prefix()));
        variables.emplace_back("PriceSuffix", Common::JsQuoteEscape(price->Suffix()));
    }
    std::string updaterKey;
    for (const auto& [name, value] : variables) {
        updaterKey.append(name).append(1, ' ').append(std::to_string(value.size())).append(1, ' ').append(value);
    }
    updaterKey.append(1, '\0').append(affixKey);
    auto& stylesheets = platform::StylesheetCache::Instance();
    const auto updater = stylesheets.CompileExtended(
        Utility()->GetVisit()->WQPath() + "/wwwroot/" + std::string(kUpdater), updaterKey,
        [&](platform::XmlDocument& stylesheet) {
            const std::string recordPath = "//xsl:template[@match='Record']";
            auto recordTemplate = stylesheet.selectSingleNode(recordPath);
            if (!recordTemplate) {
                throw Error(ErrorNumber::InvalidProcedureCall, "QueryOutputPage",
                            "The stylesheet " + std::string(kUpdater) + " has no " + recordPath);
            }
            for (const auto& [name, value] : variables) {
                SetXslVariable(recordTemplate, name, value, kUpdater);
            }
            setAffixes(recordTemplate, kUpdater, true);
        });
    // Both outputs depend on the record document alone: the same records under the same stylesheets are answered
    // with the outputs kept for them (the script first: the view's transform may take the source as its output).
    if (!source) {
        digest = platform::StylesheetCache::SourceDigest(*recordDom);
        source = [&] { return recordDom; };
    }
    std::string script = stylesheets.TransformToText(updater, source, digest);
    std::erase_if(script, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    auto result = stylesheets.TransformToRead(compiled, source, digest);
    priceUpdateScript = std::move(script);
    return result;
}

platform::XmlDocumentPtr QueryOutputPage::GetOrderItemDom2(long viewFeatureId, const platform::XmlDocumentPtr& viewDom,
                                                           const platform::XmlDocumentPtr& cartItemDom) {
    auto text = Utility()->Features()->Texts()->GetTextByFeatureId(viewFeatureId, 1);
    TextIds(text ? N(text->textId()) : std::string());
    userGroupAsName_ = false;
    auto recordDom = GetSaleRecordsDom(viewDom, cartItemDom, cartItemDom, true);
    auto stylesheet = GetOrderItemXslDom(viewFeatureId);
    // The transform's text is read back as UTF-8 whatever its output declares.
    const std::string output = recordDom->transformNode(stylesheet);
    if (!recordDom->loadXML(output)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "QueryOutputPage",
                    "The order item document of the view " + N(viewFeatureId) +
                        " does not parse: " + recordDom->parseError().reason);
    }
    return recordDom;
}

} // namespace wq
