/*
 * Reads, renames and deletes one event row, turns its fire data into XML and back, and decides
 * whether a firing is queued or run at once. The row's values come in through Load, which the
 * methods that need them call first. A setter fills the fire data for one kind of event. In a web
 * request Fire stores that data with a wake-up, and elsewhere it goes straight to RunTree.
 * SetFireVarsFromXml refills the same members from the stored text, so it has to come before
 * RunFromPart when the parts need that data.
 */
#include "core/events/wqEvent.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/events/wqEventPart.h"
#include "core/events/wqEvents.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/shop/Order.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/crypto/DataProtection.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <algorithm>
#include <vector>

namespace wq {

namespace {

std::string N(long value) { return std::to_string(value); }

long LongOf(platform::Recordset& rs, std::string_view column) {
    return Common::ToLong(rs.Fields()[std::string(column)].Value(), 0);
}

// A missing attribute reads as 0, which the callers take as "no user", "no order" or "not new".
long AttributeLong(const platform::XmlNodePtr& element, std::string_view name) {
    const auto text = element->getAttribute(name);
    return text ? Common::ToLong(platform::Variant(*text), 0) : 0;
}

} // namespace

// ---------------------------------------------------------------- the row

void wqEvent::Load() {
    if (loaded_) {
        return;
    }
    // Set before the query, so an id without a row is looked up only once; ConfigureEvent clears
    // it for the next id.
    loaded_ = true;
    auto utility = Utility();
    auto rs = utility->SiteDB()->RunQuery("SELECT * FROM event WHERE eventid = " + N(eventId_) + ";");
    if (!rs || rs->Eof()) {
        // Zero marks "no row": Delete and RunTree both stop on an id below 1.
        eventId_ = 0;
        return;
    }
    eventType_ = LongOf(*rs, "eventtype");
    featureId_ = LongOf(*rs, "featureid");
    name_ = Common::GetFieldStr(rs->Fields()["name"]);
}

long wqEvent::EventId() {
    Load();
    return eventId_;
}

long wqEvent::EventType() {
    Load();
    return eventType_;
}

long wqEvent::FeatureId() {
    Load();
    return featureId_;
}

std::string wqEvent::Name() {
    Load();
    return name_;
}

void wqEvent::Name(std::string_view name) {
    // The row has to be in memory before the name changes, or a later first Load would overwrite
    // the new name with the stored one. The change reaches the table only through Update.
    Load();
    const std::string trimmed = platform::Trim(name);
    if (!trimmed.empty()) {
        name_ = trimmed;
    }
}

void wqEvent::Update() {
    Load();
    Utility()->SiteDB()->ExecuteQuery("UPDATE event SET name = '" + Common::SqlEscape(platform::Variant(name_)) +
                                      "' WHERE eventid = " + N(eventId_) + ";");
}

void wqEvent::Delete() {
    Load();
    if (eventId_ < 1) {
        return;
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto events = utility->Events();
    // Filled by DeleteRows inside the transaction and used only after the commit, because removed
    // folders could not be rolled back with the rows.
    std::vector<long> emails;
    {
        DbTransaction transaction(db, utility.get());
        auto rs = db->RunQuery("SELECT eventpartid FROM eventpart WHERE eventid = " + N(eventId_) + ";");
        // The part ids are read out completely first, so no part is deleted while the recordset is
        // still being walked.
        std::vector<long> parts;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            parts.push_back(LongOf(*rs, "eventpartid"));
        }
        for (const long partId : parts) {
            events->GetEventPart(partId)->DeleteRows(emails);
        }
        db->ExecuteQuery("DELETE FROM eventwakeup WHERE eventid = " + N(eventId_) + ";");
        db->ExecuteQuery("DELETE FROM event WHERE eventid = " + N(eventId_) + ";");
        // On a failed commit the folders stay and eventId_ keeps its value, so the object still
        // names its row.
        if (!transaction.Commit()) {
            return;
        }
    }
    wqEventPart::DeleteEmails(utility.get(), featureId_, emails);
    // loaded_ stays true, so the zero is kept and a second Delete or a later run does nothing.
    eventId_ = 0;
}

// Conditions and actions are checked against lists that depend on the event's type; a delay fits
// any event, whatever its subtype.
bool wqEvent::IsPartAllowed(long partType, long subType) {
    Load();
    const auto contains = [subType](const std::vector<long>& list) {
        return std::find(list.begin(), list.end(), subType) != list.end();
    };
    switch (partType) {
    case ConditionEventPartType:
        return contains(wqEvents::GetConditionTypes(eventType_));
    case DelayEventPartType:
        return true;
    case ActionEventPartType:
        return contains(wqEvents::GetActionTypes(eventType_));
    default:
        return false;
    }
}

void wqEvent::ShutDown() {
    ReleaseRecordDicts();
    resetUser_.reset();
    order_.reset();
    newPassword_.clear();
    Manager::ShutDown();
}

// ---------------------------------------------------------------- fire data

void wqEvent::SetFormRecordChangeFireVars(long formFeatureId, long recordId, bool isNewRecord) {
    formFeatureId_ = formFeatureId;
    recordId_ = recordId;
    newRecord_ = isNewRecord;
    // Form 12 with record 345 gives "form_12.replyids=345" and the key ids 12 and 345.
    fireParameters_ = "form_" + N(formFeatureId) + ".replyids=" + N(recordId);
    keyId1_ = formFeatureId;
    keyId2_ = recordId;
}

void wqEvent::SetLoginPasswordChangeVars(std::shared_ptr<User> user, std::string_view password) {
    resetUser_ = std::move(user);
    newPassword_ = std::string(password);
    // Reads the member, since the parameter has been moved from; without a user the key is 0.
    keyId1_ = resetUser_ ? resetUser_->UserId() : 0;
    keyId2_ = 0;
    fireParameters_.clear();
}

void wqEvent::SetOrderFireVars(std::shared_ptr<Order> order) {
    order_ = std::move(order);
    // Without an order the parameters become "qp0=0" and both key ids 0.
    const long orderId = order_ ? order_->OrderId() : 0;
    fireParameters_ = "qp0=" + N(orderId);
    keyId1_ = order_ ? order_->FeatureId() : 0;
    keyId2_ = orderId;
}

// The attribute names written here are the ones SetFireVarsFromXml reads, so both switches must
// change together. Other event types yield an empty data element.
std::string wqEvent::BuildFireDataXml() {
    Load();
    auto dom = platform::XmlDocument::Create();
    auto data = dom->createElement("data");
    dom->appendChild(data);
    switch (eventType_) {
    case FormRecordChangeEventType:
        data->setAttribute("formid", N(formFeatureId_));
        data->setAttribute("recordid", N(recordId_));
        data->setAttribute("newrecord", newRecord_ ? "1" : "0");
        break;
    case LoginResetPasswordEventType:
    case LoginRegistrationRequiringValidationEventType:
        // The registration's mail carries its password as the reset's does: both keep the user and the password,
        // which is only ever stored protected.
        data->setAttribute("resetuserid", N(resetUser_ ? resetUser_->UserId() : 0));
        // An empty password is stored as empty text and not passed to Protect.
        data->setAttribute("password", newPassword_.empty() ? std::string()
                                                            : platform::DataProtection().Protect(newPassword_));
        break;
    case CartOrderPaymentEventType:
        data->setAttribute("orderid", N(order_ ? order_->OrderId() : 0));
        break;
    default:
        break;
    }
    return dom->documentElement()->xml();
}

bool wqEvent::SetFireVarsFromXml(std::string_view dataXml) {
    Load();
    auto dom = platform::XmlDocument::Create();
    if (!dom->loadXML(dataXml) || dom->parseError().errorCode != 0 || !dom->documentElement()) {
        return false;
    }
    auto data = dom->documentElement();
    switch (eventType_) {
    case FormRecordChangeEventType:
        // Going through the setter rebuilds the fire parameters and key ids, which the XML does
        // not hold.
        SetFormRecordChangeFireVars(AttributeLong(data, "formid"), AttributeLong(data, "recordid"),
                                    AttributeLong(data, "newrecord") != 0);
        break;
    case LoginResetPasswordEventType:
    case LoginRegistrationRequiringValidationEventType: {
        const long userId = AttributeLong(data, "resetuserid");
        std::string password = data->getAttribute("password").value_or("");
        // A row written before passwords were protected holds it as it stands.
        if (platform::DataProtection::IsProtectedText(password)) {
            password = platform::DataProtection().Unprotect(password);
        }
        auto utility = Utility();
        std::shared_ptr<User> user;
        // An id of 0 skips the lookup, and the setter then receives a null user.
        if (userId > 0) {
            user = utility->Users()->GetUser(utility->ContextSiteId(), userId, "", "");
        }
        SetLoginPasswordChangeVars(user, password);
        break;
    }
    case CartOrderPaymentEventType: {
        auto features = Utility()->Features();
        auto shops = features ? features->OrderProcessorFeatures() : nullptr;
        const long orderId = AttributeLong(data, "orderid");
        SetOrderFireVars(shops && orderId > 0 ? shops->GetOrder(orderId) : nullptr);
        break;
    }
    default:
        break;
    }
    // Also true when the user or order was not found or the type has no data: the result speaks
    // only for the parsing.
    return true;
}

// ---------------------------------------------------------------- firing

void wqEvent::Fire(long parentPartId) {
    Load();
    auto utility = Utility();
    if (utility->IsWebRequest()) {
        // The fire data must be set before Fire, as the XML and both key ids are taken from the
        // members at this moment.
        utility->Events()->CreateWakeUp(eventId_, parentPartId, BuildFireDataXml(), platform::Now(), keyId1_,
                                        keyId2_, false);
        if (!utility->IsShutDown()) {
            utility->GetVisit()->WriteScheduleMarker();
        }
        return;
    }
    RunTree(parentPartId, 0);
}

void wqEvent::RunFromPart(long partId) {
    Load();
    // Parent 0 with a part id starts at that part itself, whereas Fire passes a parent and part 0
    // to start with the children.
    RunTree(0, partId);
}

void wqEvent::RunTree(long parentPartId, long partId) {
    if (eventId_ < 1) {
        return;
    }
    // Only a form record's change has a record whose values the parts can use, so other types skip
    // the loading.
    if (eventType_ == FormRecordChangeEventType) {
        LoadRecordDicts();
    }
    try {
        WalkParts(parentPartId, partId);
    } catch (...) {
        // Released on this path too, so a failed run leaves no record values behind for the next
        // one; the exception still reaches the caller.
        ReleaseRecordDicts();
        throw;
    }
    ReleaseRecordDicts();
}

} // namespace wq
