#pragma once
// The page tree of the layout tests (PageLayoutFixture.h) served as web requests of a live site with its domain and
// the features' permission caches: a request over an in-memory context with a visit bound to the site and a page,
// a consumer double on them, and the page object; the text formatter of the page passes texts through unchanged and
// answers no query file.

#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/users/User.h"
#include "page/wqclass/WqClass.h"
#include "tests/page/PageDoubles.h"
#include "tests/page/PageLayoutFixture.h"
#include "tests/support/PassThroughTextFormatter.h"

#include <memory>
#include <string>

namespace wq::page::test {

class RenderTest : public PageLayoutTest {
protected:
    void SetUp() override {
        PageLayoutTest::SetUp();
        Admin().Exec("UPDATE wq_wendquill.site SET expirydate = '2999-01-01', parentsiteid = 0, suspended = 0 WHERE "
                     "siteid = " +
                     Id(kSite));
        Admin().Exec("DELETE FROM wq_wendquill.domain WHERE siteid = " + Id(kSite));
        Admin().Exec("INSERT INTO wq_wendquill.domain(domainname, siteid) VALUES('www.example.com', " + Id(kSite) +
                     ")");
        // the permission sets as the features' permission caches: the text pages' own, set "staff" for the layout,
        // set "all" for the others
        Admin().Exec("INSERT INTO " + Db() +
                     ".featurecache(featureid, cacheid) SELECT featureid, permissioncacheid FROM " + Db() +
                     ".feature WHERE componentid = 400");
        for (const long componentId : {SiteComponent, LoginComponent, LayoutComponent, SectionComponent}) {
            Admin().Exec("INSERT INTO " + Db() + ".cache(type, componentid) VALUES(2, " + Id(componentId) + ")");
            const std::string cacheId = Admin().Scalar("SELECT MAX(cacheid) FROM " + Db() + ".cache");
            Admin().Exec("INSERT INTO " + Db() + ".cachegrantpermission(cacheid, grantpermissionid) SELECT " + cacheId +
                         ", grantpermissionid FROM " + Db() + ".cachegrantpermission WHERE cacheid = " +
                         Id(componentId == LayoutComponent ? staffSet : allSet));
            Admin().Exec("INSERT INTO " + Db() + ".featurecache(featureid, cacheid) SELECT featureid, " + cacheId +
                         " FROM " + Db() + ".feature WHERE componentid = " + Id(componentId));
        }
    }

    // One web request of a page.
    struct Request {
        std::shared_ptr<ConsumerDouble> consumer = std::make_shared<ConsumerDouble>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
        WqClass page;

        Request(long featureId, const std::string& query, const std::string& host = "www.example.com") {
            auto& request = consumer->context->Request();
            request.SetServerVariable("SERVER_NAME", host);
            request.SetServerVariable("HTTP_HOST", host);
            request.SetServerVariable("SCRIPT_NAME", "/sites/" + Id(kSite) + "/" + Id(featureId) + "/default.wq");
            request.SetServerVariable("URL", "/sites/" + Id(kSite) + "/" + Id(featureId) + "/default.wq");
            request.SetServerVariable("REMOTE_ADDR", "192.0.2.7");
            request.SetServerVariable("SERVER_PORT", "80");
            request.SetServerVariable("LOCAL_ADDR", "192.0.2.1");
            request.SetQueryString(query);
            consumer->url = "/sites/" + Id(kSite) + "/" + Id(featureId) + "/default.wq";
            consumer->fullUrl = "http://" + host + consumer->url;
            visit->OnStartPage(consumer->context);
            visit->Configure2(kSite, featureId);
            consumer->visit = visit;
            page.SetTextFormatterFactory(wq::test::PassThroughTextFormatter::Factory());
        }
        ~Request() {
            page.ShutDown();
            if (!visit->IsShutDown()) {
                visit->ShutDown();
            }
        }
        std::string Main(WqPageConsumerType type = WqPageConsumerWebPage) {
            return page.WQMain(consumer, nullptr, type);
        }
        // The visit's user set to one of the tree's users.
        void LogIn(long userId) { visit->SetCurrentUser2(userId, "192.0.2.7"); }
        platform::asp::FakeResponse& Response() { return consumer->context->Response(); }
    };
};

} // namespace wq::page::test
