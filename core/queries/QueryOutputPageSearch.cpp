// Free-text and date-range search: the page's search string object (made on first use through Databases), the
// settings of the instance's search view, and the date range over the view's target date field. A changed search
// drops the built SQL and the counted total, as every change of what the query selects does.
#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/search/SearchString.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

constexpr long kSearchTargetFieldRole = 22;
constexpr long kSearchTargetDateFieldRole = 23;
constexpr double kUnsetDate = -328716; // 1000-01-01, what the page starts with

// The formatted text is compared as well, because a value whose number differs from kUnsetDate can
// still format to the same midnight and then counts as unset too.
bool IsSet(platform::Date date) {
    if (date.value == kUnsetDate) {
        return false; // the page's own unset value, without formatting it
    }
    return Common::SqlDateTime(platform::Variant(date)) != "1000-01-01 00:00:00";
}

} // namespace

// Reading the phrase does not make the search object, so a page without a search answers with an
// empty string and its search view stays unread.
std::string QueryOutputPage::SearchString() {
    return searchString_ ? searchString_->Phrase() : std::string();
}

// Advanced(false) undoes the mode that an earlier SetSearchStringByParts may have left on, since
// both setters work on the one kept object.
void QueryOutputPage::SetSearchString(std::string_view text) {
    auto search = GetSearchStringObj();
    search->Advanced(false);
    search->SetSearchString(text);
    ClearQueryParts();
}

void QueryOutputPage::SetSearchStringByParts(std::string_view allWords, std::string_view anyWords,
                                             std::string_view withoutWords, std::string_view exactPhrase) {
    auto search = GetSearchStringObj();
    search->Advanced(true);
    search->AllWords(allWords);
    search->AnyWords(anyWords);
    search->WithoutWords(withoutWords);
    search->ExactPhrase(exactPhrase);
    ClearQueryParts();
}

// Either bound may stay at the unset value, which leaves the range open on that side;
// GetSearchDateSql sorts out the cases.
void QueryOutputPage::SetSearchDateRange(platform::Date startDate, platform::Date finishDate) {
    searchStartDate_ = startDate;
    searchFinishDate_ = finishDate;
    ClearQueryParts();
}

std::shared_ptr<wq::SearchString> QueryOutputPage::GetSearchStringObj() {
    if (searchString_) {
        return searchString_;
    }
    // Must come before MatchMode below, because LoadSearchView sets searchMatchMode_. Both
    // settings are handed over only here, when the object is made; later calls return the same
    // object without setting them again.
    LoadSearchView();
    auto search = Utility()->DataBases()->GetSearchString();
    search->MatchMode(searchMatchMode_);
    search->GroupByRelevanceOnly(showTotals_);
    searchString_ = search;
    return searchString_;
}

void QueryOutputPage::LoadSearchView() {
    // The target ids are appended to lists, so a second pass would enter them twice.
    if (searchViewLoaded_) {
        return;
    }
    if (searchView_ > 0) {
        auto rs = Utility()->Features()->FormTemplateViews()->GetViewFieldRs(templateId_, searchView_);
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            const long role = Common::ToLong(rs->Fields()["formtemplateviewfieldtype"].Value(), 0);
            const long fieldId = Common::ToLong(rs->Fields()["formtemplatefieldid"].Value(), 0);
            // Id and match setting are pushed as a pair, so the same index in both lists belongs
            // to one field. A null setting is therefore stored as 0.0, not skipped.
            if (role == kSearchTargetFieldRole) {
                searchTargetFieldIds_.push_back(fieldId);
                const auto& match = rs->Fields()["float_value"].Value();
                searchMatchSettings_.push_back(match.IsNull() ? 0.0 : platform::CDbl(match));
            } else if (role == kSearchTargetDateFieldRole) {
                // With several date rows the last one read wins.
                searchTargetDateFieldId_ = fieldId;
            }
        }
        if (rs) {
            rs->Close();
        }
    }
    searchMatchMode_ = 0;
    searchViewLoaded_ = true;
}

// Gives a bare condition without a leading AND, or an empty string when neither bound is set or
// the view's date field yields no column.
std::string QueryOutputPage::GetSearchDateSql(QueryTblGrpFldDetail& detail) {
    const bool start = IsSet(searchStartDate_), finish = IsSet(searchFinishDate_);
    if (!start && !finish) {
        return {};
    }
    LoadSearchView();
    auto column = searchTargetDateFieldId_ > 0 ? GetQueryField(detail, searchTargetDateFieldId_) : nullptr;
    if (!column) {
        return {};
    }
    const std::string sql = column->GetSrcColumnSql(true);
    const std::string from = "'" + Common::SqlDateTime(platform::Variant(searchStartDate_)) + "'";
    const std::string to = "'" + Common::SqlDateTime(platform::Variant(searchFinishDate_)) + "'";
    // Both bounds are inclusive in all three forms. The text of an unset bound was built above but
    // enters none of them.
    if (start && finish) {
        return sql + " BETWEEN " + from + " AND " + to;
    }
    return start ? sql + " >= " + from : sql + " <= " + to;
}

} // namespace wq
