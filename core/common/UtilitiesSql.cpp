// WHERE-clause fragments for query definitions, data feeds and lookups: one field against a
// list of values (date fields whole or by date parts) and record-link conditions. Values reach
// the SQL only as escaped literals or as numbers in invariant form; the operator comes from a
// fixed list, since stored query definitions are edited by site owners.

#include "core/common/Utilities.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <array>
#include <string>

namespace wq {

using platform::Variant;

namespace {

using patterns::MakeRegExp;

bool IsInvariantNumber(std::string_view text) {
    thread_local const platform::RegExp pattern = MakeRegExp(R"(^-?\d+(?:\.\d+)?$)");
    return pattern.Test(text);
}

bool IsWholeNumber(std::string_view text) {
    thread_local const platform::RegExp pattern = MakeRegExp(R"(^-?\d+$)");
    return pattern.Test(text);
}

std::string Quoted(const Variant& value) {
    return "'" + Common::SqlEscape(value) + "'";
}

// A value as the text a LIKE test looks for (Null: the empty text).
std::string LikeText(const Variant& value) {
    return value.IsNull() ? std::string() : platform::CStr(value);
}

// The operator in its canonical form (words upper case, single blanks); raises 5 for any
// operator outside the list.
std::string CheckedOperator(std::string_view op, bool allowText) {
    std::string canonical;
    for (const std::string& word : platform::Split(platform::Trim(op), " "))
        if (!word.empty())
            canonical += (canonical.empty() ? "" : " ") + platform::UCase(word);
    static constexpr std::array<std::string_view, 6> comparisons = {"=", "<>", "<", "<=", ">", ">="};
    static constexpr std::array<std::string_view, 3> textOperators = {"LIKE", "NOT LIKE", "REGEXP"};
    for (std::string_view allowed : comparisons)
        if (canonical == allowed)
            return canonical;
    if (allowText)
        for (std::string_view allowed : textOperators)
            if (canonical == allowed)
                return canonical;
    throw Error(ErrorNumber::InvalidProcedureCall, "Utilities",
                "Invalid comparison operator \"" + std::string(op) + "\" in a query condition");
}

std::string WrapDatePart(std::string_view fieldExpr, long part) {
    static constexpr std::array<std::string_view, 7> functions = {"",     "YEAR",   "MONTH", "DAY",
                                                                  "HOUR", "MINUTE", "SECOND"};
    if (part < 1 || part > 6)
        return std::string(fieldExpr);
    return std::string(functions[static_cast<std::size_t>(part)]) + "(" + std::string(fieldExpr) + ")";
}

} // namespace

std::vector<long> Utilities::GetDatePartList(DataFeedPrimitiveType kind, std::string_view mask) const {
    thread_local const platform::RegExp pattern = MakeRegExp(R"(^([01])-([01])-([01]) ([01]):([01]):([01])$)");
    if (kind == DataFeedDatePrimitive && !mask.empty() && mask != "1-1-1 1:1:1" && mask != "0-0-0 0:0:0") {
        const auto matches = pattern.Execute(mask);
        if (matches.Count() > 0) {
            std::vector<long> parts;
            for (long i = 0; i < 6; ++i)
                if (matches.Item(0).SubMatchText(i) == "1")
                    parts.push_back(i + 1);
            return parts;
        }
    }
    return {0};
}

std::string Utilities::FormatSqlConditionValue(DataFeedPrimitiveType kind, long part, const Variant& value) const {
    switch (kind) {
    case DataFeedStringPrimitive:
        return Quoted(value);
    case DataFeedDatePrimitive: {
        // A date part given as a whole number ("2010" for the year) is that part itself.
        if (part >= 1 && part <= 6 && !value.IsNull()) {
            const std::string text = platform::CStr(value);
            if (IsWholeNumber(text))
                return text;
        }
        const platform::Date date = platform::CDate(value);
        switch (part) {
        case 0:
            return "'" + GetIsoDateTime(date) + "'";
        case 1:
            return std::to_string(platform::Year(date));
        case 2:
            return std::to_string(platform::Month(date));
        case 3:
            return std::to_string(platform::Day(date));
        case 4:
            return std::to_string(platform::Hour(date));
        case 5:
            return std::to_string(platform::Minute(date));
        case 6:
            return std::to_string(platform::Second(date));
        default:
            return {};
        }
    }
    case DataFeedBooleanPrimitive:
        return platform::CBool(value) ? "-1" : "0";
    default: {
        std::string text = value.IsNull() ? std::string() : platform::CStr(value);
        if (kind == DataFeedCurrencyPrimitive || kind == DataFeedDoublePrimitive)
            text = platform::Replace(text, ",", "");
        // Anything that is no plain number goes in as a text literal, never as SQL.
        return IsInvariantNumber(text) ? text : Quoted(Variant(text));
    }
    }
}

std::string Utilities::BuildSqlCondition(std::string_view fieldExpr, DataFeedPrimitiveType kind, std::string_view op,
                                         const Variant& values, std::string_view mask) const {
    const std::vector<long> parts = GetDatePartList(kind, mask);
    if (!values.IsArray() || values.AsArray().empty())
        return {};
    const std::string checkedOp = CheckedOperator(op, true);

    platform::VariantArray valueList;
    if (kind == DataFeedLongPrimitive) {
        for (const std::string& item : platform::Split(platform::CStr(values.AsArray().front()), ","))
            valueList.emplace_back(item);
    } else {
        valueList = values.AsArray();
    }

    // Any of the values may match; for the negative operators none of them.
    const std::string_view joiner = (checkedOp == "<>" || checkedOp == "NOT LIKE") ? "AND " : "OR ";
    std::string result;
    for (const Variant& value : valueList) {
        std::string condition;
        for (long part : parts) {
            const std::string expr = WrapDatePart(fieldExpr, part);
            condition += "AND ";
            if (checkedOp == "LIKE")
                condition += expr + " LIKE '%" + Common::SqlLikeEscape(LikeText(value)) + "%' ";
            else if (checkedOp == "REGEXP")
                condition += expr + " REGEXP '" + Common::SqlEscape(value) + "' ";
            else
                condition += expr + " " + checkedOp + " " + FormatSqlConditionValue(kind, part, value) + " ";
        }
        if (!result.empty())
            result += joiner;
        result += "(" + condition.substr(3) + ") ";
    }
    return "( " + result + ")";
}

std::string Utilities::CombineConditions(DataFeedPrimitiveType kind, std::string_view alias, long fieldId,
                                         std::string_view op, const std::vector<std::string>& items, bool allOf) const {
    const std::string checkedOp = CheckedOperator(op, false);
    const std::string_view joiner = checkedOp == "=" ? "OR " : "AND ";
    std::string joined;
    for (const std::string& item : items) {
        const auto colon = item.find(':');
        const std::string idText = item.substr(0, colon);
        const std::string rest = colon == std::string::npos ? std::string() : item.substr(colon + 1);
        const long targetFormId = platform::CLng(Variant(idText));
        std::string piece;
        if (kind == DataFeedSingleRecordLinkPrimitive)
            piece = BuildSingleLinkCondition(alias, fieldId, targetFormId, checkedOp, rest);
        else if (kind == DataFeedMultiRecordLinkPrimitive)
            piece = BuildMultiLinkCondition(alias, fieldId, targetFormId, checkedOp, rest, allOf);
        // An item without ids sets no condition of its own.
        if (piece.empty())
            continue;
        if (!joined.empty())
            joined += joiner;
        joined += piece;
    }
    return joined.empty() ? std::string() : "(" + joined + ")";
}

std::string Utilities::BuildSingleLinkCondition(std::string_view alias, long fieldId, long targetFormId,
                                                std::string_view op, std::string_view ids) const {
    const std::string checkedOp = CheckedOperator(op, false);
    const std::string cleanIds = Common::CleanIdList(ids);
    if (cleanIds.empty())
        return {};
    const std::string field = std::string(alias) + ".field_" + std::to_string(fieldId);
    const std::string formId = std::to_string(targetFormId);
    if (checkedOp == "=")
        return "(" + field + "_targetformid = " + formId + " AND " + field + " IN(" + cleanIds + ")) ";
    return "(" + field + "_targetformid <> " + formId + " OR " + field + " NOT IN(" + cleanIds + ")) ";
}

std::string Utilities::BuildMultiLinkCondition(std::string_view alias, long fieldId, long targetFormId,
                                               std::string_view op, std::string_view ids, bool allOf) const {
    const std::string checkedOp = CheckedOperator(op, false);
    const std::string cleanIds = Common::CleanIdList(ids);
    if (cleanIds.empty())
        return {};
    std::string subquery = "SELECT srcrecordid FROM formlink " + std::string("WHERE formfieldid = ") +
                           std::to_string(fieldId) + " " + "AND srcrecordid = " + std::string(alias) + ".replyid ";
    if (targetFormId > 0)
        subquery += "AND objformid = " + std::to_string(targetFormId) + " ";

    if (checkedOp != "=" && checkedOp != "<>") {
        // Some linked record beyond the bound: for any id the loosest bound, for all of them the
        // strictest (below every id is below the smallest).
        const bool below = checkedOp == "<" || checkedOp == "<=";
        const bool smallest = below == allOf;
        const long bound = smallest ? SplitToLongArray(cleanIds) : SplitToLongArray2(cleanIds);
        return "EXISTS(" + subquery + "AND objrecordid " + checkedOp + " " + std::to_string(bound) + ") ";
    }
    const std::string exists = checkedOp == "<>" ? "NOT EXISTS(" : "EXISTS(";
    if (!allOf)
        return exists + subquery + "AND objrecordid IN(" + cleanIds + ")) ";
    std::string terms;
    for (const std::string& id : platform::Split(cleanIds, ",")) {
        if (!terms.empty())
            terms += " AND ";
        terms += exists + subquery + "AND objrecordid IN(" + id + "))";
    }
    return "(" + terms + ") ";
}

} // namespace wq
