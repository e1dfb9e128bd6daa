/*
 * Keeps an expression as an ordered list of form fields, each with a prefix, a suffix and an
 * operator, in rows of formfieldexpressionfield. UpdateWithXml replaces those rows from a
 * document, GetXmlDom writes them back in the same form, and GetSqlExpression turns them into one
 * SQL text expression. The three readers share GetFieldRs, which supplies the order and the type
 * of each field. Prefix and suffix travel with their stored lengths, so that trailing blanks
 * survive the database.
 */
#include "core/forms/FormFieldExpression.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/common/Utilities.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DbTransaction.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <vector>

namespace wq {

namespace {

constexpr std::string_view kClassName = "FormFieldExpression";
// The widths of formfieldexpressionfield.prefix, suffix and operator: a longer text would be cut by the server
// while its stored length kept the whole, so it would come back cut and padded with blanks.
constexpr long kAffixChars = 50;
constexpr long kOperatorChars = 10;

// The text of the element's child of that name; "" when there is none.
std::string ChildText(const platform::XmlNode& element, std::string_view name) {
    auto child = element.selectSingleNode(name);
    return child ? child->text() : std::string();
}

// An id attribute of a Field: a whole number above 0 within 32 bits, written in digits alone.
long IdAttribute(const platform::XmlNode& field, std::string_view name, long position) {
    // The pattern still admits ten-digit numbers beyond 32 bits, such as 4294967296. The value is
    // therefore read as a double and held against the range before the cast. A missing attribute
    // reads as "", fails the pattern and is refused as 0.
    thread_local const platform::RegExp digits = patterns::MakeRegExp("^[0-9]{1,10}$");
    const std::string text = field.getAttribute(name).value_or("");
    const double value = digits.Test(text) ? platform::CDbl(platform::Variant(text)) : 0;
    if (value < 1 || value > 2147483647.0) {
        forms::RaiseInvalid(kClassName, "Field " + std::to_string(position) + " of the expression has no " +
                                            std::string(name) + " above 0: \"" + text + "\".");
    }
    return static_cast<long>(value);
}

std::string CheckedText(std::string text, long maxChars, std::string_view what, long position) {
    // The length is taken with platform::Len, as are the stored prefixlen and suffixlen, so the
    // check and the stored lengths count alike.
    if (platform::Len(text) > maxChars) {
        forms::RaiseInvalid(kClassName, "The " + std::string(what) + " of field " + std::to_string(position) +
                                            " of the expression is longer than " + std::to_string(maxChars) +
                                            " characters.");
    }
    return text;
}

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(text)) + "'";
}

// Reads the prefix or suffix with its trailing blanks (cut or padded to its stored length).
std::string FixedText(platform::Recordset& rs, std::string_view name) {
    const Utilities utilities; // the reader keeps no state
    return utilities.GetFixedLenFieldStr(rs, name);
}

} // namespace

// An id below 1 asks for the whole expression in sequence order, any other id for the rows of that
// field. The inner join leaves out rows whose formfield row is gone, so the callers do not see
// them.
std::shared_ptr<platform::Recordset> FormFieldExpression::GetFieldRs(long formFieldId) {
    std::string sql = "SELECT ffef.*, ff.type FROM formfieldexpressionfield ffef INNER JOIN formfield ff ON "
                      "ffef.formfieldid = ff.formfieldid WHERE ffef.formfieldexpressionid = " +
                      std::to_string(expressionId_) + " ";
    sql += formFieldId < 1 ? "ORDER BY ffef.sequence;" : "AND ff.formfieldid = " + std::to_string(formFieldId) + ";";
    return forms::SiteDbOf(utility_, kClassName)->RunQuery(sql);
}

bool FormFieldExpression::UsesField(long formFieldId) {
    auto rs = GetFieldRs(formFieldId);
    return rs && !rs->Eof();
}

platform::XmlDocumentPtr FormFieldExpression::GetXmlDom() {
    auto doc = platform::XmlDocument::Create();
    auto root = doc->appendChild(doc->createElement("FormFieldExpression"));
    auto fields = root->appendChild(doc->createElement("Fields"));
    // An expression without an id still gives a complete document, with an empty Fields element.
    if (expressionId_ < 1) {
        return doc;
    }
    auto rs = GetFieldRs(0);
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto field = fields->appendChild(doc->createElement("Field"));
        field->setAttribute("FormFeatureId", static_cast<long>(platform::CLng(rs->Fields()["formfeatureid"].Value())));
        field->setAttribute("FormFieldId", static_cast<long>(platform::CLng(rs->Fields()["formfieldid"].Value())));
        for (const std::string_view name : {"Prefix", "Suffix"}) {
            auto element = field->appendChild(doc->createElement(name));
            // Asks XML readers to keep white space, since a prefix may be nothing but a blank.
            element->setAttribute("xml:space", "preserve");
            // The element names are the column names in capitalised form: Prefix is read from
            // prefix.
            element->text(FixedText(*rs, platform::LCase(name)));
        }
        field->appendChild(doc->createElement("Operator"))->text(Common::GetFieldStr(rs->Fields()["operator"]));
    }
    return doc;
}

// Replaces the whole list; nothing is merged with the rows already there. The order of the Field
// elements becomes the stored sequence, counted from 0, and messages about a refused field use the
// same count.
void FormFieldExpression::UpdateWithXml(std::string_view xml) {
    if (expressionId_ < 1) {
        return;
    }
    // Every part is read and checked before the old ones go, so a document that cannot stand keeps them.
    auto doc = platform::XmlDocument::Create();
    if (!doc->loadXML(xml) || !doc->documentElement() || doc->documentElement()->nodeName() != "FormFieldExpression") {
        forms::RaiseInvalid(kClassName,
                            "The expression document is not a FormFieldExpression: " + doc->parseError().reason);
    }
    const std::string id = std::to_string(expressionId_);
    std::vector<std::string> tuples;
    long position = 0;
    for (const auto& field : doc->getElementsByTagName("Field")) {
        const long formFeatureId = IdAttribute(*field, "FormFeatureId", position);
        const long formFieldId = IdAttribute(*field, "FormFieldId", position);
        const std::string prefix = CheckedText(ChildText(*field, "Prefix"), kAffixChars, "prefix", position);
        const std::string suffix = CheckedText(ChildText(*field, "Suffix"), kAffixChars, "suffix", position);
        const std::string op = CheckedText(ChildText(*field, "Operator"), kOperatorChars, "operator", position);
        // The order of the values must match the column list of the INSERT below. For expression
        // 7, the first field with prefix "- ", feature 12, field 34 and neither suffix nor
        // operator gives (7, '- ', 2, 12, 34, '', 0, '', 0). The 2 is what lets the trailing blank
        // be restored on reading.
        tuples.push_back("(" + id + ", " + Quoted(prefix) + ", " + std::to_string(platform::Len(prefix)) + ", " +
                         std::to_string(formFeatureId) + ", " + std::to_string(formFieldId) + ", " + Quoted(suffix) +
                         ", " + std::to_string(platform::Len(suffix)) + ", " + Quoted(op) + ", " +
                         std::to_string(position) + ")");
        ++position;
    }

    auto db = forms::SiteDbOf(utility_, kClassName);
    // Deletion and insertion belong together: a negative result from either statement returns
    // before Commit is reached.
    DbTransaction transaction(db, utility_);
    if (db->ExecuteQuery("DELETE FROM formfieldexpressionfield WHERE formfieldexpressionid=" + id + ";") < 0) {
        return;
    }
    // A document without Field elements is valid and leaves the expression empty; an INSERT with
    // no tuples would not be valid SQL.
    if (!tuples.empty()) {
        std::string sql =
            "INSERT INTO formfieldexpressionfield(formfieldexpressionid, prefix, prefixlen, formfeatureid, "
            "formfieldid, suffix, suffixlen, operator, sequence) VALUES ";
        for (std::size_t i = 0; i < tuples.size(); ++i) {
            sql += (i == 0 ? "" : ", ") + tuples[i];
        }
        if (db->ExecuteQuery(sql + ";") < 0) {
            return;
        }
    }
    transaction.Commit();
}

// Joins prefix, column and suffix of each field in sequence order as arguments of one CONCAT. A
// plain field 34 of feature 12 with prefix "(" and suffix ")" gives CAST(CONCAT('(',
// form_12.field_34, ')') AS CHAR(255)). The query that takes the expression must have the named
// form tables in its FROM clause.
std::string FormFieldExpression::GetSqlExpression(bool& needsUserTable) {
    needsUserTable = false;
    auto rs = GetFieldRs(0);
    std::string parts;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const std::string type = Common::GetFieldStr(rs->Fields()["type"]);
        const std::string table = "form_" + std::to_string(platform::CLng(rs->Fields()["formfeatureid"].Value()));
        const std::string field = "field_" + std::to_string(platform::CLng(rs->Fields()["formfieldid"].Value()));
        std::string column;
        if (type == "username") {
            // The user name is not a column of the form table; needsUserTable tells the caller
            // that the query must also include security.
            column = "security.username";
            needsUserTable = true;
        } else if (type == "recordid") {
            // The record id is the form table's replyid and has no field_ column of its own.
            column = table + ".replyid";
        } else if (type == "file" || type == "image") {
            column = wqForms::GetFileNameSql(table + "." + field);
        } else if (wqForms::IsSystemColumnType(type)) {
            // For system types the type name itself is the column name, so the field id is not
            // used.
            column = table + "." + type;
        } else {
            column = table + "." + field;
        }
        parts += (parts.empty() ? "" : ", ") + Quoted(FixedText(*rs, "prefix")) + ", " + column + ", " +
                 Quoted(FixedText(*rs, "suffix"));
    }
    // No fields give "", so a CONCAT without arguments is not built; callers must expect the empty
    // text.
    return parts.empty() ? std::string() : "CAST(CONCAT(" + parts + ") AS CHAR(255))";
}

} // namespace wq
