#pragma once
// An external lookup feed and one run of its lookup. ExternalLookupFeed is the definition of a feature of component
// 5000: the request URLs tried in order (each with its credentials, the password kept protected), the request
// parameters (ExternalLookupFeedParam) and the tree of response mappings (ExternalLookupFeedField). The query engine
// registers the lookup of every query table that reads such a feed and runs it before its statements, so that the
// looked-up rows are in the database first; the run itself (GetLookup and ExternalLookup) is not built yet and raises.

#include "core/common/NotBuilt.h"
#include "core/feeds/ExternalLookupFeedField.h"
#include "core/feeds/ExternalLookupFeedParam.h"
#include "core/request/visit/Service.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;

class ExternalLookup {
public:
    virtual ~ExternalLookup() = default;
    // Records the values of one request parameter of the look-up, sent when it runs.
    virtual void AddRequestParamValues(long dataFeedFieldId, std::string_view op, std::string_view values) {
        (void)dataFeedFieldId, (void)op, (void)values;
        RaiseNotBuilt("ExternalLookup", "AddRequestParamValues");
    }
    // Runs the look-up; its rows are in the database afterwards.
    virtual void DoLookup() { RaiseNotBuilt("ExternalLookup", "DoLookup"); }
};

class ExternalLookupFeed {
public:
    using Rs = std::shared_ptr<platform::Recordset>;

    virtual ~ExternalLookupFeed() = default;
    void Configure(IUtility* utility, long featureId);
    long FeatureId() const noexcept { return featureId_; }

    // A new look-up of the feed.
    virtual std::shared_ptr<ExternalLookup> GetLookup() { RaiseNotBuilt("ExternalLookupFeed", "GetLookup"); }

    // ---- request URLs
    void ClearUrls();
    // Adds a URL row; the password is stored protected. Raises 5, writing nothing, for a password of more than 50
    // characters or 158 UTF-8 bytes (its protected text must fit the column), a user name of more than 50 characters
    // or a URL of more than 255 (the columns would cut them).
    void AddUrl(std::string_view url, std::string_view userName, std::string_view password, long sequence);
    // url, username, password of the feed's URLs by sequence (the password as stored).
    Rs GetUrlRs();
    // A stored password in clear: protected text opened, a plain value of an older row as it stands.
    static std::string OpenPassword(std::string_view stored);

    // ---- request parameters
    Rs GetParamRs();
    std::vector<std::shared_ptr<ExternalLookupFeedParam>> GetParamColl();
    // A new parameter of the type; nullptr, nothing written, for a feed without a feature id.
    std::shared_ptr<ExternalLookupFeedParam> CreateParam(long type);
    std::shared_ptr<ExternalLookupFeedParam> GetParam(long paramId);
    // name, fieldid of the form-field parameters of top-level mappings, by sequence.
    Rs GetTableFieldParamRs();

    // ---- response mappings
    // The mappings whose parent is in the id list (cleaned; "0" for the top level).
    Rs GetFieldRs2(std::string_view parentLookupFieldIds);
    std::shared_ptr<ExternalLookupFeedField> GetField2(long lookupFieldId);
    // A new mapping under the parent (0: a top-level one, which gets its own pointer field).
    std::shared_ptr<ExternalLookupFeedField> CreateField2(long parentLookupFieldId);
    // The top-level mappings keyed "<data feed field id>dff", in row order; the mappings under a parent.
    std::vector<std::pair<std::string, std::shared_ptr<ExternalLookupFeedField>>> GetTopFieldColl();
    std::vector<std::shared_ptr<ExternalLookupFeedField>> GetChildFieldColl(long parentLookupFieldId);

private:
    ServicePtr<IUtility> utility_;
    long featureId_ = 0;
};

} // namespace wq
