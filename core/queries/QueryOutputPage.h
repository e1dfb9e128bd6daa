#pragma once
// The engine that runs a placed query and renders one page of its results. Its members come with
// the query-output subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "platform/xml/XmlDocument.h"

#include <string>
#include <string_view>

namespace wq {

class QueryOutputPage : public Manager {
public:
    // The query cookie of the request (criteria kept between pages).
    virtual void CookieString(std::string_view cookie) {
        (void)cookie;
        RaiseNotBuilt("QueryOutputPage", "CookieString");
    }
    // The result page as a document of `Record` elements (ParameterString, FieldId, optionally
    // "<instance id>childqueryparams", and `Field` children).
    virtual platform::XmlDocumentPtr GetExpandedDom3(long textId, std::string_view unformattedFieldIds) {
        (void)textId, (void)unformattedFieldIds;
        RaiseNotBuilt("QueryOutputPage", "GetExpandedDom3");
    }
    // The target link of the first record whose friendly-URL field (the query field) matches the
    // path and query string; "" when none.
    virtual std::string FindDirectUrlRecord(long queryFieldId, std::string_view path, std::string_view queryString) {
        (void)queryFieldId, (void)path, (void)queryString;
        RaiseNotBuilt("QueryOutputPage", "FindDirectUrlRecord");
    }
    void ShutDown() override { Manager::ShutDown(); }
};

} // namespace wq
