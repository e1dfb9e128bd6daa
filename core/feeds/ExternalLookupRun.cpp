// One run of an external lookup: the records-exist check, the request URL and its signature, and the sending.

#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/ELookupCacheRecordFinder.h"
#include "core/feeds/ExternalLookup.h"
#include "core/feeds/ExternalLookupFFParam.h"
#include "core/feeds/HMAC.h"
#include "core/forms/wqFormField.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/net/HttpClient.h"
#include "platform/xml/XmlDocument.h"

#include <chrono>
#include <ctime>
#include <string>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// The length rule of a form-field parameter, on its pairs: each value has at least the minimum (0 when negative)
// characters and, when the maximum counts (above 0 and above the minimum), at most the maximum.
bool LengthRuleHolds(std::string_view part, long minLength, long maxLength) {
    // With both limits below 1 there is no rule to check, so any text passes, even pairs without a
    // value.
    if (minLength < 1 && maxLength < 1) {
        return true;
    }
    const long min = minLength < 0 ? 0 : minLength;
    // A maximum equal to or below the minimum is ignored: limits 5 and 3 leave a lower bound of 5
    // and no upper bound.
    const bool maxCounts = maxLength > 0 && maxLength > minLength;
    std::size_t at = 0;
    while (at < part.size()) {
        // Pairs begin with an ampersand, so the search starts one character past it. For
        // "&a=12&a=345" the first round finds the next ampersand at 5 and takes "&a=12", length 2;
        // the second takes the rest, length 3.
        const std::size_t next = part.find('&', at + 1);
        const std::string_view pair = part.substr(at, next == std::string_view::npos ? part.size() - at : next - at);
        const std::size_t equals = pair.find('=');
        // The value is decoded before it is measured, so "%20" counts as one character and not
        // three. A pair without an equals sign counts as length 0.
        const long length =
            equals == std::string_view::npos ? 0 : platform::Len(platform::asp::URLDecode(pair.substr(equals + 1)));
        if (length < min || (maxCounts && length > maxLength)) {
            return false;
        }
        if (next == std::string_view::npos) {
            break;
        }
        at = next;
    }
    return true;
}

// The current UTC time as "yyyy-mm-ddThh:nn:ss.fffZ".
std::string UtcTimestamp() {
    // Seconds and milliseconds both come from this one reading; two readings could fall on either
    // side of a second boundary and give a time that is off by almost a second.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so the values 100 and 0 print as 2000-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
    return text;
}

} // namespace

// The lookup receives a shared pointer to this feed and so keeps it alive while it runs. That
// requires the feed itself to be held by a shared_ptr already, otherwise shared_from_this throws.
std::shared_ptr<ExternalLookup> ExternalLookupFeed::GetLookup() {
    auto lookup = std::make_shared<ExternalLookup>();
    lookup->Configure(utility_.get(), shared_from_this());
    return lookup;
}

// Must come before the other calls. A null feed is accepted here and gives feature id 0, but
// running a lookup or adding values uses feed_ directly and needs a real one.
void ExternalLookup::Configure(IUtility* utility, std::shared_ptr<ExternalLookupFeed> feed) {
    utility_ = utility;
    feed_ = std::move(feed);
    featureId_ = feed_ ? feed_->FeatureId() : 0;
}

void ExternalLookup::AddRequestParamValue(long dataFeedFieldId, std::string_view value) {
    AddRequestParamValues(dataFeedFieldId, "=", {std::string(value)});
}

// Values collect per feed field under keys such as "12dff" for id 12, the same form that the
// feed's top fields carry. An id with no such field is dropped without an error, and repeated
// calls for one id add to the same parameter object.
void ExternalLookup::AddRequestParamValues(long dataFeedFieldId, std::string_view op,
                                           const std::vector<std::string>& values) {
    const std::string key = N(dataFeedFieldId) + "dff";
    std::shared_ptr<ExternalLookupFeedField> mapping;
    for (const auto& [k, field] : TopFields()) {
        if (k == key) {
            mapping = field;
            break;
        }
    }
    if (!mapping) {
        return;
    }
    std::shared_ptr<ExternalLookupFFParam> param;
    for (const auto& [k, p] : params_) {
        if (k == key) {
            param = p;
            break;
        }
    }
    if (!param) {
        param = std::make_shared<ExternalLookupFFParam>();
        // The entry is stored under the feed field's key but configured with the form field's id.
        // RecordsExist finds it by the key, BuildRequestUrl by the form field id, so both must
        // stay in step.
        param->Configure(utility_.get(), mapping->FormFieldId());
        params_.emplace_back(key, param);
    }
    param->AddValues(op, values);
}

// Takes addresses and credentials from the feed's own rows; with all three flags set, the empty
// strings are not used.
void ExternalLookup::DoLookup() {
    RunLookup("", "", "", true, true, true);
}

// Settings are read first, then the optional check for existing records, and only then is a URL
// built and sent. Values must have been added beforehand, because both the check and the URL draw
// on params_.
void ExternalLookup::RunLookup(std::string_view url, std::string_view userName, std::string_view password,
                               bool useFeedUrls, bool useFeedUserName, bool useFeedPassword) {
    auto utility = utility_;
    auto features = utility->Features();
    auto feature = features->GetFeature(featureId_);
    try {
        numericFormat_ = platform::CLng(feature->GetSetting("NumericFormat"));
    } catch (const Error&) {
        // A setting that cannot be read as a number falls back to format 0 and does not stop the
        // lookup.
        numericFormat_ = 0;
    }
    const long doLookupType = features->GetStandardLongSetting(featureId_, FeatureSettingTypeDoLookupType);
    const long targetForm = features->GetStandardLongSetting(featureId_, FeatureSetttingTypeTargetTable);
    status_ = ExternalLookupStatusNotSent;
    // The record search runs only for type 1; for other types the condition short-circuits and the
    // request goes ahead regardless of existing records.
    if (doLookupType == 1 && RecordsExist(targetForm)) {
        status_ = ExternalLookupStatusNotSentRecordsExist;
        feature->ShutDown();
        return;
    }
    requestUrlsTried_ = 0;
    auto rs = feed_->GetUrlRs();
    if (useFeedUrls) {
        // Rows are tried in recordset order until SendRequest returns true. If the first of three
        // answers 503 and the second 200, the third is not contacted and requestUrlsTried_ ends at
        // 2. A row whose URL comes back empty is passed over and not counted.
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            const std::string built = BuildRequestUrl(FieldText(rs->Fields()["url"]));
            if (built.empty()) {
                continue;
            }
            const std::string user = useFeedUserName ? FieldText(rs->Fields()["username"]) : std::string(userName);
            const std::string pass = useFeedPassword
                                         ? ExternalLookupFeed::OpenPassword(FieldText(rs->Fields()["password"]))
                                         : std::string(password);
            if (SendRequest(built, user, pass)) {
                break;
            }
        }
    } else {
        const std::string built = BuildRequestUrl(url);
        if (!built.empty()) {
            // The caller's values stay in force when the host test below fails, even if the flags
            // ask for the feed's. Only the row the recordset stands on is compared, and two empty
            // host names would compare equal, hence the separate test for an empty one.
            std::string user(userName);
            std::string pass(password);
            // The feed's own credentials go only to the host they were stored for.
            if ((useFeedUserName || useFeedPassword) && rs && !rs->Eof() &&
                platform::HttpClient::HostOf(FieldText(rs->Fields()["url"])) == platform::HttpClient::HostOf(url) &&
                !platform::HttpClient::HostOf(url).empty()) {
                if (useFeedUserName) {
                    user = FieldText(rs->Fields()["username"]);
                }
                if (useFeedPassword) {
                    pass = ExternalLookupFeed::OpenPassword(FieldText(rs->Fields()["password"]));
                }
            }
            SendRequest(built, user, pass);
        }
    }
    status_ = ExternalLookupStatusSent;
    feature->ShutDown();
}

// Without a target form there is nothing to search, so the answer is false and the lookup
// proceeds.
bool ExternalLookup::RecordsExist(long targetFormId) {
    if (targetFormId <= 0) {
        return false;
    }
    auto finder = NewCacheRecordFinder(targetFormId);
    for (const auto& [key, mapping] : TopFields()) {
        // Only fields marked as unique narrow the search, and only if a value was added for them;
        // other values may differ without affecting the outcome.
        if (!mapping->UniqueFormField()) {
            continue;
        }
        for (const auto& [k, param] : params_) {
            if (k == key) {
                param->AddCacheCriteria(*finder);
            }
        }
    }
    return finder->RecordsExist(nullptr, 0);
}

// Each check gets a new finder, so criteria from an earlier check cannot add up with the current
// ones.
std::shared_ptr<ELookupCacheRecordFinder> ExternalLookup::NewCacheRecordFinder(long formId) {
    auto finder = std::make_shared<ELookupCacheRecordFinder>();
    finder->Configure(utility_.get(), formId);
    return finder;
}

const std::vector<std::pair<std::string, std::shared_ptr<ExternalLookupFeedField>>>& ExternalLookup::TopFields() {
    // The flag, not an empty list, records that the fields were read; a feed without top fields is
    // therefore asked once and not on every call. Callers get a reference to the member, so it
    // must not outlive this object.
    if (!topFieldsRead_) {
        topFields_ = feed_->GetTopFieldColl();
        topFieldsRead_ = true;
    }
    return topFields_;
}

// Parameters are appended in the feed's order, and that order matters: a signature covers just
// what precedes it, so a timestamp must come earlier to be signed. Each piece starts with an
// ampersand, which the signing and the final joining both rely on.
std::string ExternalLookup::BuildRequestUrl(std::string_view url) {
    auto utilities = utility_->GetVisit()->Utilities();
    std::string query;
    for (const auto& param : feed_->GetParamColl()) {
        const std::string name = utilities->PercentEncode(param->Name());
        switch (param->ParamType()) {
        case ExternalLookupParamTypeText:
            query += "&" + name + "=" + utilities->PercentEncode(param->TextValue());
            break;
        case ExternalLookupParamTypeFormField: {
            std::shared_ptr<ExternalLookupFFParam> values;
            for (const auto& [key, p] : params_) {
                if (p->FormFieldId() == param->LongValue()) {
                    values = p;
                    break;
                }
            }
            // A parameter with no collected values is left out of the URL entirely, name included.
            // This break leaves the switch, and the loop goes on to the next parameter.
            if (!values) {
                break;
            }
            // The text is appended as it comes, so GetRequestText has to supply the leading
            // ampersand and the encoding itself; that is also why it gets the plain name and not
            // the encoded one.
            const std::string part = values->GetRequestText(param->Name());
            // One value outside its limits gives up the whole URL: the empty result makes
            // RunLookup skip the sending.
            if (!LengthRuleHolds(part, param->MinLength(), param->MaxLength())) {
                status_ = ExternalLookupStatusNotSentMissingRequiredParam;
                return {};
            }
            query += part;
            break;
        }
        case ExternalLookupParamTypeTimestamp:
            query += "&" + name + "=" + utilities->PercentEncode(UtcTimestamp());
            break;
        case ExternalLookupParamTypeSignature:
            // The Base64 signature can contain plus, slash and equals signs, which would change
            // meaning in a query, so it is encoded. A nonzero LongValue sends the name with an
            // empty value.
            query += "&" + name + "=" +
                     (param->LongValue() == 0 ? utilities->PercentEncode(Signature(url, query, param->SignatureKey()))
                                              : std::string());
            break;
        default:
            break;
        }
    }
    std::string built(url);
    if (!query.empty()) {
        // With the query "&a=1&b=2", the address "/find" becomes "/find?a=1&b=2", the question
        // mark replacing the first ampersand, while "/find?x=1" becomes "/find?x=1&a=1&b=2".
        built += built.find('?') != std::string::npos ? query : "?" + query.substr(1);
    }
    return built;
}

// Signs four parts joined by line feeds: the method, host, path and query without its first
// ampersand. For "//host/find" and "&a=1" these are GET, host, /find and a=1. The receiver has to
// build the same bytes, so changing the order, a separator or the encoding invalidates the
// signature.
std::string ExternalLookup::Signature(std::string_view url, std::string_view query, std::string_view key) {
    std::string_view rest = url;
    const auto slashes = rest.find("//");
    if (slashes != std::string_view::npos) {
        rest.remove_prefix(slashes + 2);
    }
    // Without a slash after the host, substr takes all that remains as the host, and the path
    // stays empty.
    const auto slash = rest.find('/');
    const std::string host(rest.substr(0, slash));
    const std::string path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
    const std::string text = "GET\n" + host + "\n" + path + "\n" + std::string(query.empty() ? query : query.substr(1));
    HMAC hmac;
    hmac.Configure(utility_.get());
    return hmac.SignSha256(text, key);
}

// The result tells RunLookup whether to stop trying addresses, not whether the answer was usable;
// the details are in errorCode_ and errorMessage_.
bool ExternalLookup::SendRequest(const std::string& url, const std::string& userName, const std::string& password) {
    ++requestUrlsTried_;
    // Cleared for each attempt, so that a failure at one address does not linger after a later one
    // succeeds.
    errorCode_ = ExternalLookupErrorNone;
    errorMessage_.clear();
    Visit* visit = utility_->GetVisit();
    try {
        platform::HttpRequest request = visit->Installation()->NewHttpRequest();
        request.Url(url);
        request.Method("GET");
        // An empty user name means a request without credentials; a password given alone is
        // ignored.
        if (!userName.empty()) {
            // Basic credentials travel only encrypted, or to a host the installation lists as its own network's.
            const std::string host = platform::HttpClient::HostOf(url);
            if (platform::HttpClient::SchemeOf(url) != "https" && !request.HostIsAllowed(host)) {
                errorCode_ = ExternalLookupSendError;
                errorMessage_ = "credentials need https";
                return false;
            }
            request.Credentials(userName, password);
        }
        // A page whose rendering asked an outside service is not kept by the caches.
        ReadsWatch::NoteWrite(false);
        platform::HttpResponse response;
        try {
            response = platform::HttpClient::Send(request);
        } catch (const platform::HttpError& error) {
            errorCode_ = ExternalLookupSendError;
            errorMessage_ = error.Description();
            return false;
        }
        // Other success codes, 204 for example, count as failures too, and the next address gets
        // its turn.
        if (response.Status != 200) {
            errorCode_ = ExternalLookupBadRemoteStatusError;
            errorMessage_ = N(response.Status) + " - " + response.Reason;
            return false;
        }
        auto answer = platform::XmlDocument::Create();
        // A body that loads but leaves the document without nodes is handled like one that does
        // not parse.
        if (!answer->loadXML(response.Body) || !answer->hasChildNodes()) {
            errorCode_ = ExternalLookupXmlParseError;
            errorMessage_ = N(answer->parseError().errorCode) + " - " + answer->parseError().reason;
            // The remote side did answer with status 200, so the remaining addresses are not tried
            // although nothing was mapped.
            return true;
        }
        const std::string recordXPath = utility_->Features()->GetStandardStringSetting_WithSiteId(
            utility_->Site()->SiteId(), featureId_, FeatureSettingTypeResponseRecordElXPath);
        MapResponse(*answer, recordXPath, userName, password, response.LastUrl.empty() ? url : response.LastUrl);
        return true;
    } catch (const Error& error) {
        // The error ends this attempt only, since false lets RunLookup continue with the next row.
        // User information is taken out of the URL before it goes into the report.
        visit->ReportError("ExternalLookup", "LookupUrl",
                           "lookupid: " + N(featureId_) + "; url: " + platform::HttpClient::WithoutUserInformation(url),
                           error.Source(), error.Description());
        return false;
    }
}

} // namespace wq
