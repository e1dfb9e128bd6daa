// What narrows a table group's SELECT beyond its columns: the record-link information value of a link column, the
// restriction of a page that feeds a record-link field or is linked to one source record, the caller's condition
// groups as SQL, the filter joins and id-list conditions of the category step, and the placement's criteria fields.
#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/QueryDefinitionCache.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// Matching is exact and case-sensitive. A type in none of the three sets, such as "currency", is
// refused for every kind, and GetConditionGroupSql then leaves the condition out.
bool KindAccepts(long kind, std::string_view dataType) {
    static const std::set<std::string_view> kDates = {"date", "created", "updated"};
    static const std::set<std::string_view> kTexts = {"text", "email", "memo", "dhtml"};
    static const std::set<std::string_view> kLongs = {"recordid",    "userid",   "integer",
                                                      "usergroupid", "username", "updatedby"};
    switch (kind) {
    case QueryConditionDateDataType:
        return kDates.count(dataType) > 0;
    case QueryConditionStringDataType:
        return kTexts.count(dataType) > 0;
    case QueryConditionLongDataType:
        return kLongs.count(dataType) > 0;
    default:
        return false;
    }
}

std::string FieldStr(platform::Recordset& rs, std::string_view column) {
    return Common::GetFieldStr(rs.Fields()[column]);
}

long FieldLong(platform::Recordset& rs, std::string_view column) {
    return Common::ToLong(rs.Fields()[column].Value(), 0);
}

// Nonzero counts as true, so a flag stored as -1 and one stored as 1 both read as set.
bool FieldBool(platform::Recordset& rs, std::string_view column) {
    return Common::ToLong(rs.Fields()[column].Value(), 0) != 0;
}

// An invariant decimal number: optional sign, digits, optional "." and digits; no separators, no exponent, no hex.
bool IsInvariantDecimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    // At least one digit is needed, so "", "-" and "." fail while "5." and ".5" pass. A second
    // point falls through to the refusal, as in "1.2.3".
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

} // namespace

// Yields the record id and a table group id as one text: record 12 with group 7 gives "12_7". In a
// union the group id is replaced by that of a group whose same query field has the same link
// target, so rows from different groups with one target carry the same number.
std::string QueryOutputPage::GetRecordLinkInfoSql(long tableGroupId, FormTemplateField& column) {
    long n = tableGroupId;
    if (IsUnion()) {
        for (long g = 0; g < TableGroupCount(); ++g) {
            auto detail = TableGroupDetail(g);
            auto other = GetQueryField(*detail, column.QueryFieldId());
            if (!other) {
                continue;
            }
            // The form target is compared first, and the query target counts only for a column
            // without a form target. A group whose field has another target leaves n as it stands.
            if (column.SrcFieldTargetFormFeatureId() >= 1) {
                if (column.SrcFieldTargetFormFeatureId() == other->SrcFieldTargetFormFeatureId() &&
                    column.SrcFieldTargetFormQuantityFieldId() == other->SrcFieldTargetFormQuantityFieldId()) {
                    // The loop runs on after a match, so the last matching group wins. If groups 3
                    // and 5 share the target, the columns of both end in "_5".
                    n = detail->TableGroupId();
                }
            } else if (column.SrcFieldTargetQueryFeatureId() >= 1) {
                if (column.SrcFieldTargetQueryFeatureId() == other->SrcFieldTargetQueryFeatureId() &&
                    column.SrcFieldTargetQueryValueFieldId() == other->SrcFieldTargetQueryValueFieldId() &&
                    column.SrcFieldTargetQueryTextFieldId() == other->SrcFieldTargetQueryTextFieldId()) {
                    n = detail->TableGroupId();
                }
            } else {
                n = 0;
            }
        }
    }
    return "CAST(CONCAT(t" + N(column.queryTableId()) + ".replyid, '_', " + N(n) + ") AS CHAR(50)) ";
}

// Appends to the page's SELECT, FROM, WHERE, GROUP BY and ORDER BY parts for one table group. The
// group takes part only if it has both the value and the text field and the value column is a
// record id; otherwise it is made to return no rows.
void QueryOutputPage::AddRecordLinkRestriction(QueryTblGrpFldDetail& detail, long groupIndex) {
    if (!recordLinkSet_) {
        return;
    }
    bool found = false;
    if (HasQueryField(detail, recordLinkValueFieldId_) && HasQueryField(detail, recordLinkTextFieldId_)) {
        auto column = GetQueryField(detail, recordLinkValueFieldId_);
        if (column->FormDataType() == "recordid") {
            const std::string table = "t" + N(column->queryTableId());
            const std::string form = N(column->SrcFieldFeatureid());
            // Form 12 and record 345 give "12_345", the same form-then-record shape that
            // ValidateCriteriaValue accepts for link values.
            std::string expr = ", CONCAT('" + form + "_', CAST(" + column->GetSrcColumnSql(true) + " AS CHAR(11)))";
            // The expression goes into GROUP BY before the alias is added below, because "AS" is
            // not valid there.
            if (showTotals_) {
                groupBy_ += expr;
            }
            // A UNION takes its column names from its first SELECT, so the alias is needed in
            // group 0 only.
            if (groupIndex == 0) {
                expr += " AS recordlinkvalue";
            }
            select_ += expr;
            found = true;
            // A single link is stored in the source form's own table: field_<id> holds the record
            // id and field_<id>_targetformid its form. Both are compared, since the record id
            // alone does not say which form is meant.
            if (linkSrcFormFieldId_ > 0 && !linkIsMulti_) {
                const std::string field = "field_" + N(linkSrcFormFieldId_);
                from_ +=
                    "INNER JOIN form_" + N(linkSrcFormId_) + " srlf ON " + table + ".replyid = srlf." + field + " ";
                where_ += "AND srlf." + field + "_targetformid = " + form +
                          " AND srlf.replyid = " + N(linkSrcRecordId_) + " ";
            } else if (linkSrcFormFieldId_ > 0) {
                select_ += ", fl.productlinkdefault, fl.productlinkprice, fl.sequence";
                if (showTotals_) {
                    groupBy_ += ", fl.productlinkdefault, fl.productlinkprice, fl.sequence";
                }
                from_ += "INNER JOIN formlink fl ON " + table + ".replyid = fl.objrecordid ";
                where_ += "AND fl.formfieldid = " + N(linkSrcFormFieldId_) +
                          " AND fl.srcrecordid = " + N(linkSrcRecordId_) + " AND fl.objformid = " + form + " ";
                // Put in front, so the link's own sequence sorts before the order already set. The
                // text keeps its leading comma, as the parts of orderBy_ are joined that way.
                orderBy_ = ", sequence" + orderBy_;
            }
        }
    }
    if (!found) {
        // A condition that cannot hold empties the group. Without it, a group that cannot supply
        // the link value would add its rows unrestricted.
        where_ += "AND 1 = 2 ";
        // the UNION needs the same columns in every group
        select_ += std::string(", NULL") + (groupIndex == 0 ? " AS recordlinkvalue" : "");
    }
}

// The " AND " is added only when some condition applied to this group, so an empty result can be
// appended to a WHERE without leaving a dangling operator. extraConditions_ must be set, as it is
// dereferenced unchecked.
std::string QueryOutputPage::GetExtraConditionsSql(QueryTblGrpFldDetail& detail) {
    const std::string sql = GetConditionGroupSql(detail, *extraConditions_);
    return sql.empty() ? std::string() : " AND " + sql;
}

// Works recursively. Each term is written with the joiner in front and the first joiner is cut off
// at the end: " AND a = 1 AND b = 2" becomes "(a = 1 AND b = 2)". The brackets keep a nested OR
// group from mixing with the AND around it. A group without usable terms returns an empty string.
std::string QueryOutputPage::GetConditionGroupSql(QueryTblGrpFldDetail& detail, const QueryConditionGroup& group) {
    const std::string joiner = " " + group.Joiner() + " ";
    std::string result;
    for (const auto& condition : group.Conditions()) {
        auto column = GetQueryField(detail, condition->FieldId());
        // A field this table group lacks, or one whose type does not suit the value, drops the
        // condition without a trace, so it neither narrows nor empties the result.
        if (!column || !KindAccepts(condition->ValueKind(), column->FormDataType())) {
            continue;
        }
        // Form id 0 means the condition holds for whatever form the column comes from. For a
        // different form it becomes "1 = 2", which fails an AND group but adds nothing to an OR
        // group.
        if (condition->FormId() == 0 || condition->FormId() == column->SrcFieldFeatureid()) {
            result += joiner + column->GetSrcColumnSql(true) + " " + condition->Sql();
        } else {
            result += joiner + "1 = 2";
        }
    }
    for (const auto& nested : group.Groups()) {
        const std::string sub = GetConditionGroupSql(detail, *nested);
        // An empty nested group is skipped, as its joiner would otherwise stand without a term.
        if (!sub.empty()) {
            result += joiner + sub;
        }
    }
    return result.empty() ? std::string() : "(" + result.substr(joiner.size()) + ")";
}

// Follows a chain of links, one join per level. With start column t5.field_9, query field 40 and a
// first level of form 12 and field 33, it joins form_12 as Field_40_Filter0 on t5.field_9 =
// Field_40_Filter0.replyid, and lastColumn becomes Field_40_Filter0.Field_33. lastLevel counts
// from 0, so 1 gives two joins; a negative value gives none and returns the start column.
std::string QueryOutputPage::BuildFilterJoins(std::string_view startColumn, long formFieldId, long queryFieldId,
                                              long lastLevel, std::string& lastColumn) {
    auto rs = Utility()->Features()->Forms()->GetFormLinkFilterDetailRs(formFieldId, -1, false);
    if (!rs) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage", "The filter levels could not be read");
    }
    std::string joins, previous(startColumn);
    for (long i = 0; i <= lastLevel; ++i) {
        // Too few levels is an error rather than a shorter chain, because lastColumn would then
        // name a column of the wrong level and the caller's condition would compare unrelated ids.
        if (rs->Eof()) {
            throw Error(ErrorNumber::NoCurrentRecord, "QueryOutputPage",
                        "The query " + TemplateName() + " filters field " + N(queryFieldId) + " by more levels (" +
                            N(lastLevel + 1) + ") than its link has");
        }
        const std::string alias = "Field_" + N(queryFieldId) + "_Filter" + N(i);
        joins += "INNER JOIN form_" + N(FieldLong(*rs, "featureid")) + " " + alias + " ON " + previous + " = " + alias +
                 ".replyid ";
        // The next level joins on this level's link field, so the order of the rows read decides
        // the order of the joins.
        previous = alias + ".Field_" + N(FieldLong(*rs, "formfieldid"));
        rs->MoveNext();
    }
    rs->Close();
    lastColumn = previous;
    return joins;
}

std::string QueryOutputPage::GetRecordIdParamCondition(std::string_view column, long formId, std::string_view paramText,
                                                       std::string_view op) {
    // The dot is escaped as in a regular expression, so for form 12 the name handed on is
    // form_12\.replyids with its backslash.
    return GetParamIdListCondition(column, "form_" + N(formId) + "\\.replyids", paramText, op);
}

std::string QueryOutputPage::GetParamIdListCondition(std::string_view column, std::string_view paramName,
                                                     std::string_view paramText, std::string_view op) {
    const std::string ids = GetParamIdList(paramName, paramText);
    // Without ids there is no condition at all, so a missing parameter leaves the rows
    // unrestricted.
    if (ids.empty()) {
        return {};
    }
    const std::string c(column);
    auto utilities = Utility()->GetVisit()->Utilities();
    if (op == "=") {
        return c + " IN(" + ids + ")";
    }
    if (op == "<>") {
        return c + " NOT IN(" + ids + ")";
    }
    // An ordering operator cannot take a list on its right side, so the ids are reduced to one
    // number. The two directions use different helpers for this.
    if (op == "<" || op == "<=") {
        return c + " " + std::string(op) + " " + N(utilities->SplitToLongArray2(ids));
    }
    if (op == ">" || op == ">=") {
        return c + " " + std::string(op) + " " + N(utilities->SplitToLongArray(ids));
    }
    return {};
}

// Reads the placement's criteria rows for fields of this table group and turns each into a
// condition through AddInstanceFieldCriteria, which also sets the cache flags and collects cookie
// values on the way. It therefore has to run before those are used.
void QueryOutputPage::LoadInstanceCriteriaFields(QueryTblGrpFldDetail& detail, bool criteriaFlag) {
    auto rs = QueryDefinitionCache::Instance().Read(
        *Utility(),
        "SELECT ftif.* FROM querytable qt INNER JOIN queryfieldsrc qfs ON qt.querytableid = qfs.querytableid INNER "
        "JOIN formtemplateinstancefield ftif ON qfs.queryfieldid = ftif.formtemplatefieldid WHERE qt.tablegroupid=" +
            N(detail.TableGroupId()) + " AND ftif.formtemplateinstanceid=" + N(instanceId_) + ";");
    // Fails loudly, because going on without the rows would build the page without its criteria.
    if (!rs) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage", "The criteria fields could not be read");
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        const std::string condition = AddInstanceFieldCriteria(detail, *rs, criteriaFlag);
        if (condition.empty()) {
            continue;
        }
        // Criteria of the initial type are collected apart in initialRecord_ and do not narrow
        // where_; the rest restrict the group's rows directly.
        if (FieldLong(*rs, "criteriatype") == QueryInstanceFieldInitialCriteriaType) {
            initialRecord_ += " AND " + condition + " ";
        } else {
            where_ += " AND " + condition + " ";
        }
    }
    rs->Close();
}

// Checks a value against the column's primitive type and rewrites it in one fixed form for SQL. On
// refusal it returns false with normalised empty, so callers can drop the value without cleaning
// up.
bool QueryOutputPage::ValidateCriteriaValue(std::string_view value, long primitiveType, std::string& normalised) {
    normalised.clear();
    const std::string text(value);
    switch (primitiveType) {
    case DataFeedLongPrimitive: {
        std::string_view trimmed = value;
        while (!trimmed.empty() && trimmed.front() == ' ') {
            trimmed.remove_prefix(1);
        }
        while (!trimmed.empty() && trimmed.back() == ' ') {
            trimmed.remove_suffix(1);
        }
        long long number = 0;
        // The whole text must be consumed, so "12abc" is refused, and so is "+5", since from_chars
        // takes no plus sign; " 007 " becomes "7". Parsing into 64 bits lets a value such as
        // 3000000000 be read and then refused by the 32-bit range check.
        const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
        if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() ||
            number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        normalised = std::to_string(number);
        return true;
    }
    case DataFeedCurrencyPrimitive:
    case DataFeedDoublePrimitive: {
        // Checked before converting, so that "1,000" and "1e5" are refused here whatever the
        // conversion would make of them.
        if (!IsInvariantDecimal(text)) {
            return false;
        }
        auto utilities = Utility()->GetVisit()->Utilities();
        try {
            normalised = primitiveType == DataFeedCurrencyPrimitive
                             ? utilities->GetUsCurrStr(utilities->GetCurrFromUsStr(text))
                             : utilities->GetUsDblStr(utilities->GetDblFromUsStr(text));
        } catch (const Error&) {
            // A conversion error counts as an unsuitable value and does not stop the page.
            normalised.clear();
            return false;
        }
        return true;
    }
    case DataFeedDatePrimitive: {
        // Relative dates are tried first and their expansion is used as it stands, without passing
        // through SqlDateTime. An empty result means the text is not relative and must be an
        // ordinary date.
        std::string relative = wqForms::ExpandRelativeDate(text);
        if (!relative.empty()) {
            normalised = relative;
            return true;
        }
        const platform::Variant date(text);
        if (!platform::IsDate(date)) {
            return false;
        }
        normalised = Common::SqlDateTime(date);
        return true;
    }
    case DataFeedBooleanPrimitive: {
        const auto utilities = Utility()->GetVisit()->Utilities();
        if (!utilities->IsBoolStr(text)) {
            return false;
        }
        // True is written as -1, the numeric value of an Automation True.
        normalised = platform::CBool(platform::Variant(text)) ? "-1" : "0";
        return true;
    }
    case DataFeedSingleRecordLinkPrimitive:
    case DataFeedMultiRecordLinkPrimitive: {
        platform::RegExp link;
        // Digits, one underscore, digits. AddInstanceFieldCriteria splits at the underscore and
        // relies on this check having passed.
        link.Pattern(R"(^(\d+)_(\d+)$)");
        if (!link.Test(text)) {
            return false;
        }
        normalised = text;
        return true;
    }
    default:
        // Kinds without a case above are accepted and passed on unchanged.
        normalised = text;
        return true;
    }
}

std::string QueryOutputPage::CookieValue(long queryFieldId) {
    // "Field_<id>=<URL-encoded value>&" items of the query cookie
    const std::string key = "Field_" + N(queryFieldId) + "=";
    // With "Field_4=a&Field_7=b%26c&", field 7 gives "b&c": items are split before decoding, so an
    // encoded "&" stays within its value. The "=" in the key keeps Field_1 from matching Field_12.
    // The first match wins, and a missing item and an empty one both return an empty string.
    std::size_t at = 0;
    while (at < cookieString_.size()) {
        const std::size_t end = cookieString_.find('&', at);
        const std::string item = cookieString_.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (item.starts_with(key)) {
            return Common::UrlDecode(item.substr(key.size()));
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return {};
}

std::vector<std::string> QueryOutputPage::CriteriaValues(FormTemplateField& column, platform::Recordset& row,
                                                         long valueType, const std::string& value) {
    (void)row;
    // Raw texts are gathered by value type first and checked together at the end. A source that
    // depends on the visitor or the request sets its cacheRequires flag.
    std::vector<std::string> raw;
    switch (valueType) {
    case QueryInstanceFieldLiteralValueType:
        raw.push_back(value);
        break;
    case QueryInstanceFieldParentValueType: {
        // Set before looking for the parameter, because finding none also depends on the request.
        cacheRequiresParams_ = true;
        const std::string name = column.GetSrcFieldSql(true);
        if (!name.empty() && !parameterString_.empty()) {
            platform::RegExp pattern;
            // The first group anchors the name at the start or after "&", so it cannot match the
            // tail of a longer name. It is submatch 0, which makes the value submatch 1. Being
            // global, "a=1&a=2" gives both 1 and 2.
            pattern.Pattern("(^|&)" + name + "=([^&]*)");
            pattern.Global(true);
            const auto matches = pattern.Execute(parameterString_);
            for (long i = 0; i < matches.Count(); ++i) {
                raw.push_back(Common::UrlDecode(matches.Item(i).SubMatchText(1)));
            }
        }
        break;
    }
    case QueryInstanceFieldCurrentUserValueType: {
        cacheRequiresUserId_ = true;
        auto user = Utility()->CurrentUser();
        // Without a current user the value is 0, so the criterion still has a value to compare
        // with.
        raw.push_back(N(user ? user->UserId() : 0));
        break;
    }
    case QueryInstanceFieldCurrentDomainValueType:
        raw.push_back(Utility()->GetVisit()->DomainName());
        break;
    case QueryInstanceFieldAssociateValueType:
        cacheRequiresAssociateId_ = true;
        raw.push_back(N(Utility()->Users()->GetWebVisitAssociateId()));
        break;
    case QueryInstanceFieldUserOrderIdValueType: {
        cacheRequiresCookies_ = true;
        const std::string orderIds = GetCookieOrderIdList();
        std::size_t at = 0;
        // Splits at commas: "3,8" gives "3" up to position 1, then "8" up to the end at 3, and at
        // = 4 ends the loop. A trailing comma yields an empty item, which is dropped below.
        while (!orderIds.empty() && at <= orderIds.size()) {
            const std::size_t end = std::min(orderIds.find(',', at), orderIds.size());
            raw.push_back(orderIds.substr(at, end - at));
            at = end + 1;
        }
        break;
    }
    case QueryInstanceFieldParentCookieValueType: {
        cacheRequiresCookies_ = true;
        const std::string cookie = CookieValue(column.QueryFieldId());
        if (!cookie.empty()) {
            raw.push_back(cookie);
        }
        break;
    }
    case QueryInstanceFieldRelativeDateValueType:
        // Passed on like a literal; the expansion happens in ValidateCriteriaValue, when the
        // column is a date.
        raw.push_back(value);
        break;
    default:
        break;
    }
    std::vector<std::string> values;
    // Empty and unsuitable values are dropped one by one, so the others still count. If none is
    // left, the caller decides by requirevalue what that means.
    for (const std::string& item : raw) {
        std::string normalised;
        if (!item.empty() && ValidateCriteriaValue(item, column.PrimitiveType(), normalised)) {
            values.push_back(normalised);
        }
    }
    return values;
}

// Builds the condition for one criteria row, without a leading AND. An empty string means the row
// does not restrict anything, as when this group lacks the field.
std::string QueryOutputPage::AddInstanceFieldCriteria(QueryTblGrpFldDetail& detail, platform::Recordset& row,
                                                      bool criteriaFlag) {
    (void)criteriaFlag;
    const long queryFieldId = FieldLong(row, "formtemplatefieldid");
    auto column = GetQueryField(detail, queryFieldId);
    if (!column) {
        return {};
    }
    static const std::set<std::string_view> kOperators = {
        "=", "<>", "<", "<=", ">", ">=", "LIKE", "CURRENTUSER", "NOTCURRENTUSER", "FORMFIELD"};
    const std::string op = FieldStr(row, "operator");
    // The operator text ends up in the SQL, so only these exact spellings go on; lower-case "like"
    // is refused.
    if (kOperators.count(op) == 0) {
        return {};
    }
    const long valueType = FieldLong(row, "valuetype");
    const std::string value = FieldStr(row, "value");
    const std::string applyTo = FieldStr(row, "applyto");
    const bool requireValue = FieldBool(row, "requirevalue");
    const bool saveInCookie = FieldBool(row, "saveincookie");
    const std::string columnSql = column->GetSrcColumnSql(true);
    const auto kind = static_cast<DataFeedPrimitiveType>(column->PrimitiveType());
    auto utilities = Utility()->GetVisit()->Utilities();

    // These two are complete without a stored value, so they return before the value type,
    // requirevalue and saveincookie come into play.
    if (op == "CURRENTUSER" || op == "NOTCURRENTUSER") {
        cacheRequiresUserId_ = true;
        auto user = Utility()->CurrentUser();
        const long userId = user ? user->UserId() : 0;
        return columnSql + (op == "CURRENTUSER" ? " = " : " <> ") + N(userId);
    }

    std::vector<std::string> values;
    std::string sqlOp = op;
    if (op == "FORMFIELD") {
        // the value names a field of the column's form; the parameter text gives its values
        cacheRequiresParams_ = true;
        sqlOp = "=";
        // With value "33" and a column of form 12, the parameter looked for is form_12.field_33. A
        // value that gives no positive field id finds nothing and is handled as having no values.
        const long fieldId = Common::ToLong(platform::Variant(value), 0);
        if (fieldId > 0 && !parameterString_.empty()) {
            platform::RegExp pattern;
            pattern.Pattern("(^|&)form_" + N(column->SrcFieldFeatureid()) + "\\.field_" + N(fieldId) + "=([^&]*)");
            pattern.Global(true);
            const auto matches = pattern.Execute(parameterString_);
            for (long i = 0; i < matches.Count(); ++i) {
                std::string normalised;
                const std::string item = Common::UrlDecode(matches.Item(i).SubMatchText(1));
                if (!item.empty() && ValidateCriteriaValue(item, kind, normalised)) {
                    values.push_back(normalised);
                }
            }
        }
    } else {
        values = CriteriaValues(*column, row, valueType, value);
    }

    // A required value that is missing empties the result, while an optional one drops the
    // criterion and leaves the rows unrestricted.
    if (values.empty()) {
        return requireValue ? "1 = 2" : std::string();
    }
    // Uses the same item format that CookieValue reads. Encoding keeps an "&" in the value from
    // splitting the item, and of several values only the first is remembered.
    if (saveInCookie) {
        cookieUpdate_ += "Field_" + N(queryFieldId) + "=" + Common::UrlEncode(values.front()) + "&";
    }
    if (kind == DataFeedSingleRecordLinkPrimitive || kind == DataFeedMultiRecordLinkPrimitive) {
        // "<form id>_<record id>" values become "<form id>:<ids>" items
        std::map<std::string, std::string> byForm;
        // Values 12_5, 12_9 and 14_3 become the items "12:5,9" and "14:3". The map sorts forms by
        // their text, so "100" comes before "12".
        for (const std::string& item : values) {
            const auto underscore = item.find('_');
            auto& ids = byForm[item.substr(0, underscore)];
            ids += (ids.empty() ? "" : ",") + item.substr(underscore + 1);
        }
        std::vector<std::string> items;
        for (const auto& [form, ids] : byForm) {
            items.push_back(form + ":" + ids);
        }
        // Links can only be equal or different, so an ordering operator or LIKE gives no
        // condition. FORMFIELD has already become "=" and passes.
        if (sqlOp != "=" && sqlOp != "<>") {
            return {};
        }
        return utilities->CombineConditions(kind, "t" + N(column->queryTableId()), column->srcFieldId(), sqlOp, items);
    }
    return ValuesSqlCondition(columnSql, kind, sqlOp, values, applyTo);
}

std::string QueryOutputPage::ValuesSqlCondition(const std::string& columnSql, long kind, std::string_view op,
                                                const std::vector<std::string>& values, std::string_view applyTo) {
    platform::VariantArray array;
    // Whole numbers go in as one comma-separated element, so 3 and 8 become "3,8"; other kinds get
    // an element for each value. The array is passed even for a single value.
    if (kind == DataFeedLongPrimitive) {
        std::string list;
        for (const std::string& item : values) {
            list += (list.empty() ? "" : ",") + item;
        }
        array.emplace_back(list);
    } else {
        for (const std::string& item : values) {
            array.emplace_back(item);
        }
    }
    return Utility()->GetVisit()->Utilities()->BuildSqlCondition(
        columnSql, static_cast<DataFeedPrimitiveType>(kind), op, platform::Variant(array), applyTo);
}

} // namespace wq
