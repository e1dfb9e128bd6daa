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
    // What the placement shows: a view feature id, "csv", "custom" or another word for the table.
    virtual std::string View() { RaiseNotBuilt("FormTemplateInstance", "View"); }
    // 0 none, -4 query by example, else the search view feature.
    virtual long SearchView() { RaiseNotBuilt("FormTemplateInstance", "SearchView"); }
    virtual bool LogSearchDetails() { RaiseNotBuilt("FormTemplateInstance", "LogSearchDetails"); }
    virtual bool StandaloneTriggered() { RaiseNotBuilt("FormTemplateInstance", "StandaloneTriggered"); }
    virtual bool ShowNoCriteriaText() { RaiseNotBuilt("FormTemplateInstance", "ShowNoCriteriaText"); }
    // Record limits of the view (-1: none).
    virtual long MaxRecords() { RaiseNotBuilt("FormTemplateInstance", "MaxRecords"); }
    virtual long MinRecords() { RaiseNotBuilt("FormTemplateInstance", "MinRecords"); }
    // How often the view may appear inside itself.
    virtual long Recurse() { RaiseNotBuilt("FormTemplateInstance", "Recurse"); }
    // Which parameter string of the rendering the placement takes (0 the parent's, 1 the form record's).
    virtual long ParamStrType() { RaiseNotBuilt("FormTemplateInstance", "ParamStrType"); }
    // 0 the standard pager, 1 the pager text of the surround feature.
    virtual long SurroundType() { RaiseNotBuilt("FormTemplateInstance", "SurroundType"); }
    virtual long Surround() { RaiseNotBuilt("FormTemplateInstance", "Surround"); }
    // 0 below the records, 1 above, 2 both.
    virtual long PagerPosition() { RaiseNotBuilt("FormTemplateInstance", "PagerPosition"); }
};

} // namespace wq
