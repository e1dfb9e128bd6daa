#pragma once
// Query definition rows for tests, written as the definition editors will write them until they exist: output
// fields (formtemplatefield), table groups, source tables, field sources and data feed fields, through the visit's
// own site database (so the writes reach the caches as any write does). Each returns the new row's id; 0 when the
// visit failed (its error report says why).
//
//   QueryDefinitionRows rows(*visit);
//   const long group = rows.TableGroup(query, 1);
//   const long table = rows.Table(query, group, QuerySrcTableTypeForm, form);
//   const long title = rows.Field(query, "Title", 1);
//   rows.Source(table, formFieldId, title);

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"

#include <string>
#include <string_view>

namespace wq::test {

class QueryDefinitionRows {
public:
    explicit QueryDefinitionRows(Visit& visit) : visit_(visit) {}

    // An output field of the query at the sequence; `assignments` ("column = value, ...") set further columns.
    long Field(long queryId, std::string_view title, long sequence, std::string_view assignments = {}) {
        return Insert("formtemplatefield(featureid, title, sequence) VALUES(" + N(queryId) + ", '" + Escaped(title) +
                          "', " + N(sequence) + ")",
                      "formtemplatefield", "formtemplatefieldid", assignments);
    }
    long TableGroup(long queryId, long sequence) {
        return Insert("querytablegroup(queryid, sequence) VALUES(" + N(queryId) + ", " + N(sequence) + ")");
    }
    // A source table of the group: a form (type 2, its feature), a form link (1, the link field) or a data feed
    // (0, its feature).
    long Table(long queryId, long groupId, long type, long srcId, long sequence = 0) {
        return Insert("querytable(tablegroupid, queryid, type, srcid, sequence) VALUES(" + N(groupId) + ", " +
                      N(queryId) + ", " + N(type) + ", " + N(srcId) + ", " + N(sequence) + ")");
    }
    // The source field that feeds the query field in the table.
    long Source(long queryTableId, long srcFieldId, long queryFieldId, long subtype = 0) {
        return Insert("queryfieldsrc(querytableid, srcfieldid, queryfieldid, subtype) VALUES(" + N(queryTableId) +
                      ", " + N(srcFieldId) + ", " + N(queryFieldId) + ", " + N(subtype) + ")");
    }
    // A field of a data feed feature (a pointer names the form field that a field of data type 12 reads).
    long FeedField(long feedFeatureId, std::string_view prompt, long fieldType, long dataType, long pointer = 0) {
        return Insert("datafeedfield(featureid, fieldtype, datatype, prompt, pointer) VALUES(" + N(feedFeatureId) +
                      ", " + N(fieldType) + ", " + N(dataType) + ", '" + Escaped(prompt) + "', " + N(pointer) + ")");
    }

private:
    static std::string N(long value) { return std::to_string(value); }
    static std::string Escaped(std::string_view text) { return Common::SqlEscape(platform::Variant(text)); }

    long Insert(const std::string& into, std::string_view table = {}, std::string_view idColumn = {},
                std::string_view assignments = {}) {
        auto db = visit_.SiteDB();
        if (!db || db->ExecuteQuery("INSERT INTO " + into + ";") < 1) {
            return 0;
        }
        const long id = static_cast<long>(db->GetLastInsertId());
        if (!assignments.empty() &&
            db->ExecuteQuery("UPDATE " + std::string(table) + " SET " + std::string(assignments) + " WHERE " +
                             std::string(idColumn) + " = " + N(id) + ";") < 0) {
            return 0;
        }
        return visit_.IsShutDown() ? 0 : id;
    }

    Visit& visit_;
};

} // namespace wq::test
