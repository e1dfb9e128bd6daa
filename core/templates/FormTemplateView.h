#pragma once
// One view of a form template placed as a feature. Its members come with the form-templates
// subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

enum FormTemplateViewTypeEnum : long {
    FormTemplateSaleView = 0,
    FormTemplateDropDownView = 1,
    FormTemplateCalendarView = 2,
    FormTemplateTickerView = 3,
    FormTemplateIFrameView = 4,
    FormTemplateCategoryView = 5,
    FormTemplateSearchView = 6,
    FormTemplateDirectURLView = 7,
    FormTemplateCustomView = 8,
    FormTemplateRedirectView = 9,
    FormTemplateRssView = 10,
    FormTemplateVCardView = 11,
    FormTemplateListView = 12,
};

class FormTemplateView : public Manager {
public:
    // The feature of the form template the view shows.
    virtual long FormTemplateFeatureId() { RaiseNotBuilt("FormTemplateView", "FormTemplateFeatureId"); }
    // The view's own feature.
    virtual long FeatureId() { RaiseNotBuilt("FormTemplateView", "FeatureId"); }
    // A FormTemplateViewTypeEnum value (0 to 12).
    virtual long FormTemplateViewType() { RaiseNotBuilt("FormTemplateView", "FormTemplateViewType"); }
};

} // namespace wq
