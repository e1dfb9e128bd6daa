#pragma once
// Whether the target form of an external lookup already holds a record with given values in the feed's unique
// fields (and, for a nested record, one linked from a given parent record): the lookup run fills it with criteria,
// field by field, and it runs one SELECT over the form's record table. Values reach SQL only through
// Utilities.BuildSqlCondition (escaped texts, cleaned id lists, a closed list of operators: another raises 5, no
// statement); identifiers come from the form field definitions.

#include "core/request/visit/Service.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class IUtility;
class wqFormField;
class wqFormRecord;

class ELookupCacheRecordFinder {
public:
    void Configure(IUtility* utility, long formId);
    // Empties the criteria and the user joins.
    void Clear();
    // One value: a text-like field compares even an empty value; a link field adds nothing; any other an empty one
    // adds nothing.
    void AddCriterion(wqFormField& field, std::string_view op, std::string_view value);
    void AddCriteria(wqFormField& field, std::string_view op, const std::vector<std::string>& values);
    // Whether a record matches (among those linked from the parent record through the parent field, when the parent
    // record id is above 0), and that record (nullptr without one).
    bool RecordsExist(wqFormField* parentField, long parentRecordId);
    std::shared_ptr<wqFormRecord> FindRecord(wqFormField* parentField, long parentRecordId);
    // The statement a find runs.
    std::string FindStatement(wqFormField* parentField, long parentRecordId) const;

private:
    std::string AddUserJoin(std::string_view fieldType);
    long FindRecordId(wqFormField* parentField, long parentRecordId);

    ServicePtr<IUtility> utility_;
    long formId_ = 0;
    std::string criteria_;
    std::string joins_;
    long aliasCount_ = 0;
};

} // namespace wq
