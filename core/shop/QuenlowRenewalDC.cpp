#include "core/shop/QuenlowRenewalDC.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/forms/FormTypes.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqFormRecordFinder.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/shop/QuenlowPurchase.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace wq {

namespace {

// A mapped form or field id of the mapping dictionary; 0 when it is missing.
long MappedId(const platform::Dictionary& mappings, const std::string& key) {
    const platform::Variant* value = mappings.LookupString(key);
    return value ? Common::ToLong(*value, 0) : 0;
}

} // namespace

bool QuenlowRenewalDC::DoPrePurchase(Site&, User&, Order&, OrderItem&) {
    return true;
}

void QuenlowRenewalDC::DoPostPurchase(Order& order, OrderItem& orderItem) {
    ResetAndQueueDelivery(order, orderItem);
}

std::string QuenlowRenewalDC::SharedSecret() {
    const platform::Variant value = DeliveryFeature()->GetSetting("password");
    return value.IsNull() || value.IsEmpty() ? std::string() : platform::CStr(value);
}

std::string QuenlowRenewalDC::RenewalUrl(std::string_view installationKey, bool masked) {
    auto installation = Utility() ? Utility()->Installation() : nullptr;
    const std::string endpoint = installation ? installation->QuenlowRenewalUrl() : std::string();
    return endpoint + "?installationkey=" + Common::UrlEncode(installationKey) +
           "&sharedsecret=" + (masked ? std::string(kQuenlowMaskedSecret) : Common::UrlEncode(SharedSecret()));
}

void QuenlowRenewalDC::MarkRecordRenewed(std::string_view installationKey) {
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    auto features = visit ? visit->Features() : nullptr;
    auto forms = features ? features->Forms() : nullptr;
    if (!forms) {
        return;
    }
    // The mapping's keys are "f" and the role for a form, "ff" and the role for a field.
    const platform::Dictionary mappings = forms->GetMappingProperties(DeliveryFeature()->FeatureId());
    const long licenceForm = MappedId(mappings, "f" + std::to_string(FormMappingQuenlowLicenseForm));
    const long keyField = MappedId(mappings, "ff" + std::to_string(FormMappingInstallationKeyField));
    const long statusField = MappedId(mappings, "ff" + std::to_string(FormMappingStatusField));
    if (licenceForm < 1 || keyField < 1 || statusField < 1) {
        return;
    }
    auto finder = forms->GetRecordFinder(licenceForm);
    finder->AddCriteria(keyField, installationKey);
    auto record = finder->GetRecord();
    if (!record || Utility()->IsShutDown()) {
        return;
    }
    long optionId = 0;
    auto options = forms->GetFieldOptionByValueRs(statusField, "Temporary");
    if (options && !options->Eof()) {
        optionId = Common::ToLong(options->Fields()["formfieldoptionid"].Value(), 0);
    }
    platform::Dictionary values;
    values.Add(platform::Variant("Field_" + std::to_string(statusField)), platform::Variant(optionId));
    record->UpdateWithDictionary2(values, false, 0, 0);
}

void QuenlowRenewalDC::SendFailureMail(std::string_view text) {
    SendQuenlowFailureMail(*Utility(), DeliveryFeature()->SiteId(), "Quenlow Renewal Failure", text);
}

bool QuenlowRenewalDC::ActionPostPurchase(Order& order, OrderItem& orderItem) {
    (void)order;
    auto utility = Utility();
    const std::string installationKey = orderItem.ItemId();
    const std::string secret = SharedSecret();
    bool renewed = false;
    std::string text; // what the failure mail tells after the URL: the answer, or why none came
    try {
        const QuenlowAnswer answer = QuenlowGet(*utility, RenewalUrl(installationKey, false), {secret});
        text = answer.body;
        auto document = platform::XmlDocument::Create();
        if (answer.status == 200 && document->loadXML(answer.body)) {
            auto success = document->selectSingleNode("api_renew/renewal/success");
            renewed = success && Common::ToLong(platform::Variant(success->text()), -1) == 0;
        }
    } catch (const Error& e) {
        text = e.Description();
    }
    if (!renewed) {
        SendFailureMail("Bad response at " + RenewalUrl(installationKey, true) + "\r\n\r\n" +
                        QuenlowMasked(text, {secret}));
    }
    if (utility->IsShutDown()) {
        return true;
    }
    orderItem.DeliveryActioned(renewed);
    orderItem.DeliveryFailed(!renewed);
    // The item's flags and the licence's status stand or fall together.
    DbTransaction transaction(utility->SiteDB(), utility.get());
    orderItem.Update();
    if (renewed && !utility->IsShutDown()) {
        MarkRecordRenewed(installationKey);
    }
    transaction.Commit();
    return true;
}

} // namespace wq
