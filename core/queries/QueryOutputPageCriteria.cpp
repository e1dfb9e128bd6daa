// Caller criteria: the tree of condition groups under the page's root group, the record-link and link settings, the
// sort overrides and the required fields. Each operation that changes what the query selects drops the built SQL.
#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "platform/regexp/RegExp.h"

#include <set>

namespace wq {

namespace {

// Collects what a caller asks of the query, mostly as conditions added to the tree under
// extraConditions_. A condition is a field id, a data type and SQL text that begins with the
// operator; the column itself is not part of the text. Alternatives go into a group of their own
// marked as OR, so that they do not loosen the other conditions under the root. Methods that add
// conditions or change link settings finish with ClearQueryParts, so the next statement is built
// from the new state.
bool IsComparison(std::string_view op) {
    static const std::set<std::string_view> kOperators = {"=", "<>", "<", "<=", ">", ">="};
    return kOperators.count(op) > 0;
}

std::string DateLiteral(platform::Date date) {
    return "'" + Common::SqlDateTime(platform::Variant(date)) + "'";
}

// BETWEEN includes both ends, and a start later than the finish matches nothing.
std::string Between(platform::Date start, platform::Date finish) {
    return "BETWEEN " + DateLiteral(start) + " AND " + DateLiteral(finish);
}

} // namespace

void QueryOutputPage::AddDateConstraint(long queryFieldId, platform::Date date, std::string_view op) {
    // The operator goes into the SQL as it stands, so anything but the six comparisons is refused
    // before the condition tree is touched.
    if (!IsComparison(op)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "QueryOutputPage",
                    "A date constraint takes =, <>, <, <=, > or >=, not \"" + std::string(op) + "\"");
    }
    extraConditions_->AddCondition(queryFieldId, QueryConditionDateDataType, std::string(op) + " " + DateLiteral(date));
    ClearQueryParts();
}

// A record qualifies when at least one of the listed fields lies in the span. The list \"12,15\"
// gives one OR group with two conditions; a list without ids adds no group and leaves the built
// SQL alone.
void QueryOutputPage::AddDatespanOrConstraint(std::string_view queryFieldIds, platform::Date startDate,
                                              platform::Date finishDate) {
    const std::string ids = Common::CleanIdList(queryFieldIds);
    if (ids.empty()) {
        return;
    }
    auto group = extraConditions_->AddGroup();
    group->IsOr(true);
    std::size_t start = 0;
    while (start < ids.size()) {
        const std::size_t comma = ids.find(',', start);
        const std::string id = ids.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        group->AddCondition(Common::ToLong(platform::Variant(id), 0), QueryConditionDateDataType,
                            Between(startDate, finishDate));
        // After the last id there is no comma, and setting start to the length ends the loop.
        start = comma == std::string::npos ? ids.size() : comma + 1;
    }
    ClearQueryParts();
}

// For a period from day 10 to day 20, an event starting on day 15 meets the first condition, one
// running from day 8 to 12 meets the nested group, and one from day 1 to 5 meets neither. Without
// a finish field only the start is tested.
void QueryOutputPage::AddEventPeriodCriteria(long startQueryFieldId, long finishQueryFieldId, platform::Date startDate,
                                             platform::Date finishDate) {
    auto group = extraConditions_->AddGroup();
    group->IsOr(true);
    group->AddCondition(startQueryFieldId, QueryConditionDateDataType, Between(startDate, finishDate));
    if (finishQueryFieldId > 0) {
        // an event that began before the period and is still running
        auto running = group->AddGroup();
        running->AddCondition(startQueryFieldId, QueryConditionDateDataType, "<= " + DateLiteral(startDate));
        running->AddCondition(finishQueryFieldId, QueryConditionDateDataType, ">= " + DateLiteral(startDate));
    }
    ClearQueryParts();
}

void QueryOutputPage::SetRecordLinkFieldIds(long valueQueryFieldId, long textQueryFieldId) {
    recordLinkValueFieldId_ = valueQueryFieldId;
    recordLinkTextFieldId_ = textQueryFieldId;
    // The flag is raised whatever the two ids are, zeros included.
    recordLinkSet_ = true;
    ClearQueryParts();
}

// Shares its fields with the single-link method below, so the later call wins. linkSrcFormId_ is
// not written here and may still hold the value of an earlier single link; linkIsMulti_ tells the
// two kinds apart.
void QueryOutputPage::LinkQueryToMultiRecordLinkField(long srcFormFieldId, long srcRecordId) {
    linkSrcFormFieldId_ = srcFormFieldId;
    linkSrcRecordId_ = srcRecordId;
    linkIsMulti_ = true;
    ClearQueryParts();
}

void QueryOutputPage::LinkQueryToSingleRecordLinkField(long srcFormId, long srcFormFieldId, long srcRecordId) {
    linkSrcFormId_ = srcFormId;
    linkSrcFormFieldId_ = srcFormFieldId;
    linkSrcRecordId_ = srcRecordId;
    linkIsMulti_ = false;
    ClearQueryParts();
}

// Takes items of the form \"form id:record ids;\". The text \"3:10,11;7:4;\" becomes IN(10,11) for
// form 3 and IN(4) for form 7. One malformed item makes the method return without adding any
// condition.
void QueryOutputPage::AddFormRecordIdCriteria(long queryFieldId, std::string_view criteria) {
    static constexpr std::string_view kItem = R"((\d+)\:(\d+(?:,\d+)*);)";
    platform::RegExp whole;
    whole.Pattern("^(?:" + std::string(kItem) + ")*$");
    if (!whole.Test(criteria)) {
        return;
    }
    platform::RegExp item;
    item.Pattern(std::string(kItem));
    item.Global(true);
    const auto matches = item.Execute(criteria);
    // One form's ids or another's: a record of a two-form query meets the condition of its own form.
    auto group = extraConditions_->AddGroup();
    group->IsOr(true);
    for (long i = 0; i < matches.Count(); ++i) {
        const auto& match = matches.Item(i);
        auto condition = group->AddCondition(queryFieldId, QueryConditionLongDataType,
                                             "IN(" + Common::CleanIdList(match.SubMatchText(1), "0") + ")");
        condition->FormId(Common::ToLong(platform::Variant(match.SubMatchText(0)), 0));
    }
    ClearQueryParts();
}

bool QueryOutputPage::AddFormRecordIdCriteriaFromParams(long queryFieldId, std::string_view params) {
    return AddRecordIdCriteriaFromParams(queryFieldId, params, false);
}

// Empties the condition tree only; link settings, sort overrides and required fields stay as they
// are.
void QueryOutputPage::ResetExtraConditions() {
    extraConditions_->Clear();
    ClearQueryParts();
}

void QueryOutputPage::AddStringFieldLikeCriteria(long queryFieldId, std::string_view value) {
    // The percent signs on both sides find the value anywhere in the text. A NULL column does not
    // match, since LIKE on NULL is not true.
    extraConditions_->AddCondition(queryFieldId, QueryConditionStringDataType,
                                   "LIKE '%" + Common::SqlLikeEscape(value) + "%'");
    ClearQueryParts();
}

void QueryOutputPage::AddFieldInListCriteria(long queryFieldId, const std::vector<std::string>& values) {
    std::string list;
    for (const std::string& value : values) {
        // The first value opens with a quote and later ones with a comma and a quote, giving
        // 'a','b'.
        list += (list.empty() ? "'" : ",'") + Common::SqlEscape(platform::Variant(value)) + "'";
    }
    // An empty list matches nothing ("IN ()" is no SQL).
    extraConditions_->AddCondition(queryFieldId, QueryConditionStringDataType,
                                   "IN (" + (list.empty() ? std::string("NULL") : list) + ")");
    ClearQueryParts();
}

// Both lists run in parallel and end in an unused entry, which this call fills before adding a new
// one. Field ids go from 0 to 7,0 and then 7,9,0. The lists must therefore never be empty, or
// back() has nothing to return.
void QueryOutputPage::AddSortOverride(long queryFieldId, bool ascending) {
    sortOverrideFieldIds_.back() = queryFieldId;
    sortOverrideAscending_.back() = ascending;
    sortOverrideFieldIds_.push_back(0);
    sortOverrideAscending_.push_back(true);
}

// Ids are kept in call order, and a repeated id is stored again.
void QueryOutputPage::AddRequiredFieldId(long queryFieldId) {
    requiredFieldIds_.push_back(queryFieldId);
}

} // namespace wq
