#pragma once
// Lays the records of one view out in the page's grid: the grid takes the placed instance's columns, minimum rows
// and flow, and the row divider of its surround (pager) feature when that feature shows one; record links marked
// AppendParentTemplateParameters="true" get the parent parameter string put in front of their own query; and a web
// page that shows exactly one record takes its title wildcard, meta data and canonical address from that record.
//
// Configure (the view and the instance may be null; the page object and the parameter object outlive the helper),
// SurroundId and the grid setters before the first record, ApplySingleRecordPageInfo when wanted, AddRecordHtml once
// per record in document order, GetHtml, ShutDown.

#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class FormTemplateView;
class FormTemplateInstance;
} // namespace wq

namespace wq::page {

class WqClass;
class EmbedParam;
class GridLayout;

class ViewFormatterHelper {
public:
    ViewFormatterHelper();
    virtual ~ViewFormatterHelper();
    virtual void Configure(WqClass& page, FormTemplateView* view, FormTemplateInstance* instance, EmbedParam& paramObj);
    // Each sets the grid's property of the same name, making the grid first when there is none.
    virtual void CreateTDs(bool value);
    virtual void TDsPerCell(long value);
    virtual void TitleCell(std::string_view html);
    virtual void TotalCell(std::string_view html);
    // The surround whose row divider the grid shows when no instance is configured; read when the grid is made.
    virtual void SurroundId(long featureId);
    virtual void AddRecordHtml(std::string_view html);
    // The grid's html, and the grid is let go: "" when no record was added since the last call.
    virtual std::string GetHtml();
    // In a web request, for a document of exactly one FormTemplate/Records/Record: the view's page wildcard, meta
    // keyword, meta description and canonical fields of that record go to the page.
    virtual void ApplySingleRecordPageInfo(platform::XmlDocument& document);
    virtual void ShutDown();
    virtual bool IsBuilt(std::string_view member) const {
        (void)member;
        return true;
    }

    // The parent parameter string as it may stand inside an href: '"', "'", '<', '>', blanks and control characters
    // percent-encoded, every other byte as it is.
    static std::string EncodeParentParams(std::string_view params);
    // The record html with every marked link's query string preceded by the parameters and "&".
    static std::string AppendParentParams(std::string_view html, std::string_view params);

private:
    GridLayout& Grid();
    void LoadPageInfoFieldIds();

    WqClass* page_ = nullptr;                  // not owned
    FormTemplateView* view_ = nullptr;         // not owned
    FormTemplateInstance* instance_ = nullptr; // not owned
    EmbedParam* paramObj_ = nullptr;           // not owned
    std::unique_ptr<GridLayout> grid_;
    long surroundId_ = 0;
    bool pageInfoLoaded_ = false;
    long pageWildcardFieldId_ = 0;
    long metaKeywordFieldId_ = 0;
    long metaDescFieldId_ = 0;
    long canonicalFieldId_ = 0;
};

} // namespace wq::page
