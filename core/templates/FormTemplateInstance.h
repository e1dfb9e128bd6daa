#pragma once
// One placed query: a row of formtemplateinstance that puts a form template (a stored query) into a place of the
// site (a text embed, a navigation override, an e-mail, an event, a field default: InstanceType and BaseId), with
// how its results are shown there. Made by FormTemplateInstances.GetInstance and configured with the instance id;
// every property but InstanceId reads the row on its first use and never again. A missing row leaves a loaded
// object with InstanceId 0, InstanceType -1 and every other property at 0, "" or false (the table's defaults do not
// apply). Nothing is written back by this class; the three writable properties change only the copy in memory, to
// steer one run of the query. The getters are virtual so that pages can be tested with doubles.

#include "core/common/Manager.h"

#include <string>

namespace wq {

// The numeric form of the built-in views (an instance's View text, or a view feature id when positive).
enum BuiltInQueryViewEnum : long {
    BuiltInQueryViewTable = -1,
    BuiltInQueryViewCSV = -2,
    BuiltInQueryViewCustom = -3,
    BuiltInQueryViewQuery = -4,
};

class FormTemplateInstance : public Manager {
public:
    using Manager::Configure;
    // Keeps the service locator and the id; nothing is read.
    void Configure(IUtility* utility, long instanceId) {
        Manager::Configure(utility);
        instanceId_ = instanceId;
    }

    // The configured id until the row is read; 0 afterwards when there is no row.
    virtual long InstanceId() { return instanceId_; }
    virtual std::string Name();
    // The feature the instance is placed on.
    virtual long FeatureId();
    // What the placement shows: "table", "csv", "custom" or the decimal id of a view feature of the template.
    virtual std::string View();
    virtual long MinRows();
    virtual long Cols();
    virtual long PageSize();
    virtual std::string Flow();
    // 0 none, -4 query by example, else the search view feature.
    virtual long SearchView();
    virtual long RecordsToReturn();
    virtual long FirstRecordToReturn();
    // The form template the instance places.
    virtual long FormTemplateId();
    virtual bool ApplyParameterString();
    virtual bool ApplyInitialParameterString();
    // 0 the standard pager, 1 the pager text of the surround feature.
    virtual long SurroundType();
    // 0 below the records, 1 above, 2 both.
    virtual long PagerPosition();
    virtual long Surround();
    virtual long EmailFieldId();
    virtual bool AddQxXToLinks();
    // A QueryInstanceTypeEnum value; -1 when there is no row.
    virtual long InstanceType();
    // The id of the owner of that type (a text id for a text embed).
    virtual long BaseId();
    virtual bool StandaloneTriggered();
    void StandaloneTriggered(bool value);
    virtual bool LogSearchDetails();
    void LogSearchDetails(bool value);
    // Which parameter string of the rendering the placement takes (0 the parent's, 1 the form record's).
    virtual long ParamStrType();
    void ParamStrType(long value);
    // How its Ajax listener starts and listens.
    virtual bool EnableAjax();
    virtual std::string AjaxChannels();
    virtual bool AjaxInitialRecords();
    virtual long AjaxHoverBlockMs();
    virtual bool AjaxHideOnMouseout();
    // Record limits of the view (-1: none).
    virtual long MaxRecords();
    virtual long MinRecords();
    virtual bool ShowNoCriteriaText();
    // How often the view may appear inside itself.
    virtual long Recurse();
    // The same as AjaxInitialRecords.
    virtual bool ShowInitialRecords();
    virtual long InitialRecType();
    virtual long InitialAjaxCallType();
    virtual std::string InitialAjaxCallElementId();
    // Minutes its output is cached (negative: the site's query cache time).
    virtual long CacheTtl();

    // The view of View() as a number: a number is itself (a positive one a view feature), "csv" and "custom" their
    // BuiltInQueryViewEnum values, any other text the table (-1). The comparison is exact.
    long ViewType();
    // The template field ids of this instance's criteria (not the initial ones) whose value comes from the parent,
    // comma-separated; "" when there are none.
    std::string GetParentValueFieldIdList();
    // Deletes the instance with everything hanging off it (FormTemplateInstances.DeleteInstance); nothing when the
    // row is missing.
    void Delete();

private:
    void Load();

    long instanceId_ = 0;
    bool loaded_ = false;
    std::string name_, view_, flow_, ajaxChannels_, initialAjaxCallElementId_;
    long featureId_ = 0, minRows_ = 0, cols_ = 0, pageSize_ = 0, formTemplateId_ = 0, searchView_ = 0,
         recordsToReturn_ = 0, firstRecordToReturn_ = 0, surroundType_ = 0, pagerPosition_ = 0, surround_ = 0,
         emailFieldId_ = 0, instanceType_ = 0, baseId_ = 0, paramStrType_ = 0, ajaxHoverBlockMs_ = 0, maxRecords_ = 0,
         minRecords_ = 0, recurse_ = 0, initialRecType_ = 0, initialAjaxCallType_ = 0, cacheTtl_ = 0;
    bool applyParameterString_ = false, applyInitialParameterString_ = false, addQxXToLinks_ = false,
         standaloneTriggered_ = false, logSearchDetails_ = false, enableAjax_ = false, ajaxInitialRecords_ = false,
         ajaxHideOnMouseout_ = false, showNoCriteriaText_ = false;
};

} // namespace wq
