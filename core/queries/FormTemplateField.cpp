// An output column's lazy load, its settings and derived types, its target query and record-link texts.
#include "core/queries/FormTemplateField.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "core/texts/RegularExpressions.h"
#include "platform/ado/FieldReader.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

#include <charconv>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

namespace {

// Holds one output column, filled either on first use from its ids or at once from a record set or
// a ready row. ReadRow turns the database row into plain values, and ApplyVisit then adds what
// depends on the visit or on other features, so the two run in that order on all three ways in.
// The generated getters call Load first, which does its work once. Target query, regular
// expression and format dictionary are fetched when asked for, and record-link values are resolved
// to display text through the target query or the target form.
constexpr long kFormComponent = 900;

// The columns LoadFromRs reads, found once per kept read of the definition rows (Fields::Positions) instead of once
// per column and field.
constexpr std::string_view kColumns[] = {
    "formtemplatefieldid",
    "featureid",
    "title",
    "querytableid",
    "querytabletype",
    "querytablesrcid",
    "srcfieldid",
    "subtype",
    "proxyfieldid",
    "outputtype",
    "formatstring",
    "regexid",
    "sort",
    "total",
    "groupby",
    "grandtotal",
    "showfield",
    "sequence",
    "linktype",
    "linktarget",
    "linkformtemplatefieldid",
    "linktitlequeryfieldid",
    "linkrel",
    "newwindow",
    "addalllinkparams",
    "hovertype",
    "hoverqueryfieldid",
    "hovertarget",
    "hovernewwin",
    "hoverallparams",
    "charreplacement",
    "replacedotandq",
    "srcfieldcomponentid",
    "srcfieldfeatureid",
    "datafeeddatatype",
    "datafeedfieldtype",
    "formfieldtype",
    "validparam",
    "targetformfeatureid",
    "targetformquantityfieldid",
    "multiplesaleviewoption",
    "storesecurely",
    "directurlfeatureid",
    "urlencode",
    "directurlprefix",
    "targetqueryfeatureid",
    "targetqueryvaluefieldid",
    "targetquerytextfieldid",
    "backuptitle",
    "prefix",
    "prefixlen",
    "suffix",
    "suffixlen",
};

// A column's place in kColumns; a name missing there does not compile.
consteval std::size_t Col(std::string_view name) {
    // Evaluated at compile time, so a lookup by name costs nothing while rows are read.
    return platform::FieldPlace(kColumns, name);
}

// The fields of kColumns at the current row of a record set, with the conversions LoadFromRs uses.
class ColumnReader : public platform::FieldReader {
public:
    // The base gets the same kColumns that Col searches; the places Col returns are valid for this
    // list only.
    explicit ColumnReader(platform::Recordset& rs) : FieldReader(rs, kColumns) {}
    long Long(std::size_t column) {
        const platform::Variant& value = (*this)[column].Value();
        // NULL reads as 0, so a missing id and a stored 0 look alike to the callers.
        return value.IsNull() ? 0 : platform::CLng(value);
    }
    // Any number other than 0 counts as true, and NULL as false.
    bool Flag(std::size_t column) { return Long(column) != 0; }
    std::string Text(std::size_t column) { return Common::GetFieldStr((*this)[column]); }
};

// A run of decimal digits as a whole number above 0 within 32 bits; nothing otherwise.
std::optional<long> PositiveNumber(std::string_view digits) {
    // Signs, spaces and an empty text are refused. Ten digits is the length of 2147483647 and
    // keeps the parse well within 64 bits; leading zeros count towards that length.
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    long long value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Ten digits can still be too large: 2147483648 is refused here, and so is 0.
    if (value < 1 || value > 2147483647LL) {
        return std::nullopt;
    }
    return static_cast<long>(value);
}

} // namespace

FormTemplateField::~FormTemplateField() {
    // Covers a column that is destroyed while it still holds its target query.
    if (targetQuery_) {
        targetQuery_->ShutDown();
    }
}

void FormTemplateField::ShutDown() {
    // The column's own objects are let go before the base class shuts down.
    ShutDownAndRelease(targetQuery_);
    ReleaseQOPHlpr();
    regEx_.reset();
    formatDict_.reset();
    Manager::ShutDown();
}

ServicePtr<IUtility> FormTemplateField::Util() {
    return Utility();
}

void FormTemplateField::Configure(IUtility* utility, long queryFieldId, long tableGroupId) {
    // Stores the ids without reading anything; the first getter triggers Load, so configuring a
    // column that is never used costs no query.
    Manager::Configure(utility);
    queryFieldId_ = queryFieldId;
    tableGroupId_ = tableGroupId;
}

void FormTemplateField::ConfigureFromRs(IUtility* utility, platform::Recordset& rs) {
    Manager::Configure(utility);
    // The id must be taken from the row before LoadFromRs, which restores queryFieldId_ after
    // overwriting the other values. The record set is neither moved nor closed, so both remain the
    // caller's task.
    queryFieldId_ = ColumnReader(rs).Long(Col("formtemplatefieldid"));
    LoadFromRs(rs);
    loaded_ = true;
}

void FormTemplateField::ConfigureFromRow(IUtility* utility, const FormTemplateFieldRow& row) {
    Manager::Configure(utility);
    // Copies the row part alone. As ApplyVisit then works on this copy, one row from ReadRow can
    // serve several columns and visits.
    static_cast<FormTemplateFieldRow&>(*this) = row;
    ApplyVisit(*Util());
    loaded_ = true;
}

void FormTemplateField::Load() {
    if (loaded_) {
        return;
    }
    // Marked first: a column is loaded (or looked for) once, also when the read fails.
    loaded_ = true;
    // Without an id there is nothing to look up, and the getters return the defaults.
    if (queryFieldId_ <= 0) {
        return;
    }
    // A table group selects the query that looks the field up within that group; group 0 uses the
    // lookup by field id alone.
    auto templates = Util()->Features()->FormTemplates();
    auto rs = tableGroupId_ != 0 ? templates->GetFieldWithSrcRs(tableGroupId_, queryFieldId_)
                                 : templates->GetFirstDetailFieldRs(queryFieldId_);
    if (rs && !rs->Eof()) {
        LoadFromRs(*rs);
    } else {
        // An id of 0 after loading tells callers of QueryFieldId that the column was not found.
        queryFieldId_ = 0;
    }
    if (rs) {
        rs->Close();
    }
}

void FormTemplateField::LoadFromRs(platform::Recordset& rs) {
    auto utility = Util();
    // The assignment below overwrites the id with the one in the row, so the configured id is
    // saved and put back.
    const long queryFieldId = queryFieldId_;
    // Assigns through the base type, which replaces the stored settings and leaves the other
    // members, such as the target query, untouched.
    static_cast<FormTemplateFieldRow&>(*this) = ReadRow(rs, *utility->GetVisit()->Utilities());
    queryFieldId_ = queryFieldId;
    ApplyVisit(*utility);
}

FormTemplateFieldRow FormTemplateField::ReadRow(platform::Recordset& rs, const Utilities& utilities) {
    // Works from the row and the utilities alone and sets no member of this column, which is what
    // lets the result be kept and handed to ConfigureFromRow later.
    ColumnReader row(rs);
    FormTemplateFieldRow r;
    r.queryFieldId_ = row.Long(Col("formtemplatefieldid"));
    r.featureId_ = row.Long(Col("featureid"));
    r.title_ = row.Text(Col("title"));
    r.queryTableId_ = row.Long(Col("querytableid"));
    r.queryTableType_ = row.Long(Col("querytabletype"));
    r.queryTableSrcId_ = row.Long(Col("querytablesrcid"));
    r.srcFieldId_ = row.Long(Col("srcfieldid"));
    r.subType_ = row.Long(Col("subtype"));
    r.proxyFieldId_ = row.Long(Col("proxyfieldid"));
    r.storedOutputType_ = row.Long(Col("outputtype"));
    r.formatString_ = row.Text(Col("formatstring"));
    r.regExId_ = row.Long(Col("regexid"));
    r.sort_ = row.Text(Col("sort"));
    r.total_ = row.Text(Col("total"));
    r.groupBy_ = row.Text(Col("groupby"));
    r.grandTotal_ = row.Text(Col("grandtotal"));
    r.show_ = row.Flag(Col("showfield"));
    r.sequence_ = row.Long(Col("sequence"));
    r.linkType_ = row.Long(Col("linktype"));
    r.linkTarget_ = row.Text(Col("linktarget"));
    r.linkQueryFieldId_ = row.Long(Col("linkformtemplatefieldid"));
    r.linkTitleQueryFieldId_ = row.Long(Col("linktitlequeryfieldid"));
    r.linkRel_ = row.Text(Col("linkrel"));
    r.newWindow_ = row.Flag(Col("newwindow"));
    r.addAllLinkParams_ = row.Flag(Col("addalllinkparams"));
    r.hoverType_ = row.Long(Col("hovertype"));
    r.hoverQueryFieldId_ = row.Long(Col("hoverqueryfieldid"));
    r.hoverTarget_ = row.Text(Col("hovertarget"));
    r.hoverNewWin_ = row.Flag(Col("hovernewwin"));
    r.hoverAllParams_ = row.Flag(Col("hoverallparams"));
    // Prefix and suffix are read together with their length columns, unlike the other texts. A %D
    // in the prefix stays in place here, since its replacement depends on the visit.
    r.prefix_ = utilities.GetFixedLenFieldStr(row[Col("prefix")], row[Col("prefixlen")]);
    r.suffix_ = utilities.GetFixedLenFieldStr(row[Col("suffix")], row[Col("suffixlen")]);
    r.charReplacement_ = row.Text(Col("charreplacement"));
    r.replaceDotAndQ_ = row.Flag(Col("replacedotandq"));
    r.srcFieldComponentId_ = row.Long(Col("srcfieldcomponentid"));
    r.srcFieldFeatureId_ = row.Long(Col("srcfieldfeatureid"));
    r.dataFeedDataType_ = row.Long(Col("datafeeddatatype"));
    r.dataFeedFieldType_ = row.Long(Col("datafeedfieldtype"));

    // Stays in force for tables and link fields not handled below, whose formDataType_ then also
    // remains as it was initialised.
    r.primitiveType_ = DataFeedUnknownPrimitive;
    switch (r.queryTableType_) {
    case QuerySrcTableTypeDataFeed: // the feeds' types: ApplyVisit
        break;
    case QuerySrcTableTypeFormLink:
        // The fields of a form link are a fixed set without a form field behind them, so their
        // types follow from the field number.
        switch (r.srcFieldId_) {
        case FormLinkFieldSrcRecordId:
        case FormLinkFieldObjRecordId:
        case FormLinkFieldSequence:
            r.formDataType_ = "integer";
            r.primitiveType_ = DataFeedLongPrimitive;
            break;
        case FormLinkFieldProductLinkPrice:
            r.formDataType_ = "currency";
            r.primitiveType_ = DataFeedCurrencyPrimitive;
            break;
        case FormLinkFieldProductLinkDefault:
            r.formDataType_ = "boolean";
            r.primitiveType_ = DataFeedBooleanPrimitive;
            break;
        default:
            break;
        }
        break;
    case QuerySrcTableTypeForm:
        // The field type is read for form columns only, so FormFieldType stays at its default for
        // other tables. The subtype takes part in the data type, because a sub-column can differ
        // from its field.
        r.formFieldType_ = row.Text(Col("formfieldtype"));
        r.formDataType_ = wqForms::GetSubColumnType(r.formFieldType_, r.subType_);
        r.primitiveType_ = wqForms::GetFieldDataType(r.formDataType_);
        break;
    default:
        break;
    }

    // Kept as a number; IsValidParam turns it into a yes or no.
    r.validParam_ = row.Long(Col("validparam"));
    r.srcFieldTargetFormFeatureId_ = row.Long(Col("targetformfeatureid"));
    r.srcFieldTargetFormQuantityFieldId_ = row.Long(Col("targetformquantityfieldid"));
    r.srcFieldMultipleSaleViewOption_ = row.Flag(Col("multiplesaleviewoption"));
    r.storeSecurely_ = row.Flag(Col("storesecurely"));
    // A direct URL is recognised by the presence of a feature id above 0 in the column, not by a
    // flag of its own.
    r.isDirectURL_ = row.Long(Col("directurlfeatureid")) > 0;
    r.urlEncode_ = row.Flag(Col("urlencode"));
    r.directURLPrefix_ = row.Text(Col("directurlprefix"));
    r.srcFieldTargetQueryFeatureId_ = row.Long(Col("targetqueryfeatureid"));
    r.srcFieldTargetQueryValueFieldId_ = row.Long(Col("targetqueryvaluefieldid"));
    r.srcFieldTargetQueryTextFieldId_ = row.Long(Col("targetquerytextfieldid"));

    // A column without a title borrows the backup title, with an ending for file sub-columns:
    // Photo becomes Photo.size or Photo.type. A title of its own is used unchanged, without an
    // ending.
    if (r.title_.empty()) {
        r.bestTitle_ = row.Text(Col("backuptitle"));
        if (r.subType_ == QuerySrcFieldSubType_FileSize) {
            r.bestTitle_ += ".size";
        } else if (r.subType_ == QuerySrcFieldSubType_FileType) {
            r.bestTitle_ += ".type";
        }
    } else {
        r.bestTitle_ = r.title_;
    }
    return r;
}

void FormTemplateField::ApplyVisit(IUtility& utility) {
    // The domain is fetched only if the prefix needs it.
    if (prefix_.find("%D") != std::string::npos) {
        const std::string domain = utility.GetVisit()->GetDefaultDomainPortAndProtocol();
        std::string replaced;
        // Builds a new text instead of replacing in place, so an inserted domain is not searched
        // again. For %D/a%D the loop adds the domain, then /a and the domain, and ends with an
        // empty rest.
        for (std::size_t at = 0;;) {
            const std::size_t found = prefix_.find("%D", at);
            replaced += prefix_.substr(at, found == std::string::npos ? std::string::npos : found - at);
            if (found == std::string::npos) {
                break;
            }
            replaced += domain;
            // Steps over the two characters of the placeholder.
            at = found + 2;
        }
        prefix_ = replaced;
    }
    // The types of feed columns come from the feeds service, which ReadRow has no access to; it
    // leaves them open for this step.
    if (queryTableType_ == QuerySrcTableTypeDataFeed) {
        auto feeds = utility.Features()->DataFeeds();
        formDataType_ = feeds->ConvertDataFeedDataType(dataFeedDataType_);
        primitiveType_ = feeds->GetPrimitiveType(dataFeedDataType_);
    }
    // The replacement settings belong to the form field, so they are looked up just for direct
    // URLs whose source is a form. If the field is not found, the settings keep their present
    // values.
    if (isDirectURL_ && srcFieldComponentId_ == kFormComponent) {
        auto field = utility.Features()->Forms()->GetField2(srcFieldId_);
        if (field) {
            directURLReplacementChar_ = field->DirectURLReplacementChar();
            directURLReplaceDotAndQ_ = field->DirectURLReplaceDotAndQ();
        }
    }
}

// Defines a getter that loads the column before it answers. The last argument may be an expression
// as well as a member, as in IsValidParam and IsFormLink; it is evaluated after Load, so it sees
// the loaded values.
#define WQ_COLUMN_GETTER(Type, Name, member)                                                                           \
    Type FormTemplateField::Name() {                                                                                   \
        Load();                                                                                                        \
        return member;                                                                                                 \
    }

WQ_COLUMN_GETTER(long, FeatureId, featureId_)
WQ_COLUMN_GETTER(long, QueryFieldId, queryFieldId_)
WQ_COLUMN_GETTER(long, queryTableId, queryTableId_)
WQ_COLUMN_GETTER(long, QueryTableSrcId, queryTableSrcId_)
WQ_COLUMN_GETTER(long, QueryTableType, queryTableType_)
WQ_COLUMN_GETTER(long, srcFieldId, srcFieldId_)
WQ_COLUMN_GETTER(long, ProxyFieldId, proxyFieldId_)
WQ_COLUMN_GETTER(bool, IsValidParam, validParam_ != 0)
WQ_COLUMN_GETTER(std::string, Title, title_)
WQ_COLUMN_GETTER(std::string, FormatString, formatString_)
WQ_COLUMN_GETTER(std::string, Sort, sort_)
WQ_COLUMN_GETTER(std::string, Total, total_)
WQ_COLUMN_GETTER(std::string, GroupBy, groupBy_)
WQ_COLUMN_GETTER(std::string, GrandTotal, grandTotal_)
WQ_COLUMN_GETTER(bool, Show, show_)
WQ_COLUMN_GETTER(long, Sequence, sequence_)
WQ_COLUMN_GETTER(std::string, BestTitle, bestTitle_)
WQ_COLUMN_GETTER(long, LinkType, linkType_)
WQ_COLUMN_GETTER(long, LinkQueryFieldId, linkQueryFieldId_)
WQ_COLUMN_GETTER(long, LinkTitleQueryFieldId, linkTitleQueryFieldId_)
WQ_COLUMN_GETTER(std::string, LinkTarget, linkTarget_)
WQ_COLUMN_GETTER(bool, NewWindow, newWindow_)
WQ_COLUMN_GETTER(bool, AddAllLinkParams, addAllLinkParams_)
WQ_COLUMN_GETTER(long, HoverType, hoverType_)
WQ_COLUMN_GETTER(long, HoverQueryFieldId, hoverQueryFieldId_)
WQ_COLUMN_GETTER(std::string, HoverTarget, hoverTarget_)
WQ_COLUMN_GETTER(bool, HoverNewWin, hoverNewWin_)
WQ_COLUMN_GETTER(bool, HoverAllParams, hoverAllParams_)
WQ_COLUMN_GETTER(std::string, Prefix, prefix_)
WQ_COLUMN_GETTER(std::string, Suffix, suffix_)
WQ_COLUMN_GETTER(long, SrcFieldComponentId, srcFieldComponentId_)
WQ_COLUMN_GETTER(long, SrcFieldFeatureid, srcFieldFeatureId_)
WQ_COLUMN_GETTER(std::string, FormDataType, formDataType_)
WQ_COLUMN_GETTER(long, PrimitiveType, primitiveType_)
WQ_COLUMN_GETTER(bool, IsFormLink,
                 formDataType_ == "formlink" || formDataType_ == "multiformlink" || formDataType_ == "productfamily")
WQ_COLUMN_GETTER(bool, IsDirectURL, isDirectURL_)
WQ_COLUMN_GETTER(std::string, DirectURLPrefix, directURLPrefix_)
WQ_COLUMN_GETTER(long, SrcFieldTargetFormFeatureId, srcFieldTargetFormFeatureId_)
WQ_COLUMN_GETTER(long, SrcFieldTargetQueryFeatureId, srcFieldTargetQueryFeatureId_)
WQ_COLUMN_GETTER(long, SrcFieldTargetQueryValueFieldId, srcFieldTargetQueryValueFieldId_)
WQ_COLUMN_GETTER(long, SrcFieldTargetQueryTextFieldId, srcFieldTargetQueryTextFieldId_)
WQ_COLUMN_GETTER(bool, SrcFieldMultipleSaleViewOption, srcFieldMultipleSaleViewOption_)
WQ_COLUMN_GETTER(long, StoredOutputType, storedOutputType_)
WQ_COLUMN_GETTER(long, RegExId, regExId_)
WQ_COLUMN_GETTER(std::string, LinkRel, linkRel_)
WQ_COLUMN_GETTER(std::string, CharReplacement, charReplacement_)
WQ_COLUMN_GETTER(bool, ReplaceDotAndQ, replaceDotAndQ_)
WQ_COLUMN_GETTER(bool, UrlEncode, urlEncode_)
WQ_COLUMN_GETTER(long, DataFeedFieldType, dataFeedFieldType_)
WQ_COLUMN_GETTER(long, DataFeedDataType, dataFeedDataType_)
WQ_COLUMN_GETTER(std::string, DirectURLReplacementChar, directURLReplacementChar_)
WQ_COLUMN_GETTER(bool, DirectURLReplaceDotAndQ, directURLReplaceDotAndQ_)
WQ_COLUMN_GETTER(long, SrcFieldTargetFormQuantityFieldId, srcFieldTargetFormQuantityFieldId_)
WQ_COLUMN_GETTER(bool, StoreSecurely, storeSecurely_)
WQ_COLUMN_GETTER(long, SubType, subType_)
WQ_COLUMN_GETTER(std::string, FormFieldType, formFieldType_)
#undef WQ_COLUMN_GETTER

long FormTemplateField::OutputType() const {
    // Being const, this cannot call Load and answers from the data type already present. A text
    // column may be stored as text or image, and any other stored type falls back to text.
    if (formDataType_ == "text") {
        return storedOutputType_ == QueryFieldOutputTypeText || storedOutputType_ == QueryFieldOutputTypeImage
                   ? storedOutputType_
                   : QueryFieldOutputTypeText;
    }
    // For e-mail and image columns the data type decides and the stored output type is not
    // consulted.
    if (formDataType_ == "email") {
        return QueryFieldOutputTypeEmail;
    }
    if (formDataType_ == "image") {
        return QueryFieldOutputTypeImage;
    }
    return QueryFieldOutputTypeDefault;
}

std::shared_ptr<RegularExpression> FormTemplateField::RegEx() {
    Load();
    // The expression is requested from the visit's collection on each call while an id is set;
    // regEx_ holds the latest answer. Without an id the member is returned as it is.
    if (regExId_ > 0) {
        regEx_ = Util()->GetVisit()->RegularExpressions()->GetRegEx(regExId_);
    }
    return regEx_;
}

std::shared_ptr<platform::Dictionary> FormTemplateField::FormatDict() {
    Load();
    // Fetched once and kept until ShutDown. A null answer is not remembered, so the next call asks
    // again.
    if (!formatDict_) {
        formatDict_ = Util()->Features()->FormTemplates()->GetFieldFormatDict(queryFieldId_);
    }
    return formatDict_;
}

std::shared_ptr<QueryOutputPage> FormTemplateField::GetTargetQuery() {
    Load();
    // The page is created on the first request and then reused, so conditions added to it persist
    // between calls. This column shuts it down, which means callers must not do so. Without a
    // target query the result is null.
    if (!targetQuery_ && srcFieldTargetQueryFeatureId_ > 0) {
        targetQuery_ =
            Util()->Features()->FormTemplates()->GetFormTemplate(srcFieldTargetQueryFeatureId_)->GetOutputPage2();
    }
    return targetQuery_;
}

std::optional<std::pair<long, long>> FormTemplateField::ParseRecordLinkValue(std::string_view value) {
    // The value has the form number, an underscore and the record number: 12_345 gives 12 and 345.
    const std::size_t underscore = value.find('_');
    if (underscore == std::string_view::npos) {
        // A lone number names the form only, so no record.
        if (auto form = PositiveNumber(value)) {
            return std::pair<long, long>(*form, 0);
        }
        return std::nullopt;
    }
    auto form = PositiveNumber(value.substr(0, underscore));
    auto record = PositiveNumber(value.substr(underscore + 1));
    // Both halves must be valid, so 12_ and _345 give nothing. In 1_2_3 the second half is 2_3,
    // which is not a number either.
    if (!form || !record) {
        return std::nullopt;
    }
    return std::pair<long, long>(*form, *record);
}

std::string FormTemplateField::GetRecordLinkText(std::string_view value) {
    Load();
    const auto ids = ParseRecordLinkValue(value);
    if (!ids) {
        return {};
    }
    const auto [form, record] = *ids;
    // A value that names just a form arrives with record 0 and has no text to show.
    if (form < 1 || record < 1) {
        return {};
    }
    // The target query is used only if no target form is set; when both are present, the form
    // wins.
    if (srcFieldTargetFormFeatureId_ < 1 && srcFieldTargetQueryFeatureId_ > 0) {
        // The text field of the linked record as the target query shows it.
        auto page = GetTargetQuery();
        if (!page) {
            return {};
        }
        // The page is shared by successive calls, so the criteria of the previous value must go
        // first, or they would still restrict this search.
        page->ResetExtraConditions();
        page->AddFormRecordIdCriteria(srcFieldTargetQueryValueFieldId_,
                                      std::to_string(form) + ":" + std::to_string(record) + ";");
        auto dom = page->GetExpandedDom3(0, "");
        // Takes the text field from the first matching record. No document or no such field gives
        // an empty text.
        auto node = dom ? dom->selectSingleNode("FormTemplate/Records/Record/Field[@FieldId='" +
                                                std::to_string(srcFieldTargetQueryTextFieldId_) + "']")
                        : nullptr;
        return node ? node->text() : std::string();
    }
    // A value of another form names no record of the target.
    if (form != srcFieldTargetFormFeatureId_) {
        return {};
    }
    // The form has been checked by now, so the record number is enough.
    return GetRecordNavigationText(record);
}

std::string FormTemplateField::GetRecordNavigationText(long recordId) {
    Load();
    // Can be called directly with a record id, so it loads the column and checks both ids itself.
    if (srcFieldTargetFormFeatureId_ < 1 || recordId < 1) {
        return {};
    }
    // The service takes a list of record ids as text; here the list has a single entry, so only
    // the first row is read.
    auto rs = Util()->Features()->Forms()->GetNavigationFieldRsByRecordIds(srcFieldTargetFormFeatureId_,
                                                                           std::to_string(recordId));
    // A record that is not found gives an empty text, the same as an empty navigation field.
    return rs && !rs->Eof() ? Common::GetFieldStr(rs->Fields()["navigationfield"]) : std::string();
}

} // namespace wq
