// billing_fixture make ROOT_SITE_ID | invoice ROOT_SITE_ID | recalculate ROOT_SITE_ID ACCOUNT_ID
//
// The billing of a customer's child site on the installation of WQ_ROOT (its registry gives the connection), through
// the managers the site manager's pages and the hourly pass go through:
// - make: on the root site a site-manager feature whose notice (its text) a suspended customer site shows and whose
//   "SuspendedEmailEvent" mails the owner, a charging plan of 100.00 a month with no credit, a customer "carol" with
//   an account in the plan's currency, a child site of hers made by the site creation (taken out of its transaction
//   and given its shared folder as the background does) and put on the plan, and a text page on the child site.
//   Prints "USER <id>", "ACCOUNT <id>", "PLAN <id>", "CHILD <id>", "PAGE <path>" (the page's path under
//   /sites/<child>/), "NOTICE <text>", "CONTENT <text>" (the page's) and "MAIL <text>" (the suspension mail's, sent
//   to carol@example.org through the installation's mail server).
// - invoice: one monthly invoicing run.
// - recalculate: the account's suspension worked out again (after a payment).
// Exit status 0 done, 1 not (the reason on standard error; the installation's errors folder has the visit's
// reports).

#include "tests/browser/ViewPages.h"

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "core/sites/IIS.h"
#include "core/sites/Sites.h"
#include "core/styles/Settings.h"
#include "page/Page.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

using wq::test::view::detail::Exec;
using wq::test::view::detail::N;
using wq::test::view::detail::Require;

constexpr const char* kNotice = "Carol's shop is suspended until its account is paid.";
constexpr const char* kMail = "Please pay your account to open your shop again.";
constexpr const char* kContent = "Fresh bread every morning at Carol's.";

long Scalar(wq::Visit& visit, const std::string& query, const std::string& column) {
    auto rs = visit.SiteDB()->RunQuery(query);
    return rs && !rs->Eof() ? wq::Common::ToLong(wq::Common::GetFieldStr(rs->Fields()[column]), 0) : 0;
}

std::shared_ptr<wq::Visit> SiteVisit(long siteId) {
    auto visit = std::make_shared<wq::Visit>();
    visit->Configure2(siteId);
    if (visit->IsShutDown()) {
        throw std::runtime_error("the site " + N(siteId) + " cannot be visited");
    }
    return visit;
}

void Make(long rootId) {
    auto visit = SiteVisit(rootId);
    auto features = visit->Features();
    features->InstallMandatoryComponents(rootId);

    // The site-manager feature the root site names, with the notice of a suspended customer site.
    const long manager = features->InsertFeature2(wq::SiteManager2Component, "Site manager", 0, 0, false);
    Require(*visit, manager > 0, "the site-manager feature");
    Exec(*visit,
         "UPDATE wq_wendquill.site SET sitemanagerfeatureid = " + N(manager) + " WHERE siteid = " + N(rootId) + ";");
    auto notice = features->Texts()->GetOrCreateTextByFeatureId(manager, 0, "", "");
    Require(*visit, notice->UpdateCurrentText2(std::string("<p id=\"notice\">") + kNotice + "</p>", 0) == "Updated",
            "the suspension notice");
    // The mail the owner of a suspended site gets: an event of the feature its "SuspendedEmailEvent" names.
    Exec(*visit, "INSERT INTO emailevent(featureid, name, editpermission, emaileventtype) VALUES(" + N(manager) +
                     ", 'Site suspended', 'EditMails', 0);");
    const long event = Scalar(*visit, "SELECT MAX(emaileventid) AS id FROM emailevent;", "id");
    Require(*visit, event > 0, "the suspension mail's event");
    Exec(*visit, "INSERT INTO email(emaileventid, name, fromlist, tolist, subject, message, ishtml) VALUES(" +
                     N(event) +
                     ", 'suspended', 'billing@example.org', 'carol@example.org', 'Your site is suspended', '" + kMail +
                     "', 0);");
    visit->Settings()->UpdateSettingsByXmlString(
        manager, wq::SiteManager2Component,
        "<settings><setting name=\"SuspendedEmailEvent\" type=\"EmailEvent\">" + N(event) + "</setting></settings>");

    // The customer and her account in the plan's currency.
    long currency = Scalar(*visit, "SELECT MIN(currencyid) AS id FROM wq_wendquill.currency;", "id");
    if (currency == 0) {
        Exec(*visit, "INSERT INTO wq_wendquill.currency(currencyid, currencycode, currencysymbol) VALUES(1, 'EUR', "
                     "'EUR');");
        currency = 1;
    }
    Exec(*visit, "INSERT INTO security(username, firstname, lastname) VALUES('carol', 'Carol', 'Baker');");
    const long user = Scalar(*visit, "SELECT userid FROM security WHERE username = 'carol';", "userid");
    Require(*visit, user > 0, "the customer");

    auto doc = wq::platform::XmlDocument::Create();
    Require(*visit,
            doc->loadXML("<ChargingPlan CreditLimit=\"0\" StartUpCharge=\"0\" MonthlyFixedCharge=\"100\" "
                         "MonthlyUsageUnit=\"0\" CurrencyId=\"" +
                         N(currency) +
                         "\"><Name>Shop monthly</Name><ReplacementPlan Id=\"0\"><Name/><Date/></ReplacementPlan>"
                         "<SiteReplacementPlan Id=\"0\" Days=\"0\"><Name/></SiteReplacementPlan><UsageBands/>"
                         "</ChargingPlan>"),
            "the plan's document");
    auto plan = visit->ChargingPlans()->CreateChargingPlanWithDomElement(rootId, *doc->documentElement());
    Require(*visit, plan && plan->Id() > 0, "the charging plan");
    bool created = false;
    auto account = visit->Accounts()->GetOrCreateAccount(rootId, user, currency, wq::platform::Currency{}, created);
    Require(*visit, account && account->accountId() > 0, "the account");

    // Her site, made by the site creation and put on the plan.
    const long child = visit->Sites()->CreateSite(rootId, user, "Carol's shop");
    Require(*visit, child > 0, "the child site");
    Require(*visit, visit->Sites()->GetSite(child)->SetChargingPlan(plan->Id()), "the child site's plan");

    std::cout << "USER " << user << "\nACCOUNT " << account->accountId() << "\nPLAN " << plan->Id() << "\nCHILD "
              << child << "\n";
    visit->ShutDown();

    // A new site waits in its transaction until the background takes it out and starts it, and its web-server
    // requests (the shared "v" folder in its folder under its ancestors' servers) are queued for the
    // background too; done here as the background task does them.
    {
        auto background = std::make_shared<wq::Visit>();
        long siteId = 0;
        long featureId = 0;
        long token = 0;
        bool runRequests = false;
        std::shared_ptr<wq::platform::Dictionary> info;
        background->Configure3(siteId, featureId, info, token, runRequests);
        Require(*background, background->Sites()->Bg_TakeSiteOutOfTransaction(child, true, false),
                "the child site out of its transaction");
        auto sites = background->Sites();
        auto iis = sites->IIS();
        iis->ProcessRequest(sites->GetCreateAncestorVirtualsDom(child), ""); // (true only for a queued file)
        Require(*background, true, "the child's shared folder");
        background->ShutDown();
    }

    // A page of her site with its content.
    auto site = SiteVisit(child);
    auto siteFeatures = site->Features();
    siteFeatures->InstallMandatoryComponents(child);
    const long page = siteFeatures->InsertFeature2(wq::SecurePageComponent, "Bakery", 0, 0, false);
    Require(*site, page > 0, "the child site's page");
    auto body = siteFeatures->Texts()->GetOrCreateTextByFeatureId(page, 0, "", "");
    Require(*site, body->UpdateCurrentText2(std::string("<p id=\"content\">") + kContent + "</p>", 0) == "Updated",
            "the page's text");
    std::cout << "PAGE " << wq::test::view::PagePath(*site, page) << "\nNOTICE " << kNotice << "\nCONTENT " << kContent
              << "\nMAIL " << kMail << "\n";
    site->ShutDown();
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const long rootId = argc > 2 ? std::atol(argv[2]) : 0;
    if (rootId < 1 || (command != "make" && command != "invoice" && command != "recalculate") ||
        (command == "recalculate" && (argc < 4 || std::atol(argv[3]) < 1))) {
        std::cerr << "usage: billing_fixture make|invoice ROOT_SITE_ID | recalculate ROOT_SITE_ID ACCOUNT_ID\n";
        return 1;
    }
    try {
        wq::page::RegisterClasses();
        if (command == "make") {
            Make(rootId);
        } else if (command == "invoice") {
            auto visit = SiteVisit(rootId);
            visit->ChargingPlans()->CalculateMonthlyInvoices();
            Require(*visit, true, "the invoicing run");
            visit->ShutDown();
        } else {
            auto visit = SiteVisit(rootId);
            auto account = visit->Accounts()->GetAccountByAccountId(std::atol(argv[3]));
            Require(*visit, account && account->accountId() > 0, "the account " + std::string(argv[3]));
            account->RecalculateSuspensionDate();
            Require(*visit, true, "the recalculation");
            visit->ShutDown();
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "billing_fixture " << command << " failed: " << e.what() << "\n";
        return 1;
    }
}
