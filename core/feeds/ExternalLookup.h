#pragma once
// An external lookup feed and one run of its lookup. ExternalLookupFeed is the definition of a feature of component
// 5000: the request URLs tried in order (each with its credentials, the password kept protected), the request
// parameters (ExternalLookupFeedParam) and the tree of response mappings (ExternalLookupFeedField). The query engine
// registers the lookup of every query table that reads such a feed and runs it before its statements, so that the
// looked-up rows are in the database first (ExternalLookup, below).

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
class XmlDocument;
} // namespace wq::platform

namespace wq {

class IUtility;

class ExternalLookupFeed;
class ExternalLookupFFParam;

enum ExternalLookupStatusEnum : long {
    ExternalLookupStatusNotSent = 0,
    ExternalLookupStatusNotSentRecordsExist = 1,
    ExternalLookupStatusNotSentMissingRequiredParam = 2,
    ExternalLookupStatusSent = 3,
};

enum ExternalLookupSendErrorEnum : long {
    ExternalLookupErrorNone = 0,
    ExternalLookupSendError = 1,
    ExternalLookupXmlParseError = 2,
    ExternalLookupRemoteServiceError = 3,
    ExternalLookupBadRemoteStatusError = 4,
};

// One run of an external lookup feed: callers add request values, run it and read back its status, error code and
// message, the URLs tried and the records added and updated. The run looks in the target form first when the feed
// says so, builds the request URL from the feed's parameters (texts, form-field values under their length rule, a
// time stamp, an HMAC-SHA256 signature), sends it through the platform's HTTP client to the feed's URLs in order until
// one answers 200, parses the XML answer and hands it to the record mapping. Nothing is raised to the caller but the
// not-built error: the mapping into records is not built yet, so a run refuses before it sends anything.
class ExternalLookup {
public:
    virtual ~ExternalLookup() = default;
    void Configure(IUtility* utility, std::shared_ptr<ExternalLookupFeed> feed);

    long Status() const noexcept { return status_; }
    long ErrorCode() const noexcept { return errorCode_; }
    const std::string& ErrorMessage() const noexcept { return errorMessage_; }
    long RecordsAdded() const noexcept { return recordsAdded_; }
    long RecordsUpdated() const noexcept { return recordsUpdated_; }
    long RequestUrlsTried() const noexcept { return requestUrlsTried_; }

    // One value for the data feed field, compared with "=".
    void AddRequestParamValue(long dataFeedFieldId, std::string_view value);
    // Values for the data feed field of a top-level mapping (ids without one are ignored), each kept whole.
    virtual void AddRequestParamValues(long dataFeedFieldId, std::string_view op,
                                       const std::vector<std::string>& values);
    // Runs the lookup over the feed's URLs.
    virtual void DoLookup();
    // Runs it over the feed's URLs or the given one, with the feed's or the given credentials. A user name or
    // password taken from the feed's first URL row goes with a given URL only to that row's host.
    void RunLookup(std::string_view url, std::string_view userName, std::string_view password, bool useFeedUrls,
                   bool useFeedUserName, bool useFeedPassword);
    // The URL with the feed's parameters; "" (Status 2) when a form-field value fails its length rule.
    std::string BuildRequestUrl(std::string_view url);

protected:
    // Whether the mapping of an answer into records is built; a run refuses before sending anything when it is not.
    virtual bool MappingBuilt() const { return false; }
    // Maps a parsed answer into the target form's records.
    virtual void MapResponse(platform::XmlDocument& answer, std::string_view recordXPath, std::string_view userName,
                             std::string_view password) {
        (void)answer, (void)recordXPath, (void)userName, (void)password;
        RaiseNotBuilt("ExternalLookup", "MapResponse");
    }
    long recordsAdded_ = 0;
    long recordsUpdated_ = 0;

private:
    bool RecordsExist(long targetFormId);
    // True when the URL answered (200, whatever its body), so that no further URL is tried.
    bool SendRequest(const std::string& url, const std::string& userName, const std::string& password);
    std::string Signature(std::string_view url, std::string_view query, std::string_view key);

    ServicePtr<IUtility> utility_;
    std::shared_ptr<ExternalLookupFeed> feed_;
    long featureId_ = 0;
    std::vector<std::pair<std::string, std::shared_ptr<ExternalLookupFFParam>>> params_;
    bool topFieldsRead_ = false;
    std::vector<std::pair<std::string, std::shared_ptr<ExternalLookupFeedField>>> topFields_;
    long status_ = ExternalLookupStatusNotSent;
    long errorCode_ = ExternalLookupErrorNone;
    std::string errorMessage_;
    long requestUrlsTried_ = 0;
    long numericFormat_ = 0;
};

class ExternalLookupFeed : public std::enable_shared_from_this<ExternalLookupFeed> {
public:
    using Rs = std::shared_ptr<platform::Recordset>;

    virtual ~ExternalLookupFeed() = default;
    void Configure(IUtility* utility, long featureId);
    long FeatureId() const noexcept { return featureId_; }

    // A new run of the feed's lookup.
    virtual std::shared_ptr<ExternalLookup> GetLookup();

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
