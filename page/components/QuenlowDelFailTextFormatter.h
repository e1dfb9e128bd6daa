#pragma once
// The formatter of a mail-server delivery's failure text (text type 5, sub-feature text 1 of the purchase feature),
// shown under an order summary's item whose delivery failed. The item's delivery comment
// ("<DeliveryComment><ErrorCode>…</ErrorCode><ErrorMessage>…</ErrorMessage></DeliveryComment>") is read at
// Configure; a comment that is empty or not well-formed leaves both values empty.
//   5.0  the error code, HTML-encoded;
//   5.1  the error message, HTML-encoded (the outside service's text: its markup must not run in the page);
//   5.2 and up  nothing.
// Every other tag goes to a standard formatter bound to the same page (an order's tags of major 6 are not known
// here).

#include "page/text/ChainedTextFormatter.h"
#include "page/text/IParentTextFormatter.h"
#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class OrderItem;
}

namespace wq::page {

class WqClass;
class StandardTextFormatter;

class QuenlowDelFailTextFormatter : public ITextFormatter, protected ChainedTextFormatter<StandardTextFormatter> {
public:
    virtual void Configure(WqClass& page, std::shared_ptr<OrderItem> orderItem);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

    // internal
    IParentTextFormatter& ParentFormatter();
    const std::string& ErrorCode() const noexcept { return errorCode_; }
    const std::string& ErrorMessage() const noexcept { return errorMessage_; }

private:
    std::shared_ptr<OrderItem> orderItem_;
    std::string errorCode_;
    std::string errorMessage_;
};

} // namespace wq::page
