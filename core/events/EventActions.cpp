#include "core/events/EventActions.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/common/Utilities.h"
#include "core/events/wqEvents.h"
#include "core/events/wqEventsConfigUtils.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/ExternalLookup.h"
#include "core/feeds/OAuth.h"
#include "core/feeds/OAuthConsumer.h"
#include "core/feeds/OAuthRequest.h"
#include "core/feeds/OAuthToken.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqForms.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/texts/RegularExpressions.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/crypto/DataProtection.h"

#include <algorithm>
#include <cctype>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

std::string TextOf(const platform::Dictionary* dict, const std::string& key) {
    if (!dict) {
        return {};
    }
    const platform::Variant* value = dict->LookupString(key);
    return value && !value->IsNull() && !value->IsEmpty() ? platform::CStr(*value) : std::string();
}

constexpr long kExternalLookupComponent = 5000;

enum RecordUpdateProperty : long {
    SourceFieldProperty = 0,
    TargetFieldProperty = 1,
    RegExProperty = 2,
    OrderProperty = 3
};
enum LookupProperty : long {
    LookupUrlProperty = 0,
    LookupUserProperty = 1,
    LookupPasswordProperty = 2,
    LookupFeatureProperty = 3
};

platform::XmlNodePtr PropertyOf(const platform::XmlNodePtr& parent, long propertyType) {
    return parent ? parent->selectSingleNode("Property[@propertytype='" + N(propertyType) + "']") : nullptr;
}

// The host of an http or https URL, lower-cased; "" for any other URL.
std::string HttpHost(std::string_view url) {
    std::string lower(url);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::size_t start = 0;
    if (lower.rfind("http://", 0) == 0) {
        start = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        start = 8;
    } else {
        return {};
    }
    const std::size_t end = lower.find_first_of("/:?#\\@", start);
    // A user part ("user@host") would make the host another than it reads: such a URL names no feed host.
    if (end != std::string::npos && lower[end] == '@') {
        return {};
    }
    return lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool IsFeedHostUrl(ExternalLookupFeed& feed, std::string_view url) {
    const std::string host = HttpHost(url);
    if (host.empty()) {
        return false;
    }
    auto rs = feed.GetUrlRs();
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        if (HttpHost(Common::GetFieldStr(rs->Fields()["url"])) == host) {
            return true;
        }
    }
    return false;
}

} // namespace

std::shared_ptr<wqEventsConfigUtils> EventAction::ConfigUtils() const {
    return utility_->Events()->GetEventsConfigUtils();
}

// ---------------------------------------------------------------- the record update

void Action_TableRecUD_RegEx::AppendDataEl(platform::XmlDocument& dom, const platform::XmlNodePtr& parentEl) {
    if (eventPartId_ < 1) {
        return;
    }
    auto utils = ConfigUtils();
    auto part = dom.createElement("EventPart");
    parentEl->appendChild(part);
    part->setAttribute("EventPartId", N(eventPartId_));
    auto properties = dom.createElement("Properties");
    part->appendChild(properties);
    for (const long type : {SourceFieldProperty, TargetFieldProperty, OrderProperty}) {
        utils->AppendLongPropertyEl(eventPartId_, dom, properties, type);
    }
    auto expressions = utility_->GetVisit()->RegularExpressions();
    std::shared_ptr<RegularExpression> regEx;
    if (const long id = utils->GetLongProperty(eventPartId_, RegExProperty); id >= 1) {
        regEx = expressions->GetRegEx(id);
        if (regEx && regEx->RegExId() == 0) {
            regEx.reset();
        }
    }
    if (!regEx) {
        regEx = expressions->CreateRegEx();
        utils->SetLongProperty(eventPartId_, RegExProperty, regEx->RegExId());
    }
    regEx->AppendDataEl(dom, part, true);
}

void Action_TableRecUD_RegEx::UpdateWithDataEl(const platform::XmlNodePtr& dataEl) {
    auto part = dataEl
                    ? dataEl->selectSingleNode("descendant-or-self::EventPart[@EventPartId='" + N(eventPartId_) + "']")
                    : nullptr;
    if (!part) {
        return;
    }
    auto utils = ConfigUtils();
    auto properties = part->selectSingleNode("Properties");
    // Every number of the three before anything is stored.
    for (const long type : {SourceFieldProperty, TargetFieldProperty, OrderProperty}) {
        auto property = PropertyOf(properties, type);
        if (property && !wqEventsConfigUtils::IsWholeNumber(property->text())) {
            throw Error(13, "Action_TableRecUD_RegEx", "Not a whole number: \"" + property->text() + "\"");
        }
    }
    for (const long type : {SourceFieldProperty, TargetFieldProperty, OrderProperty}) {
        if (auto property = PropertyOf(properties, type)) {
            utils->SetLongPropertyFromEl(eventPartId_, property);
        }
    }
    if (const long id = utils->GetLongProperty(eventPartId_, RegExProperty); id >= 1) {
        if (auto regEx = utility_->GetVisit()->RegularExpressions()->GetRegEx(id)) {
            regEx->UpdateWithDataEl(part);
        }
    }
}

void Action_TableRecUD_RegEx::Delete() {
    if (const long id = ConfigUtils()->GetLongProperty(eventPartId_, RegExProperty); id >= 1) {
        if (auto regEx = utility_->GetVisit()->RegularExpressions()->GetRegEx(id)) {
            regEx->Delete();
        }
    }
}

void Action_TableRecUD_RegEx::Copy(platform::Dictionary& idMap) {
    auto utils = ConfigUtils();
    const auto mapped = [&idMap](long id) {
        const platform::Variant* value = idMap.Lookup(platform::Variant(id));
        if (!value) {
            value = idMap.LookupString(N(id));
        }
        return value ? Common::ToLong(*value, 0) : 0;
    };
    const long source = mapped(utils->GetLongProperty(eventPartId_, SourceFieldProperty));
    const long target = mapped(utils->GetLongProperty(eventPartId_, TargetFieldProperty));
    long regExId = 0;
    if (const long id = utils->GetLongProperty(eventPartId_, RegExProperty); id >= 1) {
        if (auto regEx = utility_->GetVisit()->RegularExpressions()->GetRegEx(id)) {
            if (auto copy = regEx->Copy()) {
                regExId = copy->RegExId();
            }
        }
    }
    utils->SetLongProperty(eventPartId_, SourceFieldProperty, source);
    utils->SetLongProperty(eventPartId_, TargetFieldProperty, target);
    utils->SetLongProperty(eventPartId_, RegExProperty, regExId);
}

bool Action_TableRecUD_RegEx::IsTextFieldType(long fieldId, const platform::Dictionary* fieldTypes) {
    const std::string type = TextOf(fieldTypes, "field_" + N(fieldId));
    return type == "memo" || type == "dhtml" || type == "text" || type == "email";
}

std::string Action_TableRecUD_RegEx::ConvertForFieldTypes(const std::string& value, long sourceFieldId,
                                                          long targetFieldId, const platform::Dictionary* fieldTypes) {
    const bool sourceHtml = TextOf(fieldTypes, "field_" + N(sourceFieldId)) == "dhtml";
    const bool targetHtml = TextOf(fieldTypes, "field_" + N(targetFieldId)) == "dhtml";
    if (!sourceHtml && targetHtml) {
        return Utilities().TextToHtml(value);
    }
    if (sourceHtml && !targetHtml) {
        return Utilities().HtmlToText(value);
    }
    return value;
}

bool Action_TableRecUD_RegEx::Execute(long formFeatureId, long recordId, const platform::Dictionary* recordValues,
                                      const platform::Dictionary* fieldTypes) {
    auto utils = ConfigUtils();
    const long source = utils->GetLongProperty(eventPartId_, SourceFieldProperty);
    const long target = utils->GetLongProperty(eventPartId_, TargetFieldProperty);
    const long regExId = utils->GetLongProperty(eventPartId_, RegExProperty);
    const long order = utils->GetLongProperty(eventPartId_, OrderProperty);
    if (source < 1 || target < 1 || regExId < 1 || !IsTextFieldType(source, fieldTypes) ||
        !IsTextFieldType(target, fieldTypes)) {
        return false;
    }
    std::string value = TextOf(recordValues, "field_" + N(source) + "_src");
    if (order == 0) {
        value = ConvertForFieldTypes(value, source, target, fieldTypes);
    }
    auto regEx = utility_->GetVisit()->RegularExpressions()->GetRegEx(regExId);
    if (!regEx) {
        return false;
    }
    value = regEx->Apply(value);
    if (order == 1) {
        value = ConvertForFieldTypes(value, source, target, fieldTypes);
    }
    platform::Dictionary update;
    update.Set(platform::Variant("Field_" + N(target)), platform::Variant(value));
    update.Set(platform::Variant("Field_" + N(target) + "_Present"), platform::Variant("1"));
    utility_->Features()->Forms()->GetRecord(formFeatureId, recordId)->UpdateWithDictionary(update, false, 0);
    return true;
}

// ---------------------------------------------------------------- the external lookup

platform::XmlDocumentPtr wqExternalLookupAction::GetPropertiesEl() {
    auto utils = ConfigUtils();
    auto dom = platform::XmlDocument::Create();
    auto properties = dom->createElement("Properties");
    dom->appendChild(properties);
    utils->AppendPropertyEl(eventPartId_, *dom, properties, LookupUrlProperty);
    utils->AppendPropertyEl(eventPartId_, *dom, properties, LookupUserProperty);
    // The password is a credential: its element never carries it.
    utils->AppendPropertyEl(eventPartId_, *dom, properties, LookupPasswordProperty, false);
    utils->AppendLongPropertyEl(eventPartId_, *dom, properties, LookupFeatureProperty);
    return dom;
}

void wqExternalLookupAction::SetPropertiesEl(const platform::XmlNodePtr& propertiesEl) {
    auto utils = ConfigUtils();
    utils->SetPropertyFromEl(eventPartId_, PropertyOf(propertiesEl, LookupUrlProperty));
    utils->SetPropertyFromEl(eventPartId_, PropertyOf(propertiesEl, LookupUserProperty));
    utils->SetPropertyFromEl(eventPartId_, PropertyOf(propertiesEl, LookupPasswordProperty), true);
    utils->SetLongPropertyFromEl(eventPartId_, PropertyOf(propertiesEl, LookupFeatureProperty));
}

void wqExternalLookupAction::Execute(std::string_view fireParameters, const platform::Dictionary* recordValues) {
    auto utils = ConfigUtils();
    const long featureId = utils->GetLongProperty(eventPartId_, LookupFeatureProperty);
    if (featureId < 1) {
        return;
    }
    auto features = utility_->Features();
    auto feature = features->GetFeature(featureId);
    if (!feature || feature->ComponentId() != kExternalLookupComponent) {
        return;
    }
    auto feed = features->DataFeeds()->GetExternalLookupFeed(featureId);
    auto lookup = feed ? feed->GetLookup() : nullptr;
    if (!lookup) {
        return;
    }
    bool urlDefault = false;
    bool userDefault = false;
    bool passwordDefault = false;
    const std::string url =
        utils->GetTextPropertyValue(eventPartId_, LookupUrlProperty, fireParameters, recordValues, urlDefault);
    const std::string user =
        utils->GetTextPropertyValue(eventPartId_, LookupUserProperty, fireParameters, recordValues, userDefault);
    std::string password = utils->GetTextPropertyValue(eventPartId_, LookupPasswordProperty, fireParameters,
                                                       recordValues, passwordDefault);
    if (platform::DataProtection::IsProtectedText(password)) {
        password = platform::DataProtection().Unprotect(password);
    }
    if (!urlDefault) {
        // A URL of the action (perhaps from the record or a query) is requested only when it is http or https on
        // the host of one of the feed's own URLs.
        if (url.empty() || !IsFeedHostUrl(*feed, url)) {
            return;
        }
    }
    lookup->RunLookup(url, user, password, urlDefault, userDefault, passwordDefault);
}

// ---------------------------------------------------------------- the status posts

platform::XmlDocumentPtr StatusPostAction::GetPropertiesEl() {
    auto utils = ConfigUtils();
    auto dom = platform::XmlDocument::Create();
    auto properties = dom->createElement("Properties");
    dom->appendChild(properties);
    utils->AppendPropertyEl(eventPartId_, *dom, properties, token_);
    utils->AppendPropertyEl(eventPartId_, *dom, properties, status_);
    return dom;
}

void StatusPostAction::SetPropertiesEl(const platform::XmlNodePtr& propertiesEl) {
    auto utils = ConfigUtils();
    utils->SetPropertyFromEl(eventPartId_, PropertyOf(propertiesEl, token_));
    utils->SetPropertyFromEl(eventPartId_, PropertyOf(propertiesEl, status_));
}

std::string StatusPostAction::CutStatus(std::string_view status) {
    // 140 UTF-16 units: a character above U+FFFF takes two; one that would straddle the limit is left out.
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < status.size()) {
        const auto lead = static_cast<unsigned char>(status[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t width = length == 4 ? 2 : 1;
        if (units + width > 140) {
            break;
        }
        units += width;
        i += length;
    }
    return std::string(status.substr(0, std::min(i, status.size())));
}

bool StatusPostAction::Execute(std::string_view fireParameters, const platform::Dictionary* recordValues) {
    auto utils = ConfigUtils();
    bool isDefault = false;
    const std::string status =
        CutStatus(utils->GetTextPropertyValue(eventPartId_, status_, fireParameters, recordValues, isDefault));
    long valueType = -1;
    const long tokenId =
        utils->GetOAuthTokenIdPropertyValue(eventPartId_, token_, fireParameters, recordValues, valueType);
    if (tokenId < 1) {
        return true; // no token: nothing to post
    }
    auto oauth = utility_->Features()->OAuth();
    auto token = oauth->GetToken(tokenId);
    if (!token || token->UserId() < 1) {
        return true;
    }
    // A token id taken from the record or a query is used only for the user the event runs for: a record must not
    // post in another user's name.
    if (valueType == FormFieldIdPropertyValueType || valueType == QueryFieldIdPropertyValueType) {
        auto user = utility_->CurrentUser();
        if (!user || user->UserId() != token->UserId()) {
            return true;
        }
    }
    if (status.empty()) {
        return true;
    }
    auto consumer = oauth->GetConsumer(0, token->ConsumerId());
    auto request = oauth->CreateOAuthRequest();
    request->ConsumerKey(consumer->ConsumerKey());
    request->ConsumerSecret(consumer->Secret());
    const std::string baseUrl = Registry().GetStringKeyValue(kInstallationKey, BaseUrlSetting());
    if (baseUrl.empty()) {
        return false; // the service's address is not set: a send error, tried again later
    }
    request->SetToken(token);
    AddressRequest(*request, baseUrl, status);
    request->Send();
    // A passing failure (no answer in time, a name not resolved, a gateway's 502 or 503) asks for another try later;
    // any other outcome is final.
    switch (request->ErrorCode()) {
    case OAuthRequestErrorCodeXmlHttpSendError:
        return request->SendErrorCode() != OAuthRequest::kSendErrorTimeout &&
               request->SendErrorCode() != OAuthRequest::kSendErrorNameNotResolved;
    case OAuthRequestErrorCodeBadResponseStatus:
        return request->ResponseStatus() != 502 && request->ResponseStatus() != 503;
    default:
        return true;
    }
}

void wqTwitterUpdateAction::AddressRequest(OAuthRequest& request, const std::string& baseUrl,
                                           const std::string& status) const {
    request.EndPoint(baseUrl + "/statuses/update.xml");
    request.RequestMethod(OAuthRequestMethodPost);
    request.Parameters().Add("status", platform::Variant(status));
}

void Action_Status_LinkedIn::AddressRequest(OAuthRequest& request, const std::string& baseUrl,
                                            const std::string& status) const {
    request.EndPoint(baseUrl + "/v1/people/~/current-status");
    request.RequestMethod(OAuthRequestMethodPut);
    request.SetBody(GetStatusXml(status), "application/xml");
}

std::string Action_Status_LinkedIn::GetStatusXml(std::string_view text) {
    auto dom = platform::XmlDocument::Create();
    auto status = dom->createElement("current-status");
    dom->appendChild(status);
    status->appendChild(dom->createTextNode(text));
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + status->xml();
}

} // namespace wq
