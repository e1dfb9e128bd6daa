// One account's step of the suspension-date run: its future invoices and payments join the plans' forecast, the
// days are walked against the credit still available, the owner's sites are suspended or released when the account
// crosses its credit limit, and the owner is warned seven days and one day before the credit runs out.

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/Visit.h"
#include "core/sites/ISiteEmailEvent.h"
#include "core/sites/ISiteFeature.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <string>

namespace wq {

namespace {

platform::Currency FieldMoney(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? platform::Currency{} : platform::CCur(value);
}

platform::Date NeverSent() {
    return platform::Date::FromParts(1001, 1, 1);
}

} // namespace

void Account::RecalculateSuspensionDate() {
    LoadRow();
    if (accountId_ <= 0 || Stopped()) {
        return; // an account without a row has nothing to work out
    }
    Visit* visit = Utility()->GetVisit();
    auto accounts = visit ? visit->Accounts() : nullptr;
    if (!accounts) {
        return;
    }
    accounts->CalculateSuspensionDates(accountId_);
    loaded_ = false;
}

void Account::AddFutureRowsToForecast(std::vector<platform::Currency>& forecast, bool invoices) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || forecast.empty()) {
        return;
    }
    const long upper = static_cast<long>(forecast.size()) - 1;
    // The one clock of the code and of the tests' fixed clocks, not the server's. Only rows dated after now: those
    // dated now are in the current balance already (the balances' split), so a payment written this second is not
    // counted twice.
    const std::string now = "'" + Common::SqlDateTime(platform::Variant(platform::Now())) + "'";
    const std::string alias = invoices ? "ai" : "ap";
    const std::string date = alias + (invoices ? ".invoicedate" : ".paymentdate");
    auto rs = db->RunQuery("SELECT " + alias + ".amount, TO_DAYS(" + date + ")-TO_DAYS(" + now + ") AS day FROM " +
                           (invoices ? "wq_wendquill.accountinvoice ai" : "wq_wendquill.accountpayment ap") +
                           " WHERE accountid = " + std::to_string(accountId_) + " AND " + date + " > " + now +
                           " AND " + alias + ".pending=0 HAVING day < " + std::to_string(upper) + ";");
    if (!rs) {
        return;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        const long day = FieldLong(rs->Fields()["day"]);
        if (day < 0 || day >= upper) {
            continue;
        }
        const platform::Currency amount = FieldMoney(rs->Fields()["amount"]);
        if (invoices) {
            forecast[static_cast<std::size_t>(day)] += amount;
        } else {
            forecast[static_cast<std::size_t>(day)] -= amount;
        }
    }
    rs->Close();
}

bool Account::NoOtherAccountSuspended() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT a.accountid FROM wq_wendquill.account a WHERE a.siteid = " +
                                std::to_string(siteId_) + " AND a.userid = " + std::to_string(userId_) +
                                " AND a.accountid <> " + std::to_string(accountId_) +
                                " AND a.suspended = -1 LIMIT 1;")
                 : nullptr;
    if (!rs) {
        return false;
    }
    const bool none = rs->Eof();
    rs->Close();
    return none;
}

void Account::SuspendSites() {
    Visit* visit = Stopped() ? nullptr : Utility()->GetVisit();
    if (visit && NoOtherAccountSuspended() && !Stopped()) {
        visit->Sites()->AutoSuspendUserSites(siteId_, userId_);
    }
}

void Account::ReleaseSites() {
    Visit* visit = Stopped() ? nullptr : Utility()->GetVisit();
    if (visit && NoOtherAccountSuspended() && !Stopped()) {
        visit->Sites()->ReleaseUserSites(siteId_, userId_);
    }
}

void Account::SendWarningEmail(std::string_view settingName) {
    Visit* visit = Stopped() ? nullptr : Utility()->GetVisit();
    if (!visit) {
        return;
    }
    auto site = visit->Sites()->GetSite(siteId_);
    if (!site || Stopped()) {
        return;
    }
    const long siteManagerFeatureId = site->SiteManagerFeatureId();
    if (siteManagerFeatureId <= 0 || Stopped()) {
        return;
    }
    auto feature = visit->Features()->GetFeature_WithSiteId(site->SiteId(), siteManagerFeatureId);
    if (!feature) {
        return;
    }
    long eventId = 0;
    if (feature->FeatureId() > 0) {
        eventId = Common::ToLong(feature->GetSetting(settingName), 0);
    }
    if (eventId > 0 && !Stopped()) {
        auto owner = visit->Users()->GetUser(siteId_, userId_, "", "");
        if (owner && !Stopped()) {
            auto formatter = visit->Emails()->GetAccountWarningEF(siteId_, *owner, *this);
            auto event = visit->Emails()->GetSiteEmailEvent(siteId_, eventId);
            if (formatter && event && !Stopped()) {
                event->Fire(*formatter);
            }
            formatter.reset();
            owner->ShutDown();
        }
    }
    feature->ShutDown();
}

void Account::CalculateSuspensionDate(std::vector<platform::Currency>& forecast) {
    LoadRow();
    if (accountId_ <= 0 || Stopped() || forecast.empty()) {
        return;
    }
    auto db = Utility()->SiteDB();
    if (!db) {
        return;
    }
    const long upper = static_cast<long>(forecast.size()) - 1;
    const char* warning = nullptr;
    {
        // The balances, the sites' flags and the row together; RecalculateBalances locks the row first, so that a
        // payment's recalculation of the same account waits for this one.
        DbTransaction transaction(db, Utility());
        RecalculateBalances();
        if (Stopped()) {
            return;
        }
        const platform::Currency available = creditLimit_ - currentBalance_;
        AddFutureRowsToForecast(forecast, true);
        AddFutureRowsToForecast(forecast, false);
        if (Stopped()) {
            return;
        }

        const long paymentDays = SuggestedPaymentDays();
        bool lasting = true;
        platform::Currency cumulative;
        platform::Currency suggested;
        long last = 0;
        for (long d = 0; d < upper; ++d) {
            last = d;
            cumulative += forecast[static_cast<std::size_t>(d)];
            if (d == paymentDays) {
                suggested = cumulative;
            }
            if (cumulative > available) {
                lasting = false;
                break;
            }
        }
        if (!lasting && last < paymentDays && upper > paymentDays) {
            suggested = cumulative;
            for (long d = last + 1; d < paymentDays && d < upper; ++d) {
                suggested += forecast[static_cast<std::size_t>(d)];
            }
        }
        suggested -= available;

        const bool suspend = available < platform::Currency{};
        if (suspend != suspended_) {
            if (suspend) {
                SuspendSites();
            } else {
                ReleaseSites();
            }
            if (Stopped()) {
                return;
            }
        }
        daysCredit_ = last;
        overDaysCredit_ = lasting;
        suggestedPayment_ = suggested;
        suspended_ = suspend;

        const platform::Date now = platform::Now();
        if (suspend || daysCredit_ > 7) {
            firstWarningSent_ = NeverSent();
            finalWarningSent_ = NeverSent();
        } else if (daysCredit_ > 1) {
            if (platform::DateAdd("d", 7, firstWarningSent_) < now) {
                warning = "SevenDayWarningEmailEvent";
                firstWarningSent_ = now;
            }
        } else if (platform::DateAdd("d", 1, finalWarningSent_) < now) {
            warning = "OneDayWarningEmailEvent";
            finalWarningSent_ = now;
        }
        Update();
        if (!transaction.Commit()) {
            return;
        }
    }
    // The row with the warning's time is committed first, so that a period sends at most one warning.
    if (warning != nullptr) {
        SendWarningEmail(warning);
    }
}

} // namespace wq
