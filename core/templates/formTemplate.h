#pragma once
// One form template (query) of a site, identified by its feature id: FormTemplates.GetFormTemplate makes and
// configures it, and nothing is read until a member needs the row. Load reads the formtemplate row once (no row sets
// FeatureId to 0); the show flags' setters change the held values only. It hands out its output fields (master
// fields), its table groups and the output pages of the query engine, keeps its grid style sheet and the indexes its
// views and criteria need on its source tables, and removes its own rows when the template goes.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

namespace platform {
class Recordset;
}

class CSS;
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
    virtual bool EvenRows();
    void EvenRows(bool value);
    bool CustomConfigured();
    bool QbXConfigured();
    // Writes the four display flags (-1 or 0); the style sheet id and the configured flags stay.
    void Update();
    // The template has more than one table group.
    bool isUnion();

    // ---- removal (formTemplate.cpp)
    // Removes the template's row, output fields (with every row naming them), source tables, table groups and joins,
    // placed instances with their criteria, and the link from form fields that target it, in one transaction; then
    // its query-file lookups and the indexes only it needed. Nothing for a template without a row.
    void Delete();
    // Deletes the stored regular expressions assigned to the template's fields, with their assignments.
    void PurgeData();
    // Voids the stored query files of every view and instance of the template.
    void VoidDependentCache();

    // ---- statements of the editors (formTemplate.cpp)
    // The template's views with the four built-in ones, by name (viewname, viewid, icon).
    std::shared_ptr<platform::Recordset> GetViewRs();
    // The output fields by sequence, with the friendly name of their regular expression (regexfriendly).
    std::shared_ptr<platform::Recordset> GetMasterFieldRs();
    // (featureid, featurename) of the data feeds and forms used as sources.
    std::shared_ptr<platform::Recordset> GetJoinedDataFeedRs2();
    // Every source table: feature sources of the data-feed component type and form-link sources, by sequence.
    std::shared_ptr<platform::Recordset> GetTableRs();
    // Removes a table group of this template with its tables; another template's group removes nothing.
    void DeleteTableGroup(long groupId);
    // Removes a source table of this template with its joins and field sources, in one transaction.
    void DeleteTable(long queryTableId);

    // ---- query index upkeep (formTemplateIndexes.cpp)
    // Makes the indexes the template needs on the columns of its form sources (a full-text index on each text
    // field of a search view's target role, a standard one on other kinds and on each field its instances'
    // criteria compare), registers them in queryindex, deletes its rows no longer needed and drops an index that
    // no template's row names any more.
    virtual void CheckIndexes();
    // ---- grid style sheet (formTemplateGridStyle.cpp)
    // The template's grid style sheet, made on first need with its 15 base tags (and its id stored in the row);
    // nullptr for a template without a row, which gets none.
    std::shared_ptr<CSS> EnsureGridCss();
    // "<sheet id>css", the sheet's cache built first; "" for a template without a row.
    virtual std::string CSSName();
    // The 12 tags of an output field's cells, each inheriting its base tag (and row-2 from row-1).
    void CreateFieldCss(long fieldId);
    // Removes those 12 tags (nothing for a template that has no sheet).
    void DeleteFieldCss(long fieldId);
    // The editing and export documents of a tag of the sheet (not created when missing); mediaType is not read.
    platform::XmlDocumentPtr GetEditTagDom2(std::string_view tagName, long mediaType);
    platform::XmlDocumentPtr GetExportTagDom2(std::string_view tagName, long mediaType, bool includeInherited);
    // Applies style XML to a tag of the sheet (made when missing), its own values cleared first when asked.
    void UpdateTagXml(std::string_view tagName, std::string_view xml, bool clearCurrentValues = false);
    // Whether a tag of the kind ("title", "total", "row-1", "row-2"; any other gives false and reads nothing) of
    // the field (0: the base tags) has values of its own, with any suffix; false for a template without a row.
    bool GridCellStyleIsSet(long fieldId, std::string_view type);
    // GridCellStyleIsSet of the tag named ".ft-<F>-<kind>" or "td.ft-<F>-<kind>-<field>" of this template (a " A"
    // or " A:Hover" suffix ignored); false for any other name.
    bool GridCellStyleIsSetByClsName(std::string_view tagName);
    // "GridStyle": a "Style" (FieldId 0, Name "Default Style") with a "Tag" per base kind, then one per output field
    // in sequence (FieldId, Name its title) with a "Tag" per cell kind; each Tag has Kind, Name (without suffix) and
    // IsSet (-1 or 0).
    platform::XmlDocumentPtr GetGridStyleDom();
    // The tag members above (all but CSSName and GridCellStyleIsSet) raise 5 for a template without a row.

    // ---- output fields
    // A new output field of the template with its grid style tags, in one transaction; its QueryMasterField.
    std::shared_ptr<QueryMasterField> CreateMasterField();
    // Removes an output field of this template with its style tags and every row naming it, in one transaction;
    // another template's field removes nothing.
    void DeleteMasterField(long fieldId);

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

private:
    std::shared_ptr<CSS> RequireGridCss();
    bool StyleIsSet(long fieldId, std::string_view kind);
    std::string ClassPrefix() const;
    std::string CellPrefix() const;
    std::string BaseTagName(std::string_view kind, std::string_view suffix) const;
    std::string FieldTagName(std::string_view kind, long fieldId, std::string_view suffix) const;

    long featureId_ = 0;
    bool loaded_ = false;
    bool showTitles_ = false;
    bool showTotals_ = false;
    bool showGrandTotals_ = false;
    bool evenRows_ = false;
    long cssId_ = 0;
    bool customConfigured_ = false;
    bool qbxConfigured_ = false;
};

} // namespace wq
