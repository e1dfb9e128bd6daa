#pragma once
// The property templates of a site: a component's style, settings and security defaults loaded
// into rows of the site database. A `template` row names the component and the property set; the
// tags, settings and grants carrying its id hold the values; a `featuretemplate` row links the
// feature that owns it (the site feature for a component's defaults). One per visit, made by
// Visit.Templates. Statements run on the visit's connection; the _WithSiteId members work on the
// named site.

#include "core/common/Manager.h"
#include "core/features/FeatureTypes.h"

#include <memory>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Templates : public Manager {
public:
    // Makes sure the current site holds the component's three templates, linked to its site
    // feature. Only the permissions template is looked for. The three are made in one
    // transaction, so a creator that raises (a model not built yet) leaves none behind.
    void CheckTemplatesInstalled(long componentId);
    // The same for any site (every statement names it), with the site feature its row holds now.
    void CheckTemplatesInstalled_WithSiteId(long siteId, long componentId);

    // internal
    bool TemplateExists_WithSiteId(long siteId, long componentId, SettingType type);
    // The templateid of every template of the component and type in the site.
    std::shared_ptr<platform::Recordset> GetTemplateId_WithSiteId(long siteId, long componentId, SettingType type);
    // A new template row; its id (0 when the insert did not run).
    long InsertTemplateRow(long siteId, long componentId, SettingType type);
    // Links the feature to the template, dropping its links to the component's other templates of
    // the type; nothing when the template is not one of the component and type.
    void SetFeatureTemplate_WithSiteId(long siteId, long featureId, long componentId, long templateId,
                                       SettingType type);
    // The template of the component and type linked to the feature; 0 when none.
    long GetFeatureTemplateId(long featureId, long componentId, SettingType type);
    long GetFeatureTemplateId_WithSiteId(long siteId, long featureId, long componentId, SettingType type);
};

} // namespace wq
