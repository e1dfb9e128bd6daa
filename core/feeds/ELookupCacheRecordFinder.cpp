/*
 * Gathers search conditions as SQL text, then runs them as one SELECT and hands back the first
 * match. Criteria and user joins pile up in two strings that FindStatement only reads, so the same
 * criteria can be searched under several parents until Clear empties them. Configure has to come
 * first, because adding criteria and running a find both go through the utility it stores.
 */
#include "core/feeds/ELookupCacheRecordFinder.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Patterns.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// Kinds without a branch of their own in AddCriteria are cast to DataFeedPrimitiveType there, so
// the two numberings have to agree.
constexpr long kNumberLike = 1, kTextLike = 2, kSingleLink = 7, kMultiLink = 8;

// A record column named by a form field definition, checked before it reaches the statement.
std::string Column(wqFormField& field) {
    const std::string column = field.GetColumnName();
    if (!patterns::IsSqlIdentifier(column)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "ELookupCacheRecordFinder",
                    "Form field " + N(field.FormFieldId()) + " has no record column");
    }
    return column;
}

} // namespace

void ELookupCacheRecordFinder::Configure(IUtility* utility, long formId) {
    utility_ = utility;
    formId_ = formId;
}

// The alias counter restarts together with the joins, so st1 can be used again without a clash;
// the form set by Configure stays.
void ELookupCacheRecordFinder::Clear() {
    criteria_.clear();
    joins_.clear();
    aliasCount_ = 0;
}

void ELookupCacheRecordFinder::AddCriterion(wqFormField& field, std::string_view op, std::string_view value) {
    const long kind = field.GetDataType();
    if (kind == kSingleLink || kind == kMultiLink) {
        return;
    }
    if (kind != kTextLike && value.empty()) {
        return;
    }
    AddCriteria(field, op, {std::string(value)});
}

void ELookupCacheRecordFinder::AddCriteria(wqFormField& field, std::string_view op,
                                           const std::vector<std::string>& values) {
    auto utilities = utility_->GetVisit()->Utilities();
    const long kind = field.GetDataType();
    std::string condition;
    if (kind == kNumberLike) {
        // Ids are expected as one comma list in the first element, such as "4,7"; further elements
        // are not read on this path.
        const std::string ids = Common::CleanIdList(values.empty() ? std::string() : values.front(), "");
        if (ids.empty()) {
            const std::string type = field.FieldType();
            if (type == "username" || type == "updatedby") {
                platform::VariantArray texts(values.begin(), values.end());
                condition = utilities->BuildSqlCondition(AddUserJoin(type) + ".username", DataFeedStringPrimitive, op,
                                                         platform::Variant(texts), "");
            }
        } else {
            // The cleaned id list, never the raw values.
            condition =
                utilities->BuildSqlCondition("f." + Column(field), DataFeedLongPrimitive, op,
                                             platform::Variant(platform::VariantArray{platform::Variant(ids)}), "");
        }
    } else {
        platform::VariantArray texts(values.begin(), values.end());
        condition = utilities->BuildSqlCondition("f." + Column(field), static_cast<DataFeedPrimitiveType>(kind), op,
                                                 platform::Variant(texts), "");
    }
    if (!condition.empty()) {
        // The leading "AND " is the four characters FindStatement cuts from the first condition,
        // so each fragment has to start with it.
        criteria_ += "AND " + condition + " ";
    }
}

// Each call takes a new alias, since one alias used twice would make the statement invalid: a
// first "username" criterion joins security st1 ON f.userid = st1.userid, a second one joins st2.
// Being inner joins, they drop records whose user has no security row.
std::string ELookupCacheRecordFinder::AddUserJoin(std::string_view fieldType) {
    ++aliasCount_;
    const std::string alias = "st" + N(aliasCount_);
    const std::string column = fieldType == "username" ? "userid" : "updatedby";
    joins_ += "INNER JOIN security " + alias + " ON f." + column + " = " + alias + ".userid ";
    return alias;
}

std::string ELookupCacheRecordFinder::FindStatement(wqFormField* parentField, long parentRecordId) const {
    std::string sql = "SELECT f.replyid FROM form_" + N(formId_) + " f ";
    std::string conditions = criteria_;
    if (parentRecordId > 0 && parentField != nullptr) {
        const long kind = parentField->GetDataType();
        const std::string fieldId = N(parentField->FormFieldId());
        // A single link sits in the parent's own row: for field 12, pf.field_12 holds the linked
        // replyid. The target form is compared too, because a replyid alone does not tell which
        // form's table it belongs to.
        if (kind == kSingleLink) {
            sql += "INNER JOIN form_" + N(parentField->FeatureId()) + " pf ON f.replyid = pf.field_" + fieldId + " ";
            conditions += "AND pf.replyid = " + N(parentRecordId) + " AND pf.field_" + fieldId +
                          "_targetformid = " + N(formId_) + " ";
        } else if (kind == kMultiLink) {
            sql += "INNER JOIN formlink fl ON fl.objrecordid = f.replyid ";
            conditions += "AND fl.objformid = " + N(formId_) + " AND fl.srcrecordid = " + N(parentRecordId) +
                          " AND fl.formfieldid = " + fieldId + " ";
        }
    }
    sql += joins_;
    if (!conditions.empty()) {
        // Turns "AND a AND b " into "a AND b "; without conditions there is no WHERE.
        sql += "WHERE " + conditions.substr(4);
    }
    return sql + ";";
}

// Returns 0 when nothing matches. The statement has no ORDER BY, so which of several matches comes
// first is up to the database.
long ELookupCacheRecordFinder::FindRecordId(wqFormField* parentField, long parentRecordId) {
    auto rs = utility_->SiteDB()->RunQuery(FindStatement(parentField, parentRecordId));
    if (!rs || rs->Eof()) {
        return 0;
    }
    return FieldLong(rs->Fields()["replyid"]);
}

bool ELookupCacheRecordFinder::RecordsExist(wqFormField* parentField, long parentRecordId) {
    return FindRecordId(parentField, parentRecordId) > 0;
}

std::shared_ptr<wqFormRecord> ELookupCacheRecordFinder::FindRecord(wqFormField* parentField, long parentRecordId) {
    const long id = FindRecordId(parentField, parentRecordId);
    if (id <= 0) {
        return nullptr;
    }
    return utility_->GetVisit()->Features()->Forms()->GetRecord(formId_, id);
}

} // namespace wq
