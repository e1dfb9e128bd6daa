#pragma once
// One run of a form template (a stored query) for one placement: made and configured by the template objects
// (formTemplate.GetOutputPage2 and its kin), tuned by its caller through properties, criteria, sort overrides, search
// text and paging, then asked for SQL, the total, the paging figures and the records of one page. ShutDown releases
// what it holds; afterwards the page is unusable.
//
// The SQL is built lazily: EnsureQueryParts builds eight texts per table group (SELECT, FROM with the lookup joins,
// WHERE, GROUP BY, the three clauses of the empty-category variant, the initial-record condition) and every change of
// criteria, links or search drops them with the counted total (ClearQueryParts); the next count, SQL or record request
// builds them again. The count runs once per build.
//
// What reaches SQL: identifiers only from the definition rows and built-in names, each checked against
// ^[A-Za-z_][A-Za-z0-9_]*$ (error 5 naming the template and the table or field, raised before any count or SELECT);
// values from callers, the request, cookies and parameter texts only through Common.SqlEscape, SqlDateTime, ToLong,
// CleanIdList (an empty list "0") and Utilities.BuildSqlCondition; operators, sort directions and joiners from closed
// lists; LIMIT figures as clamped non-negative whole numbers.
//
// The source files: QueryOutputPage.cpp (state, configuration, lifecycle), QueryOutputPageCriteria.cpp (caller
// criteria), QueryOutputPageFrom.cpp (source tables, joins and access restrictions), QueryOutputPageParts.cpp (the
// SQL parts of a table group and the category step), QueryOutputPageConditions.cpp (conditions, link restrictions and
// the placement's criteria fields), QueryOutputPageCount.cpp (assembly, counting, paging), QueryOutputPageSearch.cpp
// (free-text and date-range search), QueryOutputPageRecordDom.cpp (the record document, the expanded document and
// the first-record readers), QueryOutputPageXsl.cpp and QueryOutputPageLinkParams.cpp (the generated stylesheet),
// QueryOutputPageQbE.cpp (query by example from the request, the order-id cookies), QueryOutputPageLookups.cpp (the
// table-group lookups, friendly-URL records, the CSV document) and QueryOutputPageSale.cpp (the sale view and order
// item documents).

#include "core/common/Common.h"
#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/queries/QueryConditionGroup.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"
#include "platform/xml/XmlDocument.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class CompiledStylesheet;
class LightTree;
class Field;
class Recordset;
class Dictionary;
class RegExp;
} // namespace wq::platform

namespace wq::platform::asp {
class RequestCollection;
} // namespace wq::platform::asp

namespace wq {

class Crypto;
class PageData;
class SearchString;
class ExternalLookup;
class FormTemplateField;
class FormTemplateInstance;
class QueryTblGrpFldDetail;
template <class T> class NamedCollection;
class Text;
class formTemplate;
class QbERequestCriteria;
class Utilities;

class QueryOutputPage : public Manager {
public:
    QueryOutputPage();
    ~QueryOutputPage() override;

    // ---- configuration (by the template objects only)
    using Manager::Configure;
    // Keeps the utility; copies the template's feature id and its ShowTitles, ShowTotals and ShowGrandTotals.
    virtual void Configure(IUtility* utility, formTemplate& formTemplate);
    // Copies the instance's settings (id, page size, type, search view, records to return, first record, the
    // parameter string with the flags it is applied under, add-criteria-to-links), then Configure.
    virtual void ConfigureInstance(IUtility* utility, formTemplate& formTemplate, FormTemplateInstance& instance,
                                   std::string_view paramString, bool applyParamString);

    // ---- properties
    // Above 0, also the filter levels of the category field's form link.
    virtual void CategoryFieldId(long queryFieldId);
    long CategoryFieldId() const noexcept { return categoryFieldId_; }
    bool FullyQualifyUrls() const noexcept { return fullyQualifyUrls_; }
    void FullyQualifyUrls(bool value) noexcept { fullyQualifyUrls_ = value; }
    // The query cookie of the request (criteria kept between pages: "Field_<id>=<URL-encoded value>&" items).
    virtual void CookieString(std::string_view cookie) { cookieString_ = cookie; }
    // With true the run returns no records: TotalRecords and StartPoint give 0 without touching the database.
    virtual void ReturnNoRecords(bool value) { returnNoRecords_ = value; }
    bool ReturnNoRecords() const noexcept { return returnNoRecords_; }
    bool IsAjaxBroadcaster() const noexcept { return isAjaxBroadcaster_; }
    const std::string& AjaxParams() const noexcept { return ajaxParams_; }
    // With true the parts of the empty-category variant (4 to 6) are run instead of 0 to 3.
    bool ReturnEmptyCats() const noexcept { return returnEmptyCats_; }
    void ReturnEmptyCats(bool value) noexcept { returnEmptyCats_ = value; }
    // The call-stack text of the views that embed this one.
    virtual void EmbedCallstack(std::string_view stack) { embedCallstack_ = stack; }
    // The phrase of the search, "" when no search was set (no parser is made for the answer).
    virtual std::string SearchString();
    // 0 or less: all records on one page.
    long PageSize() const noexcept { return pageSize_; }
    virtual void PageSize(long value) { pageSize_ = value; }
    // Start at the page that holds the initial record; clears the counted total.
    virtual void FindInitialPage(bool value);
    const std::string& TextIds() const noexcept { return textIds_; }
    void TextIds(std::string_view value);
    bool UserGroupAsName() const noexcept { return userGroupAsName_; }
    long InstanceId() const noexcept { return instanceId_; }
    long TemplateId() const noexcept { return templateId_; }
    long InstanceType() const noexcept { return instanceType_; }
    long RecordsToReturn() const noexcept { return recordsToReturn_; }
    long FirstRecordToReturn() const noexcept { return firstRecordToReturn_; }
    long SearchView() const noexcept { return searchView_; }
    bool ApplyParameterString() const noexcept { return applyParameterString_; }
    bool ApplyInitialParameterString() const noexcept { return applyInitialParameterString_; }
    bool AddCriteriaToLinks() const noexcept { return addCriteriaToLinks_; }
    bool IsQbEView() const noexcept { return isQbEView_; }
    const std::string& ParameterString() const noexcept { return parameterString_; }
    bool ShowTotals() const noexcept { return showTotals_; }
    bool ShowGrandTotals() const noexcept { return showGrandTotals_; }
    bool ShowTitles() const noexcept { return showTitles_; }
    const std::string& QbEString() const noexcept { return qbeString_; }
    const std::string& ImplicitParamList() const noexcept { return implicitParamList_; }
    // The criteria to keep in the query cookie; "" for none.
    virtual std::string CookieUpdate() { return cookieUpdate_; }
    // What the output depends on beyond the template (for the output cache's key).
    virtual bool CacheRequiresParams() { return cacheRequiresParams_; }
    virtual bool CacheRequiresCookies() { return cacheRequiresCookies_; }
    virtual bool CacheRequiresUserId() { return cacheRequiresUserId_; }
    virtual bool CacheRequiresAssociateId() { return cacheRequiresAssociateId_; }
    // Releases, in order, the utility, the field group details, the search string, the extra conditions, the pending
    // lookups and the text object.
    void ShutDown() override;

    // ---- columns by table group
    // Every table group of the template with its columns (read once, through the template).
    std::shared_ptr<NamedCollection<QueryTblGrpFldDetail>> GetFieldGroupDetailColl();
    std::shared_ptr<QueryTblGrpFldDetail> GetFirstFieldGroupDetail();
    // The number of table groups, and the group at a zero-based index.
    long TableGroupCount();
    std::shared_ptr<QueryTblGrpFldDetail> TableGroupDetail(long index);
    // The column of the first table group with the query field id; nothing when it has none.
    std::shared_ptr<FormTemplateField> GetFirstTableGroupField(long queryFieldId);
    // The first input embed of the field's link helper; 0 when the field is missing. The link helper comes with the
    // record document.
    virtual long GetFirstInputEmbedId(long queryFieldId);
    // FormDataType of the first group's column; "" when missing.
    virtual std::string GetFieldFormDataType(long queryFieldId);
    // Two or more table groups.
    bool IsUnion();
    // The SrcFieldFeatureid of the query field in each group that has it, joined by ",".
    std::string GetSrcFieldFeatureIdList(long queryFieldId);
    // Builds the SQL parts of every group unless they are current.
    void EnsureQueryParts();
    // Drops the built SQL and builds it again.
    void RebuildQuery();
    // The same after a record of a form has changed, with that record's values ("field_<id>" items). The query's
    // criteria take their values from the page's parameter text (an instance's form-field criteria), so the values
    // select nothing of their own; the next count and records read the saved record again.
    void RebuildQuery(const std::shared_ptr<platform::Dictionary>& recordValues);
    // A built SQL part of a group (0 to 7), after EnsureQueryParts; "" outside the array.
    std::string GetQueryPart(long groupIndex, long part) const;
    const std::string& OrderBySql() const noexcept { return orderBy_; }
    const std::string& EmptyCatOrderBySql() const noexcept { return emptyCatOrderBy_; }

    // ---- caller criteria (QueryOutputPageCriteria.cpp); each but the last two drops the built SQL
    // The operator is one of =, <>, <, <=, >, >= (else error 5 and nothing is added).
    void AddDateConstraint(long queryFieldId, platform::Date date, std::string_view op);
    void AddDatespanOrConstraint(std::string_view queryFieldIds, platform::Date startDate, platform::Date finishDate);
    void AddEventPeriodCriteria(long startQueryFieldId, long finishQueryFieldId, platform::Date startDate,
                                platform::Date finishDate);
    // The value and text query fields of a query that lists the records of a record-link field.
    virtual void SetRecordLinkFieldIds(long valueQueryFieldId, long textQueryFieldId);
    virtual void LinkQueryToMultiRecordLinkField(long srcFormFieldId, long srcRecordId);
    void LinkQueryToSingleRecordLinkField(long srcFormId, long srcFormFieldId, long srcRecordId);
    // "<form id>:<record ids>;" items; a text of any other form adds nothing.
    virtual void AddFormRecordIdCriteria(long queryFieldId, std::string_view criteria);
    // Record-id criteria from the "form_<id>.replyids" values of a parameter text, per source form of the field;
    // false (and nothing added) when no group's form has any.
    virtual bool AddFormRecordIdCriteriaFromParams(long queryFieldId, std::string_view params);
    // Restricts the query to the records a multi-form link value ("<form>_<record>" items) names.
    virtual bool AddMultiFormRecordIdCriteria(long valueQueryFieldId, std::string_view value);
    void ResetExtraConditions();
    // LIKE '%value%' with the value escaped (its % and _ stay wildcards).
    void AddStringFieldLikeCriteria(long queryFieldId, std::string_view value);
    virtual void AddFieldInListCriteria(long queryFieldId, const std::vector<std::string>& values);
    void AddSortOverride(long queryFieldId, bool ascending);
    void AddRequiredFieldId(long queryFieldId);
    QueryConditionGroup& ExtraConditions() { return *extraConditions_; }

    // ---- search (QueryOutputPageSearch.cpp); each drops the built SQL
    virtual void SetSearchString(std::string_view text);
    virtual void SetSearchStringByParts(std::string_view allWords, std::string_view anyWords,
                                        std::string_view withoutWords, std::string_view exactPhrase);
    virtual void SetSearchDateRange(platform::Date startDate, platform::Date finishDate);
    std::shared_ptr<wq::SearchString> GetSearchStringObj();
    // Reads the search view's target fields (role 22) and target date field (role 23), once per page.
    void LoadSearchView();
    // The date range of the search over the group's column of the target date field; "" when none applies.
    std::string GetSearchDateSql(QueryTblGrpFldDetail& detail);

    // ---- assembly, counting and paging (QueryOutputPageCount.cpp)
    // The record query; with `paged` the count runs first and the LIMIT of the page is added.
    std::string BuildQuerySql(bool paged, bool terminate);
    // The record query of every record (no LIMIT), closed by ";".
    virtual std::string BuildQuerySql() { return BuildQuerySql(false, true); }
    // The records of the current page.
    virtual std::shared_ptr<platform::Recordset> GetRecordsRs();
    // Counted on first use; 0 with ReturnNoRecords.
    virtual long TotalRecords();
    // Counted on first use; 0 with ReturnNoRecords.
    long StartPoint();
    // Keeps the absolute value, at most 2^31-1; past the last record, the last page once the records are counted.
    virtual void StartPoint(long startPoint);
    virtual std::shared_ptr<PageData> GetPageData();
    void CountTotalRecords();
    // Moves a start point past the last record (with a page size) to the first record of the last page.
    void ClampStartPoint();
    long FindInitialRecordPage();

    // ---- the record document and what comes with it (QueryOutputPageRecordDom.cpp)
    // The page of records transformed by the query's stylesheet (GetQueryXslDom): what views, menus and e-mails read
    // (FormTemplate/Records/Record with ParameterString and the sub-query attributes, Field with FieldId and its
    // output, Titles, Totals). A text id above 0 becomes TextIds first. In a web request the Ajax handlers are signed.
    virtual platform::XmlDocumentPtr GetExpandedDom3(long textId, std::string_view unformattedFieldIds);
    // GetExpandedDom3 for a caller that only reads the document: its tree refuses every change
    // (XmlDocument::LockTree), so the transform's kept output can be lent instead of copied into the record
    // document; in a web request of an Ajax broadcaster (whose handlers are signed into the document) the document
    // is GetExpandedDom3's own. It goes through GetExpandedDom3, so a page standing in for this one serves it too.
    platform::XmlDocumentPtr GetExpandedDomToRead(long textId, std::string_view unformattedFieldIds);
    // The record document of the current page: FormTemplate, Records (always), a Record per row with its Field per
    // column of the first table group (Show, FormTemplateFieldId, Type, link and hover attributes, unformatted,
    // recordparams, the value, LinkParam, FormLink children), ImpParams and ParameterString; Titles and Totals when
    // the template shows them. Format mode 0 formats every value, 1 none, 2 only string columns; the numeric, date
    // and file values of the listed query field ids also carry `unformatted`. With ReturnNoRecords or no record
    // counted: the root and an empty Records. In category mode (ReturnEmptyCats) a Record holds only its
    // categories, their record counts and the category column. (The sale view without option columns builds the
    // same document through BuildRecordDocument itself, so that its kept outputs need no document: a test double of
    // this member takes effect there only for views with option columns.)
    virtual platform::XmlDocumentPtr GetRecordsDom(std::string_view unformattedFieldIds, long formatMode);
    // Mode 0 false, 1 true, 2 true unless the column's primitive type is the string one; any other mode false.
    static bool SkipFormatting(FormTemplateField& column, long formatMode);
    // Query field id -> whether it is in the comma list, for every column of the first table group.
    std::map<long, bool> GetUnformattedFieldDict(std::string_view unformattedFieldIds);
    // A node of the record document being built: of a light tree (platform/xml/LightTree.h) while the document
    // needs no DOM, else of its DOM (QueryOutputPageRecordDom.cpp).
    struct RecordNode;
    // An element of fixed attributes that many records hold, made once a document (QueryOutputPageRecordDom.cpp).
    struct RecordShape;
    // Appends the text with its control characters removed.
    void AppendFieldText(const RecordNode& element, std::string_view text);
    void AddTitles(const RecordNode& root);
    void AddTotals(const RecordNode& root, long formatMode);
    // Link (hover) attributes of the column on the Field; a record set gives the row a query-field target reads.
    void AddLinkAttributes(FormTemplateField& column, const RecordNode& field, platform::Recordset* rs);
    void AddHoverAttributes(FormTemplateField& column, const RecordNode& field, platform::Recordset* rs);
    // "%" in the file name of a record file URL ("../<form>/records/<record>/<name>.<ext>") becomes "%25".
    static std::string EscapeFileUrlPercent(std::string_view url);
    // The first "../" becomes the request's base URL and "/".
    std::string QualifyUrl(std::string_view text);
    // The pseudo fields of a page that lists the records of a record-link field: -1 its option value, and with a
    // product link -3 the price and -4 the default flag.
    void AddRecordLinkFields(const RecordNode& record, platform::Recordset& rs);
    void AddPseudoField(const RecordNode& record, long id, std::string_view text);
    // Categories of the row, outermost level first; level 0 with FormId and Total (the count given).
    void AddRecordCategories(const RecordNode& record, platform::Recordset& rs, long count);
    // The URL of a stored file or image value of the column in the row ("../<form>/records/<record>/<file>").
    std::string GetFileValueUrl(FormTemplateField& column, platform::Recordset& rs, std::string_view value);
    // The target of a link (hover) to a query field: that column's value in the row as a relative URL, with its
    // friendly-URL prefix, the link target joined when longer than one character; "" when the row has no value.
    std::string GetDirectUrlTarget(long queryFieldId, platform::Recordset& rs, std::string_view linkTarget);
    // The ids of the list that the page's parameter string also names for the parameter, in the list's order; the
    // whole list when the parameter string names none.
    std::string RestrictIdListByParam(std::string_view paramName, std::string_view idList);
    // The formatted value of the query field in the first record ("" when none); the page size becomes 1.
    std::string GetFormattedFirstQueryFieldAsString(long queryFieldId);
    // The raw value of the query field in the first record of the whole query; "" for no record, a Null value, a
    // multi-link column or an id the first table group does not hold.
    std::string GetFirstRecordFieldValue(long queryFieldId);

    // ---- table-group lookups and friendly-URL records (QueryOutputPageLookups.cpp)
    // The record-link value of the first record; "" (and no statement) without a record-link value field.
    std::string GetFirstFormAndRecordId(long queryFieldId);
    bool AddRecordIdCriteriaFromParams(long queryFieldId, std::string_view text, bool multiForm);
    // Every result row with its "tablegroupid" and, for a union, one "t<query table id>replyid" column per form
    // table; the condition text holds "/<group id>:<condition>" items. Nothing without table groups.
    std::shared_ptr<platform::Recordset> GetTableGroupRs(std::string_view groupConditions);
    // The rows whose source field value holds the match text (record id -1: any record); a group whose column has
    // another source yields none.
    std::shared_ptr<platform::Recordset> GetTableGroupMatchRs(long queryFieldId, long notRead, long srcFieldId,
                                                              long recordId, std::string_view matchText);
    std::shared_ptr<platform::Recordset> GetTableGroupSql(long queryFieldId, long notRead, long srcFieldId,
                                                          long recordId, std::string_view matchText,
                                                          std::string_view groupConditions);
    // The Target of the first record whose friendly-URL field (the query field) is the path, after the column's
    // cleaned prefix and suffix, optionally followed by the query string; "" when none, and without any statement
    // when the prefix or suffix does not fit.
    virtual std::string FindDirectUrlRecord(long queryFieldId, std::string_view path, std::string_view queryString);
    // DirectURLQuery.xsl with the link and hover parameter templates of the template.
    platform::XmlDocumentPtr GetDirectUrlRecordDom();
    // The record document of the current page with only string columns formatted (virtual: the CSV export's tests
    // stand canned documents in).
    virtual platform::XmlDocumentPtr GetDomForCsv();

    // ---- sale view and order item documents (QueryOutputPageSale.cpp)
    // The sale view's output document (Query.xsl with the price affixes), to be read only (its tree is locked), and,
    // in priceUpdateScript, the price-update script (SaleViewPriceUpdaterQuery.xsl over the sale record document,
    // without tabs and line breaks); both are the outputs kept for the same record document where there are some
    // (StylesheetCache). A stylesheet without the template or a variable it needs raises 5 naming both; nothing is
    // returned.
    virtual platform::XmlDocumentPtr
    GetExpandedSaleDom3(std::string_view textIds, const platform::XmlDocumentPtr& viewDom,
                        const platform::XmlDocumentPtr& cartItemDom, const platform::XmlDocumentPtr& ignoreQuantityDom,
                        std::string_view positivePrefix, std::string_view positiveSuffix,
                        std::string_view negativePrefix, std::string_view negativeSuffix,
                        std::string& priceUpdateScript);
    // The order item's document through OrderItemQuery.xsl; user-group columns show ids from then on.
    platform::XmlDocumentPtr GetOrderItemDom2(long viewFeatureId, const platform::XmlDocumentPtr& viewDom,
                                              const platform::XmlDocumentPtr& cartItemDom);
    // The record document with every Record's BasePrice and the option pass of each multi-record-link column.
    platform::XmlDocumentPtr GetSaleRecordsDom(const platform::XmlDocumentPtr& viewDom,
                                               const platform::XmlDocumentPtr& cartItemDom,
                                               const platform::XmlDocumentPtr& ignoreQuantityDom, bool orderItem);
    void ApplyRecordLinkOptions(platform::XmlDocument& recordDom, const platform::XmlDocumentPtr& cartItemDom,
                                const platform::XmlDocumentPtr& ignoreQuantityDom, FormTemplateField& column,
                                long priceFieldId, bool multiple, bool orderItem, bool allowNoOptions,
                                bool hasOptionInput);
    // Selects the FormLink options that "<form id>_<record id>" values name; other values select nothing.
    static void SelectOptionsByValues(platform::XmlNode& fieldElement, const std::vector<std::string>& values);
    void AddToRecordPrice(platform::XmlNode& fieldElement, long priceFieldId, platform::Currency amount,
                          bool orderItem);
    // The text of the template's xsl:variable of the name; a missing one raises 5 naming the stylesheet.
    static void SetXslVariable(const platform::XmlNodePtr& templateElement, std::string_view name,
                               std::string_view value, std::string_view stylesheetName);
    // An option's Price attribute as currency (0 when it has none).
    platform::Currency OptionPrice(const platform::XmlNodePtr& option);

    // ---- record links of the record document (QueryOutputPageRecordLinks.cpp), once per link column and record
    // A single record-link column of the current row: the same column of the row's own table group (the given one
    // when the page shows totals) writes the row's FormLink through its link helper and gives the link parameter
    // text; "" for a column without a target form or query, and for a target query on a page that shows totals.
    // `valueField` is the row's field_<id>: when it is Null the link names record 0.
    std::string GetRecordLinkFieldParams(platform::XmlDocument& document, const platform::XmlNodePtr& fieldElement,
                                         FormTemplateField& column, platform::Recordset& rows,
                                         const platform::Field& valueField, bool rawValue);
    // A multi-record-link (or product-family) column of the current row; "" when the page shows totals.
    std::string GetMultiLinkFieldParams(platform::XmlDocument& document, const platform::XmlNodePtr& fieldElement,
                                        FormTemplateField& column, platform::Recordset& rows, bool rawValue);
    // The row's "field_<id>_rl_info" ("<source record id>_<table group id>") as two whole numbers (0 for a part that
    // is no number).
    std::pair<long, long> ParseRecordLinkInfo(platform::Recordset& rows, long queryFieldId);

    // ---- calendar names (QueryOutputPageCalendar.cpp)
    // The month (day) names of the template's feature, [0 short, 1 long][month 0-11 (day 0-6, 0 Sunday)], read
    // together once per page on the first call of either; a failed read leaves them unread for the next call.
    // The names stay the page's own: the reference lives as long as the page (or the override's object).
    virtual const Common::MonthNames& GetMonthArr();
    virtual const Common::DayNames& GetDayArr();
    void LoadCalendarNames();
    // The names of the kinds (Common::DateFormat's bits) that a column's date format writes, each kind read once per
    // page on its first need (all of them once GetMonthArr or GetDayArr has read them); names of other kinds are
    // left empty until read. The value formatting of the record document writes dates with these.
    void LoadCalendarNames(unsigned kinds);
    const Common::MonthNames& MonthNames() const noexcept { return monthNames_; }
    const Common::DayNames& DayNames() const noexcept { return dayNames_; }

    // ---- value formatting (QueryOutputPageRecordDom.cpp)
    // The first table group's column of the id formats the value; "" when the page has no such column.
    std::string FormatFieldValueById(long queryFieldId, std::string_view unformattedValue);
    std::string FormatFieldValue(FormTemplateField& column, std::string_view value, bool noAffixes);

    // ---- grand totals (QueryOutputPageGrandTotals.cpp)
    // One row of "field_<id>" aggregates (Count, Sum, Min, Max; exact case) of the first group's columns over every
    // record the query selects (a union of groups totalled over all of them); nothing when no column counts.
    std::shared_ptr<platform::Recordset> GetGrandTotalsRs();

    // ---- the query stylesheet (QueryOutputPageXsl.cpp)
    // A copy of the installation's base stylesheet <WQPath>/wwwroot/<file> (parsed once a process; a missing or
    // broken file raises).
    platform::XmlDocumentPtr LoadBaseStylesheet(std::string_view fileName);
    // The query's stylesheet: Query.xsl with a template per record-link or image column (its own output, then one
    // call per query-field embed of the page's texts), GetLinkParams and GetHoverParams before ProcessLink, and the
    // sub-query parameters of the texts, the e-mail target or the child queries.
    platform::XmlDocumentPtr GetQueryXslDom();
    // GetQueryXslDom compiled, kept in the process under GetQueryXslAdditionsKey (and the file's stamp); the
    // additions are built only when nothing is kept under the key.
    std::shared_ptr<const platform::CompiledStylesheet> GetCompiledQueryXsl();
    // The same with `change` applied to the merged stylesheet before it is compiled, kept under `changeKey` too,
    // which must hold everything `change` depends on.
    std::shared_ptr<const platform::CompiledStylesheet>
    GetCompiledQueryXsl(std::string_view changeKey, const std::function<void(platform::XmlDocument&)>& change);
    // What GetQueryXslDom adds to Query.xsl, in a document of its own (see MergeQueryXsl).
    platform::XmlDocumentPtr GetQueryXslAdditions();
    // Everything GetQueryXslAdditions is built from, as one text: the first table group's column facts, the
    // parameter, embed and sub-query rows it reads and the embed properties of its calls. Equal texts give equal
    // additions. Inside GetCompiledQueryXsl the rows and properties read stay with the page, so that additions built
    // on a miss come from the very rows of the key.
    std::string GetQueryXslAdditionsKey();
    // Moves the additions into a copy of Query.xsl where GetQueryXslDom puts them.
    static void MergeQueryXsl(platform::XmlDocument& base, platform::XmlDocument& additions);
    // OrderItemQuery.xsl with the sub-query parameters of the sale-view descriptions of the base.
    platform::XmlDocumentPtr GetOrderItemXslDom(long baseId);
    platform::XmlNodePtr GetFieldTemplate(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& processLink,
                                          long queryFieldId);
    static bool NeedsFieldTemplate(FormTemplateField& column);
    void AddEmbedFieldTemplates(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& processLink);
    void AddRecordLinkCall(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& fieldTemplate,
                           FormTemplateField& column, long embedId);
    static void AddWithParam(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& parent,
                             std::string_view name, std::string_view text);
    static void AddEmbedPropertyParam(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& parent,
                                      long propertyType, std::string_view text);

    // Signs the Ajax transition handlers of the expanded document's links: "wqAjaxTransition(event, '<params>'" gains
    // ", '<hash>'" after its parameters; AjaxParams becomes the signed parameter texts joined by "^". Nothing is
    // signed when the installation's crypto object reports an error.
    void AddAjaxTransitionHashes(platform::XmlDocument& document);
    void AddAjaxTransitionHash(const platform::RegExp& pattern, Crypto* crypto, const platform::XmlNodePtr& element,
                               std::string_view attributeName);

    // ---- link, hover and sub-query parameter templates (QueryOutputPageLinkParams.cpp)
    // "Get<kind>Params" (kind "Link" or "Hover") from the template's parameter rows: per owning field one xsl:when
    // of $FieldId writing its chosen parameters, each followed by "&"; the rest fall to GetDefaultLinkParams. The
    // caller inserts it.
    platform::XmlNodePtr GetParamsTemplate(platform::XmlDocument& stylesheet, std::string_view kind);
    // "GetSubQueryParams" by $InstanceId from the rows (one template, a second call adding to it), and an attribute
    // `prefix` + instance id calling it first in the stylesheet's Record xsl:element; nothing for no rows.
    void AddSubQueryParamsTemplate(platform::Recordset* rs, platform::XmlDocument& stylesheet,
                                   std::string_view attributePrefix);
    void AddParamsWhen(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& choose, long ownerId,
                       std::string_view plainList, std::string_view restrictedList, std::string_view implicitList,
                       bool isFormLink, bool hasFieldParams, std::string_view variableName);
    // 1 (user id) for the user-id kinds 3, 5, 8, 11 and 14, else 0 (record id).
    static long GetImpParamType(long kind);

    // ---- the SQL parts of a table group (QueryOutputPageParts.cpp)
    void BuildQueryParts(long groupIndex, bool criteriaFlag);
    static bool HasQueryField(QueryTblGrpFldDetail& detail, long queryFieldId);
    static std::shared_ptr<FormTemplateField> GetQueryField(QueryTblGrpFldDetail& detail, long queryFieldId);
    // Every value of the parameter in an "&"-separated parameter text, as a clean comma list of whole numbers.
    static std::string GetParamIdList(std::string_view paramName, std::string_view paramText);
    void AddCriteriaSql(std::string_view condition);
    void ClearQueryParts();
    void AddExternalLookup(long queryTableId, long featureId);
    std::shared_ptr<ExternalLookup> GetExternalLookup(long queryTableId);
    void RunExternalLookups();
    // One condition on the column for the values a parameter text gives (operator "="); "" when none.
    std::string BuildFieldConditionSql(std::string_view columnSql, long primitiveType, std::string_view paramPattern);
    static bool IsTotalFunction(std::string_view total);
    // The condition of a record-link column on "<form id>:<record ids>" items (QueryOutputPageFormLink.cpp):
    // Utilities.CombineConditions over the column's primitive type, table alias and source field.
    std::string GetFormLinkCriteriaSql(FormTemplateField& column, std::string_view op,
                                       const std::vector<std::string>& items, bool allOf = false);
    // The item "field_<id>_src" of the first record's values when the id text is a whole number above 0 and there
    // are values; else the default text.
    static std::string GetFirstRecordSrcValue(platform::Dictionary* values, std::string_view queryFieldId,
                                              std::string_view defaultText);

    // ---- source tables and joins (QueryOutputPageFrom.cpp)
    std::string GetFromSql(long tableGroupId);
    // The walk over the group's tables and joins as GetFromSql read them (one statement a group).
    std::string GetTableChainSql(long tableGroupId, std::string& usedTables);
    std::string GetJoinedTablesSql(long currentTableId, std::string& usedTables);
    std::string GetSrcTableName(long queryTableId, long srcId, long type);
    std::string GetJoinColumnSql(long queryTableId, long srcId, long type, long fieldId, long fieldSubType);
    std::string AddSrcTableRestrictions(long queryTableId, long type, long srcId, std::string_view tableName);
    static std::string GetGroupJoinUserSql(std::string_view alias, long joinId);

    // ---- conditions, link restrictions and placement criteria (QueryOutputPageConditions.cpp)
    std::string GetRecordLinkInfoSql(long tableGroupId, FormTemplateField& column);
    void AddRecordLinkRestriction(QueryTblGrpFldDetail& detail, long groupIndex);
    std::string GetExtraConditionsSql(QueryTblGrpFldDetail& detail);
    std::string GetConditionGroupSql(QueryTblGrpFldDetail& detail, const QueryConditionGroup& group);
    std::string BuildFilterJoins(std::string_view startColumn, long formFieldId, long queryFieldId, long lastLevel,
                                 std::string& lastColumn);
    std::string GetRecordIdParamCondition(std::string_view column, long formId, std::string_view paramText,
                                          std::string_view op);
    std::string GetParamIdListCondition(std::string_view column, std::string_view paramName, std::string_view paramText,
                                        std::string_view op);
    void LoadInstanceCriteriaFields(QueryTblGrpFldDetail& detail, bool criteriaFlag);
    std::string AddInstanceFieldCriteria(QueryTblGrpFldDetail& detail, platform::Recordset& row, bool criteriaFlag);
    // The value normalised for SQL by primitive type; false (and "") when it is refused.
    bool ValidateCriteriaValue(std::string_view value, long primitiveType, std::string& normalised);

    // ---- query by example from the request (QueryOutputPageQbE.cpp)
    // The condition the request's "Field_<id>" values put on the column ("" when they say nothing about it); a date
    // column without values may take the range of "Field_<id>start" and "Field_<id>finish". Extends the
    // query-by-example string when criteria go to links.
    std::string GetQbEFieldSql(FormTemplateField& column, std::string_view displayExpression);
    // One criterion per request parameter named paramName or paramName_<embed id> that has accepted values: the
    // posted form of a POST, else the query string; nothing outside a web request. primitiveType 0: the column's.
    std::vector<QbERequestCriteria> GetQbERequestCriteriaColl(FormTemplateField& column, std::string_view paramName,
                                                              long primitiveType);
    std::vector<std::string> GetQbERequestValues(const platform::asp::RequestCollection& collection,
                                                 FormTemplateField& column, std::string_view key, long primitiveType);
    // The embed id of the column's search-form embed (major 17) in the template text; 0 when none or plain.
    long GetQbEFieldEmbedId(long queryFieldId);
    // Operator, upper case and blank removal of a text criterion from the embed's properties 3, 1 and 2.
    void ApplyQbEEmbedSettings(long embedId, QbERequestCriteria& criterion);
    void AddQbEExternalLookupParams(FormTemplateField& column, std::string_view op,
                                    const std::vector<std::string>& values);
    // The template's text of sub-feature 2, read once and kept until ShutDown.
    std::shared_ptr<Text> GetTemplateText();
    // The visitor's order ids from the signed "<site id>-<n>-orderid" cookies, comma-joined; "" outside a web
    // request. An unsigned or altered cookie counts for nothing.
    std::string GetCookieOrderIdList();
    // The "<form id>:<record ids>" items of "<form id>_<record id>" values (comma list); others are dropped.
    std::vector<std::string> GetRecordLinkIdArr(FormTemplateField& column, std::string_view valueList);
    // Utilities.BuildSqlCondition on the column's source for validated values ("" for none).
    std::string GetFieldCriteriaSql(FormTemplateField& column, std::string_view op,
                                    const std::vector<std::string>& values);

    // Raises error 5 naming the template and the table or field when the name is no plain SQL identifier.
    void CheckIdentifier(std::string_view name, std::string_view what) const;

protected:
    // ---- state, in the order the page keeps it
    long templateId_ = 0;
    bool returnNoRecords_ = false;
    std::shared_ptr<NamedCollection<QueryTblGrpFldDetail>> fieldGroupDetails_;
    std::vector<std::array<std::string, 8>> queryParts_;
    // working texts of the parts builder; the ORDER BY text is shared by all groups
    std::string select_, from_, where_, groupBy_, initialRecord_, orderBy_;
    bool partsBuilt_ = false;
    bool totalCounted_ = false;
    long totalRecords_ = 0;
    long pageSize_ = 10;
    long startPoint_ = 0;
    long instanceId_ = 0;
    long instanceType_ = -1;
    long recordsToReturn_ = 0;
    long firstRecordToReturn_ = 1;
    long searchView_ = 0;
    std::shared_ptr<wq::SearchString> searchString_;
    platform::Date searchStartDate_;
    platform::Date searchFinishDate_;
    // search settings of the search view
    long searchTargetDateFieldId_ = 0;
    std::vector<long> searchTargetFieldIds_;
    std::vector<double> searchMatchSettings_;
    long searchMatchMode_ = 0;
    bool searchViewLoaded_ = false;
    bool isQbEView_ = false;
    std::string qbeString_;
    bool addCriteriaToLinks_ = false;
    std::shared_ptr<Text> text_;
    std::string parameterString_;
    bool applyParameterString_ = false;
    bool findInitialPage_ = false;
    bool applyInitialParameterString_ = false;
    bool builderFlag_ = true;
    bool hasInitialRecordCondition_ = false;
    std::string cookieString_;
    std::string cookieUpdate_;
    bool showTotals_ = false;
    bool showGrandTotals_ = false;
    bool showTitles_ = false;
    std::shared_ptr<QueryConditionGroup> extraConditions_;
    std::vector<long> requiredFieldIds_;
    // the last element is the free slot the next AddSortOverride fills
    std::vector<long> sortOverrideFieldIds_;
    std::vector<bool> sortOverrideAscending_;
    long categoryFieldId_ = 0;
    long categoryState_ = 0;
    long categoryFilterLevels_ = 100;
    bool returnEmptyCats_ = false;
    std::string emptyCatSelect_, emptyCatFrom_, emptyCatOrderBy_, emptyCatGroupBy_;
    std::string implicitParamList_;
    std::string embedCallstack_;
    bool userGroupAsName_ = true;
    bool isAjaxBroadcaster_ = false;
    std::string ajaxParams_;
    long recordLinkValueFieldId_ = 0;
    long recordLinkTextFieldId_ = 0;
    bool recordLinkSet_ = false;
    long linkSrcFormId_ = 0;
    long linkSrcFormFieldId_ = 0;
    long linkSrcRecordId_ = 0;
    bool linkIsMulti_ = false;
    // pending external lookups by "qt<query table id>", in the order of registration
    std::shared_ptr<std::vector<std::pair<std::string, std::shared_ptr<ExternalLookup>>>> externalLookups_;
    bool restrictionFlag_ = false;
    bool fullyQualifyUrls_ = false;
    std::string textIds_;
    bool cacheRequiresCookies_ = false;
    bool cacheRequiresParams_ = false;
    bool cacheRequiresUserId_ = false;
    bool cacheRequiresAssociateId_ = false;
    Common::MonthNames monthNames_;
    Common::DayNames dayNames_;
    bool calendarNamesLoaded_ = false;
    unsigned calendarKindsLoaded_ = 0; // Common::DateFormat's bits

private:
    // Utilities.BuildSqlCondition on the column SQL for values already checked: a number column's values (kind
    // DataFeedLongPrimitive) as one comma list, each other value on its own.
    std::string ValuesSqlCondition(const std::string& columnSql, long kind, std::string_view op,
                                   const std::vector<std::string>& values, std::string_view applyTo);
    // The rows and embed properties the stylesheet additions read (by a name of the read, and by embed id), kept
    // from the key to the build of one GetCompiledQueryXsl while keepXslReads_ holds; read afresh otherwise.
    bool keepXslReads_ = false;
    std::map<std::string, std::shared_ptr<platform::Recordset>> xslRows_;
    std::map<long, std::shared_ptr<platform::Dictionary>> xslEmbedProperties_;
    std::shared_ptr<platform::Recordset> XslRows(const std::string& name,
                                                 const std::function<std::shared_ptr<platform::Recordset>()>& read);
    std::shared_ptr<platform::Dictionary> XslEmbedProperties(FormTemplateField& column, long embedId);
    // The embed rows of each of the page's texts, read by both the additions and their key.
    std::vector<std::shared_ptr<platform::Recordset>> GetTextEmbedRows();
    // The sub-query parameter rows of the texts, the e-mail target and the child queries that apply, each with the
    // attribute prefix of its calls.
    std::vector<std::pair<std::shared_ptr<platform::Recordset>, const char*>> GetSubQueryParamRows();
    // The source tables and joins of the group GetFromSql walks (QueryOutputPageFrom.cpp).
    struct GroupSources;
    std::shared_ptr<const GroupSources> groupSources_;
    // What the column loop of GetRecordsDom reads of a column: once a document, not once a record.
    struct RecordColumn;
    bool expandedToRead_ = false; // the next GetExpandedDom3 is GetExpandedDomToRead's
    // One Field of the record document's row (the column loop of GetRecordsDom); adds the column's link parameter
    // to the record's parameter string when it carries one.
    void AddRecordField(const RecordNode& record, RecordColumn& column, platform::Recordset& rs,
                        const Utilities& utilities, const platform::RegExp& recordParams, std::string& parameterString);
    // The link (hover) attributes of a column whose link type is not 1, which reads nothing of the row: made once
    // a document, written on each record as AddLinkAttributes (AddHoverAttributes) writes them. Nothing for type 1.
    struct FixedLink;
    std::optional<FixedLink> GetFixedLink(FormTemplateField& column, bool hover);
    void AddFixedLink(const FixedLink& link, const RecordNode& field, bool hover);
    // The link (hover) attributes of the column for the row (nullptr: none, as for a category).
    FixedLink GetLink(FormTemplateField& column, bool hover, platform::Recordset* rs);
    // The record document of GetRecordsDom: built into the light tree, whose document is then the tree's (nullptr
    // returned), unless a column or the category mode needs the DOM while building (the DOM returned).
    platform::XmlDocumentPtr BuildRecordDocument(std::string_view unformattedFieldIds, long formatMode,
                                                 platform::LightTree& tree);
    // Category mode: the records of the page's categories counted into their level-0 Total, and the category
    // column's link written into every record.
    void MergePageCategories(const platform::XmlNodePtr& records, std::string_view categoryList);
    // The category step of the category field's "formlink" column: display expression, lookup join, conditions and
    // the empty-category parts.
    void BuildCategoryParts(FormTemplateField& column, const std::string& raw, std::string& qbeCondition,
                            std::string& display, std::string& join, long groupIndex);
    std::string DatePartGrouping(FormTemplateField& column, const std::string& raw);
    // The values of a criteria field row by its value type, validated for the primitive type ("" entries dropped).
    std::vector<std::string> CriteriaValues(FormTemplateField& column, platform::Recordset& row, long valueType,
                                            const std::string& value);
    std::string CookieValue(long queryFieldId);
    std::string TemplateName() const;
};

} // namespace wq
