// referral_fixture SITE_ID
//
// Makes two associates of the site SITE_ID of the installation of WQ_ROOT (its registry gives the connection): one
// whose euro account, made through the accounts manager, has the cookie life "0-2-0 0:0:0" (two months), and one
// without an account. Prints "WITH <userid>" and "WITHOUT <userid>". Exit status 0 made, 1 not made (the reason on
// standard error; the installation's errors folder has the visit's reports).

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "page/Page.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

long AddUser(wq::Visit& visit, const std::string& name) {
    auto db = visit.SiteDB();
    if (!db || db->ExecuteQuery("INSERT INTO security(username, firstname, lastname, created) VALUES('" + name +
                                "', 'Associate', '" + name + "', NOW());") <= 0) {
        throw std::runtime_error("the user " + name + " was not made");
    }
    return static_cast<long>(db->GetLastInsertId());
}

long Euro(wq::Visit& visit) {
    auto rs = visit.SiteDB()->RunQuery("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = 'EUR';");
    if (!rs || rs->Eof()) {
        throw std::runtime_error("no euro currency");
    }
    return wq::platform::CLng(rs->Fields()["currencyid"].Value());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::atol(argv[1]) < 1) {
        std::cerr << "usage: referral_fixture SITE_ID\n";
        return 1;
    }
    const long siteId = std::atol(argv[1]);
    try {
        wq::page::RegisterClasses();
        auto visit = std::make_shared<wq::Visit>();
        visit->Configure2(siteId);
        if (visit->IsShutDown()) {
            throw std::runtime_error("the site " + std::to_string(siteId) + " cannot be visited");
        }
        const long with = AddUser(*visit, "associate-with-account@example.com");
        const long without = AddUser(*visit, "associate-without-account@example.com");
        bool created = false;
        auto account = visit->Accounts()->GetOrCreateAccount(siteId, with, Euro(*visit), {}, created);
        account->AssociateCookieLife("0-2-0 0:0:0");
        account->Update();
        if (!created || visit->IsShutDown() || account->AssociateCookieLife() != "0-2-0 0:0:0") {
            throw std::runtime_error("the associate's account was not made");
        }
        std::cout << "WITH " << with << "\nWITHOUT " << without << "\n";
        visit->ShutDown();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "the associates were not made: " << e.what() << "\n";
        return 1;
    }
}
