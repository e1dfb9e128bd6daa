#pragma once
// One view of a form template placed as a feature. Its members come with the form-templates
// subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class FormTemplateView : public Manager {
public:
    // The feature of the form template the view shows.
    virtual long FormTemplateFeatureId() { RaiseNotBuilt("FormTemplateView", "FormTemplateFeatureId"); }
};

} // namespace wq
