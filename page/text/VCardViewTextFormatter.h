#pragma once
// The formatter of a vCard view's template text (sub-text 0 of the view's feature) where the view is placed (see
// FeedViewTextFormatter): tag 39 minor 1 becomes the export's address: the instance's query-file path with the
// extension "vcf" (its lookup row read, and made on the first request of the address), or "../<view>/vcard.wq"
// without an instance. Unlike the RSS view it adds nothing to the page head.

#include "page/text/FeedViewTextFormatter.h"

#include <string>

namespace wq::page {

class VCardViewTextFormatter : public FeedViewTextFormatter {
public:
    VCardViewTextFormatter();
    // The export's address (unencoded).
    std::string GetVCardUrl();

protected:
    std::string GetAddress() override;
};

} // namespace wq::page
