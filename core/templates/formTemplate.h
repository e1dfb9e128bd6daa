#pragma once
// One form template (query) of a site. Its members come with the form-templates subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <memory>

namespace wq {

class QueryOutputPage;

class formTemplate : public Manager {
public:
    // A new output engine for the template.
    virtual std::shared_ptr<QueryOutputPage> GetOutputPage2() { RaiseNotBuilt("formTemplate", "GetOutputPage2"); }
    // Drops the indexes of the template's tables that no view uses any more.
    virtual void CheckIndexes() { RaiseNotBuilt("formTemplate", "CheckIndexes"); }
};

} // namespace wq
