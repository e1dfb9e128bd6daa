#pragma once
// The values a lookup run was given for one data-feed field, bound to that field's form field: one holder
// (ExternalLookupFFParamVal) per call, in the order added. It gives the query-string text of a form-field request
// parameter and the cache criteria of the values.

#include "core/feeds/ExternalLookupFFParamVal.h"
#include "core/request/visit/Service.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class ELookupCacheRecordFinder;
class IUtility;
class wqFormField;

class ExternalLookupFFParam {
public:
    void Configure(IUtility* utility, long formFieldId);
    long FormFieldId() const noexcept { return formFieldId_; }
    void AddValues(std::string_view op, std::vector<std::string> values);
    // The form field, fetched once.
    std::shared_ptr<wqFormField> GetField();
    // The pairs of every holder for the parameter name, in the order the holders were added.
    std::string GetRequestText(std::string_view parameterName);
    void AddCacheCriteria(ELookupCacheRecordFinder& finder);

private:
    ServicePtr<IUtility> utility_;
    long formFieldId_ = 0;
    std::shared_ptr<wqFormField> field_;
    std::vector<ExternalLookupFFParamVal> holders_;
};

} // namespace wq
