// A form template's own row and display flags, its output fields and table groups, and the output pages of the
// query engine it hands out.
#include "core/templates/formTemplate.h"

#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/QueryMasterField.h"
#include "core/templates/QueryTableGroup.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <algorithm>
#include <string>
#include <vector>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

long LongOf(platform::Recordset& rs, const char* column) {
    const platform::Variant& value = rs.Fields()[column].Value();
    return value.IsNull() ? 0 : platform::CLng(value);
}

} // namespace

void formTemplate::Load() {
    if (loaded_) {
        return;
    }
    auto rs = Utility()->SiteDB()->RunQuery("SELECT * FROM formtemplate WHERE featureid = " + N(featureId_) + ";");
    if (rs && !rs->Eof()) {
        showTitles_ = LongOf(*rs, "showtitles") != 0;
        showTotals_ = LongOf(*rs, "showtotals") != 0;
        showGrandTotals_ = LongOf(*rs, "showgrandtotals") != 0;
    } else {
        featureId_ = 0;
    }
    loaded_ = true;
}

bool formTemplate::ShowTitles() {
    Load();
    return showTitles_;
}

void formTemplate::ShowTitles(bool value) {
    Load();
    showTitles_ = value;
}

bool formTemplate::ShowTotals() {
    Load();
    return showTotals_;
}

void formTemplate::ShowTotals(bool value) {
    Load();
    showTotals_ = value;
}

bool formTemplate::ShowGrandTotals() {
    Load();
    return showGrandTotals_;
}

void formTemplate::ShowGrandTotals(bool value) {
    Load();
    showGrandTotals_ = value;
}

bool formTemplate::isUnion() {
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT COUNT(*) AS tablegroupcount FROM querytablegroup qtg WHERE qtg.queryid = " + N(featureId_) + ";");
    return rs && !rs->Eof() && LongOf(*rs, "tablegroupcount") > 1;
}

std::shared_ptr<QueryOutputPage> formTemplate::GetOutputPage2() {
    auto page = std::make_shared<QueryOutputPage>();
    page->Configure(Utility(), *this);
    return page;
}

std::shared_ptr<QueryOutputPage>
formTemplate::GetOutputPageWithInstanceId(long instanceId, std::string_view paramString, bool applyParams) {
    auto instance = Utility()->Features()->FormTemplates()->GetFormTemplateInstance(instanceId);
    // An instance of another template (or none) places nothing here: the page of the template alone.
    if (!instance || instance->FormTemplateId() != featureId_ || instance->InstanceId() <= 0) {
        return GetOutputPage2();
    }
    return GetOutputPageWithInstance2(*instance, paramString, applyParams);
}

std::shared_ptr<QueryOutputPage> formTemplate::GetOutputPageWithInstance2(FormTemplateInstance& instance,
                                                                          std::string_view paramString,
                                                                          bool applyParams) {
    return CreateOutputPageForInstance(instance, paramString, applyParams);
}

std::shared_ptr<QueryOutputPage> formTemplate::CreateOutputPageForInstance(FormTemplateInstance& instance,
                                                                           std::string_view paramString,
                                                                           bool applyParams) {
    auto page = std::make_shared<QueryOutputPage>();
    page->ConfigureInstance(Utility(), *this, instance, paramString, applyParams);
    return page;
}

std::shared_ptr<QueryMasterField> formTemplate::GetMasterField(long fieldId) {
    auto field = std::make_shared<QueryMasterField>();
    field->ConfigureWithQuery(Utility(), featureId_, fieldId);
    return field;
}

std::shared_ptr<platform::Recordset> formTemplate::GetFirstDetailFieldRs() {
    return Utility()->Features()->FormTemplates()->GetFirstDetailFieldRs(0, featureId_);
}

std::vector<std::shared_ptr<FormTemplateField>> formTemplate::GetFirstDetailFieldColl() {
    std::vector<std::shared_ptr<FormTemplateField>> result;
    for (auto& [id, field] : Utility()->Features()->FormTemplates()->GetFirstDetailFieldColl(featureId_)) {
        (void)id;
        result.push_back(field);
    }
    // In the template's order of fields, not by id.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a->Sequence() < b->Sequence(); });
    return result;
}

std::shared_ptr<platform::Recordset> formTemplate::GetTableGroupRs() {
    return Utility()->SiteDB()->RunQuery("SELECT * FROM querytablegroup WHERE queryid = " + N(featureId_) +
                                         " ORDER BY sequence;");
}

std::shared_ptr<QueryTableGroup> formTemplate::CreateTableGroup() {
    auto db = Utility()->SiteDB();
    if (db->ExecuteQuery("INSERT INTO querytablegroup(queryid) VALUES(" + N(featureId_) + ");") < 1) {
        return GetTableGroup(0);
    }
    return GetTableGroup(static_cast<long>(db->GetLastInsertId()));
}

std::shared_ptr<QueryTableGroup> formTemplate::GetTableGroup(long groupId) {
    auto group = std::make_shared<QueryTableGroup>();
    group->Configure(Utility(), groupId, featureId_);
    return group;
}

std::shared_ptr<NamedCollection<QueryTblGrpFldDetail>> formTemplate::GetFieldGroupDetailColl(long queryFieldId,
                                                                                             long source) {
    (void)source;
    auto utility = Utility();
    auto templates = utility->Features()->FormTemplates();
    std::vector<long> groups;
    for (auto rs = GetTableGroupRs(); rs && !rs->Eof(); rs->MoveNext()) {
        groups.push_back(LongOf(*rs, "groupid"));
    }
    auto result = std::make_shared<NamedCollection<QueryTblGrpFldDetail>>();
    for (const long group : groups) {
        auto fields = std::make_shared<QueryTblGrpFldDetail::FieldColl>();
        for (auto rs = templates->GetFieldWithSrcRs(group, queryFieldId); rs && !rs->Eof(); rs->MoveNext()) {
            auto field = std::make_shared<FormTemplateField>();
            field->ConfigureFromRs(utility, *rs);
            fields->Add("qf" + N(field->QueryFieldId()), field);
        }
        auto detail = std::make_shared<QueryTblGrpFldDetail>();
        detail->Configure(group, fields);
        result->Add("tg" + N(group), detail);
    }
    return result;
}

} // namespace wq
