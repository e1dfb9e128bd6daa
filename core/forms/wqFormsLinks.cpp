// The forms service's record links: the record ids and display texts of link values, the form-link filters (the
// cascaded choices of a link field) and the filtered record lists of a form that link inputs, option sources and
// navigation lists read, all on one query over the records (FormRecordQuery).
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/features/Features.h"
#include "core/forms/FormRecordQuery.h"
#include "core/forms/FormsSql.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/Databases.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <algorithm>

namespace wq {

namespace {

// Turns the settings of link fields into SQL over a form's records and hands back rows, ids or
// texts. A list method sets conditions on a FormRecordQuery and the columns, order and page on a
// RecordList; RecordListSql joins the two into one statement, which the site database runs. Link
// values are comma lists of form_record pairs: GetMultiFormLinkValue writes them from formlink
// rows, and GetLinkedRecordIds and ExpandRecordLinkValue take them apart again. The cascaded
// filters are read separately, by level, from formlinkfilter. The methods keep no state between
// calls, so a changed field setting counts from the next call.
constexpr std::string_view kClassName = "wqForms";

// How a record list is put together besides its conditions.
struct RecordList {
    // An SQL expression that goes into the statement as it stands. It carries the alias f because
    // joined tables may have columns of the same name.
    std::string textColumn = "f.navigationfield";
    std::string extraColumns; // ", <expr> AS <name>" each
    std::string orderBy;      // without "ORDER BY "; the text when empty
    // With 0 or less the statement gets no LIMIT and startPoint is ignored.
    long pageSize = 0;
    // The number of records to skip, not a page number: pageSize 20 with startPoint 40 gives
    // "LIMIT 40, 20", the 41st to the 60th record.
    long startPoint = 0;
};

// "SELECT f.replyid, <text> AS navigationfield ..." over the query, one row per record.
std::string RecordListSql(const FormRecordQuery& query, const RecordList& list) {
    // The text always comes back under the name navigationfield, whichever column supplies it, so
    // readers of the recordset and the default order need not know the column. The parts that
    // follow FromAndWhere are appended without a space of their own, so its text has to end with
    // one.
    std::string sql =
        "SELECT f.replyid, " + list.textColumn + " AS navigationfield" + list.extraColumns + " " + query.FromAndWhere();
    // The memberships join repeats a record once per matching membership: a list names it once.
    if (query.JoinsMemberships()) {
        sql += "GROUP BY f.replyid ";
    }
    // The order of the clauses is fixed by SQL: GROUP BY, ORDER BY, LIMIT. An unqualified
    // navigationfield in ORDER BY means the alias from the select list, so a list is sorted by the
    // text it shows.
    sql += "ORDER BY " + (list.orderBy.empty() ? std::string("navigationfield") : list.orderBy);
    if (list.pageSize > 0) {
        // A negative start would be a syntax error in LIMIT, so it is raised to 0: start -5 with
        // page size 20 gives "LIMIT 0, 20".
        sql += " LIMIT " + std::to_string(std::max(0L, list.startPoint)) + ", " + std::to_string(list.pageSize);
    }
    return sql + ";";
}

} // namespace

// ---------------------------------------------------------------- link values

std::string wqForms::GetLinkedRecordIds(long formFeatureId, std::string_view value) {
    // The form id must follow the start or a comma, with at most one space between; without that
    // anchor form 12 would also match inside "112_8". Only the digits after the underscore are
    // captured, so the ids can go into an id list as they are.
    const platform::RegExp item =
        patterns::MakeRegExp("(?:^|,) ?" + std::to_string(formFeatureId) + "_(\\d+)", true, false);
    std::string ids;
    for (const platform::Match& match : item.Execute(value)) {
        ids += (ids.empty() ? "" : ",") + platform::CStr(match.SubMatches(0));
    }
    return ids;
}

// Joins the display texts of the linked records with ", ". The target is either a form, read
// through the navigation text, or a query, read through its output page; a target form wins when
// both are set. A field with neither leaves the recordset null and yields an empty text. For a
// form target the texts come in alphabetical order, not in the order of the value, since the list
// query sorts by text.
std::string wqForms::ExpandRecordLinkValue(long fieldId, std::string_view value) {
    auto field = GetField2(fieldId);
    std::shared_ptr<platform::Recordset> rs;
    std::string column = "navigationfield";
    const long targetForm = field->targetFormFeatureId();
    if (targetForm < 1 && field->TargetQueryFeatureId() > 0) {
        auto features = Utility()->Features();
        auto templates = features ? features->FormTemplates() : nullptr;
        if (!templates) {
            return {};
        }
        auto page = templates->GetFormTemplate(field->TargetQueryFeatureId())->GetOutputPage2();
        const long valueField = field->TargetQueryValueFieldId();
        const long textField = field->TargetQueryTextFieldId();
        // The page is told which fields serve as value and text before the criteria are added and
        // the records are read.
        page->SetRecordLinkFieldIds(valueField, textField);
        // When the value yields no criterion the method stops here; going on would read the
        // query's records without the restriction to the linked ones.
        if (!page->AddMultiFormRecordIdCriteria(valueField, value)) {
            return {};
        }
        rs = page->GetRecordsRs();
        // The output page names its columns after the field id, so text field 31 is read from
        // "Field_31" instead of navigationfield.
        column = "Field_" + std::to_string(textField);
    } else if (targetForm >= 1) {
        std::string ids = GetLinkedRecordIds(targetForm, value);
        if (ids.empty()) {
            // A value without form prefixes, such as "5,7", gives no pairs above and is then read
            // as a plain list of record ids. A value that names only other forms also gets here.
            ids = Common::CleanIdList(value);
        }
        if (ids.empty()) {
            return {};
        }
        rs = GetNavigationFieldRsByRecordIds(targetForm, ids);
    }
    std::string texts;
    for (bool first = true; rs && !rs->Eof(); rs->MoveNext(), first = false) {
        texts += (first ? "" : ", ") + Common::GetFieldStr(rs->Fields()[column]);
    }
    return texts;
}

// ---------------------------------------------------------------- form-link filters

std::shared_ptr<platform::Recordset> wqForms::GetFormLinkFilterRs() {
    return forms::SiteDbOf(Utility(), kClassName)
        ->RunQuery("SELECT f.featurename, f.featureid, COALESCE(ff.formfieldid, 0) AS formfieldid, "
                   "ff.targetformfeatureid, ff.prompt AS fieldname FROM feature f LEFT JOIN formfield ff ON "
                   "f.featureid = ff.featureid AND ff.type = 'formlink' WHERE f.componentid = 900 ORDER BY "
                   "f.featurename, f.featureid;");
}

// A negative level returns all filter levels of the field, sorted by level; 0 or more returns that
// one level, and orderDesc then has no effect. In the result featureid, formfieldid and
// targetformfeatureid belong to the filter field (ff2), not to the filtered field that was asked
// for.
std::shared_ptr<platform::Recordset> wqForms::GetFormLinkFilterDetailRs(long formFieldId, long level, bool orderDesc) {
    std::string sql = "SELECT ff2.featureid, flf.prompt, flf.defaultoptiontext, ff2.formfieldid, "
                      "ff2.targetformfeatureid, flf.level FROM formfield ff INNER JOIN formlinkfilter flf ON "
                      "ff.formfieldid = flf.formfieldid INNER JOIN formfield ff2 ON flf.filterformfieldid = "
                      "ff2.formfieldid WHERE ff.formfieldid = " +
                      std::to_string(formFieldId) + " ";
    if (level < 0) {
        sql += std::string("ORDER BY flf.level") + (orderDesc ? " DESC" : "") + ";";
    } else {
        sql += "AND flf.level = " + std::to_string(level) + ";";
    }
    return forms::SiteDbOf(Utility(), kClassName)->RunQuery(sql);
}

// Walks from a selected record up the filter cascade and returns the record chosen at each level.
// With two levels the array has four elements: [2] is the selected record itself, [1] the record
// its level-1 filter field links to, [0] the record of the top level, and [3] stays unset. Without
// levels, or after a shutdown, all elements are unset.
platform::VariantArray wqForms::GetFormLinkFilterValues(long formFieldId, long selectedValue) {
    struct Level {
        long formId;       // the form that holds the filter field
        long filterField;  // the filter field
        long targetFormId; // the form its values name
    };
    std::vector<Level> levels; // deepest level first (k = 0 the top level, as the rows come in descending order)
    // The descending order matters: it puts the lowest level at index n - 1, where the join below
    // starts, and the top level at index 0.
    for (auto rs = GetFormLinkFilterDetailRs(formFieldId, -1, true); rs && !rs->Eof(); rs->MoveNext()) {
        levels.push_back({platform::CLng(rs->Fields()["featureid"].Value()),
                          platform::CLng(rs->Fields()["formfieldid"].Value()),
                          platform::CLng(rs->Fields()["targetformfeatureid"].Value())});
    }
    const long n = static_cast<long>(levels.size());
    platform::VariantArray values(static_cast<std::size_t>(n + 2));
    if (n == 0 || Utility()->IsShutDown()) {
        return values;
    }
    // The selected record in the form of the level-1 filter field, then each level's target joined outwards.
    const std::string base = "f" + std::to_string(n);
    std::string select;
    // One id column per table, n + 1 in all: fld0 to fldn match the aliases f0 to fn and the
    // indexes of the result.
    for (long k = 0; k <= n; ++k) {
        select += (k == 0 ? "" : ", ") + std::string("f") + std::to_string(k) + ".replyid AS fld" + std::to_string(k);
    }
    std::string from = "form_" + forms::IdText(levels[n - 1].formId, kClassName, "Filter form") + " " + base;
    // Runs downwards because the ON clause of each table refers to the one joined before it. For n
    // = 2, f1 joins on f2's filter field and f0 on f1's. This relies on the target form of one
    // level being the form that holds the next level's filter field.
    for (long k = n - 1; k >= 0; --k) {
        const std::string alias = "f" + std::to_string(k);
        from += " INNER JOIN form_" + forms::IdText(levels[k].targetFormId, kClassName, "Filter target form") + " " +
                alias + " ON " + alias + ".replyid = f" + std::to_string(k + 1) + ".field_" +
                forms::IdText(levels[k].filterField, kClassName, "Filter field");
    }
    auto rs = forms::SiteDbOf(Utility(), kClassName)
                  ->RunQuery("SELECT " + select + " FROM " + from + " WHERE " + base +
                             ".replyid = " + std::to_string(selectedValue) + ";");
    // The joins are inner, so a link missing at any level leaves no row, and the whole array stays
    // unset, the selected record included.
    if (rs && !rs->Eof()) {
        for (long k = 0; k <= n; ++k) {
            values[static_cast<std::size_t>(k)] = rs->Fields()["fld" + std::to_string(k)].Value();
        }
    }
    return values;
}

// A query field can have several source fields; the result is the smallest number of filter levels
// among them. Sources with 2, 3 and 0 levels give 0. COUNT(flf.level) skips nulls, so a source
// without filters counts 0 through the LEFT JOIN instead of dropping out.
long wqForms::GetQueryFieldFilterLevelCount(long queryFieldId) {
    auto rs = forms::SiteDbOf(Utility(), kClassName)
                  ->RunQuery("SELECT COUNT(flf.level) AS filtercount FROM queryfieldsrc qfs LEFT JOIN formfield ff "
                             "ON qfs.srcfieldid = ff.formfieldid LEFT JOIN formlinkfilter flf ON ff.formfieldid = "
                             "flf.formfieldid WHERE qfs.queryfieldid = " +
                             std::to_string(queryFieldId) + " GROUP BY ff.formfieldid ORDER BY filtercount LIMIT 1;");
    return rs && !rs->Eof() ? platform::CLng(rs->Fields()["filtercount"].Value()) : 0;
}

// Returns the bare column name; the caller adds the alias. An id below 1, a field that does not
// load with a valid id and a field type without a column of its own all fall back to
// navigationfield.
std::string wqForms::GetTextColumnName(long textFieldId) {
    if (textFieldId < 1) {
        return "navigationfield";
    }
    auto field = GetField2(textFieldId);
    if (field->FormFieldId() < 1) {
        return "navigationfield";
    }
    const std::string column = GetFieldColumnName(field->FormFieldId(), field->FieldType(), 0);
    // GetFieldColumnName reports a missing column as the text "NULL". Passed on, it would become
    // "f.NULL" in the statements.
    return column == "NULL" ? std::string("navigationfield") : column;
}

// ---------------------------------------------------------------- filtered record lists

namespace {

// The text column of a list over the target form: the text field's column when the field belongs to that form,
// else the navigation text.
std::string TextColumnOf(wqForms& forms, long targetFormId, long textFieldId) {
    // The check on the form keeps a field of another form out of the statement, where its column
    // would not exist in the target's table.
    if (textFieldId < 1 || forms.GetField2(textFieldId)->FeatureId() != targetFormId) {
        return "f.navigationfield";
    }
    return "f." + forms.GetTextColumnName(textFieldId);
}

// The order the link field gives its target records: its order-by field (a field of the target form) or the text,
// in its direction; RAND shuffles.
std::string OrderOf(wqForms& forms, wqFormField& field) {
    const std::string type = field.TargetFormOrderByType();
    if (type == "RAND") {
        return "RAND()";
    }
    // This is the alias of the text column, so it also holds when the list shows a field other
    // than the navigation text.
    std::string column = "navigationfield";
    const long orderField = field.TargetFormOrderByFieldId();
    if (orderField > 0) {
        auto order = forms.GetField2(orderField);
        if (order->FeatureId() == field.targetFormFeatureId()) {
            const std::string name = wqForms::GetFieldColumnName(order->FormFieldId(), order->FieldType(), 0);
            if (name != "NULL") {
                column = "f." + name;
            }
        }
    }
    // Only the two literal directions are appended; any other setting leaves the direction to the
    // database, and its text never enters the SQL.
    return type == "ASC" || type == "DESC" ? column + " " + type : column;
}

// The target records of a link field that a filter field's record, a search text and the owner restriction leave.
FormRecordQuery FilterRecordQuery(IUtility* utility, wqForms& forms, wqFormField& field, long filterFormFieldId,
                                  long filterRecordId, std::string_view searchCriteria, bool restrictToOwnedRecords,
                                  const std::string& textColumn) {
    const long target = field.targetFormFeatureId();
    FormRecordQuery query(utility, target);
    if (restrictToOwnedRecords) {
        query.RestrictToOwnedRecords();
    }
    // An id of 0 or less means the list has no parent choice, and the target records are not
    // narrowed by a link.
    if (filterFormFieldId > 0) {
        // The filter field is a link column of the target form's records.
        if (forms.GetField2(filterFormFieldId)->FeatureId() != target) {
            forms::RaiseInvalid(kClassName, "Field " + std::to_string(filterFormFieldId) + " is no field of form " +
                                                std::to_string(target) + ".");
        }
        query.FieldEquals(filterFormFieldId, filterRecordId);
    }
    query.TextContains(textColumn, searchCriteria);
    return query;
}

} // namespace

std::shared_ptr<platform::Recordset> wqForms::GetNavigationFieldRs(long featureId, bool restrictToOwnedRecords,
                                                                   long formLinkFieldId, std::string_view formLinkValue,
                                                                   long replyId, long pageSize, long startPoint,
                                                                   std::string_view navigationFieldCriteria) {
    // The conditions are optional and add up. The link condition applies for any field id other
    // than 0, and its value is converted to a number because link columns are compared by record
    // id.
    FormRecordQuery query(Utility(), featureId);
    if (restrictToOwnedRecords) {
        query.RestrictToOwnedRecords();
    }
    if (formLinkFieldId != 0) {
        query.FieldEquals(formLinkFieldId, Common::ToLong(platform::Variant(std::string(formLinkValue)), 0));
    }
    if (replyId > 0) {
        query.Record(replyId);
    }
    query.TextContains("f.navigationfield", navigationFieldCriteria);
    RecordList list;
    list.pageSize = pageSize;
    list.startPoint = startPoint;
    return forms::SiteDbOf(Utility(), kClassName)->RunQuery(RecordListSql(query, list));
}

std::shared_ptr<platform::Recordset> wqForms::GetNavigationFieldRsByRecordIds(long featureId,
                                                                              std::string_view recordIds) {
    // The default RecordList gives the navigation text, sorted by it, without paging; callers must
    // not expect the order of recordIds.
    FormRecordQuery query(Utility(), featureId);
    query.RecordIn(recordIds);
    return forms::SiteDbOf(Utility(), kClassName)->RunQuery(RecordListSql(query, RecordList{}));
}

std::shared_ptr<platform::Recordset> wqForms::GetFilterRecordSummaryRs(wqFormField& field, long filterFieldId,
                                                                       long filterRecordId, long pageSize,
                                                                       long startPoint, std::string_view searchText,
                                                                       long selectedRecordId) {
    // The short form: text field 0 selects the field's own text setting, and the owner restriction
    // is taken from the field as well.
    return GetFilterRecordSummaryRs3(field, filterFieldId, filterRecordId, pageSize, startPoint, searchText,
                                     field.RestrictToOwnedRecords(), 0, selectedRecordId);
}

std::shared_ptr<platform::Recordset>
wqForms::GetFilterRecordSummaryRs3(wqFormField& field, long filterFormFieldId, long filterRecordId, long pageSize,
                                   long startPoint, std::string_view searchCriteria, bool restrictToOwnedRecords,
                                   long textFieldId, long selectedOptionRecordId) {
    const long target = field.targetFormFeatureId();
    RecordList list;
    // An explicit text field replaces the one set on the link field. The chosen column is both
    // shown and searched, so a search hits what the user sees.
    list.textColumn = TextColumnOf(*this, target, textFieldId >= 1 ? textFieldId : field.TargetFormTextFieldId());
    list.orderBy = OrderOf(*this, field);
    list.pageSize = pageSize;
    list.startPoint = startPoint;
    FormRecordQuery query = FilterRecordQuery(Utility(), *this, field, filterFormFieldId, filterRecordId,
                                              searchCriteria, restrictToOwnedRecords, list.textColumn);
    // Narrows the list to this one record on top of the other conditions: a selected record that
    // fails the filter or the search gives an empty list.
    if (selectedOptionRecordId > 0) {
        query.Record(selectedOptionRecordId);
    }
    return forms::SiteDbOf(Utility(), kClassName)->RunQuery(RecordListSql(query, list));
}

// Counts what GetFilterRecordSummaryRs3 lists without its page and selected record. Both choose
// the text column the same way and share FilterRecordQuery; a condition added to only one of them
// would make the number of pages wrong.
long wqForms::GetFilterRecordCount3(wqFormField& field, long filterFormFieldId, long filterRecordId,
                                    std::string_view searchCriteria, bool restrictToOwnedRecords, long textFieldId) {
    const long target = field.targetFormFeatureId();
    const std::string textColumn =
        TextColumnOf(*this, target, textFieldId >= 1 ? textFieldId : field.TargetFormTextFieldId());
    const FormRecordQuery query = FilterRecordQuery(Utility(), *this, field, filterFormFieldId, filterRecordId,
                                                    searchCriteria, restrictToOwnedRecords, textColumn);
    // A record met once per matching membership counts once.
    auto db = forms::SiteDbOf(Utility(), kClassName);
    return Utility()->DataBases()->GetLongFromQuery(
        "SELECT COUNT(DISTINCT f.replyid) AS total " + query.FromAndWhere() + ";", "total", db.get(), 0);
}

std::shared_ptr<platform::Recordset> wqForms::GetFormRecordLinkOptionRs2(wqFormField& field, long textFieldId,
                                                                         std::string_view recordIds) {
    const long target = field.targetFormFeatureId();
    FormRecordQuery query(Utility(), target);
    RecordList list;
    list.textColumn = TextColumnOf(*this, target, textFieldId >= 1 ? textFieldId : field.TargetFormTextFieldId());
    list.orderBy = OrderOf(*this, field);
    // Restricts the options to the given records but keeps the field's own order, so the sequence
    // of the ids has no influence.
    query.RecordIn(recordIds);
    return forms::SiteDbOf(Utility(), kClassName)->RunQuery(RecordListSql(query, list));
}

// Passes no record ids and asks for unselected records too, so the options cover the target form's
// records, subject to the owner restriction, with the linked ones marked.
std::shared_ptr<platform::Recordset> wqForms::GetFormRecordLinkOptionRs(wqFormField& field, long sourceRecordId) {
    return GetFormLinkRs(field.FormFieldId(), sourceRecordId, field.targetFormFeatureId(), true,
                         field.RestrictToOwnedRecords(), {}, field.TargetFormQuantityFieldId());
}

// Builds the value that GetLinkedRecordIds takes apart: links to records 5 and 7 of form 12 become
// "12_5,12_7". A link field may point to several forms here, hence the form id in each pair.
// Without links the value is empty.
std::string wqForms::GetMultiFormLinkValue(long linkFieldId, long sourceRecordId) {
    auto rs = forms::SiteDbOf(Utility(), kClassName)
                  ->RunQuery("SELECT objformid, objrecordid FROM formlink WHERE formfieldid = " +
                             std::to_string(linkFieldId) + " AND srcrecordid = " + std::to_string(sourceRecordId) +
                             " ORDER BY sequence, objformid, objrecordid;");
    std::string value;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto& fields = rs->Fields();
        value += (value.empty() ? "" : ",") + Common::GetFieldStr(fields["objformid"]) + "_" +
                 Common::GetFieldStr(fields["objrecordid"]);
    }
    return value;
}

// Lists target records together with their formlink row for one source record. The selected column
// is -1 for a linked record and 0 otherwise; 0 can occur only with returnUnselected, since the
// inner join drops unlinked records. An empty recordIds means no restriction.
std::shared_ptr<platform::Recordset> wqForms::GetFormLinkRs(long linkFieldId, long sourceRecordId,
                                                            long targetFormFeatureId, bool returnUnselected,
                                                            bool restrictToOwnedRecords, std::string_view recordIds,
                                                            long quantityFieldId) {
    FormRecordQuery query(Utility(), targetFormFeatureId);
    auto field = GetField2(linkFieldId);
    RecordList list;
    list.textColumn = TextColumnOf(*this, targetFormFeatureId, field->TargetFormTextFieldId());
    list.extraColumns = ", fl.productlinkprice, fl.productlinkdefault, fl.sequence, IF(fl.srcrecordid IS NULL, 0, "
                        "-1) AS selected";
    if (quantityFieldId > 0) {
        // A quantity field of another form names no column of these records.
        auto quantity = GetField2(quantityFieldId);
        const std::string column = quantity->FeatureId() == targetFormFeatureId
                                       ? GetFieldColumnName(quantity->FormFieldId(), quantity->FieldType(), 0)
                                       : std::string("NULL");
        // A constant 0 keeps the quantity column in the result when the field has no usable
        // column. With quantityFieldId below 1 the column is absent altogether.
        list.extraColumns += ", " + (column == "NULL" ? std::string("0") : "f." + column) + " AS quantity";
    }
    // The linked records in their sequence; the others (when asked) after them, by text.
    list.orderBy = "fl.sequence IS NULL, fl.sequence, navigationfield";
    // The link conditions stand in ON, not in WHERE: in WHERE they would reject the null row of an
    // unlinked record and turn the LEFT JOIN into an inner one.
    query.Join(std::string(returnUnselected ? "LEFT" : "INNER") +
               " JOIN formlink fl ON fl.objrecordid = f.replyid AND fl.formfieldid = " + std::to_string(linkFieldId) +
               " AND fl.srcrecordid = " + std::to_string(sourceRecordId) +
               " AND fl.objformid = " + std::to_string(targetFormFeatureId));
    if (restrictToOwnedRecords) {
        query.RestrictToOwnedRecords();
    }
    if (!recordIds.empty()) {
        query.RecordIn(recordIds);
    }
    return forms::SiteDbOf(Utility(), kClassName)->RunQuery(RecordListSql(query, list));
}

} // namespace wq
