#pragma once
// The FROM and WHERE parts of a query over the records of one form (form_<id> under the alias f), shared by the
// record count and the filtered record lists of the forms service, so that both restrict records the same way:
// to the current user's own records and those of the groups he controls, to a navigation text or text column
// containing a text, to a link column holding a record, to a list of records or to one record.
//
// Every name in the SQL comes from a whole number or a built-in column; texts are escaped (their "%" and "_" keep
// their LIKE meaning), ids are numbers or a cleaned list. Conditions are kept in the order they were added.

#include <string>
#include <string_view>

namespace wq {

class IUtility;

class FormRecordQuery {
public:
    // Raises 5 for a form feature id below 1.
    FormRecordQuery(IUtility* utility, long formFeatureId);

    // "form_<id>".
    const std::string& Table() const noexcept { return table_; }
    // The records the current user owns or controls through his groups: with groups he controls, an inner join
    // of the owners' memberships (a record comes once per matching membership row), else the owner alone. A visit
    // without a user restricts to owner 0.
    void RestrictToOwnedRecords();
    // Whether RestrictToOwnedRecords joined the memberships (a list then needs grouping by record).
    bool JoinsMemberships() const noexcept { return joinsMemberships_; }
    // The column (a name of f or the alias itself) contains the text; nothing for an empty text.
    void TextContains(std::string_view column, std::string_view text);
    // f.field_<fieldId> = value; raises 5 for a field id below 1.
    void FieldEquals(long fieldId, long value);
    // f.replyid IN(the cleaned list; 0 when nothing is left).
    void RecordIn(std::string_view recordIds);
    // f.replyid = recordId.
    void Record(long recordId);
    // A join after the record table ("LEFT JOIN ... ON ..."), written by the caller from numbers and names only.
    void Join(std::string join);

    // "FROM form_<id> f <joins>" then "WHERE <conditions> " when there are any.
    std::string FromAndWhere() const;

private:
    IUtility* utility_; // not owned
    std::string table_;
    std::string joins_;
    std::string conditions_;
    bool joinsMemberships_ = false;
};

} // namespace wq
