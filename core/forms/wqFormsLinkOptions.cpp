// The statements that read the linked records of a page of query records: the records a single link names
// (GetFilterRecordSql) and the records that source records link through a multi-record link (GetRecordLinkOptionSql).
// The query engine builds each once per column with a placeholder for the ids and substitutes the cleaned ids of a
// whole page, so a page costs one statement per link column.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/forms/FormsSql.h"

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForms";

// A placeholder ("#####name#####") stays for the caller to fill; anything else is taken as an id list.
std::string IdListOrPlaceholder(std::string_view text) {
    static const platform::RegExp placeholder = patterns::MakeRegExp("^#####[A-Za-z]+#####$");
    if (placeholder.Test(text)) {
        return std::string(text);
    }
    return Common::CleanIdList(text, "0");
}

// ", f.<column> AS <alias>" for each pair: a field of the target form with a column of its own reads that column,
// every other id the navigation text.
std::string AliasedColumns(wqForms& forms, long targetFormId, long linkFieldId, const std::vector<long>& fieldIds,
                           const std::vector<std::string>& aliases) {
    if (fieldIds.size() != aliases.size()) {
        forms::RaiseInvalid(kClassName, "The link columns of field " + std::to_string(linkFieldId) + " name " +
                                            std::to_string(fieldIds.size()) + " fields and " +
                                            std::to_string(aliases.size()) + " aliases.");
    }
    std::string columns;
    for (std::size_t i = 0; i < fieldIds.size(); ++i) {
        if (!patterns::IsSqlIdentifier(aliases[i])) {
            forms::RaiseInvalid(kClassName, "The alias \"" + aliases[i] + "\" of a link column of field " +
                                                std::to_string(linkFieldId) + " is no SQL name.");
        }
        std::string column = "navigationfield";
        if (fieldIds[i] > 0) {
            auto field = forms.GetField2(fieldIds[i]);
            if (field->FormFieldId() > 0 && field->FeatureId() == targetFormId) {
                column = forms.GetTextColumnName(field->FormFieldId());
            }
        }
        columns += ", f." + column + " AS " + aliases[i];
    }
    return columns;
}

// The target form of the link field; raises 5 when it has none.
long TargetFormOf(wqFormField& field, long formFieldId) {
    const long target = field.targetFormFeatureId();
    if (target < 1) {
        forms::RaiseInvalid(kClassName, "Field " + std::to_string(formFieldId) + " links no form.");
    }
    return target;
}

} // namespace

std::string wqForms::GetFilterRecordSql(long formFieldId, std::string_view recordIdText,
                                        const std::vector<long>& fieldIds, const std::vector<std::string>& aliases) {
    auto field = GetField2(formFieldId);
    const long target = TargetFormOf(*field, formFieldId);
    return "SELECT f.replyid" + AliasedColumns(*this, target, formFieldId, fieldIds, aliases) + " FROM form_" +
           std::to_string(target) + " f WHERE f.replyid IN(" + IdListOrPlaceholder(recordIdText) + ");";
}

std::string wqForms::GetRecordLinkOptionSql(long formFieldId, std::string_view srcRecordIdText,
                                            const std::vector<long>& fieldIds,
                                            const std::vector<std::string>& aliases) {
    auto field = GetField2(formFieldId);
    const long target = TargetFormOf(*field, formFieldId);
    std::string columns = AliasedColumns(*this, target, formFieldId, fieldIds, aliases);
    if (const long quantityId = field->TargetFormQuantityFieldId(); quantityId > 0) {
        // A quantity field of another form names no column of these records.
        auto quantity = GetField2(quantityId);
        const std::string column = quantity->FeatureId() == target
                                       ? GetFieldColumnName(quantity->FormFieldId(), quantity->FieldType(), 0)
                                       : std::string("NULL");
        columns += ", " + (column == "NULL" ? std::string("0") : "f." + column) + " AS quantity";
    }
    const std::string id = std::to_string(formFieldId);
    return "SELECT fl.srcrecordid, f.replyid, fl.productlinkprice, fl.productlinkdefault" + columns +
           " FROM formlink fl INNER JOIN form_" + std::to_string(target) +
           " f ON f.replyid = fl.objrecordid WHERE fl.formfieldid = " + id +
           " AND fl.objformid = " + std::to_string(target) + " AND fl.srcrecordid IN(" +
           IdListOrPlaceholder(srcRecordIdText) + ") ORDER BY fl.srcrecordid, fl.sequence, fl.objrecordid;";
}

} // namespace wq
