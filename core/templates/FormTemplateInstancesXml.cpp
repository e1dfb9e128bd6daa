// The editors' document of a placed instance: its settings with its criteria, and the update from a document sent
// back.
#include "core/templates/FormTemplateInstances.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "core/feeds/OAuthToken.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/queries/FormTemplateField.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/users/User.h"
#include "core/users/UserGroup.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XmlNode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace wq {

namespace {

constexpr const char* kClassName = "FormTemplateInstances";

// The SQL put together in these functions takes its values through this helper, so only whole
// numbers are joined into statements. Texts from the document reach the database through the query
// builder instead.
std::string N(long value) {
    return std::to_string(value);
}

// A whole number within 32 bits, or nothing.
std::optional<long> Number32(std::string_view text) {
    // LONG_MIN is passed as the fallback, so getting it back means the text could not be read as a
    // number. A text that really held LONG_MIN would also give nothing.
    const long value = Common::ToLong(platform::Variant(std::string(text)), LONG_MIN);
    if (value == LONG_MIN) {
        return std::nullopt;
    }
    return value;
}

// How an attribute of the document becomes a column of formtemplateinstance.
enum class Kind { Text, TextOrEmpty, Long, LongOr, Flag, Recurse };

// One row ties an attribute of the document to its column and to the rule for reading it. Members
// left out of a row are 0, so a text row has to state its max: with a max of 0 only an empty text
// would pass.
struct Setting {
    const char* attribute;
    const char* column;
    Kind kind;
    long fallback = 0;   // LongOr
    std::size_t max = 0; // Text, TextOrEmpty: the column's length in characters
};

// The update reads the settings in this order, so the first bad attribute here is the one named in
// the error. XML names are case-sensitive and have to match what GetQueryInstanceDom writes, such
// as "SurroundType" beside "surround" style names. A new Text, Long, Flag or Recurse setting also
// has to be added to both attribute lists there, or a document that is fetched and sent back
// unchanged is refused.
constexpr Setting kSettings[] = {
    {"name", "name", Kind::Text, 0, 50},
    {"view", "view", Kind::Text, 0, 20},
    {"minrows", "minrows", Kind::LongOr, 1},
    {"cols", "cols", Kind::LongOr, 1},
    {"pagesize", "pagesize", Kind::LongOr, 10},
    {"cachettl", "cachettl", Kind::LongOr, -1},
    {"flow", "flow", Kind::TextOrEmpty, 0, 20},
    {"templateid", "formtemplateid", Kind::Long},
    {"searchview", "searchview", Kind::Long},
    {"recordstoreturn", "recordstoreturn", Kind::Long},
    {"firstrecordtoreturn", "firstrecordtoreturn", Kind::Long},
    {"applycriteriaparameterstring", "applyparameterstring", Kind::Flag},
    {"applyinitialparameterstring", "applyinitialparameterstring", Kind::Flag},
    {"SurroundType", "surroundtype", Kind::Long},
    {"PagerPosition", "pagerposition", Kind::Long},
    {"Surround", "surround", Kind::Long},
    {"emailfieldid", "emailfieldid", Kind::Long},
    {"addqxxtolinks", "addqxxtolinks", Kind::Flag},
    {"standalonetriggered", "standalonetriggered", Kind::Flag},
    {"logsearchdetails", "logsearchdetails", Kind::Flag},
    {"paramstrtype", "paramstrtype", Kind::Long},
    {"enableajax", "enableajax", Kind::Flag},
    {"ajaxchannels", "ajaxchannels", Kind::Text, 0, 100},
    {"ajaxinitialrecords", "ajaxinitialrecords", Kind::Flag},
    {"ajaxhoverblockms", "ajaxhoverblockms", Kind::LongOr, 0},
    {"ajaxhideonmouseout", "ajaxhideonmouseout", Kind::Flag},
    {"maxrecords", "maxrecords", Kind::LongOr, -1},
    {"minrecords", "minrecords", Kind::LongOr, -1},
    {"shownocriteriatext", "shownocriteriatext", Kind::Flag},
    {"recurse", "recurse", Kind::Recurse},
    {"InitialRecordsType", "initialrecordstype", Kind::LongOr, 0},
    {"InitialAjaxCallType", "initialajaxcalltype", Kind::LongOr, 0},
    {"InitialAjaxCallElementId", "initialajaxcallelementid", Kind::Text, 0, 50},
};

// Being noreturn is what lets RequiredFlag end in a call to it without returning a value, and lets
// the callers use the checked value right after their test.
[[noreturn]] void Refuse(std::string_view what, std::string_view attribute) {
    throw Error(ErrorNumber::InvalidProcedureCall, kClassName,
                "Instance document: " + std::string(what) + " \"" + std::string(attribute) + "\"");
}

// Only a missing attribute is refused here; one that is present but empty passes as an empty text.
// With a max of 50, a name of 50 characters is accepted and one of 51 raises the error, so nothing
// is cut to fit the column.
std::string RequiredText(const platform::XmlNode& node, const char* attribute, std::size_t max) {
    const auto value = node.getAttribute(attribute);
    if (!value) {
        Refuse("missing attribute", attribute);
    }
    if (static_cast<std::size_t>(platform::Len(*value)) > max) {
        Refuse("text too long for its column in attribute", attribute);
    }
    return *value;
}

// A missing attribute and one that Number32 cannot read end in the same error, so callers never
// have to deal with a default. Settings that may fall back to a value go through Kind::LongOr
// instead.
long RequiredLong(const platform::XmlNode& node, const char* attribute) {
    const auto value = node.getAttribute(attribute);
    const auto number = value ? Number32(*value) : std::nullopt;
    if (!number) {
        Refuse("missing or non-numeric attribute", attribute);
    }
    return *number;
}

// True for any non-zero number or "True"; the document carries 0 and 1.
bool RequiredFlag(const platform::XmlNode& node, const char* attribute) {
    // The words are tried before the number, after trimming and without regard to case, so " False
    // " gives false. A number is compared as a double and not rounded first: "0.5" and "-1" are
    // true, "0" and "0.0" are false. Everything else, a missing attribute included, falls through
    // to the refusal.
    const auto value = node.getAttribute(attribute);
    if (value) {
        const std::string text = platform::Trim(*value);
        if (platform::LCase(text) == "true") {
            return true;
        }
        if (platform::LCase(text) == "false") {
            return false;
        }
        if (platform::IsNumeric(platform::Variant(text))) {
            return platform::CDbl(platform::Variant(text)) != 0;
        }
    }
    Refuse("missing or non-numeric attribute", attribute);
}

// One setting as the column's SQL-ready value: a text, or a number.
struct Value {
    // Points into the static kSettings table, so it stays valid while the values are collected and
    // later written.
    const Setting* setting = nullptr;
    std::string text;
    long number = 0;
    bool isText = false;
    // Flags and plain numbers both travel in number; this decides between AddBoolField and
    // AddLongField when the row is written.
    bool isFlag = false;
};

// Turns one attribute into a checked value by the rule of its kind, or throws through Refuse. It
// touches no database, which lets the update read the whole table of settings before it opens its
// transaction.
Value ReadSetting(const platform::XmlNode& root, const Setting& setting) {
    Value value;
    value.setting = &setting;
    switch (setting.kind) {
    case Kind::Text:
        value.isText = true;
        value.text = RequiredText(root, setting.attribute, setting.max);
        break;
    case Kind::TextOrEmpty:
        value.isText = true;
        // Only absence is forgiven for this kind. A "flow" that is present still goes through the
        // length check and is refused above 20 characters.
        value.text = root.getAttribute(setting.attribute) ? RequiredText(root, setting.attribute, setting.max) : "";
        break;
    case Kind::Long:
        value.number = RequiredLong(root, setting.attribute);
        break;
    case Kind::LongOr:
        // A missing attribute is treated as an empty text, and the row's fallback is used when no
        // number can be read: a document without "pagesize" is stored with 10. This kind never
        // refuses the document.
        value.number =
            Common::ToLong(platform::Variant(root.getAttribute(setting.attribute).value_or("")), setting.fallback);
        break;
    case Kind::Flag:
        value.isFlag = true;
        value.number = RequiredFlag(root, setting.attribute) ? 1 : 0;
        break;
    case Kind::Recurse: {
        const auto text = root.getAttribute(setting.attribute);
        if (!text || !platform::IsNumeric(platform::Variant(*text))) {
            Refuse("missing or non-numeric attribute", setting.attribute);
        }
        // The lower limit is applied before rounding, so "0", "-5" and "0.5" all become 1. The
        // upper limit is tested on the double as well, because the conversion below must only see
        // what fits in 32 bits. After that 2.5 is stored as 2 and 3.5 as 4.
        const double number = std::max(platform::CDbl(platform::Variant(*text)), 1.0);
        if (number > 2147483647.0) {
            Refuse("number out of range in attribute", setting.attribute);
        }
        value.number = platform::CLng(platform::Variant(number)); // halves go to the even number
        break;
    }
    }
    return value;
}

// One criterion of the document, read and checked before anything is written.
struct Criterion {
    // The fieldId is the key of the row in formtemplateinstancefield, with values below 1 for a
    // criterion that has no row yet. The templateFieldId names the template's field that the
    // criterion tests. The two are easy to mix up, because the document calls the first one
    // "fieldid".
    long fieldId = 0, templateFieldId = 0, valueType = 0, criteriaType = 0;
    std::string op, value, applyTo;
    // A criterion with keep false is still read and checked like the others, but it is not
    // written, and a row it already had is deleted by the clean-up at the end of its list.
    bool requireValue = false, saveInCookie = false, keep = false;
};

// The comparison is exact and case-sensitive, so the data type names passed in have to be spelled
// just as FormDataType returns them.
bool OneOf(std::string_view value, std::initializer_list<std::string_view> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

// ---------------------------------------------------------------- the document

std::shared_ptr<platform::XmlDocument> FormTemplateInstances::GetQueryInstanceDom(long featureId, long queryInstanceId,
                                                                                  long instanceType) {
    (void)instanceType;
    // Builds the document in three steps: the settings as attributes of the root, then the two
    // empty criteria lists, then one Field element for each criterion row. An instance that is not
    // found under this feature gives a document of defaults with both lists empty, so the caller
    // gets the same shape for a new instance as for a stored one.
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto doc = platform::XmlDocument::Create();
    auto root = doc->createElement("TemplateInstance");
    doc->appendChild(root);
    // Both ids are in the condition, so an instance id that belongs to another feature finds no
    // row and leads to the defaults.
    auto rs = db->RunQuery("SELECT fti.* FROM formtemplateinstance fti WHERE fti.formtemplateinstanceid=" +
                           N(queryInstanceId) + " AND fti.featureid=" + N(featureId) + ";");
    // Stays 0 for a new instance. It is needed again further down to fetch the details of the
    // template's fields.
    long templateId = 0;
    if (rs && !rs->Eof()) {
        auto& fields = rs->Fields();
        const auto text = [&](const char* column) { return Common::GetFieldStr(fields[column]); };
        const auto number = [&](const char* column) { return N(platform::CLng(fields[column].Value())); };
        const auto flag = [&](const char* column) {
            return std::string(platform::CLng(fields[column].Value()) != 0 ? "1" : "0");
        };
        // The column may hold a number or one of three words, while the document carries a number.
        // A number is passed on as it is, a known word becomes its built-in view constant, and
        // other texts become "0".
        const std::string view = text("view");
        std::string viewNumber = "0";
        if (const auto n = Number32(view)) {
            viewNumber = N(*n);
        } else if (view == "table") {
            viewNumber = N(BuiltInQueryViewTable);
        } else if (view == "csv") {
            viewNumber = N(BuiltInQueryViewCSV);
        } else if (view == "custom") {
            viewNumber = N(BuiltInQueryViewCustom);
        }
        templateId = platform::CLng(fields["formtemplateid"].Value());
        // The texts are all computed here, while the recordset still stands on the row. Some names
        // differ between the two sides: "templateid" comes from formtemplateid and
        // "applycriteriaparameterstring" from applyparameterstring, the same pairs that kSettings
        // uses for the way back.
        const std::pair<const char*, std::string> attributes[] = {
            {"instanceid", number("formtemplateinstanceid")},
            {"name", text("name")},
            {"view", viewNumber},
            {"minrows", number("minrows")},
            {"cols", number("cols")},
            {"pagesize", number("pagesize")},
            {"cachettl", number("cachettl")},
            {"flow", text("flow")},
            {"templateid", number("formtemplateid")},
            {"searchview", number("searchview")},
            {"recordstoreturn", number("recordstoreturn")},
            {"firstrecordtoreturn", number("firstrecordtoreturn")},
            {"applycriteriaparameterstring", flag("applyparameterstring")},
            {"applyinitialparameterstring", flag("applyinitialparameterstring")},
            {"SurroundType", number("surroundtype")},
            {"PagerPosition", number("pagerposition")},
            {"Surround", number("surround")},
            {"emailfieldid", number("emailfieldid")},
            {"addqxxtolinks", flag("addqxxtolinks")},
            {"standalonetriggered", flag("standalonetriggered")},
            {"logsearchdetails", flag("logsearchdetails")},
            {"paramstrtype", number("paramstrtype")},
            {"enableajax", flag("enableajax")},
            {"ajaxchannels", text("ajaxchannels")},
            {"ajaxinitialrecords", flag("ajaxinitialrecords")},
            {"ajaxhoverblockms", number("ajaxhoverblockms")},
            {"ajaxhideonmouseout", flag("ajaxhideonmouseout")},
            {"maxrecords", number("maxrecords")},
            {"minrecords", number("minrecords")},
            {"recurse", number("recurse")},
            {"InitialRecordsType", number("initialrecordstype")},
            {"InitialAjaxCallType", number("initialajaxcalltype")},
            {"InitialAjaxCallElementId", text("initialajaxcallelementid")},
            {"shownocriteriatext", flag("shownocriteriatext")},
        };
        for (const auto& [name, value] : attributes) {
            root->setAttribute(name, value);
        }
    } else {
        // The instanceid of -1 marks the document as new: it ends this method before the criteria
        // are queried, and when the document is sent back it makes the update insert a row instead
        // of changing one. Every attribute the update requires is present here, if only as an
        // empty text.
        const std::pair<const char*, const char*> defaults[] = {
            {"instanceid", "-1"},
            {"name", ""},
            {"view", "-1"},
            {"minrows", "1"},
            {"cols", "1"},
            {"flow", "vertical"},
            {"pagesize", "10"},
            {"cachettl", "-1"},
            {"templateid", "0"},
            {"recordstoreturn", "0"},
            {"firstrecordtoreturn", "1"},
            {"searchview", "0"},
            {"applycriteriaparameterstring", "0"},
            {"applyinitialparameterstring", "0"},
            {"SurroundType", "0"},
            {"PagerPosition", "0"},
            {"Surround", "0"},
            {"emailfieldid", "0"},
            {"addqxxtolinks", "0"},
            {"standalonetriggered", "0"},
            {"logsearchdetails", "0"},
            {"paramstrtype", "0"},
            {"enableajax", "0"},
            {"ajaxchannels", ""},
            {"ajaxinitialrecords", "1"},
            {"ajaxhoverblockms", "0"},
            {"ajaxhideonmouseout", "0"},
            {"maxrecords", "-1"},
            {"minrecords", "-1"},
            {"shownocriteriatext", "1"},
            {"recurse", "1"},
            {"InitialRecordsType", "0"},
            {"InitialAjaxCallType", "0"},
            {"InitialAjaxCallElementId", ""},
        };
        for (const auto& [name, value] : defaults) {
            root->setAttribute(name, std::string_view(value));
        }
    }
    // Both list elements are added before the early returns below, so a reader finds them even
    // when there are no criteria.
    auto criteria = doc->createElement("CriteriaFields");
    root->appendChild(criteria);
    auto initial = doc->createElement("InitialFields");
    root->appendChild(initial);

    // Read back from the root so that both branches above meet in one test: a stored instance
    // gives its own id, the defaults give -1.
    const long instanceId = Common::ToLong(platform::Variant(root->getAttribute("instanceid").value_or("")), 0);
    if (instanceId < 1) {
        return doc;
    }
    // The inner join leaves out criteria whose template field no longer exists. Ordering by the
    // row's key gives the criteria in the same order on each call.
    auto rows = db->RunQuery("SELECT ftif.* FROM formtemplateinstancefield ftif INNER JOIN formtemplatefield ftf ON "
                             "ftif.formtemplatefieldid = ftf.formtemplatefieldid WHERE ftif.formtemplateinstanceid = " +
                             N(instanceId) + " ORDER BY ftif.formtemplateinstancefieldid;");
    if (!rows || rows->Eof()) {
        return doc;
    }
    auto features = utility->Features();
    // Fetched once for the whole template and looked up by template field id in the loop, in place
    // of a query for each criterion.
    auto details = features->FormTemplates()->GetFirstDetailFieldColl(templateId);
    for (; !rows->Eof(); rows->MoveNext()) {
        auto& fields = rows->Fields();
        const long rowId = platform::CLng(fields["formtemplateinstancefieldid"].Value());
        std::string op = Common::GetFieldStr(fields["operator"]);
        std::string value = Common::GetFieldStr(fields["value"]);
        long valueType = platform::CLng(fields["valuetype"].Value());
        const long criteriaType = platform::CLng(fields["criteriatype"].Value());
        const long templateFieldId = platform::CLng(fields["formtemplatefieldid"].Value());
        auto element = doc->createElement("Field");
        (criteriaType == QueryInstanceFieldInitialCriteriaType ? initial : criteria)->appendChild(element);
        const auto detail = details.find(templateFieldId);
        if (detail != details.end() && detail->second) {
            FormTemplateField& field = *detail->second;
            element->setAttribute("templatefieldid", field.QueryFieldId());
            const std::string type = field.FormDataType();
            // Numeric means a whole number within 32 bits: a longer one names nothing to show.
            const std::optional<long> number = Number32(value);
            const bool literal = valueType == QueryInstanceFieldLiteralValueType;
            // A readable form of the stored value, for showing only. It becomes the text of the
            // element, while the update reads nothing but attributes, so a changed display text
            // has no effect on what is saved.
            std::string display;
            if (OneOf(type, {"username", "updatedby", "userid"})) {
                // Two special operators are rewritten as a plain operator with the current-user
                // value type: "NOTCURRENTUSER" leaves here as "<>". The row itself is not changed
                // by this; the new form is stored when the document comes back through the update.
                if (op == "CURRENTUSER" || op == "NOTCURRENTUSER") {
                    op = op == "CURRENTUSER" ? "=" : "<>";
                    valueType = QueryInstanceFieldCurrentUserValueType;
                } else if (number && literal) {
                    auto user = utility->Users()->GetUser(utility->Site()->SiteId(), *number);
                    display = user ? user->userName() : std::string();
                }
            } else if (OneOf(type, {"date", "created", "updated"})) {
                // Here the value itself is replaced, not just the display text, so the "value"
                // attribute carries the date in ISO form. Texts that are not dates pass through
                // unchanged.
                if (literal && platform::IsDate(platform::Variant(value))) {
                    value = utility->GetVisit()->Utilities()->GetIsoDateTime(platform::CDate(platform::Variant(value)));
                }
            } else if (type == "usergroupid") {
                if (number) {
                    auto group = utility->UserGroups()->GetUserGroup(*number);
                    display = group ? group->DisplayName() : std::string();
                }
            } else if (type == "featureid") {
                if (number) {
                    auto feature = features->GetFeature(*number);
                    display = feature->FeatureName();
                    feature->ShutDown();
                }
            } else if (type == "ddloption" || type == "radiooption") {
                if (number) {
                    // The options belong to the form field behind the template field, which is why
                    // the lookup takes srcFieldId and not the template field's own id. If no
                    // option is found, the display text stays empty.
                    auto option = features->Forms()->GetFormFieldOptionRs(field.srcFieldId(), *number);
                    if (option && !option->Eof()) {
                        display = Common::GetFieldStr(option->Fields()["value"]);
                    }
                }
            } else if (type == "recordid") {
                if (literal) {
                    // A literal that is not a whole number is looked up as 0 here, unlike the
                    // branches above, which skip their lookup in that case.
                    display = field.GetRecordNavigationText(number.value_or(0));
                }
            } else if (OneOf(type, {"formlink", "multiformlink", "productfamily"})) {
                if (literal) {
                    display = field.GetRecordLinkText(value);
                }
            } else if (type == "oauthtoken") {
                if (literal && number) {
                    auto token = features->OAuth()->GetToken(*number);
                    display = token ? token->Name() : std::string();
                }
            }
            element->text(display);
        }
        // This is the key of the criterion's row. The update uses it to find the row again, so it
        // has to travel unchanged through the editor.
        element->setAttribute("fieldid", rowId);
        // The operator, value and value type are written after the branches above because some of
        // those change them.
        element->setAttribute("operator", op);
        element->setAttribute("value", value);
        element->setAttribute("valuetype", valueType);
        element->setAttribute("applyto", Common::GetFieldStr(fields["applyto"]));
        element->setAttribute("requirevalue",
                              std::string_view(platform::CLng(fields["requirevalue"].Value()) != 0 ? "1" : "0"));
        element->setAttribute("saveincookie",
                              std::string_view(platform::CLng(fields["saveincookie"].Value()) != 0 ? "1" : "0"));
    }
    return doc;
}

// ---------------------------------------------------------------- the update

long FormTemplateInstances::UpdateInstanceWithXml(long featureId, long queryInstanceType, long baseId,
                                                  std::string_view xml) {
    // Returns the id of the instance, the new one after an insert, or 0 when the instance is not
    // this feature's or a write fails. A document that is malformed or breaks a rule is reported
    // by an exception instead, so callers have to handle both.
    auto utility = Utility();
    auto db = utility->SiteDB();
    // Everything is read and checked before the first write.
    auto doc = platform::XmlDocument::Create();
    // When parsing fails the root is null, which the next test treats like a wrong root element.
    auto root = doc->loadXML(xml) ? doc->documentElement() : nullptr;
    if (!root || root->nodeName() != "TemplateInstance") {
        throw Error(ErrorNumber::InvalidProcedureCall, kClassName, "Instance document: no TemplateInstance element");
    }
    std::vector<Value> settings;
    for (const Setting& setting : kSettings) {
        settings.push_back(ReadSetting(*root, setting));
    }
    // Below 1 means a new instance, as with the -1 that GetQueryInstanceDom writes into its
    // defaults.
    long instanceId = RequiredLong(*root, "instanceid");
    std::vector<Criterion> criteria;
    // Both lists land in one vector, each criterion marked with the type of the list it stood in.
    // The list decides the type; the Field element has no attribute for it.
    for (long criteriaType : {QueryInstanceFieldAllCriteriaType, QueryInstanceFieldInitialCriteriaType}) {
        const char* path =
            criteriaType == QueryInstanceFieldInitialCriteriaType ? "InitialFields/Field" : "CriteriaFields/Field";
        for (const auto& node : root->selectNodes(path)) {
            Criterion c;
            c.criteriaType = criteriaType;
            c.fieldId = RequiredLong(*node, "fieldid");
            c.op = RequiredText(*node, "operator", 20);
            c.value = RequiredText(*node, "value", 50);
            c.applyTo = RequiredText(*node, "applyto", 20);
            c.templateFieldId = RequiredLong(*node, "templatefieldid");
            // The data type comes from the template and not from the document. It is needed below
            // to decide whether an empty value makes sense for the field.
            const std::string type =
                utility->Features()->FormTemplates()->GetFirstDetailField(c.templateFieldId)->FormDataType();
            c.valueType = RequiredLong(*node, "valuetype");
            // With these value types the value is supplied from elsewhere when the query runs, so
            // an empty value in the document is acceptable and "requirevalue" has a meaning.
            const bool parentLike = c.valueType == QueryInstanceFieldParentValueType ||
                                    c.valueType == QueryInstanceFieldUserOrderIdValueType ||
                                    c.valueType == QueryInstanceFieldParentCookieValueType;
            // The attribute is read only for the parent-like types. For others it may be missing
            // or unreadable, and false is stored whatever it says.
            c.requireValue = parentLike && RequiredFlag(*node, "requirevalue");
            c.saveInCookie = RequiredFlag(*node, "saveincookie");
            // An operator is needed in every case. An empty value is kept only where it can mean
            // something: "=" with "" stays for a "text" field, which can be compared with empty,
            // but is dropped for a "date" field with a literal value. User fields may be empty
            // when the value type itself names the user.
            c.keep = !c.op.empty() && (!c.value.empty() || parentLike ||
                                       OneOf(type, {"text", "memo", "dhtml", "image", "file", "email"}) ||
                                       (OneOf(type, {"userid", "username", "updatedby"}) &&
                                        (c.valueType == QueryInstanceFieldCurrentUserValueType ||
                                         c.valueType == QueryInstanceFieldAssociateValueType)));
            criteria.push_back(std::move(c));
        }
    }
    // Ownership is settled before the first write. The statements for the criteria below filter by
    // instance id alone, so without this test an id from another feature would have its criteria
    // changed.
    if (instanceId >= 1) {
        auto own =
            db->RunQuery("SELECT formtemplateinstanceid FROM formtemplateinstance WHERE featureid = " + N(featureId) +
                         " AND formtemplateinstanceid = " + N(instanceId) + ";");
        if (!own || own->Eof()) {
            return 0;
        }
    }

    {
        // The instance row and both criteria lists are written as one unit. Each early return in
        // this block leaves before Commit is reached, so a failed step must return and not carry
        // on with the next.
        DbTransaction transaction(db, utility.get());
        auto builder = utility->DataBases()->GetQueryBuilder();
        for (const Value& value : settings) {
            if (value.isText) {
                builder->AddStringField(value.setting->column, value.text);
            } else if (value.isFlag) {
                builder->AddBoolField(value.setting->column, value.number != 0);
            } else {
                builder->AddLongField(value.setting->column, value.number);
            }
        }
        // The base id, type and feature are set only when the row is created. An update leaves
        // them as stored and ignores the baseId and queryInstanceType arguments.
        if (instanceId < 1) {
            builder->AddLongField("baseid", baseId);
            builder->AddLongField("type", queryInstanceType);
            builder->AddLongField("featureid", featureId);
            // From here on instanceId is the key of the new row, which the criteria, the cache
            // calls and the result depend on.
            instanceId = static_cast<long>(builder->ExecuteSiteInsert(*db, "formtemplateinstance"));
            if (instanceId < 1) {
                // Only a negative result counts as failure; the same condition on feature and
                // instance is used as in the ownership query.
                return 0;
            }
        } else if (builder->ExecuteUpdate(*db, "formtemplateinstance",
                                          "featureid=" + N(featureId) +
                                              " AND formtemplateinstanceid=" + N(instanceId)) < 0) {
            return 0;
        }
        // Each list is written and then cleaned up before the next one starts. A criterion moved
        // from InitialFields to CriteriaFields has its row updated in the first pass. One moved
        // the other way loses its row in the first clean-up, matches nothing in the second pass
        // and is inserted there with a new id.
        for (long criteriaType : {QueryInstanceFieldAllCriteriaType, QueryInstanceFieldInitialCriteriaType}) {
            std::string kept;
            for (const Criterion& c : criteria) {
                if (c.criteriaType != criteriaType || !c.keep) {
                    continue;
                }
                // The builder still holds the columns of the instance or of the previous
                // criterion, and these must not end up in this row.
                builder->Clear();
                builder->AddStringField("operator", c.op);
                builder->AddStringField("value", c.value);
                builder->AddLongField("valuetype", c.valueType);
                builder->AddStringField("applyto", c.applyTo);
                builder->AddBoolField("requirevalue", c.requireValue);
                builder->AddBoolField("saveincookie", c.saveInCookie);
                builder->AddLongField("formtemplatefieldid", c.templateFieldId);
                builder->AddLongField("criteriatype", criteriaType);
                long id = c.fieldId;
                // Stays 0 for a criterion without a row, so new criteria and those whose update
                // matched nothing share the insert below.
                long matched = 0;
                if (id >= 1) {
                    // The condition names the instance as well as the row, so a "fieldid" taken
                    // from another instance matches nothing and that instance's row is left alone.
                    matched = builder->ExecuteUpdate(*db, "formtemplateinstancefield",
                                                     "formtemplateinstanceid = " + N(instanceId) +
                                                         " AND formtemplateinstancefieldid = " + N(id));
                    if (matched < 0) {
                        return 0;
                    }
                }
                // A criterion that is not this instance's, or gone, is written as a new one.
                if (matched < 1) {
                    // Only the owner is added, since the columns set for the update attempt are
                    // still in the builder and serve the insert too.
                    builder->AddLongField("formtemplateinstanceid", instanceId);
                    id = static_cast<long>(builder->ExecuteSiteInsert(*db, "formtemplateinstancefield"));
                    if (id < 1) {
                        return 0;
                    }
                }
                // Collects the ids for the clean-up, with the new id where a row was inserted:
                // rows 12 and 15 give "12, 15". Leaving out an inserted id would delete the row
                // just written.
                kept += (kept.empty() ? "" : ", ") + N(id);
            }
            // Removes the rows of this type that the document no longer has or that were not kept.
            // If nothing was kept the NOT IN part is left off, and all criteria of this type are
            // deleted for the instance. The type in the condition protects the other list.
            std::string sql = "DELETE FROM formtemplateinstancefield WHERE formtemplateinstanceid = " + N(instanceId) +
                              " AND criteriatype = " + N(criteriaType);
            if (!kept.empty()) {
                sql += " AND formtemplateinstancefieldid NOT IN(" + kept + ") ";
            }
            if (db->ExecuteQuery(sql + ";") < 0) {
                return 0;
            }
        }
        if (!transaction.Commit()) {
            return 0;
        }
    }
    // Stored results of the instance are dropped only after the commit. If this came earlier, a
    // request in between could fill them again from the old rows.
    utility->Features()->FormTemplateViews()->VoidQueryFiles(0, 0, instanceId);
    DeleteInstanceCacheEntries(instanceId);
    return instanceId;
}

} // namespace wq
