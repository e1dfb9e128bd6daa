#pragma once
// One linked record that a posted form names for a product-family field while a record is saved: the pair's
// form and record ids, whether it is selected, whether it is the default choice and its posted price. A plain
// value: made for each posted pair, configured once, then marked default and priced from the pair's companion
// fields, and dropped after the save.

#include "platform/automation/Currency.h"

namespace wq {

class RecordLinkValidationFld {
public:
    // Sets the pair and its selection; the default flag and the price stay as they are (false and 0 when new).
    void Configure(long formId, long recordId, bool selected) {
        formId_ = formId;
        recordId_ = recordId;
        selected_ = selected;
    }

    long FormId() const noexcept { return formId_; }
    long RecordId() const noexcept { return recordId_; }
    bool Selected() const noexcept { return selected_; }
    void Selected(bool selected) noexcept { selected_ = selected; }
    bool IsDefault() const noexcept { return isDefault_; }
    void IsDefault(bool isDefault) noexcept { isDefault_ = isDefault; }
    platform::Currency Price() const noexcept { return price_; }
    void Price(platform::Currency price) noexcept { price_ = price; }

private:
    long formId_ = 0;
    long recordId_ = 0;
    bool selected_ = false;
    bool isDefault_ = false;
    platform::Currency price_{};
};

} // namespace wq
