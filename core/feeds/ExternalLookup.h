#pragma once
// An external lookup feed and one run of its lookup. ExternalLookupFeed is the definition of a feature of component
// 5000: the request URLs tried in order (each with its credentials, the password kept protected), the request
// parameters (ExternalLookupFeedParam) and the tree of response mappings (ExternalLookupFeedField). The query engine
// registers the lookup of every query table that reads such a feed and runs it before its statements, so that the
// looked-up rows are in the database first (ExternalLookup, below).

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
class XmlNode;
} // namespace wq::platform

namespace wq {

class ELookupCacheRecordFinder;
class ExternalLookupFeed;
class ExternalLookupFFParam;
class Feature;
class IUtility;
class wqForm;
class wqFormField;
class wqFormRecord;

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
// one answers 200, parses the XML answer and maps it into the target form's records (ExternalLookupMapping.cpp):
// a remote error named by the error XPath stops it (code 3); every record element is found again by the unique
// mappings' values or made, its values, options, links (nested levels for extended links) and downloaded files saved
// as a posted form's are. Nothing is raised to the caller: failures are told by the error code and message.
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
    // A new record finder configured for the form.
    std::shared_ptr<ELookupCacheRecordFinder> NewCacheRecordFinder(long formId);

    // The names a downloaded file may be stored under: a plain name of letters, digits, ".", "_" and "-" (not
    // starting with one of the last three) ending in one of the document, image, archive and media extensions
    // (never a page of the system's own, which a served folder would run).
    static bool IsDownloadName(std::string_view name);

protected:
    // Maps a parsed answer into the target form's records; `answeringUrl` is the URL that answered (after its
    // redirects), the only origin file downloads get the credentials for.
    virtual void MapResponse(platform::XmlDocument& answer, std::string_view recordXPath, std::string_view userName,
                             std::string_view password, std::string_view answeringUrl);
    // How long a mapping waits for another one into the same form to finish.
    virtual long MappingLockWaitSeconds() const { return 30; }
    long recordsAdded_ = 0;
    long recordsUpdated_ = 0;

private:
    struct Credentials {
        std::string userName;
        std::string password;
        std::string scheme;
        std::string host;
        long port = 0;
    };
    bool RecordsExist(long targetFormId);
    // True when the URL answered (200, whatever its body), so that no further URL is tried.
    bool SendRequest(const std::string& url, const std::string& userName, const std::string& password);
    std::string Signature(std::string_view url, std::string_view query, std::string_view key);
    const std::vector<std::pair<std::string, std::shared_ptr<ExternalLookupFeedField>>>& TopFields();

    // ---- the mapping (ExternalLookupMapping.cpp)
    void SetSelectionNamespaces(Feature& feature, platform::XmlDocument& answer);
    bool CheckRemoteError(Feature& feature, platform::XmlDocument& answer);
    // The forms whose records a mapping into the form saves and reports: the form and the target forms of its
    // extended links, nested levels too.
    void CollectWrittenForms(long formId, long parentLookupFieldId, std::vector<long>& forms, int depth);
    std::string ProcessRecords(long parentLookupFieldId, long formId, platform::XmlNode& context,
                               std::string_view recordXPath, bool collect, const Credentials& credentials,
                               bool firstOnly, bool noCreate, wqFormField* parentLinkField, long parentRecordId,
                               std::string_view sequenceXPath, int depth);
    std::string ExtractValue(wqFormField& field, platform::XmlNode& element, ExternalLookupFeedField& mapping,
                             const Credentials& credentials, long parentRecordId, int depth);
    std::string DownloadFile(wqForm& form, wqFormRecord& record, const std::string& url,
                             const Credentials& credentials);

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
