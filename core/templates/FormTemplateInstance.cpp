// The lazy load of a placed query instance, its view rule and its parent-value criteria.
#include "core/templates/FormTemplateInstance.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateInstances.h"
#include "platform/ado/FieldReader.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <climits>
#include <cstddef>
#include <string_view>

namespace wq {

namespace {

// Reads a numeric column through the platform's CLng conversion; Load uses it for ids, counts and
// enum values alike, without any range check.
long LongOf(const platform::Field& field) {
    return platform::CLng(field.Value());
}

// Any nonzero number is true, so a flag stored as 1 and one stored as -1 read the same.
bool FlagOf(const platform::Field& field) {
    return platform::CLng(field.Value()) != 0;
}

// The columns Load reads, looked up once per kept read of the row (Fields::Positions) instead of once per column.
constexpr std::string_view kColumns[] = {
    "name",
    "featureid",
    "view",
    "minrows",
    "cols",
    "flow",
    "pagesize",
    "formtemplateid",
    "searchview",
    "recordstoreturn",
    "firstrecordtoreturn",
    "applyparameterstring",
    "applyinitialparameterstring",
    "surroundtype",
    "pagerposition",
    "surround",
    "emailfieldid",
    "addqxxtolinks",
    "standalonetriggered",
    "logsearchdetails",
    "type",
    "baseid",
    "paramstrtype",
    "enableajax",
    "ajaxchannels",
    "ajaxinitialrecords",
    "ajaxhoverblockms",
    "ajaxhideonmouseout",
    "maxrecords",
    "minrecords",
    "shownocriteriatext",
    "recurse",
    "initialrecordstype",
    "initialajaxcalltype",
    "initialajaxcallelementid",
    "cachettl",
};

// A column's place in kColumns; a name missing there does not compile.
consteval std::size_t Col(std::string_view name) {
    // Evaluated while compiling, so Load indexes the row by a constant: "name" is 0, "featureid"
    // 1, "view" 2. The order of kColumns is free because each place is worked out from the name,
    // but a column newly read in Load must be added there too.
    return platform::FieldPlace(kColumns, name);
}

} // namespace

// Fills every field from one row on the first call and returns at once afterwards. The generated
// getters, the setters and Delete all call it first, so whichever is used first pays for the
// query. Since loaded_ is set only at the end, an exception from the query or a conversion leaves
// it false and the next use reads the row again.
void FormTemplateInstance::Load() {
    if (loaded_) {
        return;
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto rs = db ? db->RunQuery("SELECT * FROM formtemplateinstance WHERE formtemplateinstanceid = " +
                                std::to_string(instanceId_) + ";")
                 : nullptr;
    // No connection, no record set and no matching row all end the same way. The id becomes 0,
    // which Delete tests for, and loaded_ is set so that the absence is remembered too and no
    // later getter repeats the query.
    if (!rs || rs->Eof()) {
        instanceType_ = -1;
        instanceId_ = 0;
        loaded_ = true;
        return;
    }
    platform::FieldReader row(*rs, kColumns);
    name_ = Common::GetFieldStr(row[Col("name")]);
    featureId_ = LongOf(row[Col("featureid")]);
    view_ = Common::GetFieldStr(row[Col("view")]);
    minRows_ = LongOf(row[Col("minrows")]);
    cols_ = LongOf(row[Col("cols")]);
    flow_ = Common::GetFieldStr(row[Col("flow")]);
    pageSize_ = LongOf(row[Col("pagesize")]);
    formTemplateId_ = LongOf(row[Col("formtemplateid")]);
    searchView_ = LongOf(row[Col("searchview")]);
    recordsToReturn_ = LongOf(row[Col("recordstoreturn")]);
    firstRecordToReturn_ = LongOf(row[Col("firstrecordtoreturn")]);
    applyParameterString_ = FlagOf(row[Col("applyparameterstring")]);
    applyInitialParameterString_ = FlagOf(row[Col("applyinitialparameterstring")]);
    surroundType_ = LongOf(row[Col("surroundtype")]);
    pagerPosition_ = LongOf(row[Col("pagerposition")]);
    surround_ = LongOf(row[Col("surround")]);
    emailFieldId_ = LongOf(row[Col("emailfieldid")]);
    addQxXToLinks_ = FlagOf(row[Col("addqxxtolinks")]);
    standaloneTriggered_ = FlagOf(row[Col("standalonetriggered")]);
    logSearchDetails_ = FlagOf(row[Col("logsearchdetails")]);
    // The columns "type" and "initialrecordstype" are the two whose members go by a different
    // name, instanceType_ and initialRecType_.
    instanceType_ = LongOf(row[Col("type")]);
    baseId_ = LongOf(row[Col("baseid")]);
    paramStrType_ = LongOf(row[Col("paramstrtype")]);
    enableAjax_ = FlagOf(row[Col("enableajax")]);
    ajaxChannels_ = Common::GetFieldStr(row[Col("ajaxchannels")]);
    ajaxInitialRecords_ = FlagOf(row[Col("ajaxinitialrecords")]);
    ajaxHoverBlockMs_ = LongOf(row[Col("ajaxhoverblockms")]);
    ajaxHideOnMouseout_ = FlagOf(row[Col("ajaxhideonmouseout")]);
    maxRecords_ = LongOf(row[Col("maxrecords")]);
    minRecords_ = LongOf(row[Col("minrecords")]);
    showNoCriteriaText_ = FlagOf(row[Col("shownocriteriatext")]);
    recurse_ = LongOf(row[Col("recurse")]);
    initialRecType_ = LongOf(row[Col("initialrecordstype")]);
    initialAjaxCallType_ = LongOf(row[Col("initialajaxcalltype")]);
    initialAjaxCallElementId_ = Common::GetFieldStr(row[Col("initialajaxcallelementid")]);
    // Kept as stored: a negative value is not replaced here by the site's cache time, so the
    // caller has to interpret it.
    cacheTtl_ = LongOf(row[Col("cachettl")]);
    // Last on purpose: until this point a failed conversion must not pass for a finished load.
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
    // The row has to be read before the assignment. Otherwise the first getter used later would
    // run Load and overwrite the new value with the stored one. The other two setters keep the
    // same order.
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

// Tries the text as a number first and only then as a word. "12" gives 12 and "csv" gives -2,
// while "CSV" matches neither word and ends as the table, -1. Going through View() loads the row
// when needed.
long FormTemplateInstance::ViewType() {
    const std::string view = View();
    // LONG_MIN is the fallback that marks text which is no number. -1 could not serve, because it
    // is itself a valid view number (BuiltInQueryViewTable) and a stored "-1" must come back as a
    // number.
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

// Runs its query on every call and keeps nothing. valuetype 1 is QueryInstanceFieldParentValueType
// and criteriatype 0 is QueryInstanceFieldAllCriteriaType. The inner join leaves out criteria
// whose template field row is gone, and without an ORDER BY the order of the ids is not to be
// relied on.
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
    // Loading first turns the id of a missing row into 0, so the one test below covers both that
    // case and an object that never got a valid id. The fields in memory stay as they were after
    // the deletion, including the id.
    Load();
    if (instanceId_ < 1) {
        return;
    }
    Utility()->Features()->FormTemplateInstances()->DeleteInstance(instanceId_);
}

} // namespace wq
