#pragma once
// Instances of form templates placed on pages. Their members come with the form-templates subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <string_view>

namespace wq {

// What a query instance is placed in (the kinds this build names).
enum QueryInstanceTypeEnum : long {
    QueryInstanceTypeNavOverride = 3,
    QueryInstanceTypeHTMLTitleOverride = 6,
};

class FormTemplateInstances : public Manager {
public:
    // Deletes every instance placed by the feature (current site): nothing on a site without the
    // formtemplateinstance table or for a feature without instances; the deletion of instances
    // comes with the form-templates subsystem and raises until then.
    virtual void DeleteFeatureInstances(long featureId);
    // Whether the site has the table and an instance of the feature in it.
    bool FeatureHasInstances(long featureId);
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
};

} // namespace wq
