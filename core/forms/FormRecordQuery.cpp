// The shared FROM and WHERE parts of the forms service's record queries.
#include "core/forms/FormRecordQuery.h"

#include "core/common/Common.h"
#include "core/forms/FormsSql.h"
#include "core/request/visit/IUtility.h"
#include "core/users/User.h"

namespace wq {

namespace {
// Builds the text of a record query piece by piece and runs nothing. The constructor fixes the
// table name, the restricting calls append to one join string and one condition string, and
// FromAndWhere puts them together. Every condition is stored as "AND ... " with a trailing space,
// the shape that the final step relies on.
constexpr std::string_view kClassName = "wqForms";
}

FormRecordQuery::FormRecordQuery(IUtility* utility, long formFeatureId)
    : utility_(utility), table_("form_" + forms::IdText(formFeatureId, kClassName, "Form feature")) {}

void FormRecordQuery::RestrictToOwnedRecords() {
    auto user = utility_ ? utility_->CurrentUser() : nullptr;
    const std::string userId = std::to_string(user ? user->UserId() : 0);
    const std::string groups = user ? Common::CleanIdList(user->GroupsUserControls()) : std::string();
    if (!groups.empty()) {
        joins_ += "INNER JOIN usergroup ug ON f.userid = ug.userid ";
        // The brackets keep the OR inside this one condition; without them the OR would split the
        // whole WHERE and let rows past the other conditions.
        conditions_ += "AND (ug.groupid IN (" + groups + ") OR ug.userid=" + userId + ") ";
        joinsMemberships_ = true;
    } else {
        conditions_ += "AND f.userid = " + userId + " ";
    }
}

void FormRecordQuery::TextContains(std::string_view column, std::string_view text) {
    if (!text.empty()) {
        conditions_ += "AND " + std::string(column) + " LIKE '%" + Common::SqlLikeEscape(text) + "%' ";
    }
}

void FormRecordQuery::FieldEquals(long fieldId, long value) {
    conditions_ +=
        "AND f.field_" + forms::IdText(fieldId, kClassName, "Link field") + " = " + std::to_string(value) + " ";
}

void FormRecordQuery::RecordIn(std::string_view recordIds) {
    conditions_ += "AND f.replyid IN(" + Common::CleanIdList(recordIds, "0") + ") ";
}

void FormRecordQuery::Record(long recordId) {
    conditions_ += "AND f.replyid = " + std::to_string(recordId) + " ";
}

void FormRecordQuery::Join(std::string join) {
    joins_ += std::move(join);
    // The empty test comes first because back() on an empty string is undefined.
    if (!joins_.empty() && joins_.back() != ' ') {
        joins_ += ' ';
    }
}

std::string FormRecordQuery::FromAndWhere() const {
    std::string sql = "FROM " + table_ + " f " + joins_;
    if (!conditions_.empty()) {
        // Cuts the four characters of the first "AND ": "AND f.replyid = 7 " becomes "WHERE
        // f.replyid = 7 ".
        sql += "WHERE " + conditions_.substr(4);
    }
    return sql;
}

} // namespace wq
