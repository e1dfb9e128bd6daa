#pragma once
// One event of a feature (a row of `event`) and the engine that runs its tree of parts. A form record's save, a
// password reset, a registration or an order's payment hands it its fire data and fires it: a web request only
// stores a wake-up row due now and pokes the background service; the service (or any job that is not a web
// request) walks the tree at once: conditions tested, delays whose due time lies ahead suspended as a new wake-up
// row, actions run (e-mails, status posts, lookups, record updates, the record's deletion). Virtual so that tests
// can hand out doubles (Visit::SetEventsFactory).

#include "core/common/Manager.h"

#include "platform/automation/Dictionary.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wq {

class Feature;
class IEmailFormatter;
class Order;
class User;

class wqEvent : public Manager {
public:
    // internal: the locator and the event's id; nothing is read.
    void ConfigureEvent(IUtility* utility, long eventId) {
        Configure(utility);
        eventId_ = eventId;
        loaded_ = false;
    }
    // The row's columns, loaded on first use; 0 for an id without a row.
    long EventId();
    long EventType();
    long FeatureId();
    std::string Name();
    // Keeps the name when its trimmed text is not empty.
    void Name(std::string_view name);
    void Update();
    // Deletes the event's parts (with what they own), its wake-ups and its row, in one transaction; e-mail folders
    // go after the commit.
    void Delete();

    // Keeps the user and the clear password as the event's fire data, in memory only.
    virtual void SetLoginPasswordChangeVars(std::shared_ptr<User> user, std::string_view password);
    // Keeps the fire data of a form record's change (the form, the record, whether it was just made).
    virtual void SetFormRecordChangeFireVars(long formFeatureId, long recordId, bool isNewRecord);
    // Keeps the paid order: fire parameters "qp0=<order id>", key ids the shop feature and the order.
    virtual void SetOrderFireVars(std::shared_ptr<Order> order);
    // Fires the event below the part (0: the root parts). In a web request its work is queued for the background
    // service.
    virtual void Fire(long parentPartId = 0);
    // Runs one part (a stored retry) and its subtree.
    void RunFromPart(long partId);
    // Restores the fire data of a wake-up row; false (nothing set) when the text does not parse.
    bool SetFireVarsFromXml(std::string_view dataXml);
    // The fire data as the `data` document of a wake-up row, the password protected.
    std::string BuildFireDataXml();
    // Whether a part of that type and subtype may stand in this event's tree.
    bool IsPartAllowed(long partType, long subType);
    // Copies the event with its tree into the target feature (a form copy).
    void CopyEvent(Feature& sourceFeature, Feature& targetFeature, platform::Dictionary& fieldMap,
                   platform::Dictionary& optionMap, IEmailFormatter& emailFormatter);

    // The fire data, for the actions and tests.
    long KeyId1() const noexcept { return keyId1_; }
    long KeyId2() const noexcept { return keyId2_; }
    const std::string& FireParameters() const noexcept { return fireParameters_; }
    long FormFeatureId() const noexcept { return formFeatureId_; }
    long RecordId() const noexcept { return recordId_; }
    bool IsNewRecord() const noexcept { return newRecord_; }
    const std::shared_ptr<User>& ResetUser() const noexcept { return resetUser_; }
    const std::shared_ptr<Order>& PaidOrder() const noexcept { return order_; }
    const std::string& NewPassword() const noexcept { return newPassword_; }

    void ShutDown() override;

private:
    void Load();
    void RunTree(long parentPartId, long partId);
    bool WalkParts(long parentPartId, long partId);
    void LoadRecordDicts();
    void ReleaseRecordDicts();
    bool ConditionPasses(long subType, long integerValue, const std::string& criteria);
    void RunEmailAction(long subType, long emailId);
    void CopyPartProperties(long newPartId, long oldPartId);
    long CopyDelay(long sourceFeatureId, long targetFeatureId, long delayId);

    long eventId_ = 0;
    long eventType_ = 0;
    long featureId_ = 0;
    std::string name_;
    bool loaded_ = false;

    long keyId1_ = 0;
    long keyId2_ = 0;
    std::string fireParameters_;
    long formFeatureId_ = 0;
    long recordId_ = 0;
    bool newRecord_ = false;
    std::shared_ptr<platform::Dictionary> recordValues_;
    std::shared_ptr<platform::Dictionary> fieldTypes_;
    std::shared_ptr<User> resetUser_;
    std::string newPassword_;
    std::shared_ptr<Order> order_;
};

} // namespace wq
