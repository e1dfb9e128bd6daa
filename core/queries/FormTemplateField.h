#pragma once
// One output column of a form template (query) in one table group, as the query engine reads it: the
// formtemplatefield row with the source that feeds it there (query table, source field, sub-type), its sort, total,
// link, hover, prefix and suffix settings, and the data and primitive types derived from the source field.
//
// A column is read-only: nothing here writes the database. It is loaded once, on the first read of any member (or at
// once by ConfigureFromRs); a column whose row is missing stays loaded with QueryFieldId 0 and empty settings. A
// column configured with query field id 0 never touches the database.
//
// At its end (ShutDown) the column shuts down the page of its target query, when it holds one, and drops its
// references.
//
// The virtual members are the ones other subsystems read through their test doubles.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq {

namespace platform {
class Recordset;
class Dictionary;
} // namespace platform

class QueryFld_QOPHlpr;
class QueryOutputPage;
class RegularExpression;
class Utilities;

// What a row of GetFieldWithSrcRs says of an output column by itself (FormTemplateField::ReadRow): every setting as
// stored, with what follows from the row alone (a form source's types, the best title). What depends on the visit
// is not in it: the prefix keeps its "%D", a data feed's types and a direct URL's form-field settings are empty.
// FormTemplateField adds those when it is made from one (ConfigureFromRow).
struct FormTemplateFieldRow {
    long featureId_ = 0;
    long queryFieldId_ = 0;
    long queryTableId_ = 0;
    long queryTableSrcId_ = 0;
    long queryTableType_ = 0;
    long srcFieldId_ = 0;
    long subType_ = 0;
    long proxyFieldId_ = 0;
    std::string title_;
    long storedOutputType_ = 0;
    std::string formatString_;
    long regExId_ = 0;
    std::string sort_, total_, groupBy_, grandTotal_;
    bool show_ = false;
    long sequence_ = 0;
    long linkType_ = 0;
    long linkQueryFieldId_ = 0;
    std::string linkTarget_, linkRel_;
    bool newWindow_ = false;
    bool addAllLinkParams_ = false;
    long linkTitleQueryFieldId_ = 0;
    long hoverType_ = 0;
    long hoverQueryFieldId_ = 0;
    std::string hoverTarget_;
    bool hoverNewWin_ = false;
    bool hoverAllParams_ = false;
    std::string prefix_, suffix_, charReplacement_;
    bool replaceDotAndQ_ = false;
    long validParam_ = 0;
    std::string bestTitle_, formFieldType_, formDataType_;
    long primitiveType_ = 0;
    long dataFeedFieldType_ = 0;
    long dataFeedDataType_ = 0;
    long srcFieldFeatureId_ = 0;
    long srcFieldComponentId_ = 0;
    long srcFieldTargetFormFeatureId_ = 0;
    long srcFieldTargetFormQuantityFieldId_ = 0;
    bool srcFieldMultipleSaleViewOption_ = false;
    bool storeSecurely_ = false;
    bool isDirectURL_ = false;
    std::string directURLPrefix_, directURLReplacementChar_;
    bool directURLReplaceDotAndQ_ = false;
    bool urlEncode_ = false;
    long srcFieldTargetQueryFeatureId_ = 0;
    long srcFieldTargetQueryValueFieldId_ = 0;
    long srcFieldTargetQueryTextFieldId_ = 0;
};

class FormTemplateField : public Manager, private FormTemplateFieldRow {
public:
    ~FormTemplateField() override;

    // ---- configuration (the template service and the engine)
    // Keeps the three; the row is read on first use (table group 0: the first group that feeds the field).
    void Configure(IUtility* utility, long queryFieldId, long tableGroupId);
    // Keeps the utility and reads every setting from the current row of a GetFieldWithSrcRs record set at once.
    void ConfigureFromRs(IUtility* utility, platform::Recordset& rs);
    // The lazy load: GetFieldWithSrcRs (table group, field) or GetFirstDetailFieldRs (field); no row sets
    // QueryFieldId to 0. Tried once.
    void Load();
    // Reads every setting from the current row of `rs`.
    void LoadFromRs(platform::Recordset& rs);
    // What the current row of a GetFieldWithSrcRs record set says by itself: no visit is read.
    static FormTemplateFieldRow ReadRow(platform::Recordset& rs, const Utilities& utilities);
    // Keeps the utility and takes every setting from `row` (of ReadRow) with the visit's part added, as
    // ConfigureFromRs does from the row it was read from.
    void ConfigureFromRow(IUtility* utility, const FormTemplateFieldRow& row);

    // ---- public read-only properties (each loads first)
    long FeatureId();
    virtual long QueryFieldId();
    long TableGroupId() const noexcept { return tableGroupId_; }
    long queryTableId();
    long QueryTableSrcId();
    // A QuerySrcTableTypeEnum value.
    long QueryTableType();
    virtual long srcFieldId();
    long ProxyFieldId();
    // Every table group feeds this output field from the same source.
    bool IsValidParam();
    std::string Title();
    std::string FormatString();
    std::string Sort();
    std::string Total();
    std::string GroupBy();
    std::string GrandTotal();
    virtual bool Show();
    long Sequence();
    // The title, else the source field's prompt (".size" or ".type" behind it for a file sub-column).
    virtual std::string BestTitle();
    long LinkType();
    long LinkQueryFieldId();
    long LinkTitleQueryFieldId();
    std::string LinkTarget();
    bool NewWindow();
    bool AddAllLinkParams();
    long HoverType();
    long HoverQueryFieldId();
    std::string HoverTarget();
    bool HoverNewWin();
    bool HoverAllParams();
    // "%D" in the prefix is the site's default domain with protocol and port (replaced at load).
    std::string Prefix();
    std::string Suffix();
    // A ComponentIdEnum value: 900 for forms, the feed's component for built-in feeds.
    long SrcFieldComponentId();
    long SrcFieldFeatureid();
    // The type word of the column's values ("text", "date", "currency", "integer", "formlink", ...).
    virtual std::string FormDataType();
    // A DataFeedPrimitiveType value.
    virtual long PrimitiveType();
    // FormDataType is "formlink", "multiformlink" or "productfamily".
    bool IsFormLink();
    bool IsDirectURL();
    std::string DirectURLPrefix();
    virtual long SrcFieldTargetFormFeatureId();
    virtual long SrcFieldTargetQueryFeatureId();
    long SrcFieldTargetQueryValueFieldId();
    long SrcFieldTargetQueryTextFieldId();
    virtual bool SrcFieldMultipleSaleViewOption();

    // ---- for the engine
    // The effective output type (QueryFieldOutputTypeEnum) from FormDataType and the stored one; no load.
    long OutputType() const;
    long StoredOutputType();
    // The stored regular expression of RegExId, fetched again on each call while RegExId > 0; else nothing.
    std::shared_ptr<RegularExpression> RegEx();
    long RegExId();
    // formattype -> value of the column's formats, fetched on first call and kept.
    std::shared_ptr<platform::Dictionary> FormatDict();
    std::string LinkRel();
    std::string CharReplacement();
    bool ReplaceDotAndQ();
    bool UrlEncode();
    long DataFeedFieldType();
    long DataFeedDataType();
    std::string DirectURLReplacementChar();
    bool DirectURLReplaceDotAndQ();
    long SrcFieldTargetFormQuantityFieldId();
    bool StoreSecurely();
    // A QueryFieldSrcSubTypeEnum value.
    long SubType();
    // The source form field's type word; "" for other sources.
    std::string FormFieldType();

    // ---- source SQL
    // "t" and the query table id.
    std::string GetSrcTableAlias();
    // The SQL table of the source ("form_<id>", "formlink", a feed's table; "" for none).
    std::string GetSrcTableName();
    // The SQL expression of the column's value, qualified by the table alias or not; "" for an internal source and
    // for an expression that has no form without its alias.
    std::string GetSrcColumnSql(bool includeAlias);
    // FormTemplates.GetSrcFieldSql of the source (with `pattern`: the pattern of its parameter name).
    std::string GetSrcFieldSql(bool pattern);
    // FormTemplates.GetFormSrcFieldSql of the source; "" when it has no such column.
    std::string GetFormSrcFieldSql();

    // ---- target query and record links
    // The output page of the source field's target query, made on first call and kept; nothing when the field has
    // no target query.
    std::shared_ptr<QueryOutputPage> GetTargetQuery();
    // The two ids of a record-link value ("<form>_<record>"; a lone positive whole number gives (n, 0), which names
    // no record); nothing for any other text.
    static std::optional<std::pair<long, long>> ParseRecordLinkValue(std::string_view value);
    // The display text of a record-link value: the target query's text field of the linked record, or the target
    // form's navigation text of it; "" when the value names no record.
    virtual std::string GetRecordLinkText(std::string_view value);
    // The navigation text of a record of the source field's target form; "" when there is none.
    virtual std::string GetRecordNavigationText(long recordId);

    // ---- value formatting (FormTemplateFieldFormat.cpp)
    // The value as the record document shows it, by FormDataType: dates with the page's month and day names,
    // periods in words, numbers and amounts in the numeric form of FormatString, booleans as "Yes" / "No", texts
    // through the regular expression (and for "text" the friendly-URL cleaning and URL encoding); then Prefix and
    // Suffix unless noAffixes. A date, boolean or number value that does not convert raises 13.
    std::string FormatValue(QueryOutputPage& page, std::string_view value, bool noAffixes);
    friend class FieldValueFormat; // FormatValue's steps, read once a column: it reaches the texts' URL cleaning

    // ---- link helper and embeds (FormTemplateFieldLinks.cpp)
    // The column's link helper, made on first call for the page that asks and kept until ShutDown.
    std::shared_ptr<QueryFld_QOPHlpr> GetQOPHlpr(QueryOutputPage& page);
    // The properties of the text embed of the id (property type -> value).
    std::shared_ptr<platform::Dictionary> GetEmbedPropertyDictById(long embedId);

    // ---- criteria kinds and embeds (FormTemplateFieldCriteria.cpp)
    // The QueryInstanceFieldValueTypeEnum values a criterion on the source may take: the feed's or the form type's
    // own list; without one, literal and relative date (0, 7) for a date source; none otherwise.
    std::vector<long> GetCriteriaValueTypes();
    // The same joined by "," ("0,7"); "" for none.
    virtual std::string GetCriteriaValueTypeStr();
    // The QueryInstanceFieldLiteralValueTypeEnum of the source; a date source without one of its own gives 5.
    virtual long GetLiteralValueType();
    // A criterion on a record-link column, or on one whose source has a form column, may be kept in a cookie.
    virtual bool CanSaveInCookie();
    // The properties of the embed the options' "[wqEmbedId<n>]" marker names, with the query-field options behind
    // the marker (read for the column's PrimitiveType) over them: an option replaces a property of its key. Without
    // a marker the options alone.
    std::shared_ptr<platform::Dictionary> GetEmbedPropertyDict(std::string_view embedOptions);

    void ShutDown() override;

private:
    ServicePtr<IUtility> Util();
    void ReleaseQOPHlpr();
    // The settings of the visit: the "%D" of the prefix, a data feed's types, a direct-URL form field's settings.
    void ApplyVisit(IUtility& utility);

    long tableGroupId_ = 0;
    std::shared_ptr<platform::Dictionary> formatDict_;
    std::shared_ptr<RegularExpression> regEx_;
    std::shared_ptr<QueryOutputPage> targetQuery_;
    std::shared_ptr<QueryFld_QOPHlpr> qopHlpr_;
    bool loaded_ = false;
};

} // namespace wq
