#pragma once
// One form template (query) placed on a page. Its members come with the form-templates subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <string>

namespace wq {

class FormTemplateInstance : public Manager {
public:
    // The form template the instance places.
    virtual long FormTemplateId() { RaiseNotBuilt("FormTemplateInstance", "FormTemplateId"); }
    virtual long FeatureId() { RaiseNotBuilt("FormTemplateInstance", "FeatureId"); }
    virtual long InstanceId() { RaiseNotBuilt("FormTemplateInstance", "InstanceId"); }
    // Minutes its output is cached (negative: the site's query cache time).
    virtual long CacheTtl() { RaiseNotBuilt("FormTemplateInstance", "CacheTtl"); }
    // How its Ajax listener starts and listens.
    virtual bool ShowInitialRecords() { RaiseNotBuilt("FormTemplateInstance", "ShowInitialRecords"); }
    virtual long InitialRecType() { RaiseNotBuilt("FormTemplateInstance", "InitialRecType"); }
    virtual long InitialAjaxCallType() { RaiseNotBuilt("FormTemplateInstance", "InitialAjaxCallType"); }
    virtual std::string InitialAjaxCallElementId() {
        RaiseNotBuilt("FormTemplateInstance", "InitialAjaxCallElementId");
    }
    virtual std::string AjaxChannels() { RaiseNotBuilt("FormTemplateInstance", "AjaxChannels"); }
    virtual long AjaxHoverBlockMs() { RaiseNotBuilt("FormTemplateInstance", "AjaxHoverBlockMs"); }
    virtual bool AjaxHideOnMouseout() { RaiseNotBuilt("FormTemplateInstance", "AjaxHideOnMouseout"); }
    virtual bool EnableAjax() { RaiseNotBuilt("FormTemplateInstance", "EnableAjax"); }
};

} // namespace wq
