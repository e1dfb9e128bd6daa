/*
 * Turns record-link candidates into a forward-only list of option values and texts, from a form's
 * recordset or from the pages of a query's xml, and parses the "<form>_<record>" values that come
 * back. Both sources are configured first, then narrowed, opened, read until Eof and closed. The
 * form source stores its narrowing and passes it on in OpenSource, while the query source applies
 * it at once to one output page, which it builds on first use and keeps until ShutDown. Posted
 * lists are parsed leniently, item by item; a single link value must match as a whole.
 */
#include "page/text/FilterOptionSources.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <cctype>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

namespace wq::page {

namespace {

constexpr long kTargetQueryInstanceId = 5; // TextEmbedPropertyTypeTargetQueryInstanceId
constexpr long kQueryTextFieldId = 6;      // TextEmbedPropertyTypeQueryTextFieldId
constexpr long kTableTextFieldId = 7;      // TextEmbedPropertyTypeTableTextFieldId

// A missing dictionary and a missing key both give 0, which the Configure methods treat as "not
// set" because they test for ids below 1.
long PropertyLong(const platform::Dictionary* dict, long key) {
    if (!dict) {
        return 0;
    }
    const platform::Variant* value = dict->Lookup(platform::Variant(key));
    return value ? Common::ToLong(*value, 0) : 0;
}

[[noreturn]] void RaiseNotSet(std::string_view className) {
    throw Error(ErrorNumber::ObjectVariableNotSet, std::string(className), "Object variable not set");
}

// The leading digits of the text as a whole number of 32 bits, with how many characters they took; nothing when it
// does not start with a digit or the number is larger.
std::optional<std::pair<long, std::size_t>> LeadingNumber(std::string_view text) {
    std::size_t length = 0;
    long long number = 0;
    // The cast matters: std::isdigit is undefined for a negative char, which a byte above 127 can
    // be.
    while (length < text.size() && std::isdigit(static_cast<unsigned char>(text[length]))) {
        number = number * 10 + (text[length] - '0');
        // Testing after each digit keeps the long long from overflowing on a long run of digits:
        // 2147483647 passes, 2147483648 gives nothing.
        if (number > INT32_MAX) {
            return std::nullopt;
        }
        ++length;
    }
    if (length == 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<long>(number), length);
}

// The items of a list of option values as the posted forms write them: separated by commas, each optionally
// preceded by one blank.
std::vector<std::string_view> ValueItems(std::string_view ids) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    // An empty text yields one empty item, and so does the end of "1_2,"; the callers drop these
    // because they do not parse. "1_2, 1_3" yields "1_2" and "1_3".
    while (start <= ids.size()) {
        const std::size_t comma = ids.find(',', start);
        std::string_view item =
            ids.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        items.push_back(item);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

// "<form>_<record>" at the start of an item (both whole numbers of 32 bits, the record not negative).
std::optional<std::pair<long, long>> LeadingOptionValue(std::string_view item) {
    const auto form = LeadingNumber(item);
    if (!form || form->second >= item.size() || item[form->second] != '_') {
        return std::nullopt;
    }
    // Whatever follows the record's digits is ignored, so "12_34abc" gives 12 and 34, while
    // "12_-1" gives nothing because a minus is not a digit.
    const auto record = LeadingNumber(item.substr(form->second + 1));
    if (!record) {
        return std::nullopt;
    }
    return std::make_pair(form->first, record->first);
}

// "^(\d+)_(\-?\d+)$", both numbers within 32 bits.
std::optional<std::pair<long, long>> ParseLinkValue(std::string_view value) {
    const auto form = LeadingNumber(value);
    if (!form || form->second >= value.size() || value[form->second] != '_') {
        return std::nullopt;
    }
    std::string_view rest = value.substr(form->second + 1);
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative) {
        rest.remove_prefix(1);
    }
    const auto record = LeadingNumber(rest);
    // Unlike LeadingOptionValue this demands that the digits reach the end: "12_-1" gives 12 and
    // -1, "12_34abc" gives nothing.
    if (!record || record->second != rest.size()) {
        return std::nullopt;
    }
    // The negation cannot overflow, since LeadingNumber returns at most 2147483647.
    return std::make_pair(form->first, negative ? -record->first : record->first);
}

} // namespace

// ---- FormFilterOptionSource

FormFilterOptionSource::~FormFilterOptionSource() = default;

WqClass& FormFilterOptionSource::Page() const {
    if (!page_) {
        RaiseNotSet("FormFilterOptionSource");
    }
    return *page_;
}

wqFormField& FormFilterOptionSource::Field() const {
    if (!field_) {
        RaiseNotSet("FormFilterOptionSource");
    }
    return *field_;
}

void FormFilterOptionSource::Configure(WqClass& page, std::shared_ptr<wqFormField> field,
                                       const platform::Dictionary* embedPropertyDict) {
    page_ = &page;
    // Has to precede the fallback below, which reads the field through Field() and raises when it
    // is null.
    field_ = std::move(field);
    textFieldId_ = PropertyLong(embedPropertyDict, kTableTextFieldId);
    if (textFieldId_ < 1) {
        textFieldId_ = Field().TargetFormTextFieldId();
    }
}

// Takes effect at the next GetRecordCount or OpenSource; a result that is already open is not read
// again.
void FormFilterOptionSource::SetFilter(long filterFormFieldId, long filterRecordId) {
    filterFormFieldId_ = filterFormFieldId;
    filterRecordId_ = filterRecordId;
}

// Counts under the filter of the level above and the field's owned-records restriction; the
// selected ids play no part.
long FormFilterOptionSource::GetRecordCount() {
    wqFormField& field = Field();
    return Page().Visit()->Features()->Forms()->GetFormRecordCount(field.targetFormFeatureId(), {}, filterFormFieldId_,
                                                                   std::to_string(filterRecordId_),
                                                                   field.RestrictToOwnedRecords());
}

bool FormFilterOptionSource::SetSelectedRecordIds(std::string_view ids) {
    // Each call replaces the selection, so a list without a matching item puts OpenSource back to
    // reading the whole list.
    selectedIds_.clear();
    const long target = Field().targetFormFeatureId();
    for (std::string_view item : ValueItems(ids)) {
        const auto value = LeadingOptionValue(item);
        // Items of other forms are skipped: with target form 12, "12_5, 13_7, 12_9" leaves "5,9".
        if (value && value->first == target) {
            selectedIds_ += (selectedIds_.empty() ? "" : ",") + std::to_string(value->second);
        }
    }
    return !selectedIds_.empty();
}

void FormFilterOptionSource::OpenSource() {
    // Closes a result left from an earlier opening before result_ is overwritten.
    CloseSource();
    wqFormField& field = Field();
    const auto forms = Page().Visit()->Features()->Forms();
    // A selection takes precedence: the level filter, the page size and the search text are not
    // used when reading it.
    if (!selectedIds_.empty()) {
        result_ = forms->GetFormRecordLinkOptionRs2(field, textFieldId_, Common::CleanIdList(selectedIds_, "0"));
    } else {
        result_ =
            forms->GetFilterRecordSummaryRs3(field, filterFormFieldId_, filterRecordId_, pageSize_ > 0 ? pageSize_ : 0,
                                             0, searchCriteria_, field.RestrictToOwnedRecords(), textFieldId_, 0);
    }
}

void FormFilterOptionSource::CloseSource() {
    // ADO raises an error when a recordset that is not open is closed, hence the test of the
    // state.
    if (result_ && result_->State() == platform::adStateOpen) {
        result_->Close();
    }
    result_.reset();
}

bool FormFilterOptionSource::Eof() {
    // The order of the tests counts: the pointer, then the state, then the end, because ADO raises
    // an error when a closed recordset is asked for its end.
    return !result_ || result_->State() != platform::adStateOpen || result_->Eof();
}

void FormFilterOptionSource::MoveNext() {
    // ADO raises an error when moving on from the end, so there this does nothing.
    if (!Eof()) {
        result_->MoveNext();
    }
}

std::string FormFilterOptionSource::Value() {
    if (Eof()) {
        return {};
    }
    // The form part comes from the field, not from the row: target form 12 and replyid 34 give
    // "12_34", the shape SetSelectedRecordIds accepts.
    return std::to_string(Field().targetFormFeatureId()) + "_" +
           Common::GetFieldStr(result_->Fields().Item(std::string_view("replyid")));
}

std::string FormFilterOptionSource::Text() {
    if (Eof()) {
        return {};
    }
    return Common::GetFieldStr(result_->Fields().Item(std::string_view("navigationfield")));
}

void FormFilterOptionSource::ShutDown() {
    CloseSource();
    // The page is not owned, only pointed to; after this GetRecordCount and OpenSource raise until
    // Configure runs again.
    page_ = nullptr;
}

// ---- QueryFilterOptionSource

QueryFilterOptionSource::~QueryFilterOptionSource() {
    // An exception leaving a destructor would terminate the program. After an earlier ShutDown
    // there is no output page left, so running it again is harmless.
    try {
        ShutDown();
    } catch (...) {
        // A failing release has nobody to report to while the source goes.
    }
}

WqClass& QueryFilterOptionSource::Page() const {
    if (!page_) {
        RaiseNotSet("QueryFilterOptionSource");
    }
    return *page_;
}

void QueryFilterOptionSource::Configure(WqClass& page, std::shared_ptr<wqFormField> field,
                                        const platform::Dictionary* embedPropertyDict) {
    // Checked up front because the field is read right here and not kept; only its ids are stored.
    if (!field) {
        RaiseNotSet("QueryFilterOptionSource");
    }
    page_ = &page;
    queryFeatureId_ = field->TargetQueryFeatureId();
    valueQueryFieldId_ = field->TargetQueryValueFieldId();
    instanceId_ = PropertyLong(embedPropertyDict, kTargetQueryInstanceId);
    textQueryFieldId_ = PropertyLong(embedPropertyDict, kQueryTextFieldId);
    if (textQueryFieldId_ < 1) {
        textQueryFieldId_ = field->TargetQueryTextFieldId();
    }
}

// Builds the output page on first use from the ids Configure stored, so Configure has to come
// first. The same object then serves counting, searching, selecting and reading, which is why
// criteria set by one method are seen by the others.
QueryOutputPage& QueryFilterOptionSource::GetOutputPage() {
    if (!outputPage_) {
        WqClass& page = Page();
        const auto formTemplate = page.Visit()->Features()->FormTemplates()->GetFormTemplate(queryFeatureId_);
        // An instance id below 1 means none was given. Only the page of a given instance receives
        // the query string.
        outputPage_ = instanceId_ < 1
                          ? formTemplate->GetOutputPage2()
                          : formTemplate->GetOutputPageWithInstanceId(instanceId_, page.FullQueryString(), true);
        if (!outputPage_) {
            RaiseNotSet("QueryFilterOptionSource");
        }
        outputPage_->SetRecordLinkFieldIds(valueQueryFieldId_, textQueryFieldId_);
    }
    return *outputPage_;
}

std::string QueryFilterOptionSource::GetFirstSelection() {
    QueryOutputPage& output = GetOutputPage();
    if (!output.AddFormRecordIdCriteriaFromParams(valueQueryFieldId_, Page().FullQueryString())) {
        return {};
    }
    // Read before the reset, which takes away the criteria the answer depends on. The reset clears
    // all extra conditions of the shared page, so a search or selection belongs after this call.
    std::string first = output.GetFirstFormAndRecordId(valueQueryFieldId_);
    output.ResetExtraConditions();
    return first;
}

void QueryFilterOptionSource::SearchCriteria(std::string_view text) {
    searchCriteria_ = std::string(text);
    QueryOutputPage& output = GetOutputPage();
    // Without the reset a second search would be added to the first instead of replacing it.
    output.ResetExtraConditions();
    // An empty text searches for nothing: every record stays, those without a text included.
    if (!searchCriteria_.empty()) {
        output.AddStringFieldLikeCriteria(textQueryFieldId_, searchCriteria_);
    }
}

// Accepts records of any form, unlike the form source. The old conditions go before parsing, so a
// False result leaves the query unrestricted.
bool QueryFilterOptionSource::SetSelectedRecordIds(std::string_view ids) {
    QueryOutputPage& output = GetOutputPage();
    output.ResetExtraConditions();
    // The record ids grouped by form, the forms in the order they first appear.
    std::vector<std::pair<long, std::string>> forms;
    for (std::string_view item : ValueItems(ids)) {
        const auto value = LeadingOptionValue(item);
        if (!value) {
            continue;
        }
        auto it = forms.begin();
        while (it != forms.end() && it->first != value->first) {
            ++it;
        }
        if (it == forms.end()) {
            forms.emplace_back(value->first, std::to_string(value->second));
        } else {
            it->second += "," + std::to_string(value->second);
        }
    }
    if (forms.empty()) {
        return false;
    }
    std::string criteria;
    for (const auto& [formId, recordIds] : forms) {
        // "12_5, 13_7, 12_9" becomes "12:5,9;13:7;".
        criteria += std::to_string(formId) + ":" + recordIds + ";";
    }
    output.AddFormRecordIdCriteria(valueQueryFieldId_, criteria);
    return true;
}

long QueryFilterOptionSource::GetRecordCount() {
    return GetOutputPage().TotalRecords();
}

// Uses the size fixed by OpenSource, so a PageSize set while reading cannot shift the record
// numbers.
long QueryFilterOptionSource::EffectivePageSize() {
    return openPageSize_ > 0 ? openPageSize_ : 0;
}

void QueryFilterOptionSource::OpenSource() {
    CloseSource();
    // A page size below 1 reads every record as one page.
    openPageSize_ = pageSize_ > 0 ? pageSize_ : 0;
    GetOutputPage().PageSize(openPageSize_);
    // LoadPage derives its start point from the page number, so this must be reset before it runs.
    pageNumber_ = 0;
    LoadPage();
}

void QueryFilterOptionSource::LoadPage() {
    QueryOutputPage& output = GetOutputPage();
    // Must be 0 before SetCurrentRecord runs, or that would turn the page again and the two would
    // call each other on.
    position_ = 0;
    // With 30 records a page, page number 2 starts at 60; with size 0 the start is 0.
    output.StartPoint(pageNumber_ * EffectivePageSize());
    pageDocument_ = output.GetExpandedDom3(0, "");
    records_ = pageDocument_ ? pageDocument_->selectNodes("FormTemplate/Records/Record") : platform::XmlNodeList{};
    SetCurrentRecord();
}

void QueryFilterOptionSource::SetCurrentRecord() {
    // Tested before the page turn, so no empty page is fetched when the total is a multiple of the
    // size.
    if (Eof()) {
        current_.reset();
        return;
    }
    const long size = EffectivePageSize();
    if (size > 0 && position_ >= size) {
        current_.reset();
        records_ = platform::XmlNodeList{};
        pageDocument_.reset();
        ++pageNumber_;
        LoadPage();
        return;
    }
    // If the page holds fewer records than the total promises, there is no current record: Value
    // and Text give "" while Eof stays false until the count is reached.
    current_ = position_ < records_.length() ? records_.item(position_) : nullptr;
}

void QueryFilterOptionSource::MoveNext() {
    ++position_;
    SetCurrentRecord();
}

bool QueryFilterOptionSource::Eof() {
    if (!outputPage_) {
        return true;
    }
    // Compares the 1-based number of the current record with the total. With 60 records at 30 a
    // page, page 1 position 29 is record 60 and still valid; position 30 gives 61 and ends the
    // list.
    return pageNumber_ * EffectivePageSize() + position_ + 1 > outputPage_->TotalRecords();
}

std::string QueryFilterOptionSource::Value() {
    if (!current_) {
        return {};
    }
    // The value is taken as the output page wrote it under field id -1; nothing is put together
    // here.
    const platform::XmlNodePtr field = current_->selectSingleNode("Field[@FieldId='-1']");
    return field ? field->text() : std::string();
}

std::string QueryFilterOptionSource::Text() {
    if (!current_) {
        return {};
    }
    const platform::XmlNodePtr field =
        current_->selectSingleNode("Field[@FieldId='" + std::to_string(textQueryFieldId_) + "']");
    return field ? field->text() : std::string();
}

// Drops only the loaded page. The output page and its criteria stay, so the next OpenSource reads
// under the same conditions.
void QueryFilterOptionSource::CloseSource() {
    current_.reset();
    records_ = platform::XmlNodeList{};
    pageDocument_.reset();
}

void QueryFilterOptionSource::ShutDown() {
    CloseSource();
    if (outputPage_) {
        // Moving the pointer out empties the member first, so if the output page's ShutDown
        // throws, a later call does not run it a second time.
        std::shared_ptr<QueryOutputPage> output = std::move(outputPage_);
        output->ShutDown();
    }
    page_ = nullptr;
}

bool IsLinkValue(std::string_view value) {
    return ParseLinkValue(value).has_value();
}

// ---- FilterLevel2

std::string FilterLevel2::SelectedValue() const {
    // A record of -1 counts as a selection, 0 does not: form 12 with record 0 gives "".
    if (selectedFormId_ >= 1 && selectedRecordId_ != 0) {
        return std::to_string(selectedFormId_) + "_" + std::to_string(selectedRecordId_);
    }
    return {};
}

void FilterLevel2::SelectedValue(std::string_view value) {
    // Cleared first, so a refused value leaves no earlier selection behind.
    selectedFormId_ = 0;
    selectedRecordId_ = 0;
    const auto parsed = ParseLinkValue(value);
    // Checks against the form id as it is now, so FormId has to be set before. On a level of form
    // 12, "13_7" selects nothing and "12_-1" selects record -1; on a level of form 0 both are
    // taken.
    if (!parsed || (formId_ >= 1 && formId_ != parsed->first)) {
        return;
    }
    selectedFormId_ = parsed->first;
    selectedRecordId_ = parsed->second;
}

} // namespace wq::page
