#pragma once
// The formatter of a vCard view's template text (sub-text 0 of the view's feature) where the view is placed: tag 39
// minor 1 becomes the export's address, HTML-encoded: the instance's query-file path with the extension "vcf" (its
// lookup row read, and made on the first request of the address), or "../<view>/vcard.wq" without an instance.
// Every other tag goes to the standard formatter it owns as its parent; a non-empty result is wrapped in the
// "basefont" block of the base-font number. Unlike the RSS view it adds nothing to the page head.
//
// Configure, FormatText, ShutDown.

#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class FormTemplateView;
class QueryOutputPage;
} // namespace wq

namespace wq::page {

class WqClass;
class StandardTextFormatter;

class VCardViewTextFormatter : public ITextFormatter {
public:
    ~VCardViewTextFormatter() override;
    virtual void Configure(WqClass& page, long templateFeatureId, FormTemplateView& view, QueryOutputPage& outputPage,
                           long instanceId, std::string_view paramString, long styleSheetId);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

    // The export's address (unencoded).
    std::string GetVCardUrl();

protected:
    StandardTextFormatter& Parent() const;

    WqClass* page_ = nullptr;               // not owned
    FormTemplateView* view_ = nullptr;      // not owned
    QueryOutputPage* outputPage_ = nullptr; // not owned
    std::shared_ptr<StandardTextFormatter> parent_;
    long templateFeatureId_ = 0;
    long instanceId_ = 0;
    std::string paramString_;
    long styleSheetId_ = 0;
};

} // namespace wq::page
