#pragma once
// The forms of a site. Its members come with the forms subsystem; its ShutDown is Manager's for
// now (it drops the IUtility), and the subsystem adds the release of its form-field expression
// object.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class wqForms : public Manager {
public:
    // Drops the form's record table and definition rows.
    virtual void DeleteForm(long featureId) {
        (void)featureId;
        RaiseNotBuilt("wqForms", "DeleteForm");
    }
};

} // namespace wq
