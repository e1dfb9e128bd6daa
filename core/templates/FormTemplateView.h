#pragma once
// One view of a form template placed as a feature: its formtemplateview row (the view type and the template it
// shows, read once on the first property read; 0 and 0 without a row) and its roles in formtemplateviewfield, each
// naming the template output field (or, with -1, a literal text) that plays it. Made by FormTemplateViews.GetView.
//
// The view document (GetXmlDom): "FormTemplateView" with the view and template ids and one attribute per named role
// of the view type, then a "Field" per role of the type (type, name, queryfieldids; a literal as its text; the
// search target role with a "QueryField" per field), and for a vCard view the "Setting" of type 9. The editor sends
// it back through UpdateWithXmlString (FormTemplateViewUpdate.cpp).

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "platform/xml/XmlNode.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One role of a view type's document: its number and, for a named role, its name ("" for an unnamed one).
struct FormTemplateViewRole {
    long role;
    std::string_view name;
};
// The roles of each view type, in document order (none for a type outside 0 to 12).
const std::vector<FormTemplateViewRole>& FormTemplateViewRoles(long viewType);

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
    // The editor's document written back: the template the view shows (its sub-query parameters of other
    // templates removed when it changes) and each role of the view type, a vCard view's version setting too. The
    // whole document is checked first (a text that is no view document, a missing "Field" of an unnamed role or a
    // missing vCard "Setting" give false with nothing written); the writes run in one transaction; an RSS view's
    // files are voided and a search view's templates re-check their query indexes after the commit. Numbers read as
    // Common.ToLong (default 0), float values as invariant numbers; literals are cut to the column's 100
    // characters. False when anything failed, and for a feature without a view row.
    virtual bool UpdateWithXmlString(std::string_view xml);

private:
    void Load();
    // One role into the document: its "Field" and, for a named role, the document element's attribute.
    void LoadRoleField(platform::XmlDocument& document, long role, std::string_view name, bool multi);

    long featureId_ = 0;
    bool loaded_ = false;
    long viewType_ = 0;
    long templateFeatureId_ = 0;
    bool hasRow_ = false;
    std::optional<std::map<long, long>> roles_;
};

} // namespace wq
