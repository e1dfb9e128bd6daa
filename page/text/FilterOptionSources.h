#pragma once
// Where the record-link inputs draw their options from. A record-link field points at records of another form (its
// target form) or at rows of a stored query (its target query); its input lists candidates as option values
// "<form id>_<record id>" ("0_0" for none) with a display text each.
//
// IFilterOptionSource is the forward-only reader the renderer uses, in this order: GetRecordCount; for a preselected
// value SetSelectedRecordIds, OpenSource, Text unless Eof, CloseSource; for the list SearchCriteria (optional),
// OpenSource, then Value, Text, MoveNext while not Eof, CloseSource; finally ShutDown. A source serves one input
// level of one rendering.
//
// FormFilterOptionSource reads the target form's records through the forms service in one result (optionally the
// records whose filter field holds the record chosen in the level above); QueryFilterOptionSource runs the target
// query page by page (PageSize records at a time; a page size below 1 reads every record as one page) and keeps its
// criteria until ShutDown: SetSelectedRecordIds and SearchCriteria each replace what was added before.
//
// Ids reach SQL only as digits (through Common::CleanIdList), search texts only through the forms service's and the
// query engine's escaping ("%" and "_" stay wildcards inside the escaped literal).
//
// FilterLevel2 is one level of a multi-level record-link filter: the form whose records it offers, the parsed
// selection, and the public fields the record-link renderer fills while it builds the level's html.

#include "platform/automation/Dictionary.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {
class wqFormField;
class QueryOutputPage;
} // namespace wq

namespace wq::page {

class WqClass;

// True for "<digits>_<digits>" whose record part may be negative, both numbers within 32 bits.
bool IsLinkValue(std::string_view value);

class IFilterOptionSource {
public:
    virtual ~IFilterOptionSource() = default;
    // Restricts the source to the option values of the list; True when at least one of them applied.
    virtual bool SetSelectedRecordIds(std::string_view ids) {
        (void)ids;
        return false;
    }
    // Free text the options' display text must contain.
    virtual std::string SearchCriteria() { return {}; }
    virtual void SearchCriteria(std::string_view text) { (void)text; }
    virtual long PageSize() { return 0; }
    virtual void PageSize(long size) { (void)size; }
    // The number of options available (the search text does not enter it).
    virtual long GetRecordCount() { return 0; }
    virtual void OpenSource() {}
    virtual void CloseSource() {}
    virtual void MoveNext() {}
    // "<form id>_<record id>" of the current option.
    virtual std::string Value() { return {}; }
    // The display text of the current option.
    virtual std::string Text() { return {}; }
    // True when there is no current option.
    virtual bool Eof() { return false; }
    // Releases the page object and everything else held.
    virtual void ShutDown() {}
};

// Options from the records of the link field's target form.
class FormFilterOptionSource : public IFilterOptionSource {
public:
    ~FormFilterOptionSource() override;
    // Keeps the page and the field; the text field is the dictionary's key 7 (the field's TargetFormTextFieldId
    // when that is below 1). A missing dictionary counts as all 0.
    virtual void Configure(WqClass& page, std::shared_ptr<wqFormField> field,
                           const platform::Dictionary* embedPropertyDict);
    // The choice of the level above: the filter field of the target form and the record it must hold.
    virtual void SetFilter(long filterFormFieldId, long filterRecordId);

    bool SetSelectedRecordIds(std::string_view ids) override;
    std::string SearchCriteria() override { return searchCriteria_; }
    void SearchCriteria(std::string_view text) override { searchCriteria_ = std::string(text); }
    long PageSize() override { return pageSize_; }
    void PageSize(long size) override { pageSize_ = size; }
    long GetRecordCount() override;
    void OpenSource() override;
    void CloseSource() override;
    void MoveNext() override;
    std::string Value() override;
    std::string Text() override;
    bool Eof() override;
    void ShutDown() override;

private:
    WqClass& Page() const;
    wqFormField& Field() const;

    WqClass* page_ = nullptr;
    std::shared_ptr<wqFormField> field_;
    long textFieldId_ = 0;
    long filterFormFieldId_ = 0;
    long filterRecordId_ = 0;
    std::string selectedIds_;
    long pageSize_ = 0;
    std::string searchCriteria_;
    std::shared_ptr<platform::Recordset> result_;
};

// Options from the records of the query (form template) the link field names.
class QueryFilterOptionSource : public IFilterOptionSource {
public:
    ~QueryFilterOptionSource() override;
    // Keeps the page; the query, value and text fields come from the field, the instance (key 5) and a text field
    // of its own (key 6) from the dictionary.
    virtual void Configure(WqClass& page, std::shared_ptr<wqFormField> field,
                           const platform::Dictionary* embedPropertyDict);
    // The option value the page's query string selects (its record-id parameters for the value field), "" when it
    // names none; the criteria it adds to find it are removed again.
    virtual std::string GetFirstSelection();

    bool SetSelectedRecordIds(std::string_view ids) override;
    std::string SearchCriteria() override { return searchCriteria_; }
    void SearchCriteria(std::string_view text) override;
    long PageSize() override { return pageSize_; }
    void PageSize(long size) override { pageSize_ = size; }
    long GetRecordCount() override;
    void OpenSource() override;
    void CloseSource() override;
    void MoveNext() override;
    std::string Value() override;
    std::string Text() override;
    bool Eof() override;
    void ShutDown() override;

private:
    WqClass& Page() const;
    QueryOutputPage& GetOutputPage();
    void LoadPage();
    void SetCurrentRecord();
    long EffectivePageSize();

    WqClass* page_ = nullptr;
    long queryFeatureId_ = 0;
    long valueQueryFieldId_ = 0;
    long textQueryFieldId_ = 0;
    long instanceId_ = 0;
    std::string searchCriteria_;
    long pageSize_ = 30;
    std::shared_ptr<QueryOutputPage> outputPage_;
    platform::XmlDocumentPtr pageDocument_;
    platform::XmlNodeList records_;
    long pageNumber_ = 0;
    long position_ = 0;
    long openPageSize_ = 0;
    platform::XmlNodePtr current_;
};

// One level of a multi-level record-link filter.
class FilterLevel2 {
public:
    // The form whose records the level offers; 0 when any form is accepted.
    long FormId() const { return formId_; }
    void FormId(long formId) { formId_ = formId; }
    // "<form>_<record>" of the selection when the form is at least 1 and the record not 0, else "".
    std::string SelectedValue() const;
    // Parses "<digits>_<digits>" (the record may be negative: -1 is the record being edited); a value of another
    // form than the level's (when the level's is set) or one that does not parse selects nothing.
    void SelectedValue(std::string_view value);
    long SelectedFormId() const { return selectedFormId_; }
    long SelectedRecordId() const { return selectedRecordId_; }

    // ---- what the renderer fills while it builds the level's html
    long Level = 0;     // the stored level number (1, 2, ... from the top); -1 for the field's own level
    std::string Prompt; // raw text (encoded when written)
    std::string DefaultOptionText;
    long FilterFieldId = 0; // the field of the next level's form that holds this level's record
    std::string ClientId;   // "wqFilterLevel" and a number unique to the page
    std::string InputName;
    std::string OptionsHtml;
    long OptionCount = 0;
    bool ListMode = false;
    bool SearchMode = false;
    bool Disabled = false;
    std::string SelectedText;   // raw text of the selected option
    std::string SearchCriteria; // raw text the visitor searched for

private:
    long formId_ = 0;
    long selectedFormId_ = 0;
    long selectedRecordId_ = 0;
};

} // namespace wq::page
