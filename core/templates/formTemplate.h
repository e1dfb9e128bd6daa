#pragma once
// One form template (query) of a site. Its members come with the form-templates subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class formTemplate : public Manager {
public:
    // Drops the indexes of the template's tables that no view uses any more.
    virtual void CheckIndexes() { RaiseNotBuilt("formTemplate", "CheckIndexes"); }
};

} // namespace wq
