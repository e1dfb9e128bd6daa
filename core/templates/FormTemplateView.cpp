// One view: its row, its roles by number and the view document of its type's roles.
#include "core/templates/FormTemplateView.h"

#include "core/common/Common.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"

#include <string>
#include <vector>

namespace wq {

namespace {

constexpr std::string_view kClassName = "FormTemplateView";
using Role = FormTemplateViewRole;

} // namespace

// The order of a list is the order of the Field elements in the view document, and a role's name
// is the attribute that carries its field id on the root. The lists are static, so the returned
// reference stays valid after the call. An unknown type gives an empty list, not an error.
const std::vector<FormTemplateViewRole>& FormTemplateViewRoles(long viewType) {
    static const std::vector<Role> kNone;
    // The role number is what is stored with the view's fields; the name belongs to the view type.
    // Role 2 is "TitleFormTemplateFieldId" here but "TitleQueryFieldId" in the RSS list, so a name
    // cannot be derived from the number alone.
    static const std::vector<Role> kSale = {
        {0, "PriceFormTemplateFieldId"},
        {2, "TitleFormTemplateFieldId"},
        {3, "DescriptionFormTemplateFieldId"},
        {4, "ItemIdFormTemplateFieldId"},
        {15, "ItemTypeIdFormTemplateFieldId"},
        {16, "QuantityFormTemplateFieldId"},
        {17, "MetaKeywordFormTemplateFieldId"},
        {18, "MetaDescFormTemplateFieldId"},
        {19, "PageWildcardFormTemplateFieldId"},
        {20, "ItemQuantityFormTemplateFieldId"},
        {21, "LifespanFormTemplateFieldId"},
        {26, "UserGroupIdFormTemplateFieldId"},
        {27, "AvailabilityDelayFormTemplateFieldId"},
        {28, "CanonicalQueryFieldId"},
    };
    static const std::vector<Role> kDropDown = {{2, "TitleFormTemplateFieldId"}};
    static const std::vector<Role> kCalendar = {{12, "EventNameFormTemplateFieldId"},
                                                {9, "StartDateFormTemplateFieldId"},
                                                {10, "FinishDateFormTemplateFieldId"}};
    static const std::vector<Role> kTicker = {{2, "TitleFormTemplateFieldId"}, {3, "DescriptionFormTemplateFieldId"}};
    static const std::vector<Role> kFrame = {{13, "SrcFormTemplateFieldId"}, {25, "TargetFormTemplateFieldId"}};
    static const std::vector<Role> kCategory = {{14, "CategoryFormTemplateFieldId"}};
    // An empty name means the role gets a Field element but no attribute on the root, as
    // LoadRoleField does it.
    static const std::vector<Role> kSearch = {{22, ""}, {23, ""}};
    static const std::vector<Role> kDirectUrl = {{24, "DirectURLFormTemplateFieldId"}};
    static const std::vector<Role> kCustom = {{17, "MetaKeywordFormTemplateFieldId"},
                                              {18, "MetaDescFormTemplateFieldId"},
                                              {19, "PageWildcardFormTemplateFieldId"},
                                              {28, "CanonicalQueryFieldId"}};
    static const std::vector<Role> kRss = {
        {2, "TitleQueryFieldId"},
        {3, "DescriptionQueryFieldId"},
        {29, "LanguageQueryFieldId"},
        {30, "CopyrightQueryFieldId"},
        {31, "EditorEmailQueryFieldId"},
        {45, "EditorNameQueryFieldId"},
        {32, "WebmasterEmailQueryFieldId"},
        {46, "WebmasterNameQueryFieldId"},
        {14, "CategoryQueryFieldId"},
        {44, "CategoryDomainQueryFieldId"},
        {47, "TTLQueryFieldId"},
        {48, "ImageQueryFieldId"},
        {33, "ItemTitleQueryFieldId"},
        {34, "ItemDescriptionQueryFieldId"},
        {36, "ItemAuthorEmailQueryFieldId"},
        {37, "ItemAuthorNameQueryFieldId"},
        {35, "ItemCategoryQueryFieldId"},
        {43, "ItemCategoryDomainQueryFieldId"},
        {38, "ItemCommentsUrlQueryFieldId"},
        {39, "ItemCommentsUrlTypeQueryFieldId"},
        {40, "ItemArticleUrlQueryFieldId"},
        {41, "ItemArticleUrlTypeQueryFieldId"},
        {42, "ItemEnclosureQueryFieldId"},
        {49, "ItemPubDateQueryFieldId"},
        {53, "ItemLatitudeQueryFieldId"},
        {54, "ItemLongitudeQueryFieldId"},
        {89, ""},
        {90, ""},
        {91, ""},
        {92, ""},
    };
    // Five roles come first in an order of their own, then 60 to 88 in sequence, 34 roles in all
    // covering 55 to 88. The lambda runs once, when the list is first needed.
    static const std::vector<Role> kVCard = [] {
        std::vector<Role> roles = {{58, ""}, {56, ""}, {57, ""}, {55, ""}, {59, ""}};
        for (long role = 60; role <= 88; ++role) {
            roles.push_back({role, ""});
        }
        return roles;
    }();
    static const std::vector<Role> kList = {{2, ""}, {93, ""}};
    switch (viewType) {
    case FormTemplateSaleView:
        return kSale;
    case FormTemplateDropDownView:
        return kDropDown;
    case FormTemplateCalendarView:
        return kCalendar;
    case FormTemplateTickerView:
        return kTicker;
    // Both types use the same source and target roles, so a change to this list affects the two of
    // them.
    case FormTemplateIFrameView:
    case FormTemplateRedirectView:
        return kFrame;
    case FormTemplateCategoryView:
        return kCategory;
    case FormTemplateSearchView:
        return kSearch;
    case FormTemplateDirectURLView:
        return kDirectUrl;
    case FormTemplateCustomView:
        return kCustom;
    case FormTemplateRssView:
        return kRss;
    case FormTemplateVCardView:
        return kVCard;
    case FormTemplateListView:
        return kList;
    default:
        return kNone;
    }
}

namespace {

// The one way to the database in this class. An object used before Configure, or one whose utility
// has no site database, gets a clear error here instead of a null pointer in the middle of a
// query.
std::shared_ptr<DB> SiteDbOf(IUtility* utility) {
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClassName), "FormTemplateView is not configured");
    }
    return db;
}

} // namespace

// The feature id is the key of each query in this class, so this has to run before the getters.
void FormTemplateView::Configure(IUtility* utility, long featureId) {
    Manager::Configure(utility);
    featureId_ = featureId;
}

// Dropping the role map makes the next GetQueryFieldId read it again. It is done before the base
// class shuts down its own part.
void FormTemplateView::ShutDown() {
    roles_.reset();
    Manager::ShutDown();
}

// Reads the view's row on first use, and the getters call it before they return a member. The flag
// is set after the query has returned, so a query that throws is tried again on the next call. A
// missing row also counts as loaded: the members keep their initial values and no further query is
// made.
void FormTemplateView::Load() {
    if (loaded_) {
        return;
    }
    auto rs = SiteDbOf(Utility())->RunQuery(
        "SELECT * FROM formtemplateview WHERE formtemplateviewfeatureid=" + std::to_string(featureId_) + ";");
    loaded_ = true;
    if (rs && !rs->Eof()) {
        hasRow_ = true;
        viewType_ = Common::ToLong(rs->Fields()["formtemplateviewtype"].Value(), 0);
        templateFeatureId_ = Common::ToLong(rs->Fields()["formtemplatefeatureid"].Value(), 0);
    }
}

// Returns the configured id whether or not the view has a row.
long FormTemplateView::FormTemplateViewFeatureId() {
    Load();
    return featureId_;
}

long FormTemplateView::FormTemplateViewType() {
    Load();
    return viewType_;
}

long FormTemplateView::FormTemplateFeatureId() {
    Load();
    return templateFeatureId_;
}

// Gives the template field that fills a role, or 0 if the view has none for it. The first call
// reads the roles of the view in one query and later calls use the map. The map holds one field
// for each role, so where a role has several rows the last one read wins; GetXmlDom needs them all
// and therefore queries for itself.
long FormTemplateView::GetQueryFieldId(long fieldType) {
    if (!roles_) {
        roles_.emplace();
        auto rs = SiteDbOf(Utility())->RunQuery(
            "SELECT formtemplateviewfieldtype, formtemplatefieldid FROM formtemplateviewfield WHERE "
            "formtemplateviewfeatureid = " +
            std::to_string(featureId_) + ";");
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            (*roles_)[Common::ToLong(rs->Fields()["formtemplateviewfieldtype"].Value(), 0)] =
                Common::ToLong(rs->Fields()["formtemplatefieldid"].Value(), 0);
        }
    }
    const auto found = roles_->find(fieldType);
    return found != roles_->end() ? found->second : 0;
}

platform::XmlDocumentPtr FormTemplateView::GetXmlDom() {
    // Has to come first, because the view type read here chooses the list of roles below.
    Load();
    auto document = platform::XmlDocument::Create();
    auto root = document->createElement("FormTemplateView");
    // LoadRoleField finds the root through the document, so the root must be attached before the
    // loop starts.
    document->appendChild(root);
    root->setAttribute("FormTemplateViewFeatureId", featureId_);
    root->setAttribute("FormTemplateFeatureId", templateFeatureId_);
    for (const Role& role : FormTemplateViewRoles(viewType_)) {
        // Only the search target role may hold several fields; the others are read as a single
        // one.
        LoadRoleField(*document, role.role, role.name, role.role == FormTemplateViewSearchTargetField);
    }
    // The version is a setting of the feature and not a role with a field, so it gets an element
    // of its own after the roles.
    if (viewType_ == FormTemplateVCardView) {
        auto setting = document->createElement("Setting");
        setting->setAttribute("type", static_cast<long>(FeatureSettingTypeVersion));
        auto features = Utility()->Features();
        setting->text(std::to_string(features->GetStandardLongSetting(featureId_, FeatureSettingTypeVersion)));
        root->appendChild(setting);
    }
    return document;
}

// Adds one Field element for a role, and for a named role also an attribute on the root with the
// same ids. The role map is not used because the text and float_value columns are needed too.
void FormTemplateView::LoadRoleField(platform::XmlDocument& document, long role, std::string_view name, bool multi) {
    auto root = document.documentElement();
    auto field = document.createElement("Field");
    field->setAttribute("type", role);
    auto rs = SiteDbOf(Utility())->RunQuery(
        "SELECT formtemplatefieldid, text, float_value FROM formtemplateviewfield WHERE formtemplateviewfeatureid = " +
        std::to_string(featureId_) + " AND formtemplateviewfieldtype = " + std::to_string(role) + ";");
    std::string ids;
    if (multi) {
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            const std::string id = std::to_string(Common::ToLong(rs->Fields()["formtemplatefieldid"].Value(), 0));
            // Joins the ids with commas, so fields 12 and 15 give "12,15", while each field also
            // gets a QueryField element with its own number. Without rows the list stays empty,
            // where a single role would give "0".
            ids += (ids.empty() ? "" : ",") + id;
            auto queryField = document.createElement("QueryField");
            queryField->setAttribute("FieldId", id);
            queryField->setAttribute("FloatValue", Common::GetFieldStr(rs->Fields()["float_value"]));
            field->appendChild(queryField);
        }
    } else {
        long id = 0;
        if (rs && !rs->Eof()) {
            id = Common::ToLong(rs->Fields()["formtemplatefieldid"].Value(), 0);
            // An id of -1 means that the role is filled by a fixed text instead of a field, and
            // the text becomes the content of the element. The -1 itself is still written to the
            // attributes, so a reader can tell this case from 0, which stands for no field.
            if (id == -1) {
                field->text(Common::GetFieldStr(rs->Fields()["text"]));
            }
        }
        ids = std::to_string(id);
    }
    // Roles without a name, such as those of the search and vCard views, are found only by the
    // "type" of their Field element.
    if (!name.empty()) {
        root->setAttribute(name, ids);
        field->setAttribute("name", name);
    }
    field->setAttribute("queryfieldids", ids);
    root->appendChild(field);
}

} // namespace wq
