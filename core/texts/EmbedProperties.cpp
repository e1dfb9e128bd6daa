// Embed properties: the typed dictionary, the options encoding of embeds without a row, and the
// update of one embed from the property editor, with the pairing of panel embeds.

#include "core/texts/TextEmbeds.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/TextSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <optional>

namespace wq {

using textsql::Number;

namespace {

const Utilities& Invariant() {
    static const Utilities utilities;
    return utilities;
}

platform::Variant Key(long propertyType) {
    return platform::Variant(propertyType);
}

// A posted Boolean: a number (non-zero is true) or the words True and False.
std::optional<bool> BooleanText(std::string_view text) {
    const std::string trimmed = platform::Trim(text);
    const std::string lowered = platform::LCase(trimmed);
    if (lowered == "true" || lowered == "false") {
        return lowered == "true";
    }
    if (!Invariant().IsUsDblStr(trimmed)) {
        return std::nullopt;
    }
    return Invariant().GetDblFromUsStr(trimmed) != 0;
}

bool IsWholeNumber(std::string_view text) {
    return Invariant().IsLongStr(platform::Trim(text));
}

bool IsRecordLink(long primitiveType) {
    return primitiveType == DataFeedSingleRecordLinkPrimitive || primitiveType == DataFeedMultiRecordLinkPrimitive;
}

bool IsPanel(long major) {
    return major == TextEmbedPanelTitle || major == TextEmbedPanelContent;
}

} // namespace

EmbedValueType TextEmbeds::GetPropertyValueType(long propertyType) {
    switch (propertyType) {
    case TextEmbedPropertyTypeCapitalize:
    case TextEmbedPropertyTypeRemoveSpaces:
    case TextEmbedPropertyTypeNewlineIfNotEmpty:
    case TextEmbedPropertyTypeHideIfNoOptions:
        return EmbedValueBoolean;
    case TextEmbedPropertyAlwaysHidden:
    case TextEmbedPropertyTypeInputFormat:
    case TextEmbedPropertyTypeTargetQueryInstanceId:
    case TextEmbedPropertyTypeQueryTextFieldId:
    case TextEmbedPropertyTypeTableTextFieldId:
    case TextEmbedPropertyTypeQueryFieldFormat:
    case TextEmbedPropertyTypePriceDisplayType:
    case TextEmbedPropertyTypeFieldFormat:
    case TextEmbedPropertyTypeEditorToolbarState:
    case TextEmbedPropertyInitialState:
    case TextEmbedPropertyTypeFieldCompletetion:
    case TextEmbedPropertyTypeFieldCompletionParamType:
        return EmbedValueInteger;
    case TextEmbedPropertyTypePercentageAdjustment:
        return EmbedValueDouble;
    case TextEmbedPropertyTypeLocalContent:
    case TextEmbedPropertyTypeLocalContent2:
        return EmbedValueLongString;
    default:
        return EmbedValueString;
    }
}

// ---- reading

platform::Dictionary TextEmbeds::GetEmbedPropertyDict(long embedId, long textId) {
    platform::Dictionary dict;
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return dict;
    }
    const std::string sql =
        textId < 1 ? "SELECT tep.* FROM textembedproperty tep WHERE tep.embedid = " + Number(embedId) + ";"
                   : "SELECT tep.* FROM textembedproperty tep INNER JOIN textembed te ON tep.embedid = te.embedid "
                     "WHERE te.embedid = " +
                         Number(embedId) + " AND te.textid = " + Number(textId) + ";";
    auto rs = db->RunQuery(sql);
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        const long type = platform::CLng(f["propertytype"].Value());
        switch (platform::CLng(f["valuetype"].Value())) {
        case EmbedValueBoolean:
            dict.Set(Key(type), platform::Variant(platform::CLng(f["integer_value"].Value()) != 0));
            break;
        case EmbedValueInteger:
            dict.Set(Key(type), platform::Variant(platform::CLng(f["integer_value"].Value())));
            break;
        case EmbedValueDouble:
            dict.Set(Key(type), platform::Variant(platform::CDbl(f["double_value"].Value())));
            break;
        case EmbedValueLongString:
            dict.Set(Key(type), platform::Variant(Common::GetFieldStr(f["longstring_value"])));
            break;
        case EmbedValueString:
            dict.Set(Key(type), platform::Variant(Common::GetFieldStr(f["string_value"])));
            break;
        default:
            break;
        }
    }
    return dict;
}

platform::Dictionary TextEmbeds::GetEmbedPropertyDictFromOptions(std::string_view options) {
    const long embedId = GetEmbedIdFromOptions(options);
    return embedId < 1 ? platform::Dictionary() : GetEmbedPropertyDict(embedId);
}

platform::Dictionary TextEmbeds::GetEmbedPropertyDictByType(long textId, long major, long minor) {
    auto rs = GetTextEmbedsRs(Number(textId), major, minor);
    if (!rs || rs->Eof()) {
        return {};
    }
    return GetEmbedPropertyDict(platform::CLng(rs->Fields()["embedid"].Value()), textId);
}

platform::Dictionary TextEmbeds::GetFormFieldEmbedOptionsDict(std::string_view options) {
    thread_local const platform::RegExp grammar = patterns::MakeRegExp(R"(^(\d+)\.?(\d+)?\.?(\d+)?$)");
    platform::Dictionary dict;
    const auto matches = grammar.Execute(options);
    if (matches.Count() == 0) {
        return dict;
    }
    const auto& match = matches.Item(0);
    const long types[] = {TextEmbedPropertyAlwaysHidden, TextEmbedPropertyTypeInputFormat,
                          TextEmbedPropertyTypeTargetQueryInstanceId};
    for (long i = 0; i < 3; ++i) {
        dict.Set(Key(types[i]), platform::Variant(Common::ToLong(platform::Variant(match.SubMatchText(i)), 0)));
    }
    return dict;
}

platform::Dictionary TextEmbeds::GetQueryFieldEmbedOptionsDict(std::string_view options, long primitiveType) {
    thread_local const platform::RegExp grammar = patterns::MakeRegExp(R"(^(\d+)\.?(\-?\d+(?:p\d+)?)?$)");
    platform::Dictionary dict;
    const auto matches = grammar.Execute(options);
    if (matches.Count() == 0) {
        return dict;
    }
    const auto& match = matches.Item(0);
    dict.Set(Key(TextEmbedPropertyTypeNewlineIfNotEmpty),
             platform::Variant(Common::ToLong(platform::Variant(match.SubMatchText(0)), 0) != 0));
    const std::string adjustment = platform::Replace(match.SubMatchText(1), "p", ".");
    if (primitiveType == DataFeedCurrencyPrimitive && Invariant().IsUsDblStr(adjustment)) {
        dict.Set(Key(TextEmbedPropertyTypePercentageAdjustment),
                 platform::Variant(Invariant().GetDblFromUsStr(adjustment)));
    }
    return dict;
}

// ---- writing

void TextEmbeds::SetEmbedProperty(long embedId, long propertyType, std::string_view value) {
    const EmbedValueType type = GetPropertyValueType(propertyType);
    std::string column;
    std::string literal;
    switch (type) {
    case EmbedValueInteger:
        column = "integer_value";
        literal = Number(Common::ToLong(platform::Variant(std::string(value)), 0));
        break;
    case EmbedValueBoolean:
        column = "integer_value";
        literal = BooleanText(value).value_or(false) ? "-1" : "0";
        break;
    case EmbedValueDouble:
        column = "double_value";
        literal = Invariant().GetUsDblStr(Invariant().GetDblFromUsStr(platform::Trim(value)));
        break;
    case EmbedValueString:
        column = "string_value";
        literal = "'" + Common::SqlEscape(platform::Variant(std::string(value))) + "'";
        break;
    case EmbedValueLongString:
        column = "longstring_value";
        literal = "'" + Common::SqlEscape(platform::Variant(std::string(value))) + "'";
        break;
    }
    auto db = Utility()->SiteDB();
    const std::string key = Number(embedId) + ", " + Number(propertyType);
    const long found =
        db->ExecuteQuery("UPDATE textembedproperty SET valuetype = " + Number(type) + ", " + column + " = " + literal +
                         " WHERE embedid = " + Number(embedId) + " AND propertytype = " + Number(propertyType) + ";");
    if (found == 0) {
        db->ExecuteQuery("INSERT INTO textembedproperty(embedid, propertytype, valuetype, " + column + ") VALUES(" +
                         key + ", " + Number(type) + ", " + literal + ");");
    }
}

std::string TextEmbeds::GetPostedPropertyValue(const platform::XmlNodePtr& propertiesEl, long propertyType,
                                               std::string_view defaultValue) {
    auto value = propertiesEl
                     ? propertiesEl->selectSingleNode("Property[@propertyid=" + Number(propertyType) + "]/Value")
                     : nullptr;
    return value ? value->text() : std::string(defaultValue);
}

bool TextEmbeds::EncodeEmbedOptions(long major, long minor, const platform::XmlNodePtr& propertiesEl,
                                    std::string& options) {
    if (major == TextEmbedQueryField) {
        auto field = Utility()->Features()->FormTemplates()->GetFirstDetailField(minor);
        if (IsRecordLink(field->PrimitiveType())) {
            return true;
        }
        options = Number(Common::ToLong(platform::Variant(GetPostedPropertyValue(propertiesEl, 8, "0")), 0));
        const std::string adjustment = platform::Trim(GetPostedPropertyValue(propertiesEl, 9, ""));
        if (!adjustment.empty() && Invariant().IsUsDblStr(adjustment)) {
            options += "." + platform::Replace(adjustment, ".", "p");
        }
        return false;
    }
    if (major == TextEmbedFormInputField && minor != 0) {
        auto field = Utility()->Features()->Forms()->GetField2(minor);
        const std::string type = field->FieldType();
        if (type != "multiformlink" && type != "formlink" && type != "productfamily" && type != "dhtml") {
            options = Number(Common::ToLong(platform::Variant(GetPostedPropertyValue(propertiesEl, 3, "0")), 0)) + "." +
                      Number(Common::ToLong(platform::Variant(GetPostedPropertyValue(propertiesEl, 4, "0")), 0));
            return false;
        }
    }
    return true;
}

void TextEmbeds::PairPanelEmbeds(long textId, long /*major*/, long minor, long /*embedId*/,
                                 const platform::XmlNodePtr& propertiesEl, std::string_view value,
                                 std::string_view optionText, std::string_view postedValue) {
    if (optionText == value && postedValue != value) {
        return;
    }
    auto db = Utility()->SiteDB();
    const std::string list = Common::CleanIdList(
        Utility()->DataBases()->GetCommaSeparatedListFromQuery(
            "SELECT te.embedid FROM textembed te INNER JOIN textembedproperty tep ON te.embedid = tep.embedid WHERE "
            "te.textid = " +
                Number(textId) + " AND te.major IN(45,46) AND te.minor = " + Number(minor) +
                " AND tep.propertytype = 17 AND tep.string_value = '" +
                Common::SqlEscape(platform::Variant(std::string(value))) + "';",
            "embedid", db.get()),
        "");
    if (list.empty()) {
        return;
    }
    if (optionText != value) {
        db->ExecuteQuery("UPDATE textembedproperty SET string_value = '" +
                         Common::SqlEscape(platform::Variant(std::string(optionText))) + "' WHERE embedid IN(" + list +
                         ") AND propertytype = 17;");
    }
    if (postedValue == value) {
        const long state = Common::ToLong(platform::Variant(GetPostedPropertyValue(propertiesEl, 16, "0")), 0);
        db->ExecuteQuery("UPDATE textembedproperty SET integer_value = " + Number(state) + " WHERE embedid IN(" + list +
                         ") AND propertytype = 16;");
    }
}

std::array<std::string, 2> TextEmbeds::UpdateEmbed2(long textId, long majorType, long minorType,
                                                    std::string_view options,
                                                    const platform::XmlNodePtr& propertiesEl) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return {};
    }
    // Every posted value is checked first, so that a bad one writes nothing.
    const auto properties = propertiesEl ? propertiesEl->selectNodes("Property") : platform::XmlNodeList();
    for (const auto& property : properties) {
        const std::string id = property->getAttribute("propertyid").value_or("");
        if (!IsWholeNumber(id)) {
            throw Error(ErrorNumber::TypeMismatch, "TextEmbeds", "Type mismatch: propertyid " + id);
        }
        const long type = Common::ToLong(platform::Variant(id), 0);
        const std::string value = Invariant().GetNodeText(*property, "Value");
        const EmbedValueType valueType = GetPropertyValueType(type);
        const bool converts = (valueType == EmbedValueInteger && IsWholeNumber(value)) ||
                              (valueType == EmbedValueBoolean && BooleanText(value)) ||
                              (valueType == EmbedValueDouble && Invariant().IsUsDblStr(platform::Trim(value))) ||
                              valueType == EmbedValueString || valueType == EmbedValueLongString;
        if (!converts) {
            throw Error(ErrorNumber::TypeMismatch, "TextEmbeds", "Type mismatch: property " + id);
        }
        if (valueType == EmbedValueString && platform::Len(value) > 255) {
            throw Error(ErrorNumber::InvalidProcedureCall, "TextEmbeds",
                        "The value of property " + id + " is longer than 255 characters");
        }
    }

    std::string resultOptions(options);
    long embedId = GetEmbedIdFromOptions(options);
    if (embedId != 0) {
        const long count = Utility()->DataBases()->GetLongFromQuery(
            "SELECT COUNT(*) AS total FROM textembed WHERE textid = " + Number(textId) +
                " AND embedid = " + Number(embedId) + ";",
            "total", db.get(), 0);
        if (count == 0) {
            embedId = 0;
            resultOptions.clear();
        }
    } else {
        std::string encoded(options);
        if (EncodeEmbedOptions(majorType, minorType, propertiesEl, encoded)) {
            if (db->ExecuteQuery("INSERT INTO textembed(textid) VALUES(" + Number(textId) + ");") < 1) {
                return {};
            }
            embedId = static_cast<long>(db->GetLastInsertId());
            resultOptions = "[wqEmbedId" + Number(embedId) + "]" + std::string(options);
        } else {
            resultOptions = encoded;
        }
    }

    if (embedId > 0) {
        db->ExecuteQuery("UPDATE textembed SET major = " + Number(majorType) + ", minor = " + Number(minorType) +
                         " WHERE embedid = " + Number(embedId) + ";");
        for (const auto& property : properties) {
            auto valueEl = property->selectSingleNode("Value");
            const std::string posted = valueEl ? valueEl->text() : std::string();
            const long type = Common::ToLong(platform::Variant(property->getAttribute("propertyid").value_or("")), 0);
            SetEmbedProperty(embedId, type, posted);
            if (property->getAttribute("EditorType").value_or("") != "5") {
                continue;
            }
            for (const auto& option : property->selectNodes("Options/Option")) {
                const std::string value = option->getAttribute("value").value_or("");
                const std::string text = option->text();
                if (value == posted && valueEl) {
                    // Later steps see the display text.
                    valueEl->text(text);
                }
                if (type == TextEmbedPropertyTypePairingId && IsPanel(majorType)) {
                    PairPanelEmbeds(textId, majorType, minorType, embedId, propertiesEl, value, text, posted);
                }
            }
        }
    }

    std::string name;
    if (IsPanel(majorType)) {
        name = GetPostedPropertyValue(propertiesEl, TextEmbedPropertyTypePairingId, "") + " - " +
               (majorType == TextEmbedPanelTitle ? "Title" : "Content");
        const std::string featureName = Utility()->Features()->GetFeature(minorType)->FeatureName();
        if (name.rfind(featureName, 0) != 0) {
            name = featureName + " - " + name;
        }
    }
    return {name, resultOptions};
}

std::string TextEmbeds::UpdateEmbed(long, long, long, std::string_view, const platform::XmlNodePtr&) {
    return {};
}

} // namespace wq
