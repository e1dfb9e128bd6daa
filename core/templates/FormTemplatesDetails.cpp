// The template service's output fields: the first detail of a query field (the first table group that feeds it),
// the editors' master fields, a field's formats and parameter type lists, and the output page of a placed
// instance.
#include "core/templates/FormTemplates.h"

#include "core/common/Common.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/QueryMasterField.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

#include <string>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

} // namespace

std::shared_ptr<platform::Recordset> FormTemplates::GetFirstDetailFieldRs(long queryFieldId, long queryId) {
    auto db = Utility()->SiteDB();
    std::string groupSql;
    if (queryFieldId > 0) {
        groupSql = "SELECT qt.tablegroupid FROM queryfieldsrc qfs INNER JOIN querytable qt ON qfs.querytableid = "
                   "qt.querytableid INNER JOIN querytablegroup tg ON qt.tablegroupid = tg.groupid WHERE "
                   "qfs.queryfieldid = " +
                   N(queryFieldId) + " ORDER BY tg.sequence, tg.groupid LIMIT 1;";
    } else {
        groupSql = "SELECT groupid AS tablegroupid FROM querytablegroup WHERE queryid = " + N(queryId) +
                   " ORDER BY sequence, groupid LIMIT 1;";
    }
    auto group = db->RunQuery(groupSql);
    // No group: the field rows of group 0, which are none.
    const long groupId = group && !group->Eof() ? platform::CLng(group->Fields()["tablegroupid"].Value()) : 0;
    return GetFieldWithSrcRs(groupId, queryFieldId);
}

std::shared_ptr<FormTemplateField> FormTemplates::GetFirstDetailField(long queryFieldId) {
    auto field = std::make_shared<FormTemplateField>();
    field->Configure(Utility(), queryFieldId, 0);
    return field;
}

std::map<long, std::shared_ptr<FormTemplateField>> FormTemplates::GetFirstDetailFieldColl(long formTemplateId) {
    auto utility = Utility();
    std::vector<long> groups;
    for (auto rs = GetTableGroupRs(formTemplateId); rs && !rs->Eof(); rs->MoveNext()) {
        groups.push_back(platform::CLng(rs->Fields()["groupid"].Value()));
    }
    // Each query field as the first group (by sequence) that feeds it gives it.
    std::map<long, std::shared_ptr<FormTemplateField>> result;
    for (const long group : groups) {
        for (auto rs = GetFieldWithSrcRs(group); rs && !rs->Eof(); rs->MoveNext()) {
            const long id = platform::CLng(rs->Fields()["formtemplatefieldid"].Value());
            if (result.count(id) == 0) {
                auto field = std::make_shared<FormTemplateField>();
                field->ConfigureFromRs(utility, *rs);
                result.emplace(id, field);
            }
        }
    }
    return result;
}

std::shared_ptr<QueryMasterField> FormTemplates::GetMasterField(long queryFieldId) {
    auto field = std::make_shared<QueryMasterField>();
    field->Configure(Utility(), queryFieldId);
    return field;
}

std::shared_ptr<platform::Dictionary> FormTemplates::GetFieldFormatDict(long queryFieldId) {
    auto result = std::make_shared<platform::Dictionary>();
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT formattype, value FROM formtemplatefieldformat WHERE fieldid = " + N(queryFieldId) + ";");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        result->Set(platform::Variant(platform::CLng(rs->Fields()["formattype"].Value())),
                    platform::Variant(Common::GetFieldStr(rs->Fields()["value"])));
    }
    return result;
}

std::shared_ptr<QueryOutputPage>
FormTemplates::GetOutputPageForInstanceId(long instanceId, std::string_view paramString, bool applyParams) {
    auto instance = GetFormTemplateInstance(instanceId);
    if (!instance) {
        return nullptr;
    }
    // Reading the template loads the row: an instance that is not there then reads id 0.
    const long templateId = instance->FormTemplateId();
    if (instance->InstanceId() <= 0) {
        return nullptr;
    }
    return GetFormTemplate(templateId)->GetOutputPageWithInstance2(*instance, paramString, applyParams);
}

} // namespace wq
