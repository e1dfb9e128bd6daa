#pragma once
// One computed field expression: an ordered list of parts (formfieldexpressionfield rows), each a field of a form
// with a fixed prefix and suffix, concatenated into one SQL expression. Made by FormFieldExpressions; it holds only
// its id and reads its rows on each call.
//
// Prefix and suffix keep their trailing blanks through their stored lengths (prefixlen, suffixlen). The XML form:
//   <FormFieldExpression><Fields>
//     <Field FormFeatureId="12" FormFieldId="34"><Prefix xml:space="preserve">Name: </Prefix>
//       <Suffix xml:space="preserve"/><Operator/></Field> ...
//   </Fields></FormFieldExpression>

#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;

class FormFieldExpression {
public:
    void Configure(IUtility* utility, long expressionId) {
        utility_ = utility;
        expressionId_ = expressionId;
    }
    long FormFieldExpressionId() const noexcept { return expressionId_; }

    // The parts with their field's type ("SELECT ffef.*, ff.type ..."), in sequence order; only the parts that
    // take the field when formFieldId is 1 or more. nullptr when the statement failed.
    std::shared_ptr<platform::Recordset> GetFieldRs(long formFieldId = 0);
    // Whether one of the parts takes the field.
    bool UsesField(long formFieldId);
    // The expression as XML; an id below 1 gives the root with an empty Fields.
    platform::XmlDocumentPtr GetXmlDom();
    platform::XmlDocumentPtr GetDom() { return GetXmlDom(); }
    // Replaces the parts by the Field elements of the document, in document order, in one transaction. Every
    // Field is checked first (FormFeatureId and FormFieldId whole numbers above 0; Prefix and Suffix at most 50
    // characters, Operator at most 10, as their columns hold): a document that does not parse, whose root is not
    // FormFieldExpression, or with a Field that fails raises 5 and the parts stay as they were. Nothing happens for
    // an id below 1.
    void UpdateWithXml(std::string_view xml);
    // "CAST(CONCAT('<prefix>', <column>, '<suffix>', ...) AS CHAR(255))" over the forms' record tables
    // (form_<id>.<column>); "" without parts. A username part reads security.username and sets
    // needsUserTable: the caller joins the user table under the name security.
    std::string GetSqlExpression(bool& needsUserTable);
    std::string GetSql(bool& needsUserTable) { return GetSqlExpression(needsUserTable); }

private:
    IUtility* utility_ = nullptr; // not owned
    long expressionId_ = 0;
};

} // namespace wq
