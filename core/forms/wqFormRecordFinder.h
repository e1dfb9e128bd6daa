#pragma once
// Finds records of one form by equality criteria on its fields and deletes the matching records that were not
// updated since a date. Made by wqForms.GetRecordFinder (configured with the visit's locator and the form); the
// shop's renewal delivery looks up the record it is about to write with it.
//
// AddCriteria adds "the field equals the value" (several values of one field mean any of them). A criterion the
// finder cannot use (a field the form does not have, a value that is no criterion of the field's type, a
// multi-form link or product-family field, whose values live in link rows) makes the finder match no record until
// ClearCriteria: leaving it out would widen a look-up or a purge. Values reach SQL only as the criteria rules
// write them (texts escaped, numbers as numbers, link values as their two ids).
//
// DeleteRecordsNotUpdatedSince deletes through the forms service's records (wqFormRecord.Delete), in passes of at
// most 100 records; it stops after a pass that finds no record or deletes none, and passes over the records a
// delete left in place. It raises the not-built error, before its first read, while the record delete is not
// built. ShutDown drops the fields, the criteria and the locator; the finder is not used after it.

#include "platform/automation/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;
class wqForms;
class wqFormField;
class wqFormRecord;

class wqFormRecordFinder {
public:
    // internal: keeps the locator and the form; nothing is read.
    void Configure(IUtility* utility, long formFeatureId);

    void ShutDown();
    void ClearCriteria();
    void AddCriteria(long fieldId, std::string_view value);
    // The first matching record (configured, not read), or nullptr.
    std::shared_ptr<wqFormRecord> GetRecord();
    // The replyid of the first matching record, or 0.
    long GetRecordId();
    // Deletes every matching record whose updated time lies before the date (every matching record for the date
    // that stands for no date, 1 January 100).
    void DeleteRecordsNotUpdatedSince(platform::Date date);

    // internal: "WHERE ..." of the criteria ("" without any), as the look-ups and the purge use it.
    std::string BuildWhereClause() const;
    // internal: whether a criterion the finder cannot use was added since the last ClearCriteria.
    bool MatchesNothing() const noexcept { return matchesNothing_; }

private:
    std::vector<std::shared_ptr<wqFormField>>& GetFieldColl();
    std::shared_ptr<wqFormField> GetField(long fieldId);
    // "SELECT replyid FROM form_<id> <where>" with the date condition when given, without the excluded records
    // (an id list), and "LIMIT <limit>" for a limit above 0.
    std::shared_ptr<platform::Recordset> GetRecordIdsRs(long limit, std::optional<platform::Date> date,
                                                        const std::string& excludedIds = {});
    wqForms& Forms();

    IUtility* utility_ = nullptr; // not owned
    long formFeatureId_ = 0;
    std::optional<std::vector<std::shared_ptr<wqFormField>>> fields_;
    // "<column>|<type>" and its values, each after a comma, in the order first added.
    std::vector<std::pair<std::string, std::string>> criteria_;
    bool matchesNothing_ = false;
};

} // namespace wq
