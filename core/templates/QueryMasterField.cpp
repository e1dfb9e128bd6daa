// The editor of one output field: its lazy load, setters with their closed lists, its link, hover and format rows,
// and the update of its row.
#include "core/templates/QueryMasterField.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <algorithm>
#include <array>
#include <string>

namespace wq {

namespace {

// These lists serve twice: as the IN list of the delete statements and as the check in WriteParam.
// A type added here can therefore be both written and deleted. The two lists must not overlap,
// because link and hover rows share one table and are told apart only by type.
constexpr std::string_view kLinkTypes = "0,2,3";
constexpr std::string_view kHoverTypes = "6,7,8";
// Search views keep their fields when a field becomes an expression.
constexpr long kSearchViewComponent = 3100;

std::string N(long value) {
    return std::to_string(value);
}

// A null column counts as 0 and is not passed to CLng, so an unset number looks the same as the
// member's cleared state.
long LongOf(platform::Recordset& rs, const char* column) {
    const platform::Variant& value = rs.Fields()[column].Value();
    return value.IsNull() ? 0 : platform::CLng(value);
}

// Tests for non-zero and not for 1, so a flag stored as -1 also reads as true.
bool FlagOf(platform::Recordset& rs, const char* column) {
    return LongOf(rs, column) != 0;
}

std::string TextOf(platform::Recordset& rs, const char* column) {
    return Common::GetFieldStr(rs.Fields()[column]);
}

// The comparison is exact, including case: "ASC" is in the sort list and "asc" is not. The length
// is deduced, so lists of different sizes can be passed.
template <std::size_t n> bool OneOf(std::string_view value, const std::array<std::string_view, n>& list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The empty string is a member here and in the grand totals, which lets an editor clear those two
// settings. The totals have no empty entry, so a total can be replaced but not cleared through its
// setter.
constexpr std::array<std::string_view, 4> kSorts = {"ASC", "DESC", "RAND", ""};
constexpr std::array<std::string_view, 6> kTotals = {"Count", "Sum", "Min", "Max", "Group By", "Expression"};
constexpr std::array<std::string_view, 5> kGrandTotals = {"Sum", "Min", "Max", "Count", ""};

} // namespace

// Query id 0 means that the field is looked up by its own id alone; Load then takes the template
// id from the row.
void QueryMasterField::Configure(IUtility* utility, long queryFieldId) {
    ConfigureWithQuery(utility, 0, queryFieldId);
}

// Only notes the ids; the database is read at the first getter or setter. Since loaded_ is not
// reset here, the ids have to be set before that first access.
void QueryMasterField::ConfigureWithQuery(IUtility* utility, long queryId, long queryFieldId) {
    Manager::Configure(utility);
    queryId_ = queryId;
    queryFieldId_ = queryFieldId;
}

// Reads the row once, on demand, and is called first by the getters, the setters and the methods
// that write. Without a positive field id it does nothing, and the members keep their values.
void QueryMasterField::Load() {
    if (loaded_ || queryFieldId_ <= 0) {
        return;
    }
    std::string sql = "SELECT * FROM formtemplatefield WHERE formtemplatefieldid = " + N(queryFieldId_) + " ";
    // A given template id narrows the search, so a field of another template is treated as not
    // found.
    if (queryId_ > 0) {
        sql += "AND featureid = " + N(queryId_) + " ";
    }
    auto utility = Utility();
    auto rs = utility->SiteDB()->RunQuery(sql + ";");
    // Set before the result is looked at, so a missing row or a failed read is not asked for again
    // on each access.
    loaded_ = true;
    // Clearing the ids is how the other methods learn that there is no row. If field 15 is opened
    // for template 3 but belongs to template 4, both ids become 0 and Update writes nothing.
    if (!rs || rs->Eof()) {
        queryId_ = 0;
        queryFieldId_ = 0;
        return;
    }
    platform::Recordset& r = *rs;
    auto utilities = utility->GetVisit()->Utilities();
    queryId_ = LongOf(r, "featureid");
    title_ = TextOf(r, "title");
    outputType_ = LongOf(r, "outputtype");
    formatString_ = TextOf(r, "formatstring");
    // Kept twice: regExId_ may be changed by its setter, while loadedRegExId_ stays at the stored
    // value so that Update can tell a change.
    regExId_ = loadedRegExId_ = LongOf(r, "regexid");
    sort_ = TextOf(r, "sort");
    total_ = TextOf(r, "total");
    groupBy_ = TextOf(r, "groupby");
    grandTotal_ = TextOf(r, "grandtotal");
    show_ = FlagOf(r, "showfield");
    sequence_ = LongOf(r, "sequence");
    linkType_ = LongOf(r, "linktype");
    linkQueryFieldId_ = LongOf(r, "linkformtemplatefieldid");
    linkTarget_ = TextOf(r, "linktarget");
    newWindow_ = FlagOf(r, "newwindow");
    addAllLinkParams_ = FlagOf(r, "addalllinkparams");
    linkRel_ = TextOf(r, "linkrel");
    linkTitleQueryFieldId_ = LongOf(r, "linktitlequeryfieldid");
    hoverType_ = LongOf(r, "hovertype");
    hoverQueryFieldId_ = LongOf(r, "hoverqueryfieldid");
    hoverTarget_ = TextOf(r, "hovertarget");
    hoverNewWin_ = FlagOf(r, "hovernewwin");
    hoverAllParams_ = FlagOf(r, "hoverallparams");
    // Prefix and suffix are read from the row as a whole and not from one column, as the table
    // keeps a length beside each text; Update writes both parts.
    prefix_ = utilities->GetFixedLenFieldStr(r, "prefix");
    suffix_ = utilities->GetFixedLenFieldStr(r, "suffix");
    charReplacement_ = TextOf(r, "charreplacement");
    replaceDotAndQ_ = FlagOf(r, "replacedotandq");
    urlEncode_ = FlagOf(r, "urlencode");
}

// Getter and setter share a name and differ by their parameter. Loading inside the getter means
// callers need no explicit Load, and text comes back as a copy that later setters do not alter.
#define WQ_MASTER_FIELD_PROPERTY(Type, Name, member)                                                                   \
    Type QueryMasterField::Name() {                                                                                    \
        Load();                                                                                                        \
        return member;                                                                                                 \
    }

// The two ids have getters only. After the load, a QueryFieldId of 0 tells a caller that the row
// was not found.
WQ_MASTER_FIELD_PROPERTY(long, QueryId, queryId_)
WQ_MASTER_FIELD_PROPERTY(long, QueryFieldId, queryFieldId_)
WQ_MASTER_FIELD_PROPERTY(std::string, Title, title_)
WQ_MASTER_FIELD_PROPERTY(std::string, FormatString, formatString_)
WQ_MASTER_FIELD_PROPERTY(std::string, Sort, sort_)
WQ_MASTER_FIELD_PROPERTY(std::string, Total, total_)
WQ_MASTER_FIELD_PROPERTY(std::string, GroupBy, groupBy_)
WQ_MASTER_FIELD_PROPERTY(std::string, GrandTotal, grandTotal_)
WQ_MASTER_FIELD_PROPERTY(bool, Show, show_)
WQ_MASTER_FIELD_PROPERTY(long, Sequence, sequence_)
WQ_MASTER_FIELD_PROPERTY(long, LinkType, linkType_)
WQ_MASTER_FIELD_PROPERTY(long, LinkQueryFieldId, linkQueryFieldId_)
WQ_MASTER_FIELD_PROPERTY(long, LinkTitleQueryFieldId, linkTitleQueryFieldId_)
WQ_MASTER_FIELD_PROPERTY(std::string, LinkTarget, linkTarget_)
WQ_MASTER_FIELD_PROPERTY(std::string, LinkRel, linkRel_)
WQ_MASTER_FIELD_PROPERTY(bool, NewWindow, newWindow_)
WQ_MASTER_FIELD_PROPERTY(bool, AddAllLinkParams, addAllLinkParams_)
WQ_MASTER_FIELD_PROPERTY(long, HoverType, hoverType_)
WQ_MASTER_FIELD_PROPERTY(std::string, HoverTarget, hoverTarget_)
WQ_MASTER_FIELD_PROPERTY(long, HoverQueryFieldId, hoverQueryFieldId_)
WQ_MASTER_FIELD_PROPERTY(bool, HoverNewWin, hoverNewWin_)
WQ_MASTER_FIELD_PROPERTY(bool, HoverAllParams, hoverAllParams_)
WQ_MASTER_FIELD_PROPERTY(std::string, Prefix, prefix_)
WQ_MASTER_FIELD_PROPERTY(std::string, Suffix, suffix_)
WQ_MASTER_FIELD_PROPERTY(std::string, CharReplacement, charReplacement_)
WQ_MASTER_FIELD_PROPERTY(bool, ReplaceDotAndQ, replaceDotAndQ_)
WQ_MASTER_FIELD_PROPERTY(long, RegExId, regExId_)
WQ_MASTER_FIELD_PROPERTY(long, OutputType, outputType_)
WQ_MASTER_FIELD_PROPERTY(bool, UrlEncode, urlEncode_)
#undef WQ_MASTER_FIELD_PROPERTY

#define WQ_MASTER_FIELD_SETTER(Type, Name, member)                                                                     \
    void QueryMasterField::Name(Type value) {                                                                          \
        Load();                                                                                                        \
        member = value;                                                                                                \
    }

WQ_MASTER_FIELD_SETTER(std::string_view, Title, title_)
WQ_MASTER_FIELD_SETTER(std::string_view, FormatString, formatString_)
WQ_MASTER_FIELD_SETTER(std::string_view, GroupBy, groupBy_)
WQ_MASTER_FIELD_SETTER(bool, Show, show_)
WQ_MASTER_FIELD_SETTER(long, Sequence, sequence_)
WQ_MASTER_FIELD_SETTER(long, LinkType, linkType_)
WQ_MASTER_FIELD_SETTER(long, LinkQueryFieldId, linkQueryFieldId_)
WQ_MASTER_FIELD_SETTER(long, LinkTitleQueryFieldId, linkTitleQueryFieldId_)
WQ_MASTER_FIELD_SETTER(std::string_view, LinkTarget, linkTarget_)
WQ_MASTER_FIELD_SETTER(std::string_view, LinkRel, linkRel_)
WQ_MASTER_FIELD_SETTER(bool, NewWindow, newWindow_)
WQ_MASTER_FIELD_SETTER(bool, AddAllLinkParams, addAllLinkParams_)
WQ_MASTER_FIELD_SETTER(long, HoverType, hoverType_)
WQ_MASTER_FIELD_SETTER(std::string_view, HoverTarget, hoverTarget_)
WQ_MASTER_FIELD_SETTER(long, HoverQueryFieldId, hoverQueryFieldId_)
WQ_MASTER_FIELD_SETTER(bool, HoverNewWin, hoverNewWin_)
WQ_MASTER_FIELD_SETTER(bool, HoverAllParams, hoverAllParams_)
WQ_MASTER_FIELD_SETTER(std::string_view, Prefix, prefix_)
WQ_MASTER_FIELD_SETTER(std::string_view, Suffix, suffix_)
WQ_MASTER_FIELD_SETTER(std::string_view, CharReplacement, charReplacement_)
WQ_MASTER_FIELD_SETTER(bool, ReplaceDotAndQ, replaceDotAndQ_)
WQ_MASTER_FIELD_SETTER(long, RegExId, regExId_)
WQ_MASTER_FIELD_SETTER(long, OutputType, outputType_)
WQ_MASTER_FIELD_SETTER(bool, UrlEncode, urlEncode_)
#undef WQ_MASTER_FIELD_SETTER

void QueryMasterField::Sort(std::string_view value) {
    // The row must be loaded before the assignment: a load that came later would overwrite the new
    // value with the stored one.
    Load();
    // A value outside the list is dropped without a report, and the earlier sort stays.
    if (OneOf(value, kSorts)) {
        sort_ = value;
    }
}

void QueryMasterField::Total(std::string_view value) {
    Load();
    // Accepting "Expression" has consequences beyond this row, since Update then takes the field
    // out of views and e-mail settings.
    if (OneOf(value, kTotals)) {
        total_ = value;
    }
}

void QueryMasterField::GrandTotal(std::string_view value) {
    Load();
    if (OneOf(value, kGrandTotals)) {
        grandTotal_ = value;
    }
}

// Runs at once and does not wait for Update. Loading first matters: it sets the id to 0 when the
// field is not the template's, so the link rows of another template's field are not removed.
void QueryMasterField::DeleteLinkParams() {
    Load();
    Utility()->SiteDB()->ExecuteQuery("DELETE FROM formtemplatefieldlinkparam WHERE type IN(" +
                                      std::string(kLinkTypes) + ") AND baseid = " + N(queryFieldId_) + ";");
}

// The counterpart for types 6, 7 and 8; the link rows of the same field stay.
void QueryMasterField::DeleteHoverParams() {
    Load();
    Utility()->SiteDB()->ExecuteQuery("DELETE FROM formtemplatefieldlinkparam WHERE type IN(" +
                                      std::string(kHoverTypes) + ") AND baseid = " + N(queryFieldId_) + ";");
}

// Adds one parameter row for both public methods, immediately. The caller's list decides which
// types pass: AddLinkParam with type 6 writes nothing, because 6 belongs to the hover types. No
// existing row is looked for, so replacing a set means deleting it first.
void QueryMasterField::WriteParam(std::string_view typeList, long type, long fieldId, bool restrictByPage) {
    Load();
    auto utility = Utility();
    if (!utility->GetVisit()->Utilities()->IsInCommaList(typeList, type)) {
        return;
    }
    // A true flag is stored as -1, which FlagOf style non-zero tests read as true.
    utility->SiteDB()->ExecuteQuery(
        "INSERT INTO formtemplatefieldlinkparam(type, baseid, paramfieldid, restrictbypage) VALUES(" + N(type) + "," +
        N(queryFieldId_) + "," + N(fieldId) + "," + (restrictByPage ? "-1" : "0") + ");");
}

void QueryMasterField::AddLinkParam(long type, long fieldId, bool restrictByPage) {
    WriteParam(kLinkTypes, type, fieldId, restrictByPage);
}

void QueryMasterField::AddHoverParam(long type, long fieldId, bool restrictByPage) {
    WriteParam(kHoverTypes, type, fieldId, restrictByPage);
}

// Stores one format value per field and type, directly and independently of Update. An empty value
// removes the row, so an absent row stands for no format.
void QueryMasterField::SetFieldFormat(long type, std::string_view value) {
    Load();
    if (queryFieldId_ <= 0) {
        return;
    }
    auto db = Utility()->SiteDB();
    const std::string field = N(queryFieldId_);
    if (value.empty()) {
        db->ExecuteQuery("DELETE FROM formtemplatefieldformat WHERE fieldid = " + field +
                         " AND formattype = " + N(type) + ";");
        return;
    }
    // Escaped once for both statements below, where the text stands between single quotes.
    const std::string escaped = Common::SqlEscape(platform::Variant(value));
    // The count returned by the update decides whether an insert follows, which saves a separate
    // query for an existing row.
    if (db->ExecuteQuery("UPDATE formtemplatefieldformat SET value = '" + escaped + "' WHERE fieldid = " + field +
                         " AND formattype = " + N(type) + ";") < 1) {
        db->ExecuteQuery("INSERT INTO formtemplatefieldformat(fieldid, formattype, value) VALUES(" + field + ", " +
                         N(type) + ", '" + escaped + "');");
    }
}

// Writes the whole set of editable columns, changed or not, which is why the row must be loaded
// first: otherwise unset members would blank stored values. The template id is not among the
// columns, so a field cannot move to another template here.
void QueryMasterField::Update() {
    Load();
    // A field row that is not there (or is another template's) is not written.
    if (queryFieldId_ <= 0) {
        return;
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    const std::string field = N(queryFieldId_);
    if (total_ == "Expression") {
        // An expression column cannot serve as a view field (search views keep theirs) nor as an e-mail field.
        const std::string views = utility->DataBases()->GetCommaSeparatedListFromQuery(
            "SELECT ftvf.formtemplateviewfieldid FROM formtemplateviewfield ftvf INNER JOIN feature f ON "
            "ftvf.formtemplateviewfeatureid = f.featureid WHERE ftvf.formtemplatefieldid = " +
                field + " AND f.componentid <> " + N(kSearchViewComponent) + ";",
            "formtemplateviewfieldid");
        const std::string list = Common::CleanIdList(views);
        // An empty list would make "IN()", which is not valid SQL, so the delete is skipped when
        // no view uses the field.
        if (!list.empty()) {
            db->ExecuteQuery("DELETE FROM formtemplateviewfield WHERE formtemplateviewfieldid IN(" + list + ");");
        }
        db->ExecuteQuery("UPDATE formtemplateinstance SET emailfieldid = 0 WHERE emailfieldid = " + field + ";");
    }
    // The builder only collects columns until ExecuteUpdateQuery; the regexid column may be left
    // out of the statement altogether.
    auto builder = utility->DataBases()->GetInsertUpdateQueryBuilder();
    builder->AddStringUpdateParam("title", title_);
    builder->AddStringUpdateParam("formatstring", formatString_);
    builder->AddLongUpdateParam("outputtype", outputType_);
    // With 4 loaded and 9 set, the assignment of 9 to this template is asked for. If it is found,
    // 9 is written; if not, the field stays at 4. An unchanged id skips the question entirely.
    if (regExId_ != loadedRegExId_) {
        // A new expression is stored only when the editor assigned it to this template; clearing it (0) needs no
        // assignment.
        if (regExId_ == 0 ||
            utility->Features()->DeleteTempAssign(TempAssignType_QueryFieldRegEx, regExId_, queryId_)) {
            builder->AddLongUpdateParam("regexid", regExId_);
            // Without this, a second Update on the same object would treat the stored expression
            // as new and ask for its assignment again.
            loadedRegExId_ = regExId_;
        } else {
            // The refused id is taken back, so RegExId afterwards reports what the row really
            // holds.
            regExId_ = loadedRegExId_;
        }
    }
    builder->AddStringUpdateParam("sort", sort_);
    builder->AddStringUpdateParam("total", total_);
    builder->AddStringUpdateParam("groupby", groupBy_);
    builder->AddStringUpdateParam("grandtotal", grandTotal_);
    builder->AddBoolUpdateParam("showfield", show_);
    builder->AddLongUpdateParam("sequence", sequence_);
    builder->AddLongUpdateParam("linktype", linkType_);
    builder->AddLongUpdateParam("linkformtemplatefieldid", linkQueryFieldId_);
    builder->AddLongUpdateParam("linktitlequeryfieldid", linkTitleQueryFieldId_);
    builder->AddStringUpdateParam("linktarget", linkTarget_);
    builder->AddBoolUpdateParam("newwindow", newWindow_);
    builder->AddBoolUpdateParam("addalllinkparams", addAllLinkParams_);
    builder->AddStringUpdateParam("linkrel", linkRel_);
    builder->AddLongUpdateParam("hovertype", hoverType_);
    builder->AddStringUpdateParam("hovertarget", hoverTarget_);
    builder->AddBoolUpdateParam("hovernewwin", hoverNewWin_);
    builder->AddBoolUpdateParam("hoverallparams", hoverAllParams_);
    builder->AddLongUpdateParam("hoverqueryfieldid", hoverQueryFieldId_);
    builder->AddStringUpdateParam("prefix", prefix_);
    // The length is taken from the same text that is written, so the two columns agree: a prefix
    // of a colon and a space gives 2. The suffix works the same way.
    builder->AddLongUpdateParam("prefixlen", platform::Len(prefix_));
    builder->AddStringUpdateParam("suffix", suffix_);
    builder->AddLongUpdateParam("suffixlen", platform::Len(suffix_));
    builder->AddStringUpdateParam("charreplacement", charReplacement_);
    builder->AddBoolUpdateParam("replacedotandq", replaceDotAndQ_);
    builder->AddBoolUpdateParam("urlencode", urlEncode_);
    builder->TableName("formtemplatefield");
    // The field id is enough here, because Load has already cleared it if the row did not match
    // the requested template.
    builder->WhereClause("formtemplatefieldid = " + field);
    builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
}

} // namespace wq
