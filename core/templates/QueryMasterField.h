#pragma once
// The editor-side object of one output field of a form template: its formtemplatefield row, its formats
// (formtemplatefieldformat) and its link and hover parameters (formtemplatefieldlinkparam). The templates service
// (FormTemplates.GetMasterField, no query id) or a template (formTemplate.GetMasterField, its feature id) makes it.
//
// The row is read once, at the first member that needs it; a field that does not exist, or belongs to another
// template when the query id is set, leaves QueryId and QueryFieldId 0 (SetFieldFormat and Update then write
// nothing). The setters change the held values only (Sort, Total and GrandTotal take their closed lists, exactly as
// written, and ignore anything else); Update writes the row. Link, hover and format rows are written at once by
// their own members. A database failure is reported by DB, which shuts the visit down.

#include "core/common/Manager.h"

#include <string>
#include <string_view>

namespace wq {

class QueryMasterField : public Manager {
public:
    // Keeps the values; nothing is read here.
    void Configure(IUtility* utility, long queryFieldId);
    void ConfigureWithQuery(IUtility* utility, long queryId, long queryFieldId);

    long QueryId();
    long QueryFieldId();
    std::string Title();
    void Title(std::string_view value);
    std::string FormatString();
    void FormatString(std::string_view value);
    // "ASC", "DESC", "RAND" or "".
    std::string Sort();
    void Sort(std::string_view value);
    // "Count", "Sum", "Min", "Max", "Group By" or "Expression" (it cannot be set back to "").
    std::string Total();
    void Total(std::string_view value);
    std::string GroupBy();
    void GroupBy(std::string_view value);
    // "Sum", "Min", "Max", "Count" or "".
    std::string GrandTotal();
    void GrandTotal(std::string_view value);
    bool Show();
    void Show(bool value);
    long Sequence();
    void Sequence(long value);
    // A HoverOrLinkTypeEnum value.
    long LinkType();
    void LinkType(long value);
    long LinkQueryFieldId();
    void LinkQueryFieldId(long value);
    long LinkTitleQueryFieldId();
    void LinkTitleQueryFieldId(long value);
    std::string LinkTarget();
    void LinkTarget(std::string_view value);
    std::string LinkRel();
    void LinkRel(std::string_view value);
    bool NewWindow();
    void NewWindow(bool value);
    bool AddAllLinkParams();
    void AddAllLinkParams(bool value);
    long HoverType();
    void HoverType(long value);
    std::string HoverTarget();
    void HoverTarget(std::string_view value);
    long HoverQueryFieldId();
    void HoverQueryFieldId(long value);
    bool HoverNewWin();
    void HoverNewWin(bool value);
    bool HoverAllParams();
    void HoverAllParams(bool value);
    // Kept at their stored lengths, leading and trailing blanks included.
    std::string Prefix();
    void Prefix(std::string_view value);
    std::string Suffix();
    void Suffix(std::string_view value);
    std::string CharReplacement();
    void CharReplacement(std::string_view value);
    bool ReplaceDotAndQ();
    void ReplaceDotAndQ(bool value);
    // Deletes the field's link parameters (types 0, 2, 3); adds one of those types (any other type: nothing).
    void DeleteLinkParams();
    void AddLinkParam(long type, long fieldId, bool restrictByPage);
    // The same for the hover parameters (types 6, 7, 8).
    void DeleteHoverParams();
    void AddHoverParam(long type, long fieldId, bool restrictByPage);
    // Sets (updates, else inserts) the format of the type; an empty value deletes it. Nothing for no field.
    void SetFieldFormat(long type, std::string_view value);
    // Writes the row. An "Expression" total first takes the field out of every view but search views and clears it
    // as the e-mail field of instances; a changed RegExId is stored only when its temporary assignment to this
    // template was there (it is used up), else the loaded value comes back. 0 clears the expression.
    void Update();
    long RegExId();
    void RegExId(long value);
    // A QueryFieldOutputTypeEnum value.
    long OutputType();
    void OutputType(long value);
    bool UrlEncode();
    void UrlEncode(bool value);

private:
    void Load();
    void WriteParam(std::string_view typeList, long type, long fieldId, bool restrictByPage);

    long queryId_ = 0;
    long queryFieldId_ = 0;
    std::string title_;
    long outputType_ = 0;
    std::string formatString_;
    long regExId_ = 0;
    long loadedRegExId_ = 0;
    std::string sort_, total_, groupBy_, grandTotal_;
    bool show_ = false;
    long sequence_ = 0;
    long linkType_ = 0;
    long linkQueryFieldId_ = 0;
    std::string linkTarget_;
    bool newWindow_ = false;
    bool addAllLinkParams_ = false;
    std::string linkRel_;
    long linkTitleQueryFieldId_ = 0;
    long hoverType_ = 0;
    long hoverQueryFieldId_ = 0;
    std::string hoverTarget_;
    bool hoverNewWin_ = false;
    bool hoverAllParams_ = false;
    std::string prefix_, suffix_, charReplacement_;
    bool replaceDotAndQ_ = false;
    bool urlEncode_ = false;
    bool loaded_ = false;
};

} // namespace wq
