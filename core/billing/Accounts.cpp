/*
 * Finds, creates and lists the accounts that belong to a site, user and currency. The finders run
 * no query for the account row itself: they return an Account set up with its keys, which reads
 * the row later. Creation goes through GetOrCreateAccount, which takes a named lock, opens a
 * transaction, looks for the row and calls InsertAccount only when there is none. The list methods
 * return open recordsets, or nullptr without a database. Shared tables sit in wq_wendquill, while
 * users and referrals are read from a schema named after the site id.
 */
#include "core/billing/Accounts.h"

#include "core/billing/Account.h"
#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <string>

namespace wq {

namespace {

constexpr const char* kClassName = "Accounts";

// Gives bare digits with at most a minus sign, so the ids joined into the statements below need no
// quoting.
std::string Id(long id) {
    return std::to_string(id);
}

} // namespace

// Also true when there is no utility, so code that has seen false here can use Utility() without a
// null check of its own.
bool Accounts::Stopped() const {
    return !Utility() || Utility()->IsShutDown();
}

// ---------------------------------------------------------------- finding and making accounts

std::shared_ptr<Account> Accounts::GetSiteUserAccount(long siteId, long userId, long currencyId) {
    // The result is not null even when the user has no such account; that shows only once the
    // Account reads its row, so callers must check the account and not the pointer.
    auto account = std::make_shared<Account>();
    account->Configure(Utility().get(), siteId, userId, currencyId);
    return account;
}

std::shared_ptr<Account> Accounts::GetAccountByAccountId(long accountId) {
    auto account = std::make_shared<Account>();
    account->ConfigureById(Utility().get(), accountId);
    return account;
}

std::shared_ptr<Account> Accounts::GetAccountByCurrencyId(long userId, long currencyId) {
    auto site = Utility() ? Utility()->Site() : nullptr;
    // Without a site the search runs with site id 0.
    return GetSiteUserAccount(site ? site->SiteId() : 0, userId, currencyId);
}

std::shared_ptr<Account> Accounts::CreateAccount(long userId, long currencyId) {
    auto site = Utility() ? Utility()->Site() : nullptr;
    // Needed for the call only: the caller of CreateAccount is not told whether the account is
    // new. An account that exists already keeps its own credit limit, as the zero passed here
    // reaches the insert alone.
    bool created = false;
    return GetOrCreateAccount(site ? site->SiteId() : 0, userId, currencyId, platform::Currency{}, created);
}

std::shared_ptr<Account> Accounts::GetOrCreateAccount(long siteId, long userId, long currencyId,
                                                      platform::Currency creditLimit, bool& created) {
    // Set before the first return, so that each early exit reports that nothing was made.
    created = false;
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || Stopped()) {
        return GetSiteUserAccount(siteId, userId, currencyId);
    }
    // The table has no unique key on site, user and currency: a lock on the three ids makes the look and the
    // insert of two visits one after the other, so that the second finds the first one's row.
    DbNamedLock lock(db, "wq_account_" + Id(siteId) + "_" + Id(userId) + "_" + Id(currencyId), 10);
    // The lock can be missing for two reasons. A failed statement has ended the visit, and the
    // unread account is returned; otherwise the ten seconds ran out while another visit held the
    // lock, and the caller gets an error before any transaction has begun.
    if (!lock.Held()) {
        if (Stopped()) {
            return GetSiteUserAccount(siteId, userId, currencyId); // the lock's statement failed
        }
        throw Error(ErrorNumber::InvalidProcedureCall, kClassName,
                    "The account of site " + Id(siteId) + ", user " + Id(userId) + " and currency " + Id(currencyId) +
                        " is being made by another visit; try again");
    }
    // Begun after the lock is held and committed before the lock goes out of scope, so the next
    // visit to get the lock finds the row. Committing after the release would let that visit miss
    // the row and insert a second one.
    DbTransaction transaction(db, Utility());
    // FOR UPDATE reads the newest committed row and keeps it locked until the transaction ends, so
    // an existing account cannot change between this look and the read of its row below.
    auto rs = db->RunQuery("SELECT accountid FROM wq_wendquill.account WHERE siteid = " + Id(siteId) +
                           " AND userid = " + Id(userId) + " AND currencyid = " + Id(currencyId) +
                           " LIMIT 1 FOR UPDATE;");
    if (!rs) {
        return GetSiteUserAccount(siteId, userId, currencyId);
    }
    const bool exists = !rs->Eof();
    rs->Close();
    std::shared_ptr<Account> account;
    if (exists) {
        account = GetSiteUserAccount(siteId, userId, currencyId);
        // Called for its effect, not its value: the first access makes the Account load its row.
        account->SiteId(); // its row, read while it is held
    } else {
        account = InsertAccount(siteId, userId, currencyId, creditLimit);
    }
    // The flag follows the commit, not the insert: a new row that failed to commit leaves it
    // false, and so does an account that was already there.
    if (transaction.Commit()) {
        created = !exists;
    }
    return account;
}

// Does not look for an existing row and takes no lock, so a caller must already hold the named
// lock and the transaction, as GetOrCreateAccount does.
std::shared_ptr<Account> Accounts::InsertAccount(long siteId, long userId, long currencyId,
                                                 platform::Currency creditLimit) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    // Read before the insert, so that the value comes from an earlier account and not from the row
    // about to be written.
    const std::string cookieLife = GetAssociateCookieLife(siteId, userId);
    // Checked after the cookie life was read, because that query may itself have ended the visit;
    // its empty result would otherwise pass for a first account.
    if (db && databases && !Stopped()) {
        auto builder = databases->GetInsertUpdateQueryBuilder();
        builder->TableName("wq_wendquill.account");
        builder->AddLongUpdateParam("siteid", siteId);
        builder->AddLongUpdateParam("userid", userId);
        builder->AddLongUpdateParam("currencyid", currencyId);
        builder->AddCurrencyUpdateParam("creditlimit", creditLimit);
        // A user's second account takes the cookie life of his first; the first takes the column's default.
        if (!cookieLife.empty()) {
            builder->AddStringUpdateParam("associatecookielife", cookieLife);
        }
        builder->ExecuteInsertQuery(*db);
        builder->ShutDown();
    }
    // Returned whether or not a row was written; without one, the account turns out to be empty
    // when it is read.
    return GetSiteUserAccount(siteId, userId, currencyId);
}

std::string Accounts::GetAssociateCookieLife(long siteId, long userId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT associatecookielife FROM wq_wendquill.account WHERE siteid = " + Id(siteId) +
                                " AND userid = " + Id(userId) + " LIMIT 1;")
                 : nullptr;
    // A failed query gives the same empty string as a user without an account, so callers that
    // must tell them apart have to check Stopped().
    if (!rs) {
        return {};
    }
    std::string life = rs->Eof() ? std::string() : Common::GetFieldStr(rs->Fields()["associatecookielife"]);
    rs->Close();
    return life;
}

// False also covers a missing database, so it does not prove that the user has no suspended
// account. The flag is stored as -1 for true, which is why the count compares with -1 and not 1.
bool Accounts::HasSuspendedAccount(long siteId, long userId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return false;
    }
    return databases->GetLongFromQuery("SELECT COUNT(*) AS suspendedaccounts FROM wq_wendquill.account a WHERE "
                                       "a.siteid = " +
                                           Id(siteId) + " AND a.userid = " + Id(userId) + " AND a.suspended = -1;",
                                       "suspendedaccounts", db.get(), 0) > 0;
}

std::shared_ptr<Account> Accounts::GetReferalAccount(long siteId, long referalId, long currencyId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return nullptr;
    }
    // The site id is used twice: it names the schema of the referral table (site 12 reads
    // wq_12.referal) and it filters the accounts. User ids belong to a site, so without the filter
    // an account of another site with the same user id could match.
    const long accountId = databases->GetLongFromQuery(
        "SELECT a.accountid FROM wq_" + Id(siteId) + ".referal r INNER JOIN wq_wendquill.account a ON " +
            "r.associateid = a.userid WHERE r.referalid = " + Id(referalId) + " AND a.siteid = " + Id(siteId) +
            " AND a.currencyid = " + Id(currencyId) + ";",
        "accountid", db.get(), 0);
    // Unlike the finders above, this one can return nullptr, because the search for the id has
    // already run and 0 means no match.
    return accountId > 0 ? GetAccountByAccountId(accountId) : nullptr;
}

platform::Date Accounts::GetReferalCookieExpiryDate(long siteId, long associateId) {
    const std::string life = GetAssociateCookieLife(siteId, associateId);
    const platform::Date now = platform::Now();
    // An associate's life that could not be read also ends up here as empty, and the cookie then
    // expires at once.
    return life.empty() ? now : Common::AddPeriod(now, life, false);
}

// ---------------------------------------------------------------- lists

std::shared_ptr<platform::Recordset> Accounts::GetAvailableNewAccountCurrencyRs(long userId) {
    auto site = Utility() ? Utility()->Site() : nullptr;
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    // The site and user conditions stand in the join and not in WHERE, so that currencies without
    // a match survive with null account columns, which the last condition then picks. With
    // currencies 1, 2 and 3 and an account in 2, the result is 1 and 3.
    return db->RunQuery("SELECT c.* FROM wq_wendquill.currency c LEFT JOIN wq_wendquill.account a ON "
                        "c.currencyid = a.currencyid AND a.siteid = " +
                        Id(site ? site->SiteId() : 0) + " AND a.userid = " + Id(userId) +
                        " WHERE a.userid IS NULL ORDER BY c.currencycode;");
}

std::shared_ptr<platform::Recordset> Accounts::GetAccountsForUserRs(long siteId, long userId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery("SELECT a.accountid, c.currencyid, c.currencycode FROM wq_wendquill.account a "
                             "INNER JOIN wq_wendquill.currency c ON a.currencyid = c.currencyid WHERE a.siteid = " +
                             Id(siteId) + " AND a.userid = " + Id(userId) + " ORDER BY c.currencycode;")
              : nullptr;
}

std::shared_ptr<platform::Recordset> Accounts::GetInvoicesByMonthRs(long siteId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // The month is text with the day replaced by 1: an invoice of 17 March 2024 counts under
    // "2024-03-1". The year and the two-digit month make the text sort by time. Currencies are
    // grouped apart, since their amounts cannot be added, and a month without invoices has no row.
    return db ? db->RunQuery("SELECT SUM(ai.amount) AS amount, CAST(DATE_FORMAT(ai.invoicedate, '%Y-%m-1') AS "
                             "CHAR(10)) AS month, ai.pending, c.currencycode FROM wq_wendquill.account a "
                             "INNER JOIN wq_wendquill.currency c ON a.currencyid=c.currencyid "
                             "INNER JOIN wq_wendquill.accountinvoice ai ON a.accountid=ai.accountid "
                             "WHERE a.SiteId = " +
                             Id(siteId) +
                             " GROUP BY c.currencycode, ai.pending, month "
                             "ORDER BY c.currencycode, ai.pending DESC, month;")
              : nullptr;
}

std::shared_ptr<platform::Recordset> Accounts::GetPaymentsByMonthRs(long siteId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // Uses the same column names, month text and order as GetInvoicesByMonthRs, so one reader can
    // handle both results; keep the two queries in step.
    return db ? db->RunQuery("SELECT SUM(ap.amount) AS amount, CAST(DATE_FORMAT(ap.paymentdate, '%Y-%m-1') AS "
                             "CHAR(10)) AS month, ap.pending, c.currencycode FROM wq_wendquill.account a "
                             "INNER JOIN wq_wendquill.currency c ON a.currencyid=c.currencyid "
                             "INNER JOIN wq_wendquill.accountpayment ap ON a.accountid=ap.accountid "
                             "WHERE a.SiteId = " +
                             Id(siteId) +
                             " GROUP BY c.currencycode, ap.pending, month "
                             "ORDER BY c.currencycode, ap.pending DESC, month;")
              : nullptr;
}

std::shared_ptr<platform::Recordset> Accounts::GetSummaryByAccountRs(long siteId, long userId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    // The balance adds the three stored parts, with money owed as positive: 20 current, 5 future
    // and -3 pending give 22. They are read as last stored, not recalculated here.
    std::string query = "SELECT a.accountid, CONCAT(s.firstname, ' ', s.lastname, ' (', s.username, ')') AS "
                        "accountname, a.currentbalance + a.futurebalance + a.pendingbalance AS balance, a.suspended, "
                        "a.creditlimit, a.dayscredit, a.overdayscredit, a.currencyid, c.currencycode, "
                        "c.currencysymbol FROM wq_wendquill.account a INNER JOIN wq_" +
                        Id(siteId) +
                        ".security s ON a.userid = s.userid INNER JOIN wq_wendquill.currency c ON "
                        "a.currencyid = c.currencyid WHERE a.siteid = " +
                        Id(siteId);
    // The statement is still open after its WHERE clause, so the user filter can be added before
    // the ORDER BY closes it. A user id of 0 or below lists the whole site.
    if (userId > 0) {
        query += " AND s.userid = " + Id(userId);
    }
    query += " ORDER BY c.currencycode, accountname;";
    return db->RunQuery(query);
}


} // namespace wq
