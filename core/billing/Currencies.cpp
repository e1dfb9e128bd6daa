#include "core/billing/Currencies.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

std::shared_ptr<platform::Recordset> Currencies::GetCurrencyRs() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery("SELECT * FROM wq_wendquill.currency ORDER BY currencycode;");
}

std::shared_ptr<oCurrency> Currencies::GetCurrency(long currencyId) {
    auto currency = std::make_shared<oCurrency>();
    currency->Configure(Utility(), currencyId);
    return currency;
}

std::shared_ptr<oCurrency> Currencies::GetCurrencyByCode(const std::string& currencyCode) {
    auto currency = std::make_shared<oCurrency>();
    currency->ConfigureByCode(Utility(), currencyCode);
    return currency;
}

std::string Currencies::GetCurrencyCodeById(long currencyId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return {};
    }
    auto rs = db->RunQuery(
        "SELECT currencycode FROM wq_wendquill.currency WHERE currencyid = " + std::to_string(currencyId) + ";");
    if (!rs || rs->Eof()) {
        return {};
    }
    std::string code = FieldText(rs->Fields()["currencycode"]);
    rs->Close();
    return code;
}

void oCurrency::Configure(IUtility* utility, long currencyId) {
    Manager::Configure(utility);
    if (!loaded_) { // a currency already read keeps what it read
        currencyId_ = currencyId;
        byCode_ = false;
    }
}

void oCurrency::ConfigureByCode(IUtility* utility, const std::string& currencyCode) {
    Manager::Configure(utility);
    if (!loaded_) {
        currencyCode_ = currencyCode;
        byCode_ = true;
    }
}

long oCurrency::CurrencyId() {
    LoadRow();
    return currencyId_;
}

std::string oCurrency::CurrencyCode() {
    LoadRow();
    return currencyCode_;
}

std::string oCurrency::CurrencySymbol() {
    LoadRow();
    return currencySymbol_;
}

void oCurrency::LoadRow() {
    if (loaded_) {
        return;
    }
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    std::string query = "SELECT * FROM wq_wendquill.currency WHERE ";
    if (byCode_) {
        query += "currencycode='" + Common::SqlEscape(platform::Variant(currencyCode_)) + "';";
    } else {
        query += "currencyid=" + std::to_string(currencyId_) + ";";
    }
    auto rs = db->RunQuery(query);
    if (!rs) {
        return; // the statement failed and has ended the visit
    }
    if (rs->Eof()) {
        currencyId_ = 0;
        currencyCode_.clear();
    } else {
        currencyId_ = FieldLong(rs->Fields()["currencyid"]);
        currencyCode_ = FieldText(rs->Fields()["currencycode"]);
        currencySymbol_ = FieldText(rs->Fields()["currencysymbol"]);
    }
    rs->Close();
    loaded_ = true;
}

} // namespace wq
