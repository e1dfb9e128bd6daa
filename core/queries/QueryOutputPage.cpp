// The page's state, its two configure operations, its properties, its columns by table group and its lifecycle.
#include "core/queries/QueryOutputPage.h"

#include <algorithm>

#include "core/queries/QueryFld_QOPHlpr.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "core/request/visit/IUtility.h"
#include "core/search/SearchString.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "core/templates/formTemplate.h"
#include "core/texts/Text.h"
#include "platform/regexp/RegExp.h"

namespace wq {

namespace {
constexpr double kUnsetDate = -328716; // 1000-01-01
}

// One empty set of parts exists from the start, so GetQueryPart(0, n) gives "" before the first
// build. Both sort override lists begin with their single free slot and must keep equal lengths.
QueryOutputPage::QueryOutputPage()
    : queryParts_(1), searchStartDate_(kUnsetDate), searchFinishDate_(kUnsetDate),
      extraConditions_(std::make_shared<QueryConditionGroup>()), sortOverrideFieldIds_(1, 0),
      sortOverrideAscending_(1, true) {}

QueryOutputPage::~QueryOutputPage() {
    ShutDownAndRelease(searchString_);
}

void QueryOutputPage::Configure(IUtility* utility, formTemplate& formTemplate) {
    Manager::Configure(utility);
    templateId_ = formTemplate.FeatureId();
    showTitles_ = formTemplate.ShowTitles();
    showTotals_ = formTemplate.ShowTotals();
    showGrandTotals_ = formTemplate.ShowGrandTotals();
}

void QueryOutputPage::ConfigureInstance(IUtility* utility, formTemplate& formTemplate, FormTemplateInstance& instance,
                                        std::string_view paramString, bool applyParamString) {
    instanceId_ = instance.InstanceId();
    pageSize_ = instance.PageSize();
    instanceType_ = instance.InstanceType();
    searchView_ = instance.SearchView();
    // Must be set before addCriteriaToLinks_ below, which reads it.
    isQbEView_ = searchView_ == BuiltInQueryViewQuery;
    recordsToReturn_ = instance.RecordsToReturn();
    firstRecordToReturn_ = instance.FirstRecordToReturn();
    parameterString_ = paramString;
    // Needs the consent of both caller and instance; either one alone can switch the parameter
    // string off.
    applyParameterString_ = applyParamString && instance.ApplyParameterString();
    applyInitialParameterString_ = instance.ApplyInitialParameterString();
    addCriteriaToLinks_ = instance.AddQxXToLinks() && isQbEView_;
    // A virtual call, so an override of Configure runs here with the instance settings already in
    // place.
    Configure(utility, formTemplate);
}

void QueryOutputPage::CategoryFieldId(long queryFieldId) {
    categoryFieldId_ = queryFieldId;
    // An id of 0 or below clears the category but leaves the filter levels of the previous one
    // (100 at first).
    if (queryFieldId > 0) {
        categoryFilterLevels_ = Utility()->Features()->Forms()->GetQueryFieldFilterLevelCount(queryFieldId);
    }
}

void QueryOutputPage::FindInitialPage(bool value) {
    findInitialPage_ = value;
    // Only the count is dropped; the built SQL parts stay valid, and the next request for the
    // total counts again.
    totalCounted_ = false;
}

void QueryOutputPage::TextIds(std::string_view value) {
    if (textIds_ != value) {
        textIds_ = value;
    }
}

void QueryOutputPage::ShutDown() {
    Manager::ShutDown();
    fieldGroupDetails_.reset();
    ShutDownAndRelease(searchString_);
    // ExtraConditions() dereferences this pointer, so it must not be called from here on.
    extraConditions_.reset();
    externalLookups_.reset();
    text_.reset();
}

std::shared_ptr<NamedCollection<QueryTblGrpFldDetail>> QueryOutputPage::GetFieldGroupDetailColl() {
    // A null result is not remembered: the next call asks the template again.
    if (!fieldGroupDetails_) {
        auto templates = Utility()->Features()->FormTemplates();
        auto query = templates->GetFormTemplate(templateId_);
        fieldGroupDetails_ = query->GetFieldGroupDetailColl(0, 0);
        // The template object is needed only for this read; the page's shared pointer keeps the
        // collection itself alive.
        query->ShutDown();
    }
    return fieldGroupDetails_;
}

long QueryOutputPage::TableGroupCount() {
    auto details = GetFieldGroupDetailColl();
    return details ? details->Count() : 0;
}

std::shared_ptr<QueryTblGrpFldDetail> QueryOutputPage::TableGroupDetail(long index) {
    auto details = GetFieldGroupDetailColl();
    // The range is tested before the cast to size_t, which would turn -1 into a huge index. With
    // two groups, 0 and 1 are valid and 2 gives nullptr.
    if (!details || index < 0 || index >= details->Count()) {
        return nullptr;
    }
    return details->Items()[static_cast<std::size_t>(index)];
}

std::shared_ptr<QueryTblGrpFldDetail> QueryOutputPage::GetFirstFieldGroupDetail() {
    return TableGroupDetail(0);
}

std::shared_ptr<FormTemplateField> QueryOutputPage::GetFirstTableGroupField(long queryFieldId) {
    auto detail = GetFirstFieldGroupDetail();
    return detail ? GetQueryField(*detail, queryFieldId) : nullptr;
}

long QueryOutputPage::GetFirstInputEmbedId(long queryFieldId) {
    auto column = GetFirstTableGroupField(queryFieldId);
    return column ? column->GetQOPHlpr(*this)->GetFirstInputEmbedId() : 0;
}

std::string QueryOutputPage::GetFieldFormDataType(long queryFieldId) {
    auto field = GetFirstTableGroupField(queryFieldId);
    return field ? field->FormDataType() : std::string();
}

bool QueryOutputPage::IsUnion() {
    return TableGroupCount() > 1;
}

std::string QueryOutputPage::GetSrcFieldFeatureIdList(long queryFieldId) {
    std::string list;
    for (long g = 0; g < TableGroupCount(); ++g) {
        // The detail is dereferenced unchecked because g stays below TableGroupCount. A group
        // without the field is skipped, so a position in the list does not tell the group: ids 12,
        // none and 15 give "12,15". Equal ids are repeated.
        auto field = GetQueryField(*TableGroupDetail(g), queryFieldId);
        if (field) {
            list += (list.empty() ? "" : ",") + std::to_string(field->SrcFieldFeatureid());
        }
    }
    return list;
}

void QueryOutputPage::EnsureQueryParts() {
    if (partsBuilt_) {
        return;
    }
    hasInitialRecordCondition_ = false;
    const long groups = TableGroupCount();
    if (groups > 0) {
        // Assigning, not resizing, also empties the texts that an earlier build left in existing
        // groups.
        queryParts_.assign(static_cast<std::size_t>(groups), {});
        for (long g = 0; g < groups; ++g) {
            // The flag is true for the first group alone, so what depends on it happens once per
            // build and not once per group of a union.
            BuildQueryParts(g, g == 0);
        }
    }
    // Set last: when building a group throws, for instance on a refused name, the flag stays false
    // and the next call starts over from the first group. It is also set when there are no groups,
    // which leaves queryParts_ as it was.
    partsBuilt_ = true;
}

void QueryOutputPage::RebuildQuery() {
    // Without this, EnsureQueryParts would find the parts marked as built and return at once.
    ClearQueryParts();
    EnsureQueryParts();
}

void QueryOutputPage::RebuildQuery(const std::shared_ptr<platform::Dictionary>& recordValues) {
    (void)recordValues;
    RebuildQuery();
}

std::string QueryOutputPage::GetQueryPart(long groupIndex, long part) const {
    // This const reader never builds anything, so before EnsureQueryParts it gives whatever the
    // array holds. Part 7 is the last of the eight.
    if (groupIndex < 0 || part < 0 || part > 7 || groupIndex >= static_cast<long>(queryParts_.size())) {
        return {};
    }
    return queryParts_[static_cast<std::size_t>(groupIndex)][static_cast<std::size_t>(part)];
}

void QueryOutputPage::CheckIdentifier(std::string_view name, std::string_view what) const {
    // ^[A-Za-z_][A-Za-z0-9_]*$, tested byte by byte (a name is checked for every table and column of every page)
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    // The test for an empty name comes first because front() on an empty view is undefined.
    // "field_12" passes; "1field" fails on its first character and "t1.id" on the dot, so a
    // qualified name has to be checked piece by piece.
    const bool valid = !name.empty() && letter(name.front()) && std::all_of(name.begin() + 1, name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9');
    });
    if (!valid) {
        throw Error(ErrorNumber::InvalidProcedureCall, "QueryOutputPage",
                    "The query " + TemplateName() + " names " + std::string(what) + " that is no SQL name: \"" +
                        std::string(name) + "\"");
    }
}

std::string QueryOutputPage::TemplateName() const {
    return std::to_string(templateId_);
}

} // namespace wq
