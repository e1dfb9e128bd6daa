#pragma once
// The installation's currencies, the rows of wq_wendquill.currency that accounts, charging plans,
// account proportions and shop orders name by id: one manager a visit (Visit.Currencies), and
// oCurrency, one currency read on its first property read. Statements run on the visit's site
// connection; a failing one is handled (reported, the visit ended) by the data-access layer.
//
// A missing currency is no error: GetCurrencyCodeById answers "" and an oCurrency reads id 0 and
// an empty code and symbol. A row whose code or symbol is Null reads that column as "".

#include "core/common/Manager.h"

#include <memory>
#include <string>

namespace wq::platform {
class Recordset;
}

namespace wq {

class oCurrency;

class Currencies : public Manager {
public:
    // Every column of every currency, by code.
    virtual std::shared_ptr<platform::Recordset> GetCurrencyRs();
    // A new currency object of the id; nothing is read until a property is used.
    virtual std::shared_ptr<oCurrency> GetCurrency(long currencyId);
    // A new currency object of the code; nothing is read until a property is used.
    virtual std::shared_ptr<oCurrency> GetCurrencyByCode(const std::string& currencyCode);
    // The currency's code; "" when the id names no currency (or its code is Null).
    virtual std::string GetCurrencyCodeById(long currencyId);
};

// One currency, selected by id or by code when configured and read once, on the first property
// read. Configuring it again after a read keeps the values already read.
class oCurrency : public Manager {
public:
    long CurrencyId();
    std::string CurrencyCode();
    std::string CurrencySymbol();

    // ---- internal: the currencies manager
    void Configure(IUtility* utility, long currencyId);
    void ConfigureByCode(IUtility* utility, const std::string& currencyCode);

private:
    void LoadRow();

    bool loaded_ = false;
    long currencyId_ = 0;
    std::string currencyCode_;
    std::string currencySymbol_;
    bool byCode_ = false;
};

} // namespace wq
