#pragma once
// The engine that runs a placed query and renders one page of its results. Its members come with
// the query-output subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "platform/automation/Date.h"
#include "platform/xml/XmlDocument.h"

#include <memory>

#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class PageData;

class QueryOutputPage : public Manager {
public:
    // The query cookie of the request (criteria kept between pages).
    virtual void CookieString(std::string_view cookie) {
        (void)cookie;
        RaiseNotBuilt("QueryOutputPage", "CookieString");
    }
    // The result page as a document of `Record` elements (ParameterString, FieldId, optionally
    // "childqueryparams<instance id>", and `Field` children).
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
    // With True the run returns no records (a search without criteria).
    virtual void ReturnNoRecords(bool value) {
        (void)value;
        RaiseNotBuilt("QueryOutputPage", "ReturnNoRecords");
    }
    virtual void SetSearchDateRange(platform::Date startDate, platform::Date finishDate) {
        (void)startDate, (void)finishDate;
        RaiseNotBuilt("QueryOutputPage", "SetSearchDateRange");
    }
    virtual std::string SearchString() { RaiseNotBuilt("QueryOutputPage", "SearchString"); }
    // Start at the page that holds the record the request names.
    virtual void FindInitialPage(bool value) {
        (void)value;
        RaiseNotBuilt("QueryOutputPage", "FindInitialPage");
    }
    virtual void StartPoint(long startPoint) {
        (void)startPoint;
        RaiseNotBuilt("QueryOutputPage", "StartPoint");
    }
    // The call-stack text of the views that embed this one.
    virtual void EmbedCallstack(std::string_view stack) {
        (void)stack;
        RaiseNotBuilt("QueryOutputPage", "EmbedCallstack");
    }
    // Counted on first use.
    virtual long TotalRecords() { RaiseNotBuilt("QueryOutputPage", "TotalRecords"); }
    // The paging figures of the current page.
    virtual std::shared_ptr<PageData> GetPageData() { RaiseNotBuilt("QueryOutputPage", "GetPageData"); }
    // The criteria to keep in the query cookie; "" for none.
    virtual std::string CookieUpdate() { RaiseNotBuilt("QueryOutputPage", "CookieUpdate"); }
    // What the rendered output depends on.
    virtual bool CacheRequiresParams() { RaiseNotBuilt("QueryOutputPage", "CacheRequiresParams"); }
    virtual bool CacheRequiresCookies() { RaiseNotBuilt("QueryOutputPage", "CacheRequiresCookies"); }
    virtual bool CacheRequiresUserId() { RaiseNotBuilt("QueryOutputPage", "CacheRequiresUserId"); }
    virtual bool CacheRequiresAssociateId() { RaiseNotBuilt("QueryOutputPage", "CacheRequiresAssociateId"); }
    // The value and text query fields of a query that lists the records of a record-link field.
    virtual void SetRecordLinkFieldIds(long valueQueryFieldId, long textQueryFieldId) {
        (void)valueQueryFieldId, (void)textQueryFieldId;
        RaiseNotBuilt("QueryOutputPage", "SetRecordLinkFieldIds");
    }
    // Restricts the query to the records a multi-form link value names for the query field's source forms; true
    // when a restriction was added.
    virtual bool AddMultiFormRecordIdCriteria(long valueQueryFieldId, std::string_view value) {
        (void)valueQueryFieldId, (void)value;
        RaiseNotBuilt("QueryOutputPage", "AddMultiFormRecordIdCriteria");
    }
    // The rows of the current page.
    virtual std::shared_ptr<platform::Recordset> GetRecordsRs() { RaiseNotBuilt("QueryOutputPage", "GetRecordsRs"); }
    // Restricts the rows to the records of the criteria ("<form id>:<record id>,<record id>;" items).
    virtual void AddFormRecordIdCriteria(long queryFieldId, std::string_view criteria) {
        (void)queryFieldId, (void)criteria;
        RaiseNotBuilt("QueryOutputPage", "AddFormRecordIdCriteria");
    }
    // Restricts the rows to those whose field is one of the texts.
    virtual void AddFieldInListCriteria(long queryFieldId, const std::vector<std::string>& values) {
        (void)queryFieldId, (void)values;
        RaiseNotBuilt("QueryOutputPage", "AddFieldInListCriteria");
    }
    // Restricts the rows to the records that the multi-record link field of the source record holds.
    virtual void LinkQueryToMultiRecordLinkField(long sourceFieldId, long sourceRecordId) {
        (void)sourceFieldId, (void)sourceRecordId;
        RaiseNotBuilt("QueryOutputPage", "LinkQueryToMultiRecordLinkField");
    }
    // The query's SQL with its criteria; each row carries "<form id>_<record id>" as recordlinkvalue.
    virtual std::string BuildQuerySql() { RaiseNotBuilt("QueryOutputPage", "BuildQuerySql"); }
    virtual void PageSize(long pageSize) {
        (void)pageSize;
        RaiseNotBuilt("QueryOutputPage", "PageSize");
    }
    void ShutDown() override { Manager::ShutDown(); }
};

} // namespace wq
