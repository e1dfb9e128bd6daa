#pragma once
// The query-definition service of a visit (form templates): one object per visit, made and configured by the
// features manager. It makes the site tables that hold query definitions, the formtemplate row of a new query
// feature, hands out formTemplate objects and placed instances, and issues and checks the hashes that guard the
// values an Ajax request sends back (a listener id, a parameter string).
//
// The hashes: HMAC-SHA-256, under the installation's key of its own (32 random bytes in $WQ_AJAX_KEY_FILE, else
// keys/ajax.key under the installation root; 0600, made on first use), over the UTF-8 of the site's id in decimal,
// a fixed marker and the value; its first 16 bytes in standard Base64 (24 characters). Listener and parameter
// hashes of one text are the same. A Verify takes only the Base64 of 16 bytes, compares in constant time, and is
// False whenever no MAC could be made. In a URL a hash travels URL-encoded.
//

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/queries/FormTemplateField.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/formTemplate.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class Crypto;
class QueryMasterField;
class QueryOutputPage;

namespace platform {
class Recordset;
class Dictionary;
} // namespace platform

class FormTemplates : public Manager {
public:
    // Deletes the form template of the feature (formTemplate.Delete).
    virtual void DeleteTemplate(long featureId);
    // A new formTemplate of the feature; nothing is read here.
    virtual std::shared_ptr<formTemplate> GetFormTemplate(long formTemplateId);
    // Creates the twelve query definition tables in wq_<siteId> when missing (each statement names that database,
    // whichever site the visit is bound to); a database error is reported by DB and shuts the visit down.
    virtual void CreateTables(long siteId);
    // The formtemplate row of a new query feature, with every column at its default.
    virtual void InsertTemplateRow(long siteId, long featureId);
    // The placed instance of the id, as the instance service of the visit's features manager gives it.
    virtual std::shared_ptr<FormTemplateInstance> GetFormTemplateInstance(long instanceId);
    // A configured column of the query field in the first table group that feeds it (loaded on first read; a
    // field that no group feeds reads QueryFieldId 0).
    virtual std::shared_ptr<FormTemplateField> GetFirstDetailField(long queryFieldId);
    // The template's first detail field of each query field, keyed by query field id.
    virtual std::map<long, std::shared_ptr<FormTemplateField>> GetFirstDetailFieldColl(long formTemplateId);
    // The rows of GetFieldWithSrcRs for the query field in the first table group (by sequence) that feeds it; with
    // queryFieldId 0, every field of the template (queryId) in its first table group. No group: an empty set.
    virtual std::shared_ptr<platform::Recordset> GetFirstDetailFieldRs(long queryFieldId, long queryId = 0);
    // A new QueryMasterField of the field, without a query id (nothing is read here).
    std::shared_ptr<QueryMasterField> GetMasterField(long queryFieldId);
    // formattype (Long) -> value of the field's formtemplatefieldformat rows.
    std::shared_ptr<platform::Dictionary> GetFieldFormatDict(long queryFieldId);
    // The link parameter types of a field ("0,2,3") and its hover parameter types ("6,7,8").
    std::string GetLinkParamTypeList() const { return "0,2,3"; }
    std::string GetHoverParamTypeList() const { return "6,7,8"; }
    // The link (hover) parameter rows of the template's output fields that do not pass every parameter
    // (addalllinkparams, hoverallparams off): formtemplatefieldid, paramfieldid, type, restrictbypage, by field id; a
    // field without rows gives one row whose paramfieldid is Null (FormTemplatesLinkParams.cpp).
    virtual std::shared_ptr<platform::Recordset> GetTemplateLinkParamRs(long templateId);
    virtual std::shared_ptr<platform::Recordset> GetTemplateHoverParamRs(long templateId);
    // A new output page of the placed instance of the id, configured for it through its own template; nothing when
    // the instance does not exist.
    virtual std::shared_ptr<QueryOutputPage> GetOutputPageForInstanceId(long instanceId, std::string_view paramString,
                                                                        bool applyParams);

    // ---- clean-up of query definitions (FormTemplatesCleanup.cpp)
    // Deletes the query fields that unite the form field (a form source, querytable type 2) with other source
    // fields; nothing on a site without the form-template component.
    virtual void DeleteUnionFieldsOfFormField(long formFieldId);
    // Deletes the query fields of the id list (cleaned; an empty list deletes nothing) with their sources, formats,
    // link parameters, instance criteria and view fields, and zeroes the references to them, in one transaction:
    // a failure leaves every row.
    virtual void DeleteQueryFields(std::string_view queryFieldIds);
    // Deletes the instance criteria that compare with the form fields of the id list (operator FORMFIELD) and the
    // query fields the fields feed from a form source, in one transaction; nothing on a site without the
    // form-template component or for a list empty after cleaning.
    virtual void DeleteFormFieldReferences(std::string_view formFieldIds);
    // Deletes the source tables (querytable rows) of the form (type 2) or the data feed (type 0); nothing on a site
    // without the form-template component. Field sources and joins stay for the field-level removals.
    virtual void DeleteFormQueryTables(long formFeatureId);
    virtual void DeleteDataFeedQueryTables(long dataFeedFeatureId);
    virtual void DeleteSourceQueryTables(long sourceId, long tableType);
    // The references of removed data feed fields (DeleteSourceFieldReferences with type 0); nothing on a site
    // without the form-template component.
    virtual void DeleteDataFeedFieldReferences(std::string_view dataFeedFieldIds);
    // Deletes the query fields that the source fields of the id list feed from sources of the table type (0 data
    // feed, 2 form), in one transaction. For data feeds the templates of those fields then re-check their query
    // indexes, once each, after the commit.
    virtual void DeleteSourceFieldReferences(std::string_view srcFieldIds, long tableType);
    // CheckIndexes of the templates of the id list.
    virtual void CheckTemplateIndexes(std::string_view templateIds);

    // ---- query index upkeep
    // The name of the index query upkeep makes on a source column: the column, "_qi" and the kind (DBIndexTypeEnum:
    // 0 standard, 1 full text). Raises 5 for a column that is no plain identifier.
    static std::string GetQueryIndexName(std::string_view column, long indexKind);
    // formTemplate.CheckIndexes of each template of the id list (cleaned; an empty list does nothing), in order
    // (formTemplateIndexes.cpp).
    virtual void CheckIndexes(std::string_view templateIds);
    // Brings the query indexes of a form field's column in line with its new data kind: the field's register rows
    // whose kind no longer fits (a full-text index of a field that is no text any more) go with their indexes,
    // then every template that indexed the field re-checks its indexes. The column and table are not read (the
    // templates name them from the field's current type).
    virtual void CheckSrcFieldViewIndex(long srcFieldId, std::string_view column, std::string_view table,
                                        long dataKind);

    // ---- query sources (FormTemplatesSources.cpp)
    // (name, type, srcid) of the tables a query may draw from, by name: the data feeds (type 0, their feature), the
    // forms (type 2, their feature) and the multi-form-link and product-family fields (type 1, the field).
    // `user` is not read.
    std::shared_ptr<platform::Recordset> GetSrcTableRs(long user = 0);
    // The table groups of the query by sequence.
    std::shared_ptr<platform::Recordset> GetTableGroupRs(long queryId);
    // One row per output field of the table group and source table (of one field when queryFieldId is above 0, in
    // no order; else by sequence), with the field's columns, its source and whether every source of the field is
    // the same (validparam); a data feed field that points at a form field reads as that form's field, with the
    // feed field in proxyfieldid. The query engine loads its fields through it.
    virtual std::shared_ptr<platform::Recordset> GetFieldWithSrcRs(long tableGroupId, long queryFieldId = 0);
    std::string GetFieldWithSrcSql(long tableGroupId, long queryFieldId);
    // The SQL table of a source (type, component of its feature, source id); "" for no such source.
    std::string GetSrcTableName(long tableType, long componentId, long srcId);
    // The SQL column expression of a source field (or, with `pattern`, the pattern that matches its parameter);
    // "" when there is none. A form's user fields read the user table.
    std::string GetSrcFieldSql(long componentId, long featureId, long fieldId, std::string_view fieldType,
                               long dataFeedFieldType, long dataFeedDataType, bool pattern);
    // The expression of a form field by type, or the engine's placeholder ("qp" and a digit) of a data feed field by
    // component and data type.
    std::string GetFormSrcFieldSql(long componentId, long featureId, long fieldId, std::string_view fieldType,
                                   long dataFeedFieldType, long dataFeedDataType);

    // One WHERE condition per row of the instance's query rows (`parentRows`, as the output page selects them) that
    // yields one, for the queries linked from those rows (FormTemplatesRowLinks.cpp). The link targets are the
    // template's link-parameter rows (GetTemplateLinkParamRs); a row's group is its "tablegroupid" (a row without
    // one: the template's first group). With ApplyParameterString, each form table of the group gives the
    // record-link condition of the row's record ("t<table id>replyid") on the group's record-link columns that a
    // target names and that link to that form; each output field a target names gives "<its source column> =
    // <the row's value>" (its "field_<id>_src", else "field_<id>"), the value escaped or converted to a number, a
    // Null value "IS NULL". Without it, a row yields the field conditions only when the record-id part
    // ("form_<n>.replyids=...") of `paramString` is not empty. `flag` is not read. A column that is no plain
    // identifier raises 5 before the group's tables are read.
    virtual std::vector<std::string> GetRowLinkConditions(FormTemplateInstance& instance, bool flag,
                                                          platform::Recordset& parentRows,
                                                          std::string_view paramString = {});

    // Whether the site has a query feature (a feature in the folder "formtemplate"); worked out at the first read
    // and kept for the object's life.
    bool Installed();

    // Members without effect, kept for the callers that still name them: 0, "" and nothing.
    long UpdateTemplateInstanceXml2(long featureId, long templateInstanceType, long baseId, std::string_view xml);
    std::string GetXmlString();
    std::shared_ptr<platform::Recordset> GetFieldFormatRs3(long featureId);

    // ---- Ajax hashes
    std::string GetAjaxListenerHash(std::string_view listenerId);
    std::string GetAjaxParamHash(std::string_view params);
    // The hash of the value ("" when no MAC could be made); the crypto object is not used (the hash is keyed).
    std::string GetAjaxHash(Crypto* crypto, std::string_view value);
    bool VerifyAjaxListenerHash(std::string_view listenerId, std::string_view hash);
    bool VerifyAjaxParamHash(std::string_view params, std::string_view hash);

private:
    // The 16 bytes of the value's MAC under the visit's site; nothing when OpenSSL could not make one.
    std::optional<std::string> AjaxMac(std::string_view value);
    bool VerifyAjaxHash(std::string_view value, std::string_view hash);

    std::optional<bool> installed_;
};

} // namespace wq
