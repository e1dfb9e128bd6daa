// Trees of the records of one form: each record names its parent's key in one column and holds its own key in
// another (or is keyed by its record id). GetTreeRootVal walks up to the top; GetTreeDom gives a node with its
// descendants as a document, level by level. Keys are whole numbers (kind 0) or texts (any other kind); a chain
// that loops ends at the first key met again.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/forms/FormsSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForms";
// The kind of tree keys: whole numbers; any other kind is texts.
constexpr long kWholeNumberKeys = 0;

// The key as a whole number, or nothing for a value that is none.
std::optional<long long> WholeNumber(std::string_view value) {
    long long number = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, number);
    if (value.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return number;
}

// The key as the server compares texts: without case and trailing blanks.
std::string Comparable(std::string_view value) {
    std::string text(value);
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The key as an SQL literal: a whole number for kind 0, an escaped text for the others; nothing for kind 0 and a
// value that is no whole number.
std::optional<std::string> KeyLiteral(std::string_view value, long fieldType) {
    if (fieldType == kWholeNumberKeys) {
        const auto number = WholeNumber(value);
        return number ? std::optional<std::string>(std::to_string(*number)) : std::nullopt;
    }
    return "'" + Common::SqlEscape(value) + "'";
}

bool IsDateType(platform::DataTypeEnum type) {
    const long t = static_cast<long>(type);
    return t == 7 || t == 133 || t == 134 || t == 135;
}

} // namespace

std::string wqForms::GetTreeColumnName(long fieldId) {
    return fieldId == 0 ? std::string("replyid") : "field_" + std::to_string(fieldId);
}

void wqForms::CheckTreeFields(long formId, long fieldId, long parentFieldId) {
    auto form = GetForm(formId);
    form->EnsureLoaded();
    if (form->FeatureId() < 1) {
        forms::RaiseInvalid(kClassName, "Feature " + std::to_string(formId) + " is no form of the site");
    }
    for (const long id : {fieldId, parentFieldId}) {
        if (id == 0) {
            continue;
        }
        auto field = form->GetField(id);
        if (!field || !HasRecordColumn(field->FieldType())) {
            forms::RaiseInvalid(kClassName, "Field " + std::to_string(id) + " is no field of form " +
                                                std::to_string(formId) + " with a column");
        }
    }
}

std::string wqForms::GetTreeRootVal(long formId, long fieldId, long parentFieldId, long fieldType,
                                    std::string_view fieldValue) {
    CheckTreeFields(formId, fieldId, parentFieldId);
    return GetTreeRoot(formId, fieldId, parentFieldId, fieldType, fieldValue);
}

std::string wqForms::GetTreeRoot(long formId, long fieldId, long parentFieldId, long fieldType,
                                 std::string_view fieldValue) {
    auto db = forms::SiteDbOf(Utility(), kClassName);
    const std::string sql = "SELECT " + GetTreeColumnName(parentFieldId) + " AS parenttreeid FROM form_" +
                            forms::IdText(formId, kClassName, "Form feature") + " WHERE " + GetTreeColumnName(fieldId) +
                            " = ";
    std::string current(fieldValue);
    std::set<std::string> met = {Comparable(current)};
    for (;;) {
        const auto literal = KeyLiteral(current, fieldType);
        if (!literal) {
            return current;
        }
        auto rs = db->RunQuery(sql + *literal + " ORDER BY replyid LIMIT 1;");
        if (!rs || rs->Eof()) {
            return current;
        }
        std::string parent = Common::GetFieldStr(rs->Fields()["parenttreeid"]);
        // The top, or a key met before: the chain loops back and the walk ends where it is.
        if (parent.empty() || !met.insert(Comparable(parent)).second) {
            return current;
        }
        current = std::move(parent);
    }
}

platform::XmlDocumentPtr wqForms::GetTreeDom(long formId, long fieldId, long parentFieldId, long fieldType,
                                             std::string_view rootFieldValue, std::string_view fieldsToReturn,
                                             std::string_view dateFormat) {
    (void)dateFormat; // dates are always written in the SQL form
    CheckTreeFields(formId, fieldId, parentFieldId);
    auto doc = platform::XmlDocument::Create();
    // The requested fields: id, alias pairs; a pair whose id is no whole number is left out.
    std::vector<std::pair<long, std::string>> fields;
    {
        const std::vector<std::string> items = platform::Split(fieldsToReturn, ",");
        for (std::size_t i = 0; i < items.size(); i += 2) {
            const std::string id = platform::Trim(items[i]);
            const auto number = WholeNumber(id);
            if (!number || *number < 1 || *number > 2147483647) {
                continue;
            }
            fields.emplace_back(static_cast<long>(*number), i + 1 < items.size() ? items[i + 1] : std::string());
        }
    }
    std::string select = "SELECT replyid, " + GetTreeColumnName(fieldId) + " AS treeid, " +
                         GetTreeColumnName(parentFieldId) + " AS parenttreeid";
    for (const auto& [id, alias] : fields) {
        select += ", field_" + std::to_string(id);
    }
    select += " FROM form_" + forms::IdText(formId, kClassName, "Form feature") + " WHERE ";
    auto db = forms::SiteDbOf(Utility(), kClassName);

    const auto recordElement = [&](platform::Recordset& rs) {
        auto record = doc->createElement("Record");
        record->setAttribute("recordid", Common::GetFieldStr(rs.Fields()["replyid"]));
        record->setAttribute("treeid", Common::GetFieldStr(rs.Fields()["treeid"]));
        for (const auto& [id, alias] : fields) {
            auto& column = rs.Fields()["field_" + std::to_string(id)];
            auto field = doc->createElement("Field");
            field->setAttribute("fieldid", id);
            field->setAttribute("alias", alias);
            field->text(IsDateType(column.Type()) ? Common::SqlDateTime(column.Value()) : Common::GetFieldStr(column));
            record->appendChild(field);
        }
        return record;
    };

    // The first Record of each key, exactly and as the server compares keys.
    std::map<std::string, platform::XmlNodePtr> byKey;
    std::map<std::string, platform::XmlNodePtr> byComparable;
    const auto place = [&](const std::string& key, const platform::XmlNodePtr& record) {
        byKey.emplace(key, record);
        byComparable.emplace(Comparable(key), record);
    };

    const auto rootLiteral = KeyLiteral(rootFieldValue, fieldType);
    std::shared_ptr<platform::Recordset> rootRs;
    if (rootLiteral) {
        rootRs =
            db->RunQuery(select + GetTreeColumnName(fieldId) + " = " + *rootLiteral + " ORDER BY replyid LIMIT 1;");
    }
    platform::XmlNodePtr root;
    if (rootRs && !rootRs->Eof()) {
        root = recordElement(*rootRs);
        place(Common::GetFieldStr(rootRs->Fields()["treeid"]), root);
    } else {
        root = doc->createElement("Record");
        root->setAttribute("recordid", "-1");
        root->setAttribute("treeid", rootFieldValue);
    }
    place(std::string(rootFieldValue), root);
    doc->appendChild(root);
    if (!rootLiteral || Utility()->IsShutDown()) {
        return doc;
    }

    // One level per statement, until a level has no children that are not in the document already.
    std::string parents = *rootLiteral;
    while (!parents.empty()) {
        auto rs = db->RunQuery(select + GetTreeColumnName(parentFieldId) + " IN(" + parents + ") ORDER BY replyid;");
        parents.clear();
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            const std::string key = Common::GetFieldStr(rs->Fields()["treeid"]);
            if (byKey.contains(key) || byComparable.contains(Comparable(key))) {
                continue; // met before: a loop, or a second record of the key
            }
            const std::string parentKey = Common::GetFieldStr(rs->Fields()["parenttreeid"]);
            auto parent = byKey.find(parentKey);
            if (parent == byKey.end()) {
                parent = byComparable.find(Comparable(parentKey));
                if (parent == byComparable.end()) {
                    continue;
                }
            }
            auto record = recordElement(*rs);
            parent->second->appendChild(record);
            place(key, record);
            if (const auto literal = KeyLiteral(key, fieldType)) {
                parents += (parents.empty() ? "" : ",") + *literal;
            }
        }
        if (Utility()->IsShutDown()) {
            break;
        }
    }
    return doc;
}

} // namespace wq
