#pragma once
// Instances of form templates placed on pages. Their members come with the form-templates subsystem;
// until then they raise, and IsBuilt answers false for them.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/templates/FormTemplateInstance.h"

#include <memory>

#include <string_view>

namespace wq {

// What a query instance is placed in (the kinds this build names).
enum QueryInstanceTypeEnum : long {
    QueryInstanceTypeTextEmbed = 2,
    QueryInstanceTypeNavOverride = 3,
    QueryInstanceTypeHTMLTitleOverride = 6,
};

class FormTemplateInstances : public Manager {
public:
    // The placed instance of the id (one whose FormTemplateId is not positive when there is none).
    virtual std::shared_ptr<FormTemplateInstance> GetInstance(long instanceId) {
        (void)instanceId;
        RaiseNotBuilt("FormTemplateInstances", "GetInstance");
    }
    // Deletes every instance placed by the feature (current site): nothing on a site without the
    // formtemplateinstance table or for a feature without instances; the deletion of instances
    // comes with the form-templates subsystem and raises until then.
    virtual void DeleteFeatureInstances(long featureId);
    // Whether the site has the table and an instance of the feature in it.
    virtual bool FeatureHasInstances(long featureId);
    // Attaches the instances that the row's memo names to the feature and base (copying those of
    // other features or bases and rewriting the memo), then, unless skipDelete, deletes the
    // feature's instances of the type and base that the memo no longer names.
    virtual void DeleteUnreferencedInstances(std::string_view table, std::string_view memoColumn,
                                             std::string_view idColumn, long rowId, long featureId, long instanceType,
                                             long baseId, bool selector, bool skipDelete) {
        (void)table, (void)memoColumn, (void)idColumn, (void)rowId, (void)featureId, (void)instanceType, (void)baseId,
            (void)selector, (void)skipDelete;
        RaiseNotBuilt("FormTemplateInstances", "DeleteUnreferencedInstances");
    }
    // After a feature copy: copies the instances of the type whose base rows were copied.
    virtual void CopyInstancesOfCopiedBases(long sourceFeatureId, long newFeatureId, long instanceType, long baseId) {
        (void)sourceFeatureId, (void)newFeatureId, (void)instanceType, (void)baseId;
        RaiseNotBuilt("FormTemplateInstances", "CopyInstancesOfCopiedBases");
    }
    // After a copy: rewrites the references to the copied instances in the copied base rows.
    virtual void RemapCopiedInstanceRefs(long newFeatureId, std::string_view baseTable, std::string_view idColumn,
                                         std::string_view textColumns, std::string_view featureColumn) {
        (void)newFeatureId, (void)baseTable, (void)idColumn, (void)textColumns, (void)featureColumn;
        RaiseNotBuilt("FormTemplateInstances", "RemapCopiedInstanceRefs");
    }
    // The id of a copy of the instance for another feature and base.
    virtual long CopyInstance(long instanceId, long objFeatureId, long objType, long objBaseId) {
        (void)instanceId, (void)objFeatureId, (void)objType, (void)objBaseId;
        RaiseNotBuilt("FormTemplateInstances", "CopyInstance");
    }
    // Deletes the instances of the id list with everything hanging off them.
    virtual void DeleteInstanceList(std::string_view idList) {
        (void)idList;
        RaiseNotBuilt("FormTemplateInstances", "DeleteInstanceList");
    }

    bool IsBuilt(std::string_view member) const override {
        for (std::string_view seam :
             {"GetInstance", "DeleteFeatureInstances", "DeleteUnreferencedInstances", "CopyInstancesOfCopiedBases",
              "RemapCopiedInstanceRefs", "CopyInstance", "DeleteInstanceList"}) {
            if (member == seam) {
                return false;
            }
        }
        return true;
    }
};

} // namespace wq
