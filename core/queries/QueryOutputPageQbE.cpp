// Query by example: the conditions a search form's values (posted, or carried in the query string of a link) put on
// the columns of a placement whose search view is the query-by-example view, the template text whose search-form
// embeds shape them, and the visitor's order ids from the signed order cookies.
//
// Values reach SQL only through the primitive type's own check: whole numbers through Common.CleanIdList, record
// links as "<form id>:<record ids>" items of whole numbers, everything else through ValidateCriteriaValue and then
// Utilities.BuildSqlCondition or CombineConditions; operators come only from QbERequestCriteria's closed list.
#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/feeds/ExternalLookup.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/QbERequestCriteria.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/SignedCookies.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/texts/Text.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "platform/asp/RequestCollection.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// A run of digits as a whole number within 32 bits; nothing for any other text.
std::optional<long> Digits(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // The wider type lets a number just above the limit be read and then refused: 2147483647
    // passes, 2147483648 does not. Longer runs that overflow even this type are reported by
    // from_chars.
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<long>(value);
}

// An embed property that a check box of the embed editor set.
bool IsTrueProperty(const platform::Dictionary& properties, long type) {
    const platform::Variant* value = properties.Lookup(platform::Variant(type));
    if (!value || value->IsEmpty() || value->IsNull()) {
        return false;
    }
    if (value->Type() == platform::VarType::Boolean) {
        return value->AsBoolean();
    }
    if (value->IsNumber()) {
        return platform::CDbl(*value) != 0;
    }
    // Properties stored as text count as set for "true" in any case, "-1" or "1".
    const std::string text = platform::LCase(platform::CStr(*value));
    return text == "true" || text == "-1" || text == "1";
}

// A missing, empty or Null property reads as an empty text, so callers need only one test for "not
// set".
std::string PropertyText(const platform::Dictionary& properties, long type) {
    const platform::Variant* value = properties.Lookup(platform::Variant(type));
    return value && !value->IsEmpty() && !value->IsNull() ? platform::CStr(*value) : std::string();
}

} // namespace

// The text is read once and kept. If none was found, the next call asks again.
std::shared_ptr<Text> QueryOutputPage::GetTemplateText() {
    if (!text_) {
        text_ = Utility()->Features()->Texts()->GetTextByFeatureId(templateId_, 2);
    }
    return text_;
}

// Builds the condition of one column from the current request. Criteria are collected as "AND a
// AND b ", and the first four characters are cut at the end, so the caller adds its own " AND ". A
// date column without criteria falls back to its start and finish fields. An empty result means
// the column sets no limit.
std::string QueryOutputPage::GetQbEFieldSql(FormTemplateField& column, std::string_view displayExpression) {
    const std::string name = "Field_" + N(column.QueryFieldId());
    auto utilities = Utility()->GetVisit()->Utilities();
    std::string conditions;
    std::vector<QbERequestCriteria> criteria;
    if (column.FormDataType() == "username") {
        // The user name shown, not the user id stored.
        criteria = GetQbERequestCriteriaColl(column, name, DataFeedStringPrimitive);
        for (const QbERequestCriteria& criterion : criteria) {
            const std::vector<std::string> texts = criterion.Values();
            platform::VariantArray values(texts.begin(), texts.end());
            const std::string condition = utilities->BuildSqlCondition(
                displayExpression, DataFeedStringPrimitive, criterion.Operator(), platform::Variant(values), "");
            if (!condition.empty()) {
                conditions += "AND " + condition + " ";
            }
        }
    } else {
        // Type 0 tells the collector to use the column's own primitive type.
        criteria = GetQbERequestCriteriaColl(column, name, 0);
        const long kind = column.PrimitiveType();
        for (const QbERequestCriteria& criterion : criteria) {
            // Values of the record link types are "<form id>:<record ids>" items and need their
            // own SQL builder; other types compare the source column directly.
            const std::string condition =
                kind == DataFeedSingleRecordLinkPrimitive || kind == DataFeedMultiRecordLinkPrimitive
                    ? GetFormLinkCriteriaSql(column, criterion.Operator(), criterion.Values())
                    : GetFieldCriteriaSql(column, criterion.Operator(), criterion.Values());
            if (!condition.empty()) {
                conditions += "AND " + condition + " ";
            }
        }
    }
    // Once the request held a usable value for the column, the range fields are not consulted,
    // even if no condition came out of it. The criteria also go to the column's external lookup,
    // if it has one.
    if (!criteria.empty()) {
        for (const QbERequestCriteria& criterion : criteria) {
            AddQbEExternalLookupParams(column, criterion.Operator(), criterion.Values());
        }
        return conditions.size() > 4 ? conditions.substr(4) : std::string();
    }
    if (column.PrimitiveType() != DataFeedDatePrimitive) {
        return {};
    }
    // A date column may be given a range by the start and finish fields of a search form instead.
    DateRangeTexts range;
    try {
        range = utilities->GetDateFromRequest(name + "start", name + "finish");
    } catch (const Error&) {
        // a date the request cannot make (a year below 100) sets no bound
        return {};
    }
    // Each bound is used only if its text is a date, so a range with one usable end becomes an
    // open range.
    const bool hasStart = !range.fromText.empty() && platform::IsDate(platform::Variant(range.fromText));
    const bool hasFinish = !range.toText.empty() && platform::IsDate(platform::Variant(range.toText));
    const std::string col = column.GetSrcColumnSql(true);
    const std::string start = hasStart ? Common::SqlDateTime(platform::Variant(range.fromText)) : std::string();
    const std::string finish = hasFinish ? Common::SqlDateTime(platform::Variant(range.toText)) : std::string();
    if (hasStart && hasFinish) {
        // BETWEEN includes both ends, which matches the >= and <= of the one-sided ranges below.
        return col + " BETWEEN '" + start + "' AND '" + finish + "'";
    }
    if (hasStart) {
        return col + " >= '" + start + "' ";
    }
    if (hasFinish) {
        return col + " <= '" + finish + "' ";
    }
    return {};
}

// Makes one criterion for each request key that belongs to the column: "Field_12", or
// "Field_12_34" where 34 is the id of a search-form embed. Keys whose values all fail their check
// yield none. Besides returning the criteria, reading the values can extend qbeString_.
std::vector<QbERequestCriteria>
QueryOutputPage::GetQbERequestCriteriaColl(FormTemplateField& column, std::string_view paramName, long primitiveType) {
    std::vector<QbERequestCriteria> result;
    const long type = primitiveType != 0 ? primitiveType : column.PrimitiveType();
    platform::asp::ScriptingContext* context = Utility()->ScriptingContext();
    if (!context) {
        // background work has no request to read
        return result;
    }
    auto& request = context->Request();
    const platform::Variant method = request.ServerVariables().Item("REQUEST_METHOD");
    // Only one source is read: the form for a POST, the query string for any other method or when
    // the method is not known.
    const bool isPost = !method.IsEmpty() && platform::CStr(method) == "POST";
    const platform::asp::RequestCollection& collection = isPost ? request.Form() : request.QueryString();
    platform::RegExp pattern;
    // Both ends are anchored, so "Field_120" is not taken for field 12, and "Field_12start" is
    // left to the date range.
    pattern.Pattern("^" + std::string(paramName) + "(?:_(\\d+))?$");
    for (const std::string& key : collection.Names()) {
        const auto matches = pattern.Execute(key);
        if (matches.Count() == 0) {
            continue;
        }
        const std::string& suffix = matches.Item(0).SubMatchText(0);
        long embedId = 0;
        if (!suffix.empty()) {
            const auto id = Digits(suffix);
            if (!id) {
                // an embed id no embed can have
                continue;
            }
            embedId = *id;
        }
        std::vector<std::string> values = GetQbERequestValues(collection, column, key, type);
        if (values.empty()) {
            continue;
        }
        QbERequestCriteria criterion;
        // The type is set first because ApplyQbEEmbedSettings reads it to decide whether the
        // settings apply.
        criterion.Configure(type);
        criterion.Values(std::move(values));
        // A key without an embed id can still belong to an embed with settings, so the template
        // text is searched for one. Only text columns need this, since the settings change nothing
        // for other types.
        if (suffix.empty() && type == DataFeedStringPrimitive) {
            embedId = GetQbEFieldEmbedId(column.QueryFieldId());
        }
        if (embedId > 0) {
            // Comes after the values are stored, because the settings rewrite them in place.
            ApplyQbEEmbedSettings(embedId, criterion);
        }
        result.push_back(std::move(criterion));
    }
    return result;
}

// Returns the checked values of one key in the shape its type needs: a single comma-separated id
// list for whole numbers, "<form id>:<record ids>" items for record links, and one normalised
// entry per value for the rest.
std::vector<std::string> QueryOutputPage::GetQbERequestValues(const platform::asp::RequestCollection& collection,
                                                              FormTemplateField& column, std::string_view key,
                                                              long primitiveType) {
    const std::vector<std::string>& requestValues = collection.Values(key);
    // This runs before any check, so the link string also carries values that are dropped further
    // down.
    if (addCriteriaToLinks_) {
        // The key as the request gave it, so that a link carrying the string repeats the search.
        for (const std::string& value : requestValues) {
            qbeString_ += std::string(key) + "=" + Common::UrlEncode(value) + "&";
        }
    }
    std::vector<std::string> values;
    if (primitiveType == DataFeedLongPrimitive) {
        std::string joined;
        for (std::size_t i = 0; i < requestValues.size(); ++i) {
            joined += (i == 0 ? "" : ",") + requestValues[i];
        }
        std::string cleaned = Common::CleanIdList(joined);
        if (!cleaned.empty()) {
            values.push_back(std::move(cleaned));
        }
        return values;
    }
    if (primitiveType == DataFeedSingleRecordLinkPrimitive || primitiveType == DataFeedMultiRecordLinkPrimitive) {
        std::string joined;
        for (const std::string& value : requestValues) {
            if (!value.empty()) {
                joined += (joined.empty() ? "" : ",") + value;
            }
        }
        return joined.empty() ? values : GetRecordLinkIdArr(column, joined);
    }
    for (const std::string& value : requestValues) {
        std::string normalised;
        // Empty inputs are skipped, so a search field left blank puts no condition on the column.
        if (!value.empty() && ValidateCriteriaValue(value, primitiveType, normalised)) {
            values.push_back(std::move(normalised));
        }
    }
    return values;
}

// Finds the id of the embed that holds the settings of a column's search field, or 0 if there is
// none. The ":" or "/" required after the field id keeps field 1 from matching the embed of field
// 12. A plain embed is tested first and wins when the text has both kinds; among marked embeds the
// first counts.
long QueryOutputPage::GetQbEFieldEmbedId(long queryFieldId) {
    auto text = GetTemplateText();
    if (!text) {
        return 0;
    }
    const std::string body = text->PublishedText();
    const std::string tag = "Embed\\.17\\." + N(queryFieldId);
    platform::RegExp plain;
    plain.Pattern(tag + "\\:");
    if (plain.Test(body)) {
        // the column's search field placed without settings of its own
        return 0;
    }
    platform::RegExp marked;
    marked.Pattern(tag + "/" + TextEmbeds::GetEmbedMarkerExp());
    const auto matches = marked.Execute(body);
    if (matches.Count() == 0) {
        return 0;
    }
    return Digits(matches.Item(0).SubMatchText(0)).value_or(0);
}

// Applies the operator and the value changes of one embed to a text criterion; other types keep
// what they have. Without an operator property "=" is used. With upper case and blank removal both
// set, "ab c" becomes "ABC".
void QueryOutputPage::ApplyQbEEmbedSettings(long embedId, QbERequestCriteria& criterion) {
    auto text = GetTemplateText();
    const platform::Dictionary properties =
        Utility()->Features()->Texts()->TextEmbeds()->GetEmbedPropertyDict(embedId, text ? text->textId() : 0);
    if (criterion.CriteriaType() != DataFeedStringPrimitive) {
        return;
    }
    const std::string op = PropertyText(properties, 3);
    criterion.Operator(op.empty() ? std::string_view("=") : std::string_view(op));
    const bool upperCase = IsTrueProperty(properties, 1);
    const bool removeBlanks = IsTrueProperty(properties, 2);
    // Reads from a copy, because SetValue changes the criterion during the loop.
    const std::vector<std::string> values = criterion.Values();
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string value = values[i];
        if (upperCase) {
            value = platform::UCase(value);
        }
        if (removeBlanks) {
            // Only the space character is removed, at any position in the value; tabs and other
            // white space stay.
            value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
        }
        criterion.SetValue(i, value);
    }
}

void QueryOutputPage::AddQbEExternalLookupParams(FormTemplateField& column, std::string_view op,
                                                 const std::vector<std::string>& values) {
    if (column.ProxyFieldId() <= 0) {
        return;
    }
    auto lookup = GetExternalLookup(column.queryTableId());
    if (!lookup) {
        return;
    }
    // Each value whole: joined with commas, a value holding one would split.
    lookup->AddRequestParamValues(column.ProxyFieldId(), op, values);
}

// Groups the items by form: "5_10, 7_3,5_11" gives "5:10,11" and "7:3". Items without an
// underscore, with anything but digits on either side, or with a zero id are dropped. Repeated
// records are kept, so "5_10,5_10" gives "5:10,10".
std::vector<std::string> QueryOutputPage::GetRecordLinkIdArr(FormTemplateField& column, std::string_view valueList) {
    (void)column;
    // "<form id>_<record id>" values, grouped by form in the order the forms first appear
    std::vector<std::pair<long, std::string>> byForm;
    std::size_t at = 0;
    while (at <= valueList.size()) {
        // The last item has no comma after it; min turns the failed search into the end of the
        // text, and the next start then lies beyond it and ends the loop.
        const std::size_t end = std::min(valueList.find(',', at), valueList.size());
        std::string_view item = valueList.substr(at, end - at);
        while (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        while (!item.empty() && item.back() == ' ') {
            item.remove_suffix(1);
        }
        const std::size_t underscore = item.find('_');
        if (underscore != std::string_view::npos) {
            const auto form = Digits(item.substr(0, underscore));
            const auto record = Digits(item.substr(underscore + 1));
            if (form && record && *form > 0 && *record > 0) {
                auto found =
                    std::find_if(byForm.begin(), byForm.end(), [&](const auto& e) { return e.first == *form; });
                if (found == byForm.end()) {
                    byForm.emplace_back(*form, N(*record));
                } else {
                    found->second += "," + N(*record);
                }
            }
        }
        at = end + 1;
    }
    std::vector<std::string> items;
    for (const auto& [form, ids] : byForm) {
        items.push_back(N(form) + ":" + ids);
    }
    return items;
}

// Compares the stored source column, not the displayed expression. An empty value list sets no
// condition.
std::string QueryOutputPage::GetFieldCriteriaSql(FormTemplateField& column, std::string_view op,
                                                 const std::vector<std::string>& values) {
    if (values.empty()) {
        return {};
    }
    return ValuesSqlCondition(column.GetSrcColumnSql(true), column.PrimitiveType(), op, values, "");
}

// Returns the visitor's order ids as a list such as "12,15", or an empty text outside a web
// request or without a site.
std::string QueryOutputPage::GetCookieOrderIdList() {
    if (!Utility()->IsWebRequest()) {
        return {};
    }
    platform::asp::ScriptingContext* context = Utility()->ScriptingContext();
    auto site = Utility()->GetVisit()->Site();
    if (!context || !site) {
        return {};
    }
    const platform::asp::RequestCollection& cookies = context->Request().Cookies();
    platform::RegExp pattern;
    // The site id in the name limits the list to this site's cookies. The second number only has
    // to be present; the order id comes from the cookie's value.
    pattern.Pattern("^" + N(site->SiteId()) + "\\-\\d+\\-orderid$");
    std::string list;
    for (const std::string& name : cookies.Names()) {
        if (!pattern.Test(name)) {
            continue;
        }
        // Only an order cookie this installation signed names the visitor's order.
        const long orderId = Common::ToLong(platform::Variant(SignedCookies::Read(cookies, name)), 0);
        // A value that does not convert to a number becomes 0 and is skipped here.
        if (orderId > 0) {
            list += "," + N(orderId);
        }
    }
    return list.empty() ? list : list.substr(1);
}

} // namespace wq
