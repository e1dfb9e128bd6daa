#pragma once
// One form template (query) of a site, identified by its feature id: FormTemplates.GetFormTemplate makes and
// configures it, and nothing is read until a member needs the row. Its other members come with the templates and
// views service and raise the not-built error until then.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/templates/FormTemplateField.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class FormTemplateInstance;
class QueryOutputPage;

class formTemplate : public Manager {
public:
    // Keeps the service locator and the template's feature id; no database access.
    void Configure(IUtility* utility, long featureId) {
        Manager::Configure(utility);
        featureId_ = featureId;
    }
    // The template's own feature, as kept (the row is not read).
    virtual long FeatureId() { return featureId_; }
    // Drops the indexes of the template's tables that no view uses any more.
    virtual void CheckIndexes() { RaiseNotBuilt("formTemplate", "CheckIndexes"); }
    // An output page of the instance with the parameter string (applied when applyParams).
    virtual std::shared_ptr<QueryOutputPage>
    GetOutputPageWithInstance2(FormTemplateInstance& instance, std::string_view paramString, bool applyParams) {
        (void)instance, (void)paramString, (void)applyParams;
        RaiseNotBuilt("formTemplate", "GetOutputPageWithInstance2");
    }
    // The name of the template's grid style sheet.
    virtual std::string CSSName() { RaiseNotBuilt("formTemplate", "CSSName"); }
    // A new output engine for the template.
    virtual std::shared_ptr<QueryOutputPage> GetOutputPage2() { RaiseNotBuilt("formTemplate", "GetOutputPage2"); }
    // An output engine for the template and the placed instance, the parameter string applied when applyParams.
    virtual std::shared_ptr<QueryOutputPage> GetOutputPageWithInstanceId(long instanceId, std::string_view paramString,
                                                                         bool applyParams) {
        (void)instanceId, (void)paramString, (void)applyParams;
        RaiseNotBuilt("formTemplate", "GetOutputPageWithInstanceId");
    }
    // The template's output fields in order.
    virtual std::vector<std::shared_ptr<FormTemplateField>> GetFirstDetailFieldColl() {
        RaiseNotBuilt("formTemplate", "GetFirstDetailFieldColl");
    }

private:
    long featureId_ = 0;
};

} // namespace wq
