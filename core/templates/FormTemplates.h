#pragma once
// Form templates (queries) of a site. Its members come with the form-templates subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/templates/FormTemplateField.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/formTemplate.h"

#include <memory>

namespace wq {

class FormTemplates : public Manager {
public:
    // Deletes the form template of the feature.
    virtual void DeleteTemplate(long featureId) {
        (void)featureId;
        RaiseNotBuilt("FormTemplates", "DeleteTemplate");
    }
    virtual std::shared_ptr<formTemplate> GetFormTemplate(long formTemplateId) {
        (void)formTemplateId;
        RaiseNotBuilt("FormTemplates", "GetFormTemplate");
    }
    // Creates the site's query tables when missing.
    virtual void CreateTables(long siteId) {
        (void)siteId;
        RaiseNotBuilt("FormTemplates", "CreateTables");
    }
    // The formtemplate row of a new query feature.
    virtual void InsertTemplateRow(long siteId, long featureId) {
        (void)siteId, (void)featureId;
        RaiseNotBuilt("FormTemplates", "InsertTemplateRow");
    }
    // The placed instance of the id.
    virtual std::shared_ptr<FormTemplateInstance> GetFormTemplateInstance(long instanceId) {
        (void)instanceId;
        RaiseNotBuilt("FormTemplates", "GetFormTemplateInstance");
    }
    // The first detail of a query field (an empty field when there is none).
    virtual std::shared_ptr<FormTemplateField> GetFirstDetailField(long queryFieldId) {
        (void)queryFieldId;
        RaiseNotBuilt("FormTemplates", "GetFirstDetailField");
    }
};

} // namespace wq
