#pragma once
// One form of a site. Its members come with the forms subsystem.

#include "core/common/NotBuilt.h"
#include "core/forms/wqFormField.h"

#include <memory>
#include <vector>

namespace wq {

class wqForm {
public:
    virtual ~wqForm() = default;
    // The form's fields in sequence order.
    virtual std::vector<std::shared_ptr<wqFormField>> GetSequencedFieldColl() {
        RaiseNotBuilt("wqForm", "GetSequencedFieldColl");
    }
};

} // namespace wq
