// The record document's link columns: which column of which table group serves a row's record link, and the row's
// source record and table group from its "field_<id>_rl_info" text. The link helper of that column writes the
// FormLink elements; its first link of a page reads the linked rows of the whole page in one statement.
#include "core/queries/QueryOutputPage.h"

#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryFld_QOPHlpr.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Strings.h"

namespace wq {

namespace {

bool HasField(platform::Recordset& rs, std::string_view name) {
    return rs.Fields().Exists(name);
}

} // namespace

std::pair<long, long> QueryOutputPage::ParseRecordLinkInfo(platform::Recordset& rows, long queryFieldId) {
    const std::string name = "field_" + std::to_string(queryFieldId) + "_rl_info";
    if (!HasField(rows, name))
        return {0, 0};
    const std::string info = Common::GetFieldStr(rows.Fields()[name]);
    const std::size_t underscore = info.find('_');
    auto number = [](std::string_view text) { return Common::ToLong(platform::Variant(std::string(text)), 0); };
    if (underscore == std::string::npos)
        return {number(info), 0};
    return {number(std::string_view(info).substr(0, underscore)),
            number(std::string_view(info).substr(underscore + 1))};
}

std::string QueryOutputPage::GetRecordLinkFieldParams(platform::XmlDocument& document,
                                                      const platform::XmlNodePtr& fieldElement,
                                                      FormTemplateField& column, platform::Recordset& rows,
                                                      const platform::Field& valueField, bool rawValue) {
    FormTemplateField* used = &column;
    long sourceRecordId = 0;
    long tableGroupId = -1;
    std::shared_ptr<FormTemplateField> own;
    if (!showTotals_) {
        const auto [record, group] = ParseRecordLinkInfo(rows, column.QueryFieldId());
        sourceRecordId = record;
        tableGroupId = group;
        auto details = GetFieldGroupDetailColl();
        auto detail = details ? details->Item("tg" + std::to_string(group)) : nullptr;
        own = detail ? GetQueryField(*detail, column.QueryFieldId()) : nullptr;
        if (own)
            used = own.get();
    }
    auto helper = used->GetQOPHlpr(*this);
    if (used->SrcFieldTargetFormFeatureId() < 1) {
        if (used->SrcFieldTargetQueryFeatureId() > 0 && !showTotals_)
            return helper->GetQueryRecordLinkParams(document, fieldElement, sourceRecordId, rawValue);
        return {};
    }
    const std::string srcName = "field_" + std::to_string(column.QueryFieldId()) + "_src";
    const long linked =
        !valueField.Value().IsNull() && HasField(rows, srcName) ? Common::ToLong(rows.Fields()[srcName].Value(), 0) : 0;
    helper->PreparePageLinks(rows, tableGroupId);
    // The embeds of a link through a target form always carry the column's prefix and suffix.
    return helper->GetFormRecordLinkParams(document, fieldElement, linked, false);
}

std::string QueryOutputPage::GetMultiLinkFieldParams(platform::XmlDocument& document,
                                                     const platform::XmlNodePtr& fieldElement,
                                                     FormTemplateField& column, platform::Recordset& rows,
                                                     bool rawValue) {
    if (showTotals_)
        return {};
    const auto [sourceRecordId, group] = ParseRecordLinkInfo(rows, column.QueryFieldId());
    auto details = GetFieldGroupDetailColl();
    auto detail = details ? details->Item("tg" + std::to_string(group)) : nullptr;
    auto own = detail ? GetQueryField(*detail, column.QueryFieldId()) : nullptr;
    FormTemplateField& used = own ? *own : column;
    auto helper = used.GetQOPHlpr(*this);
    helper->PreparePageLinks(rows, group);
    return helper->GetMultiLinkFieldParams(document, fieldElement, sourceRecordId, rawValue);
}

} // namespace wq
