#pragma once
// The forms of a site. Its members come with the forms subsystem; its ShutDown is Manager's for
// now (it drops the IUtility), and the subsystem adds the release of its form-field expression
// object.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"

#include <memory>

namespace wq {

class wqForms : public Manager {
public:
    // Drops the form's record table and definition rows.
    virtual void DeleteForm(long featureId) {
        (void)featureId;
        RaiseNotBuilt("wqForms", "DeleteForm");
    }
    // The field of the id (an empty field when there is no such row).
    virtual std::shared_ptr<wqFormField> GetField2(long formFieldId) {
        (void)formFieldId;
        RaiseNotBuilt("wqForms", "GetField2");
    }
    // The form of the feature.
    virtual std::shared_ptr<wqForm> GetForm(long formFeatureId) {
        (void)formFeatureId;
        RaiseNotBuilt("wqForms", "GetForm");
    }
};

} // namespace wq
