// The lazy load of a placed query instance, its view rule and its parent-value criteria.
#include "core/templates/FormTemplateInstance.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateInstances.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <climits>

namespace wq {

namespace {

long LongOf(platform::Recordset& rs, const char* column) {
    return platform::CLng(rs.Fields()[column].Value());
}

bool FlagOf(platform::Recordset& rs, const char* column) {
    return platform::CLng(rs.Fields()[column].Value()) != 0;
}

} // namespace

void FormTemplateInstance::Load() {
    if (loaded_) {
        return;
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto rs = db ? db->RunQuery("SELECT * FROM formtemplateinstance WHERE formtemplateinstanceid = " +
                                std::to_string(instanceId_) + ";")
                 : nullptr;
    if (!rs || rs->Eof()) {
        instanceType_ = -1;
        instanceId_ = 0;
        loaded_ = true;
        return;
    }
    platform::Recordset& r = *rs;
    name_ = Common::GetFieldStr(r.Fields()["name"]);
    featureId_ = LongOf(r, "featureid");
    view_ = Common::GetFieldStr(r.Fields()["view"]);
    minRows_ = LongOf(r, "minrows");
    cols_ = LongOf(r, "cols");
    flow_ = Common::GetFieldStr(r.Fields()["flow"]);
    pageSize_ = LongOf(r, "pagesize");
    formTemplateId_ = LongOf(r, "formtemplateid");
    searchView_ = LongOf(r, "searchview");
    recordsToReturn_ = LongOf(r, "recordstoreturn");
    firstRecordToReturn_ = LongOf(r, "firstrecordtoreturn");
    applyParameterString_ = FlagOf(r, "applyparameterstring");
    applyInitialParameterString_ = FlagOf(r, "applyinitialparameterstring");
    surroundType_ = LongOf(r, "surroundtype");
    pagerPosition_ = LongOf(r, "pagerposition");
    surround_ = LongOf(r, "surround");
    emailFieldId_ = LongOf(r, "emailfieldid");
    addQxXToLinks_ = FlagOf(r, "addqxxtolinks");
    standaloneTriggered_ = FlagOf(r, "standalonetriggered");
    logSearchDetails_ = FlagOf(r, "logsearchdetails");
    instanceType_ = LongOf(r, "type");
    baseId_ = LongOf(r, "baseid");
    paramStrType_ = LongOf(r, "paramstrtype");
    enableAjax_ = FlagOf(r, "enableajax");
    ajaxChannels_ = Common::GetFieldStr(r.Fields()["ajaxchannels"]);
    ajaxInitialRecords_ = FlagOf(r, "ajaxinitialrecords");
    ajaxHoverBlockMs_ = LongOf(r, "ajaxhoverblockms");
    ajaxHideOnMouseout_ = FlagOf(r, "ajaxhideonmouseout");
    maxRecords_ = LongOf(r, "maxrecords");
    minRecords_ = LongOf(r, "minrecords");
    showNoCriteriaText_ = FlagOf(r, "shownocriteriatext");
    recurse_ = LongOf(r, "recurse");
    initialRecType_ = LongOf(r, "initialrecordstype");
    initialAjaxCallType_ = LongOf(r, "initialajaxcalltype");
    initialAjaxCallElementId_ = Common::GetFieldStr(r.Fields()["initialajaxcallelementid"]);
    cacheTtl_ = LongOf(r, "cachettl");
    loaded_ = true;
}

// clang-format off
#define WQ_INSTANCE_GETTER(type, name, field) \
    type FormTemplateInstance::name() {       \
        Load();                               \
        return field;                         \
    }
// clang-format on

WQ_INSTANCE_GETTER(std::string, Name, name_)
WQ_INSTANCE_GETTER(long, FeatureId, featureId_)
WQ_INSTANCE_GETTER(std::string, View, view_)
WQ_INSTANCE_GETTER(long, MinRows, minRows_)
WQ_INSTANCE_GETTER(long, Cols, cols_)
WQ_INSTANCE_GETTER(long, PageSize, pageSize_)
WQ_INSTANCE_GETTER(std::string, Flow, flow_)
WQ_INSTANCE_GETTER(long, SearchView, searchView_)
WQ_INSTANCE_GETTER(long, RecordsToReturn, recordsToReturn_)
WQ_INSTANCE_GETTER(long, FirstRecordToReturn, firstRecordToReturn_)
WQ_INSTANCE_GETTER(long, FormTemplateId, formTemplateId_)
WQ_INSTANCE_GETTER(bool, ApplyParameterString, applyParameterString_)
WQ_INSTANCE_GETTER(bool, ApplyInitialParameterString, applyInitialParameterString_)
WQ_INSTANCE_GETTER(long, SurroundType, surroundType_)
WQ_INSTANCE_GETTER(long, PagerPosition, pagerPosition_)
WQ_INSTANCE_GETTER(long, Surround, surround_)
WQ_INSTANCE_GETTER(long, EmailFieldId, emailFieldId_)
WQ_INSTANCE_GETTER(bool, AddQxXToLinks, addQxXToLinks_)
WQ_INSTANCE_GETTER(long, InstanceType, instanceType_)
WQ_INSTANCE_GETTER(long, BaseId, baseId_)
WQ_INSTANCE_GETTER(bool, StandaloneTriggered, standaloneTriggered_)
WQ_INSTANCE_GETTER(bool, LogSearchDetails, logSearchDetails_)
WQ_INSTANCE_GETTER(long, ParamStrType, paramStrType_)
WQ_INSTANCE_GETTER(bool, EnableAjax, enableAjax_)
WQ_INSTANCE_GETTER(std::string, AjaxChannels, ajaxChannels_)
WQ_INSTANCE_GETTER(bool, AjaxInitialRecords, ajaxInitialRecords_)
WQ_INSTANCE_GETTER(long, AjaxHoverBlockMs, ajaxHoverBlockMs_)
WQ_INSTANCE_GETTER(bool, AjaxHideOnMouseout, ajaxHideOnMouseout_)
WQ_INSTANCE_GETTER(long, MaxRecords, maxRecords_)
WQ_INSTANCE_GETTER(long, MinRecords, minRecords_)
WQ_INSTANCE_GETTER(bool, ShowNoCriteriaText, showNoCriteriaText_)
WQ_INSTANCE_GETTER(long, Recurse, recurse_)
WQ_INSTANCE_GETTER(bool, ShowInitialRecords, ajaxInitialRecords_)
WQ_INSTANCE_GETTER(long, InitialRecType, initialRecType_)
WQ_INSTANCE_GETTER(long, InitialAjaxCallType, initialAjaxCallType_)
WQ_INSTANCE_GETTER(std::string, InitialAjaxCallElementId, initialAjaxCallElementId_)
WQ_INSTANCE_GETTER(long, CacheTtl, cacheTtl_)

#undef WQ_INSTANCE_GETTER

void FormTemplateInstance::StandaloneTriggered(bool value) {
    Load();
    standaloneTriggered_ = value;
}

void FormTemplateInstance::LogSearchDetails(bool value) {
    Load();
    logSearchDetails_ = value;
}

void FormTemplateInstance::ParamStrType(long value) {
    Load();
    paramStrType_ = value;
}

long FormTemplateInstance::ViewType() {
    const std::string view = View();
    const long number = Common::ToLong(platform::Variant(view), LONG_MIN);
    if (number != LONG_MIN) {
        return number;
    }
    if (view == "csv") {
        return BuiltInQueryViewCSV;
    }
    if (view == "custom") {
        return BuiltInQueryViewCustom;
    }
    return BuiltInQueryViewTable;
}

std::string FormTemplateInstance::GetParentValueFieldIdList() {
    auto utility = Utility();
    auto db = utility->SiteDB();
    return utility->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT ftf.formtemplatefieldid FROM formtemplateinstancefield ftif INNER JOIN formtemplatefield ftf ON "
        "ftif.formtemplatefieldid = ftf.formtemplatefieldid WHERE ftif.valuetype = 1 AND ftif.criteriatype = 0 AND "
        "ftif.formtemplateinstanceid = " +
            std::to_string(InstanceId()) + ";",
        "formtemplatefieldid", db.get());
}

void FormTemplateInstance::Delete() {
    Load();
    if (instanceId_ < 1) {
        return;
    }
    Utility()->Features()->FormTemplateInstances()->DeleteInstance(instanceId_);
}

} // namespace wq
