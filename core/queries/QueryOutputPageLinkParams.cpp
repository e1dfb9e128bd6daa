// The link, hover and sub-query parameter templates of a query's stylesheet: named XSLT templates that write the
// chosen LinkParam, RestrictedLinkParam and ImpParam values of a record, each followed by "&". Only decimal ids
// are ever written into their `test` and `select` texts.

#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <string>

namespace wq {

namespace {

// Turns rows of parameter settings into XSLT nodes inside a stylesheet that the caller supplies.
// Both row readers walk their recordset once, gather clauses in a ParamLists while the owner id
// stays the same, and hand them to AddParamsWhen when it changes and once more after the last row.
// AddParamsWhen writes one xsl:when for that owner, so rows of one owner have to arrive next to
// each other. The two differ in what owns a row, a field or a sub-query instance, and in which row
// types mean a column's value rather than an implicit parameter.
const char* const kXslNs = "http://www.w3.org/1999/XSL/Transform";

std::string N(long value) {
    return std::to_string(value);
}

platform::XmlNodePtr Xsl(platform::XmlDocument& stylesheet, std::string_view name) {
    return stylesheet.createNode(1, "xsl:" + std::string(name), kXslNs);
}

platform::XmlNodePtr Append(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& parent,
                            std::string_view name) {
    return parent->appendChild(Xsl(stylesheet, name));
}

long LongOf(platform::Recordset& rs, std::string_view column) {
    return Common::ToLong(rs.Fields()[column].Value(), 0);
}

// Null counts as not set; a non-zero number, -1 included, counts as set.
bool FlagOf(platform::Recordset& rs, std::string_view column) {
    const auto& value = rs.Fields()[column].Value();
    return !value.IsNull() && Common::ToLong(value, 0) != 0;
}

// The three clause lists of one owner.
struct ParamLists {
    // Each list is XPath text in which every clause starts with "or ", so a non-empty list must
    // lose its first three characters before use. Fields 12 and 15 give "or
    // @FormTemplateFieldId='12' or @FormTemplateFieldId='15' ".
    std::string plain, restricted, implicit;
    bool hasFieldParams = false;
    void Clear() { *this = ParamLists(); }
    void AddField(long fieldId, bool restrictByPage) {
        (restrictByPage ? restricted : plain) += "or @FormTemplateFieldId='" + N(fieldId) + "' ";
    }
    void AddImplicit(long tableId, long type) {
        implicit += "or (@TableId='" + N(tableId) + "' and @Type='" + N(type) + "') ";
    }
};

} // namespace

// Maps a row's type to the @Type value that the ImpParam clause compares with: 8 gives 1, 9 gives
// 0.
long QueryOutputPage::GetImpParamType(long kind) {
    switch (kind) {
    case 3:
    case 5:
    case 8:
    case 11:
    case 14:
        return 1;
    default:
        return 0;
    }
}

// Writes the xsl:when of one owner, in the order plain, restricted, implicit, then the form link's
// own string. With nothing to write the xsl:when stays empty, yet it still matches, so an
// xsl:otherwise in the same choose does not run for that owner.
void QueryOutputPage::AddParamsWhen(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& choose, long ownerId,
                                    std::string_view plainList, std::string_view restrictedList,
                                    std::string_view implicitList, bool isFormLink, bool hasFieldParams,
                                    std::string_view variableName) {
    auto when = Append(stylesheet, choose, "when");
    when->setAttribute("test", "$" + std::string(variableName) + "='" + N(ownerId) + "'");
    std::string plain(plainList);
    // A form link without other columns as parameters passes its own column's value. This clause
    // and the notOwn exclusion below cannot both apply, since they need opposite values of
    // hasFieldParams.
    if (isFormLink && !hasFieldParams)
        plain += "or @FormTemplateFieldId=$FieldId ";
    auto forEach = [&](const std::string& select) {
        auto each = Append(stylesheet, when, "for-each");
        each->setAttribute("select", select);
        Append(stylesheet, each, "value-of")->setAttribute("select", "current()");
        each->appendChild(stylesheet.createTextNode("&"));
    };
    // The templates are called with a Field, the Embed of one linked record or the Record as context: every
    // select starts at the record, so it finds the record's columns and implicit parameters from each of them.
    const std::string record = "ancestor-or-self::Record[1]/";
    const std::string notOwn =
        hasFieldParams && variableName == "FieldId" ? " and @FormTemplateFieldId != $FieldId" : "";
    // The parentheses matter because "and" binds tighter than "or" in XPath; without them the
    // non-empty test would cover just the last id. An attribute that is absent fails the != ''
    // test too, so no stray "&" is written for it.
    if (!plain.empty())
        forEach(record + "Field[(" + plain.substr(3) + ") and @LinkParam != ''" + notOwn + "]/@LinkParam");
    if (!restrictedList.empty())
        forEach(record + "Field[(" + std::string(restrictedList.substr(3)) + ") and @RestrictedLinkParam != ''" +
                notOwn + "]/@RestrictedLinkParam");
    if (!implicitList.empty())
        forEach(record + "ImpParams/ImpParam[(" + std::string(implicitList.substr(3)) + ") and @Value != '']/@Value");
    // A linked record's link carries its own record id beside the other columns' values.
    if (isFormLink && hasFieldParams) {
        Append(stylesheet, when, "value-of")->setAttribute("select", "ancestor-or-self::FormLink[1]/@ParameterString");
        when->appendChild(stylesheet.createTextNode("&"));
    }
}

// Builds the template named from kind, for example GetLinkParams. Fields with rows of their own
// get an xsl:when; other fields reach GetDefaultLinkParams through xsl:otherwise, or directly when
// there are no rows at all.
platform::XmlNodePtr QueryOutputPage::GetParamsTemplate(platform::XmlDocument& stylesheet, std::string_view kind) {
    auto result = Xsl(stylesheet, "template");
    result->setAttribute("name", "Get" + std::string(kind) + "Params");
    Append(stylesheet, result, "param")->setAttribute("name", "FieldId");
    const bool hover = kind == "Hover";
    // The row type that marks a column's value: 6 for hover, 0 otherwise. Other types go to the
    // implicit list, so a link row of type 3 becomes an ImpParam clause with @Type='1'.
    const long baseKind = hover ? 6 : 0;
    auto templates = Utility()->Features()->FormTemplates();
    auto rs = XslRows(std::string(kind), [&] {
        return hover ? templates->GetTemplateHoverParamRs(templateId_) : templates->GetTemplateLinkParamRs(templateId_);
    });
    platform::XmlNodePtr parent = result;
    if (rs && !rs->Eof()) {
        auto choose = Append(stylesheet, result, "choose");
        auto first = GetFirstFieldGroupDetail();
        long owner = 0;
        bool isFormLink = false;
        ParamLists lists;
        auto close = [&] {
            if (owner > 0)
                AddParamsWhen(stylesheet, choose, owner, lists.plain, lists.restricted, lists.implicit, isFormLink,
                              lists.hasFieldParams, "FieldId");
        };
        for (; !rs->Eof(); rs->MoveNext()) {
            const long fieldId = LongOf(*rs, "formtemplatefieldid");
            // A new field id closes the previous field's lists. If an id came back later it would
            // get a second xsl:when with the same test, and xsl:choose runs just the first match.
            if (fieldId != owner) {
                close();
                lists.Clear();
                auto column = first ? GetQueryField(*first, fieldId) : nullptr;
                isFormLink = column && column->IsFormLink();
                owner = fieldId;
            }
            // The owner is already set here, so a field whose only row has no parameter still gets
            // its xsl:when and does not fall back to the default parameters.
            if (rs->Fields()["paramfieldid"].Value().IsNull())
                continue;
            const long paramFieldId = LongOf(*rs, "paramfieldid");
            const long type = LongOf(*rs, "type");
            if (type != baseKind) {
                lists.AddImplicit(paramFieldId, GetImpParamType(type));
            } else if (paramFieldId != owner) {
                lists.AddField(paramFieldId, FlagOf(*rs, "restrictbypage"));
                lists.hasFieldParams = true;
            }
        }
        // Writes the last field, which no later row closes. It has to run before xsl:otherwise is
        // appended, as XSLT wants that element last in the choose.
        close();
        parent = Append(stylesheet, choose, "otherwise");
    }
    auto call = Append(stylesheet, parent, "call-template");
    call->setAttribute("name", "GetDefaultLinkParams");
    auto param = Append(stylesheet, call, "with-param");
    param->setAttribute("name", "FieldId");
    param->setAttribute("select", "$FieldId");
    return result;
}

// For each sub-query instance, adds an xsl:when to GetSubQueryParams and, if the stylesheet builds
// a Record element, an attribute on it that holds the result. Prefix "q" and instance 7 would give
// the attribute q7.
void QueryOutputPage::AddSubQueryParamsTemplate(platform::Recordset* rs, platform::XmlDocument& stylesheet,
                                                std::string_view attributePrefix) {
    if (rs == nullptr || rs->Eof())
        return;
    auto record = stylesheet.selectSingleNode("//xsl:element[@name='Record']");
    auto root = stylesheet.documentElement();
    // One template of the name: a second source of sub-query parameters adds its whens to the first's choose.
    platform::XmlNodePtr choose;
    if (auto existing = root->selectSingleNode("xsl:template[@name='GetSubQueryParams']"))
        choose = existing->selectSingleNode("xsl:choose");
    if (!choose) {
        auto sub = Append(stylesheet, root, "template");
        sub->setAttribute("name", "GetSubQueryParams");
        Append(stylesheet, sub, "param")->setAttribute("name", "InstanceId");
        choose = Append(stylesheet, sub, "choose");
    }
    long owner = 0;
    ParamLists lists;
    auto close = [&] {
        if (owner > 0)
            AddParamsWhen(stylesheet, choose, owner, lists.plain, lists.restricted, lists.implicit, false, false,
                          "InstanceId");
    };
    for (; !rs->Eof(); rs->MoveNext()) {
        const long instanceId = LongOf(*rs, "formtemplateinstanceid");
        if (instanceId != owner) {
            close();
            lists.Clear();
            owner = instanceId;
            if (record) {
                auto attribute = Xsl(stylesheet, "attribute");
                attribute->setAttribute("name", std::string(attributePrefix) + N(instanceId));
                auto call = Append(stylesheet, attribute, "call-template");
                call->setAttribute("name", "GetSubQueryParams");
                auto param = Append(stylesheet, call, "with-param");
                param->setAttribute("name", "InstanceId");
                // The id is passed as an XPath number, while the xsl:when compares with a quoted
                // id; XPath compares a number with a string numerically, so 7 matches '7'.
                param->setAttribute("select", N(instanceId));
                // XSLT requires attributes to be created before an element's child content, hence
                // the insertion at the front.
                record->insertBefore(attribute, record->firstChild());
            }
        }
        const long type = LongOf(*rs, "type");
        const long paramFieldId = LongOf(*rs, "paramfieldid");
        // Here three row types mean a column's value. Unlike in GetParamsTemplate, hasFieldParams
        // is not set, because sub-queries have no form link or own field to leave out.
        if (type == 1 || type == 9 || type == 12)
            lists.AddField(paramFieldId, FlagOf(*rs, "restrictbypage"));
        else
            lists.AddImplicit(paramFieldId, GetImpParamType(type));
    }
    close();
}

} // namespace wq
