// The record finder: equality criteria on a form's fields, the first matching record and the purge of the
// matching records not updated since a date.
#include "core/forms/wqFormRecordFinder.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/common/Patterns.h"
#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForms.h"
#include "core/request/data/Databases.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <algorithm>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqFormRecordFinder";
constexpr long kPurgePass = 100;

// DeleteRecordsNotUpdatedSince turns this date into an empty optional, which leaves the date
// condition out of its query altogether.
bool IsNoDate(platform::Date date) {
    return date == platform::DateSerial(100, 1, 1);
}

} // namespace

void wqFormRecordFinder::Configure(IUtility* utility, long formFeatureId) {
    utility_ = utility;
    formFeatureId_ = formFeatureId;
}

// With the locator dropped, Forms() raises an error on a later call instead of following a stale
// pointer.
void wqFormRecordFinder::ShutDown() {
    fields_.reset();
    criteria_.clear();
    utility_ = nullptr;
}

// The list and the flag go together: clearing the list alone would leave a finder that still
// matches nothing.
void wqFormRecordFinder::ClearCriteria() {
    criteria_.clear();
    matchesNothing_ = false;
}

// Reports a missing locator, features manager or forms service as one error, so callers can use
// the reference without a null check.
wqForms& wqFormRecordFinder::Forms() {
    auto features = utility_ ? utility_->Features() : nullptr;
    auto forms = features ? features->Forms() : nullptr;
    if (!forms) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClassName),
                    std::string(kClassName) + " is not configured");
    }
    // The forms service lives as long as the visit's features manager, which outlives this call.
    return *forms.get();
}

// Read from the forms service on first use and kept until ShutDown. The optional tells "not read
// yet" from a form without fields, which is therefore not read again.
std::vector<std::shared_ptr<wqFormField>>& wqFormRecordFinder::GetFieldColl() {
    if (!fields_) {
        fields_ = Forms().GetFieldColl(formFeatureId_);
    }
    return *fields_;
}

std::shared_ptr<wqFormField> wqFormRecordFinder::GetField(long fieldId) {
    return wqForms::GetFieldFromColl(GetFieldColl(), fieldId);
}

void wqFormRecordFinder::AddCriteria(long fieldId, std::string_view value) {
    auto field = GetField(fieldId);
    const std::string type = field ? field->FieldType() : std::string();
    // Multi-form links and product families keep their values in link rows: no column to compare.
    if (!field || type == "multiformlink" || type == "productfamily" || !wqForms::IsValidCriteria(type, "=", value)) {
        // Nothing is raised here, and criteria added earlier stay in the list. GetRecordId and the
        // purge must test the flag before they build any SQL, because BuildWhereClause does not
        // look at it.
        matchesNothing_ = true;
        return;
    }
    const std::string sql = wqForms::GetCriteriaValueSql(type, value);
    // Column and type make the key, so further values for the same field extend one entry and come
    // out as a single IN list. BuildWhereClause splits the key at the bar again.
    const std::string key = wqForms::GetFieldColumnName(fieldId, type, 0) + "|" + type;
    auto entry = std::find_if(criteria_.begin(), criteria_.end(), [&](const auto& c) { return c.first == key; });
    if (entry == criteria_.end()) {
        criteria_.emplace_back(key, "");
        entry = std::prev(criteria_.end());
    }
    // Each value goes in after a comma: 5 and then 7 give ",5,7", and BuildWhereClause cuts the
    // first comma off.
    entry->second += "," + sql;
}

// Conditions of different fields are joined with AND, the values of one field with IN. A column c
// with 5 and 7 gives "WHERE c IN(5,7) ", with a trailing space that GetRecordIdsRs relies on when
// it appends more conditions.
std::string wqFormRecordFinder::BuildWhereClause() const {
    thread_local const platform::RegExp link = patterns::MakeRegExp("^(\\d+)_(\\d+)$");
    std::string clause;
    for (const auto& [key, list] : criteria_) {
        const auto bar = key.find('|');
        const std::string column = key.substr(0, bar);
        const std::string type = key.substr(bar + 1);
        const std::string values = list.substr(1);
        if (type != "formlink") {
            clause += "AND " + column + " IN(" + values + ") ";
            continue;
        }
        // The record ids by target form, in the order the forms first appear.
        std::vector<std::pair<std::string, std::string>> groups;
        // A single link is stored in two columns, so record ids may only be compared together with
        // their form. The values 12_5, 12_9 and 30_1 become (c_targetformid = 12 AND c IN(5,9)) OR
        // (c_targetformid = 30 AND c IN(1)).
        for (const std::string& value : platform::Split(values, ",")) {
            const auto matches = link.Execute(value);
            if (matches.Count() == 0) {
                continue;
            }
            const std::string form = matches.Item(0).SubMatchText(0);
            const std::string record = matches.Item(0).SubMatchText(1);
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == form; });
            if (group == groups.end()) {
                groups.emplace_back(form, record);
            } else {
                group->second += "," + record;
            }
        }
        std::string alternatives;
        for (const auto& [form, records] : groups) {
            alternatives += (alternatives.empty() ? "" : " OR ") + std::string("(") + column +
                            "_targetformid = " + form + " AND " + column + " IN(" + records + "))";
        }
        // The outer parentheses keep the OR between target forms from taking in the conditions of
        // other fields.
        clause += "AND (" + alternatives + ") ";
    }
    if (!clause.empty()) {
        // Every piece starts with "AND ", so swapping the first three characters for WHERE turns
        // the chain into a clause and keeps the space after it.
        clause.replace(0, 3, "WHERE");
    }
    return clause;
}

std::shared_ptr<platform::Recordset> wqFormRecordFinder::GetRecordIdsRs(long limit, std::optional<platform::Date> date,
                                                                        const std::string& excludedIds) {
    const std::string table = "form_" + forms::IdText(formFeatureId_, kClassName, "Form feature");
    std::string clause = BuildWhereClause();
    // Starts the clause when there are no criteria, otherwise extends it, so the date and the
    // exclusions work with or without criteria.
    const auto add = [&](const std::string& condition) {
        clause += (clause.empty() ? "WHERE " : "AND ") + condition + " ";
    };
    if (date) {
        add("updated < '" + Common::SqlDateTime(platform::Variant(*date)) + "'");
    }
    if (!excludedIds.empty()) {
        add("replyid NOT IN(" + Common::CleanIdList(excludedIds, "0") + ")");
    }
    std::string sql = "SELECT replyid FROM " + table + " " + clause;
    // A limit of 0 or less reads every match. The query names no order, so which record comes
    // first under a limit is left to the database.
    if (limit > 0) {
        sql += "LIMIT " + std::to_string(limit) + ";";
    }
    return forms::SiteDbOf(utility_, kClassName)->RunQuery(sql);
}

long wqFormRecordFinder::GetRecordId() {
    // Without this test an unusable criterion would be left out of the SQL and the look-up would
    // return some other record.
    if (matchesNothing_) {
        return 0;
    }
    auto rs = GetRecordIdsRs(1, std::nullopt);
    return rs && !rs->Eof() ? platform::CLng(rs->Fields()["replyid"].Value()) : 0;
}

std::shared_ptr<wqFormRecord> wqFormRecordFinder::GetRecord() {
    const long id = GetRecordId();
    return id > 0 ? Forms().GetRecord(formFeatureId_, id) : nullptr;
}

// Each pass reads up to 100 ids, deletes them one by one and asks the table which are still there.
// The loop ends because a pass that goes on has removed at least one record, and those that stayed
// are excluded from the next query.
void wqFormRecordFinder::DeleteRecordsNotUpdatedSince(platform::Date date) {
    wqForms& forms = Forms();
    // The purge reaches the record delete: refused before its first read while that is not built.
    if (auto probe = forms.GetRecord(formFeatureId_, 0); !probe || !probe->IsBuilt("Delete")) {
        RaiseNotBuilt("wqFormRecord", "Delete");
    }
    if (matchesNothing_) {
        return;
    }
    const std::optional<platform::Date> before = IsNoDate(date) ? std::nullopt : std::optional(date);
    const std::string table = "form_" + forms::IdText(formFeatureId_, kClassName, "Form feature");
    auto db = forms::SiteDbOf(utility_, kClassName);
    std::string leftInPlace; // records a delete did not remove, passed over by the later passes
    while (true) {
        std::vector<long> ids;
        // The ids are collected before the first delete, so the recordset is not being read while
        // its rows disappear.
        for (auto rs = GetRecordIdsRs(kPurgePass, before, leftInPlace); rs && !rs->Eof(); rs->MoveNext()) {
            ids.push_back(platform::CLng(rs->Fields()["replyid"].Value()));
        }
        if (ids.empty() || !utility_ || utility_->IsShutDown()) {
            return;
        }
        std::string pass;
        for (const long id : ids) {
            forms.GetRecord(formFeatureId_, id)->Delete();
            pass += (pass.empty() ? "" : ",") + std::to_string(id);
        }
        // Delete returns nothing, and a blocking link rule can leave a record standing, so the
        // table itself is asked what is left.
        const std::string remaining = utility_->DataBases()->GetCommaSeparatedListFromQuery(
            "SELECT replyid FROM " + table + " WHERE replyid IN(" + pass + ");", "replyid", db.get());
        // The empty list needs its own case, since commas plus one would count it as one id.
        const auto count = [](const std::string& list) {
            return list.empty() ? std::size_t{0}
                                : 1 + static_cast<std::size_t>(std::count(list.begin(), list.end(), ','));
        };
        // If 100 of 100 remain, the purge stops; if 3 of 100 remain, those 3 ids join leftInPlace
        // and the next pass reads other records.
        if (utility_->IsShutDown() || count(remaining) == ids.size()) {
            return; // this pass deleted nothing
        }
        if (!remaining.empty()) {
            leftInPlace += (leftInPlace.empty() ? "" : ",") + remaining;
        }
    }
}

} // namespace wq
