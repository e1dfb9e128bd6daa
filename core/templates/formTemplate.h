#pragma once
// One form template (query) of a site, identified by its feature id: FormTemplates.GetFormTemplate makes and
// configures it, and nothing is read until a member needs the row. Load reads the formtemplate row once (no row sets
// FeatureId to 0); the show flags' setters change the held values only. It hands out its output fields (master
// fields), its table groups and the output pages of the query engine. Its other members come with the templates and
// views service and raise the not-built error until then.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

namespace platform {
class Recordset;
}

class FormTemplateInstance;
class QueryMasterField;
class QueryOutputPage;
class QueryTableGroup;
class QueryTblGrpFldDetail;

class formTemplate : public Manager {
public:
    // Keeps the service locator and the template's feature id; no database access.
    void Configure(IUtility* utility, long featureId) {
        Manager::Configure(utility);
        featureId_ = featureId;
    }
    // The template's own feature, as kept (the row is not read).
    virtual long FeatureId() { return featureId_; }
    // Reads the formtemplate row once; no row sets FeatureId to 0 and leaves the flags false.
    void Load();
    // The display flags (each loads first); the setters change the held value only.
    virtual bool ShowTitles();
    void ShowTitles(bool value);
    virtual bool ShowTotals();
    void ShowTotals(bool value);
    virtual bool ShowGrandTotals();
    void ShowGrandTotals(bool value);
    // The template has more than one table group.
    bool isUnion();

    // Drops the indexes of the template's tables that no view uses any more.
    virtual void CheckIndexes() { RaiseNotBuilt("formTemplate", "CheckIndexes"); }
    // The name of the template's grid style sheet.
    virtual std::string CSSName() { RaiseNotBuilt("formTemplate", "CSSName"); }

    // Whether the template's grid rows alternate between two styles.
    virtual bool EvenRows() { RaiseNotBuilt("formTemplate", "EvenRows"); }

    // ---- output pages of the query engine
    // A new output page of the template without a placement.
    virtual std::shared_ptr<QueryOutputPage> GetOutputPage2();
    // A new output page of the placed instance of the id; an instance of another template (or none) gives
    // GetOutputPage2.
    virtual std::shared_ptr<QueryOutputPage> GetOutputPageWithInstanceId(long instanceId, std::string_view paramString,
                                                                         bool applyParams);
    // A new output page of the instance with the parameter string (applied when applyParams).
    virtual std::shared_ptr<QueryOutputPage> GetOutputPageWithInstance2(FormTemplateInstance& instance,
                                                                        std::string_view paramString, bool applyParams);
    // internal: the page on which ConfigureInstance is called with the template, instance and parameter string.
    std::shared_ptr<QueryOutputPage> CreateOutputPageForInstance(FormTemplateInstance& instance,
                                                                 std::string_view paramString, bool applyParams);

    // ---- output fields and table groups
    // A new QueryMasterField of the field in this template (nothing is read here).
    std::shared_ptr<QueryMasterField> GetMasterField(long fieldId);
    // The template's fields with their sources in its first table group (FormTemplates.GetFirstDetailFieldRs).
    std::shared_ptr<platform::Recordset> GetFirstDetailFieldRs();
    // The template's output fields in order, each as the first table group that feeds it gives it.
    virtual std::vector<std::shared_ptr<FormTemplateField>> GetFirstDetailFieldColl();
    // The table groups by sequence.
    std::shared_ptr<platform::Recordset> GetTableGroupRs();
    // A new table group row of the template; its QueryTableGroup.
    std::shared_ptr<QueryTableGroup> CreateTableGroup();
    // A new QueryTableGroup of the group in this template (nothing is read here).
    std::shared_ptr<QueryTableGroup> GetTableGroup(long groupId);
    // One detail per table group (sequence order), keyed "tg<group id>", each with its columns keyed "qf<id>" as
    // FormTemplates.GetFieldWithSrcRs gives them (of one field when queryFieldId > 0). `source` is not read.
    std::shared_ptr<NamedCollection<QueryTblGrpFldDetail>> GetFieldGroupDetailColl(long queryFieldId = 0,
                                                                                   long source = 0);

    bool IsBuilt(std::string_view member) const override {
        return member != "CheckIndexes" && member != "CSSName" && member != "EvenRows";
    }

private:
    long featureId_ = 0;
    bool loaded_ = false;
    bool showTitles_ = false;
    bool showTotals_ = false;
    bool showGrandTotals_ = false;
};

} // namespace wq
