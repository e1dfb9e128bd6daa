#pragma once
// Views of form templates. Its members come with the form-templates subsystem; until then they
// raise, and IsBuilt answers false for them.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/templates/FormTemplateView.h"

#include <memory>
#include <string_view>

namespace wq {

class Feature;
class Text;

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
    // Brings the sale-view text field rows of the text's feature in line with the field embeds of its text.
    virtual void UpdateSaleViewTextFields(Text& text) {
        (void)text;
        RaiseNotBuilt("FormTemplateViews", "UpdateSaleViewTextFields");
    }

    bool IsBuilt(std::string_view member) const override {
        return member != "GetView" && member != "DeleteView" && member != "UpdateSaleViewTextFields";
    }
};

} // namespace wq
