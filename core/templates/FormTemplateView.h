#pragma once
// One view of a form template placed as a feature: its formtemplateview row (the view type and the template it
// shows, read once on the first property read; 0 and 0 without a row) and its roles in formtemplateviewfield, each
// naming the template output field (or, with -1, a literal text) that plays it. Made by FormTemplateViews.GetView.
//
// The view document (GetXmlDom): "FormTemplateView" with the view and template ids and one attribute per named role
// of the view type, then a "Field" per role of the type (type, name, queryfieldids; a literal as its text; the
// search target role with a "QueryField" per field), and for a vCard view the "Setting" of type 9. The editor's
// write-back (UpdateWithXmlString) is not built yet: it raises, and IsBuilt answers false for it.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "platform/xml/XmlNode.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wq {

enum FormTemplateViewTypeEnum : long {
    NoFormTemplateView = -1,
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

// The roles a view gives template fields (0 to 93); the names the code reads.
enum FormTemplateViewFieldTypeEnum : long {
    FormTemplateViewPriceField = 0,
    FormTemplateViewTitleField = 2,
    FormTemplateViewDescriptionField = 3,
    FormTemplateViewStartDateField = 9,
    FormTemplateViewFinishDateField = 10,
    FormTemplateViewEventNameField = 12,
    FormTemplateViewSearchTargetField = 22,
    FormTemplateViewSearchTargetDateField = 23,
    FormTemplateViewWeightField = 93,
};

class FormTemplateView : public Manager {
public:
    using Manager::Configure;
    // Keeps the locator and the view feature's id; nothing is read.
    void Configure(IUtility* utility, long featureId);
    void ShutDown() override;

    // The id given at creation (no read).
    virtual long FeatureId() { return featureId_; }
    // The same id, after the row is read.
    long FormTemplateViewFeatureId();
    // A FormTemplateViewTypeEnum value (0 to 12); 0 without a row.
    virtual long FormTemplateViewType();
    long FormTemplateViewTypeAsLong() { return FormTemplateViewType(); }
    // The feature of the form template the view shows; 0 without a row.
    virtual long FormTemplateFeatureId();

    // The field id that plays the role, 0 when none does; the roles are read once for the object's life (a later
    // row of a role replaces an earlier one).
    virtual long GetQueryFieldId(long fieldType);
    // The view document (above); the bare document element for a view type outside 0 to 12.
    virtual platform::XmlDocumentPtr GetXmlDom();
    // The editor's document written back: not built yet.
    virtual bool UpdateWithXmlString(std::string_view xml) {
        (void)xml;
        RaiseNotBuilt("FormTemplateView", "UpdateWithXmlString");
    }

    bool IsBuilt(std::string_view member) const override { return member != "UpdateWithXmlString"; }

private:
    void Load();
    // One role into the document: its "Field" and, for a named role, the document element's attribute.
    void LoadRoleField(platform::XmlDocument& document, long role, std::string_view name, bool multi);

    long featureId_ = 0;
    bool loaded_ = false;
    long viewType_ = 0;
    long templateFeatureId_ = 0;
    std::optional<std::map<long, long>> roles_;
};

} // namespace wq
