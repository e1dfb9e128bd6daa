#pragma once
// A custom view: one page of the records of a placed query, the record text repeated once per record in the grid
// of the page layout, in the base-font block. View mode (a view feature of type 8): the view feature's texts 0
// (record), 1 (no records) and 2 (too many records), class "basefont" and the view feature's style sheet. Template
// mode (the instance's view "custom", no view): the template feature's texts 1 (record) and 3 (no records), no
// too-many text, class "basefontcustom" and the template feature's style sheet. A record limit (the instance's
// MaxRecords, -1 none) below the total shows the too-many text instead. The style sheet added to the page is the
// template feature's.
//
// Configure, GetViewHtml once, ShutDown. The query runs once; the record text is fetched once and formatted per
// record by one CustomViewTextFormatter.

#include "page/text/CustomViewTextFormatter.h"
#include "page/text/Formatters.h"

namespace wq::page {

class CustomViewFormatter : public ViewTextFormatter {
public:
    CustomViewFormatter() : ViewTextFormatter("CustomViewFormatter") {}
    void Configure(WqClass& page, formTemplate& formTemplate, FormTemplateInstance* instance, Feature& templateFeature,
                   QueryOutputPage& outputPage, FormTemplateView* view) override;
    std::string GetViewHtml(EmbedParam& paramObj) override;
    void ShutDown() override;

protected:
    // The record formatter; a test hands in its own.
    virtual std::shared_ptr<CustomViewTextFormatter> NewRecordFormatter();

private:
    WqClass* page_ = nullptr;                  // not owned
    formTemplate* formTemplate_ = nullptr;     // not owned
    FormTemplateInstance* instance_ = nullptr; // not owned
    Feature* templateFeature_ = nullptr;       // not owned
    QueryOutputPage* outputPage_ = nullptr;    // not owned
    FormTemplateView* view_ = nullptr;         // not owned
};

} // namespace wq::page
