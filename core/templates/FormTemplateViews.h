#pragma once
// Views of form templates. Its members come with the form-templates subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/templates/FormTemplateView.h"

#include <memory>

namespace wq {

class Feature;

class FormTemplateViews : public Manager {
public:
    // The view placed as the feature.
    virtual std::shared_ptr<FormTemplateView> GetView(long featureId) {
        (void)featureId;
        RaiseNotBuilt("FormTemplateViews", "GetView");
    }
    // Deletes the view of the feature.
    virtual void DeleteView(Feature& feature) {
        (void)feature;
        RaiseNotBuilt("FormTemplateViews", "DeleteView");
    }
};

} // namespace wq
