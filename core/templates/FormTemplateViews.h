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
    // Creates the site's view tables when missing.
    virtual void CreateTables(long siteId) {
        (void)siteId;
        RaiseNotBuilt("FormTemplateViews", "CreateTables");
    }
    // The view row of a new view feature.
    virtual void InsertViewRow(long siteId, long featureId, long componentId) {
        (void)siteId, (void)featureId, (void)componentId;
        RaiseNotBuilt("FormTemplateViews", "InsertViewRow");
    }
    // Copies the view of one feature of the current site to another.
    virtual void CopyView(long sourceFeatureId, long newFeatureId) {
        (void)sourceFeatureId, (void)newFeatureId;
        RaiseNotBuilt("FormTemplateViews", "CopyView");
    }
};

} // namespace wq
