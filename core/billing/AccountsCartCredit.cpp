// The credit a buyer's account offers in a shop cart, the charge of a cart to it, and the proportion rules that
// make the credit worth more or less in the carts of an account feature.

#include "core/billing/Accounts.h"

#include "core/billing/Account.h"
#include "core/billing/BillingEnums.h"
#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DBCommand.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/styles/Settings.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/CurrencyPercentage.h"

#include <string>

namespace wq {

namespace {

constexpr long kAccountComponent = 1900;

std::string Id(long id) {
    return std::to_string(id);
}

platform::Currency FieldMoney(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? platform::Currency{} : platform::CCur(value);
}

// The nearest whole number of a money value, a half going to the even neighbour.
std::int64_t RoundHalfEven(platform::Currency value) {
    const std::int64_t scale = platform::Currency::Scale;
    std::int64_t whole = value.scaled / scale;
    std::int64_t rest = value.scaled % scale;
    if (rest < 0) { // toward minus infinity, so that the rest is 0 .. scale - 1
        rest += scale;
        --whole;
    }
    if (rest * 2 > scale || (rest * 2 == scale && (whole & 1) != 0)) {
        ++whole;
    }
    return whole;
}

} // namespace

platform::Currency Accounts::GetMaximumCartCredit(long cartFeatureId, long currencyId, User& user) {
    std::int64_t invoiceId = 0;
    return ProcessCartCredit(cartFeatureId, currencyId, user, platform::Currency{}, invoiceId, 0);
}

std::int64_t Accounts::GetCartCreditAccountId(long cartFeatureId, long reference, long currencyId, User& user,
                                              platform::Currency amount) {
    std::int64_t invoiceId = 0;
    ProcessCartCredit(cartFeatureId, currencyId, user, amount, invoiceId, reference);
    return invoiceId;
}

platform::Currency Accounts::ProcessCartCredit(long cartFeatureId, long currencyId, User& user,
                                               platform::Currency amount, std::int64_t& invoiceId, long reference) {
    invoiceId = 0;
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases || Stopped()) {
        return {};
    }
    // The account features that take this cart, found by their stored sets of settings: a page whose settings were
    // posted and not read since has none yet, so the missing sets of account pages are made first.
    if (auto settings = Utility()->Settings()) {
        auto site = Utility()->Site();
        settings->CreateMissingSettingCaches(site ? site->SiteId() : user.SiteId(), kAccountComponent);
        if (Stopped()) {
            return {};
        }
    }
    const std::string features = Common::CleanIdList(
        databases->GetCommaSeparatedListFromQuery(
            "SELECT f.featureid FROM feature f INNER JOIN featurecache fc ON f.featureid = fc.featureid "
            "INNER JOIN cachesetting cs ON fc.cacheid = cs.cacheid INNER JOIN setting s ON cs.settingid = s.settingid "
            "WHERE f.componentid = " +
                Id(kAccountComponent) + " AND s.integer_value = " + Id(cartFeatureId) +
                " AND s.name = 'CartFeatureId';",
            "featureid", db.get()),
        "");
    if (features.empty() || Stopped()) {
        return {};
    }

    // The buyer is read before the transaction, so that no read inside it waits on an older view of the rows.
    const long siteId = user.SiteId();
    const long userId = user.UserId();
    const std::string groups = Common::CleanIdList(user.AllUserGroups(), "0");
    if (Stopped()) {
        return {};
    }

    // The credit is read and spent with the account row held, and on balances that count every row written so far:
    // a second cart waits, and sees the credit this one left.
    DbTransaction transaction(db, Utility());
    const std::string accountQuery =
        "SELECT accountid, -currentbalance AS balance, (-currentbalance + creditlimit) AS credit "
        "FROM wq_wendquill.account WHERE siteid = " +
        Id(siteId) + " AND userid = " + Id(userId) + " AND currencyid = " + Id(currencyId) + " LIMIT 1";
    auto held = db->RunQuery(accountQuery + " FOR UPDATE;");
    if (!held || held->Eof()) {
        return {}; // no account: credit 0 (or the statement failed)
    }
    const long accountId = platform::CLng(held->Fields()["accountid"].Value());
    held->Close();
    auto account = GetAccountByAccountId(accountId);
    account->RecalculateBalances();
    if (Stopped()) {
        return {};
    }
    auto rs = db->RunQuery(accountQuery + ";");
    if (!rs || rs->Eof()) {
        return {};
    }
    const platform::Currency balance = FieldMoney(rs->Fields()["balance"]);
    platform::Currency credit = FieldMoney(rs->Fields()["credit"]);
    rs->Close();
    if (credit <= platform::Currency{}) {
        transaction.Commit();
        return credit;
    }

    // The highest proportion of the user's groups whose threshold the balance reaches.
    double proportion = 0.0;
    {
        auto command = databases->GetCommand();
        command->SetQuery("SELECT proportion FROM accountproportion WHERE currencyid = " + Id(currencyId) +
                          " AND featureid IN(" + features + ") AND groupid IN(" +
                          groups +
                          ") AND threshold <= ? ORDER BY proportion DESC LIMIT 1;");
        command->AddCurrencyInputParam(balance);
        auto proportions = Stopped() ? nullptr : command->RunQuery(*db);
        command->ShutDown();
        if (!proportions) {
            return {};
        }
        if (!proportions->Eof()) {
            const platform::Variant& value = proportions->Fields()["proportion"].Value();
            proportion = value.IsNull() ? 0.0 : platform::CDbl(value);
        }
        proportions->Close();
    }
    if (proportion != 0.0) {
        credit += GetProportionAmount(credit, proportion);
    }

    // The charge, when the whole amount fits.
    if (amount > platform::Currency{} && amount <= credit) {
        auto featureManager = Utility()->Features();
        auto cart = featureManager ? featureManager->GetFeature(cartFeatureId) : nullptr;
        std::string comment = (cart ? cart->FeatureName() : std::string()) + " (Ref: " + Id(reference) + ")";
        if (proportion != 0.0) {
            comment += (proportion > 0 ? " +" : " ") + platform::CStr(platform::Variant(proportion)) + "%";
        }
        if (Stopped()) {
            return {};
        }
        const std::int64_t id = account->AddInvoice(GetCreditChargeAmount(amount, proportion), platform::Now(),
                                                    InvoiceTypeCartPayment, siteId, 0, comment, 0.0);
        if (Stopped()) {
            return {};
        }
        account->RecalculateBalances();
        if (Stopped()) {
            return {};
        }
        if (transaction.Commit()) {
            invoiceId = id;
        }
        return credit;
    }
    transaction.Commit();
    return credit;
}

platform::Currency Accounts::GetProportionAmount(platform::Currency value, double proportion) {
    // value × p less one half, to the nearest whole number (a half to the even one), in cents: the whole cents at
    // or below value × p / 100, one cent less where value × p is a whole odd number.
    const platform::Currency product = value * proportion - platform::Currency::FromScaled(platform::Currency::Scale / 2);
    return platform::Currency::FromScaled(RoundHalfEven(product) * (platform::Currency::Scale / 100));
}

platform::Currency Accounts::GetCreditChargeAmount(platform::Currency amount, double proportion) {
    if (proportion == 0.0) {
        return amount;
    }
    const platform::Currency base = platform::WithoutPercentage(amount, proportion);
    const platform::Currency share = GetProportionAmount(base, proportion);
    return base + share == amount ? base : amount - share;
}

// ---------------------------------------------------------------- proportion rules

std::shared_ptr<platform::Recordset> Accounts::GetAccountProportionRs(long featureId, long currencyId,
                                                                      std::string_view userGroupIds) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery("SELECT gt.groupid, gt.displayname, ap.threshold, ap.proportion FROM group_table gt "
                             "INNER JOIN accountproportion ap ON gt.groupid = ap.groupid WHERE ap.featureid = " +
                             Id(featureId) + " AND ap.currencyid = " + Id(currencyId) + " AND gt.groupid IN(" +
                             Common::CleanIdList(userGroupIds, "0") + ") ORDER BY gt.displayname, ap.threshold;")
              : nullptr;
}

void Accounts::ClearProportions(long featureId, long currencyId, long userGroupId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery("DELETE FROM accountproportion WHERE featureid = " + Id(featureId) +
                         " AND currencyid = " + Id(currencyId) + " AND groupid = " + Id(userGroupId) + ";");
    }
}

void Accounts::AddProportion(long featureId, long currencyId, long userGroupId, platform::Currency threshold,
                             double proportion) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("accountproportion");
    builder->AddLongUpdateParam("featureid", featureId);
    builder->AddLongUpdateParam("currencyid", currencyId);
    builder->AddLongUpdateParam("groupid", userGroupId);
    builder->AddCurrencyUpdateParam("threshold", threshold);
    builder->AddDoubleUpdateParam("proportion", proportion);
    builder->ExecuteInsertQuery(*db);
    builder->ShutDown();
}

std::shared_ptr<platform::Recordset> Accounts::GetProportionCurrencyRs(long featureId, long requiredCurrencyId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    std::string query = "SELECT DISTINCT c.currencyid, c.currencycode FROM wq_wendquill.currency c "
                        "INNER JOIN accountproportion ap ON c.currencyid = ap.currencyid WHERE ap.featureid = " +
                        Id(featureId) + " ";
    if (requiredCurrencyId > 0) {
        query += "UNION SELECT c.currencyid, c.currencycode FROM wq_wendquill.currency c WHERE c.currencyid = " +
                 Id(requiredCurrencyId) + " ";
    }
    query += "ORDER BY currencycode;";
    return db->RunQuery(query);
}

std::shared_ptr<platform::Recordset> Accounts::GetAvailableProportionCurrencyRs(long featureId,
                                                                                long excludeCurrencyId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    std::string query = "SELECT c.* FROM wq_wendquill.currency c LEFT JOIN accountproportion ap ON "
                        "c.currencyid = ap.currencyid AND ap.featureid = " +
                        Id(featureId) + " WHERE ap.featureid IS NULL ";
    if (excludeCurrencyId > 0) {
        query += "AND c.currencyid <> " + Id(excludeCurrencyId) + " ";
    }
    query += "ORDER BY c.currencycode;";
    return db->RunQuery(query);
}

} // namespace wq
