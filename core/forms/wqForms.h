#pragma once
// The forms of a site. Its members come with the forms subsystem; its ShutDown is Manager's for
// now (it drops the IUtility), and the subsystem adds the release of its form-field expression
// object.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"

#include <memory>

#include <string_view>

namespace wq {

class wqForms : public Manager {
public:
    // Drops the form's record table and definition rows.
    virtual void DeleteForm(long featureId) {
        (void)featureId;
        RaiseNotBuilt("wqForms", "DeleteForm");
    }
    // Creates the site's form tables when missing.
    virtual void CreateTables(long siteId) {
        (void)siteId;
        RaiseNotBuilt("wqForms", "CreateTables");
    }
    // The form row of a new form feature and its record table form_<featureId>.
    virtual void CreateForm(long siteId, long featureId) {
        (void)siteId, (void)featureId;
        RaiseNotBuilt("wqForms", "CreateForm");
    }
    // Copies the form of one feature of the current site to another ("withdata": its records too).
    virtual void CopyForm(long sourceFeatureId, long newFeatureId, std::string_view copyType) {
        (void)sourceFeatureId, (void)newFeatureId, (void)copyType;
        RaiseNotBuilt("wqForms", "CopyForm");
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
