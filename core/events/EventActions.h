#pragma once
// The action classes of event parts that keep settings as part properties: the record update by a regular
// expression (action 7), the external lookup (action 5) and the two status posts (actions 4 and 6). Each is made
// for one use by the events service, configured with the locator and the part's id.

#include "core/events/IEventPart.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Dictionary;
}

namespace wq {

class IUtility;
class OAuthRequest;
class wqEventsConfigUtils;

class EventAction {
public:
    virtual ~EventAction() = default;
    void Configure(IUtility* utility, long eventPartId) {
        utility_ = utility;
        eventPartId_ = eventPartId;
    }

protected:
    std::shared_ptr<wqEventsConfigUtils> ConfigUtils() const;

    IUtility* utility_ = nullptr; // not owned
    long eventPartId_ = 0;
};

// Changes the fired record: the source field's value through a stored regular expression into the target field.
class Action_TableRecUD_RegEx : public EventAction, public IEventPart {
public:
    void AppendDataEl(platform::XmlDocument& dom, const platform::XmlNodePtr& parentEl) override;
    void UpdateWithDataEl(const platform::XmlNodePtr& dataEl) override;
    void Delete() override;
    // After an event copy (this part's properties copied): source and target through the field map, the
    // expression duplicated.
    void Copy(platform::Dictionary& idMap);
    // True when the record was changed.
    bool Execute(long formFeatureId, long recordId, const platform::Dictionary* recordValues,
                 const platform::Dictionary* fieldTypes);
    static bool IsTextFieldType(long fieldId, const platform::Dictionary* fieldTypes);
    std::string ConvertForFieldTypes(const std::string& value, long sourceFieldId, long targetFieldId,
                                     const platform::Dictionary* fieldTypes);
};

// Runs the lookup of an external-lookup feature, the request URL and credentials possibly its own.
class wqExternalLookupAction : public EventAction {
public:
    platform::XmlDocumentPtr GetPropertiesEl();
    void SetPropertiesEl(const platform::XmlNodePtr& propertiesEl);
    void Execute(std::string_view fireParameters, const platform::Dictionary* recordValues);
};

// A status post through the OAuth client (which comes with its own subsystem): the two differ in their property
// types, request and body.
class StatusPostAction : public EventAction {
public:
    StatusPostAction(long statusProperty, long tokenProperty) : status_(statusProperty), token_(tokenProperty) {}
    ~StatusPostAction() override = default;
    platform::XmlDocumentPtr GetPropertiesEl();
    void SetPropertiesEl(const platform::XmlNodePtr& propertiesEl);
    // Posts the status; false asks the runner to try again later.
    bool Execute(std::string_view fireParameters, const platform::Dictionary* recordValues);
    // The status cut to 140 UTF-16 units, never inside a character.
    static std::string CutStatus(std::string_view status);

protected:
    // The installation's registry value naming the service's base URL (scheme and host).
    virtual std::string_view BaseUrlSetting() const = 0;
    // Addresses the request to the service and puts the status into it.
    virtual void AddressRequest(OAuthRequest& request, const std::string& baseUrl, const std::string& status) const = 0;

private:
    long status_;
    long token_;
};

class wqTwitterUpdateAction : public StatusPostAction {
public:
    wqTwitterUpdateAction() : StatusPostAction(2, 3) {}

protected:
    std::string_view BaseUrlSetting() const override { return "TWITTER_API_BASE_URL"; }
    void AddressRequest(OAuthRequest& request, const std::string& baseUrl, const std::string& status) const override;
};

class Action_Status_LinkedIn : public StatusPostAction {
public:
    Action_Status_LinkedIn() : StatusPostAction(0, 1) {}
    // The request body: the XML declaration and a current-status element holding the text.
    static std::string GetStatusXml(std::string_view text);

protected:
    std::string_view BaseUrlSetting() const override { return "LINKEDIN_API_BASE_URL"; }
    void AddressRequest(OAuthRequest& request, const std::string& baseUrl, const std::string& status) const override;
};

} // namespace wq
