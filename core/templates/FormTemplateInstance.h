#pragma once
// One form template (query) placed on a page. Its members come with the form-templates subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class FormTemplateInstance : public Manager {
public:
    // The form template the instance places.
    virtual long FormTemplateId() { RaiseNotBuilt("FormTemplateInstance", "FormTemplateId"); }
};

} // namespace wq
