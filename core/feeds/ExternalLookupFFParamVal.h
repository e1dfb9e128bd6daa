#pragma once
// One call's values for a form-field request parameter of an external lookup: the comparison operator (for the cache
// criteria) and the values in the order given. It writes them as query-string pairs the way the form field's kind
// calls for (option values for option fields, record texts for link fields, the values themselves otherwise), every
// name and value percent-encoded, and hands them to the cache record finder as criteria.

#include "core/request/visit/Service.h"

#include <string>
#include <string_view>
#include <vector>

namespace wq {

class ELookupCacheRecordFinder;
class IUtility;
class wqFormField;

class ExternalLookupFFParamVal {
public:
    void Configure(IUtility* utility, std::string_view op, std::vector<std::string> values);
    const std::string& Operator() const noexcept { return operator_; }
    const std::vector<std::string>& Values() const noexcept { return values_; }

    // "&<name>=<value>" pairs of this call's values for the field.
    std::string GetRequestText(wqFormField& field, std::string_view parameterName);
    // The pairs of an id list of a number-like field: the options' values (by their sequence) for "ddloption" and
    // "radiooption" fields, the ids themselves for any other type.
    std::string GetOptionRequestText(std::string_view idList, std::string_view fieldType,
                                     std::string_view parameterName);
    void AddCacheCriteria(ELookupCacheRecordFinder& finder, wqFormField& field);

private:
    ServicePtr<IUtility> utility_;
    std::string operator_;
    std::vector<std::string> values_;
};

} // namespace wq
