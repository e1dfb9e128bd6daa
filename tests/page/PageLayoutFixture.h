#pragma once
// The navigation tests' page tree (tests/core/features) with an empty layout and a log-on page, rendered through
// the page layout of a web request: a visit bound to the site and a page over an in-memory context, the web page
// consumer and the page object. Everybody may see the pages of set "all". Elements and zones are made through the
// core's layouts manager; the layout feature counts as configured unless a test says otherwise.

#include "core/features/Feature.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/layouts/LayoutZone.h"
#include "core/request/visit/Visit.h"
#include "page/consumer/WqWebPage.h"
#include "page/layout/Layout.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "tests/core/features/NavigationFixture.h"

#include <memory>
#include <string>

namespace wq::page::test {

class PageLayoutTest : public wq::test::NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        for (const char* table : {"layoutelement", "layoutzone", "elementpermission", "layoutzonenavlevel", "textcache",
                                  "image", "override", "setting"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        logon = Page("Log in", LoginComponent);
        logonNav = AddNavigation(logon, 0, 1, 4, ",0,");
        Admin().Exec("UPDATE " + Db() + ".feature SET configured = -1 WHERE featureid = " + Id(layout));
        Admin().Exec("UPDATE wq_wendquill.site SET logonfeatureid = " + Id(logon) + " WHERE siteid = " + Id(kSite));
        // everyone may see the pages of set "all"
        Admin().Exec("INSERT INTO " + Db() + ".grantpermission(permissionid, groupid, deny) VALUES(" + Id(viewPage) +
                     ", 0, 0)");
        Admin().Exec("INSERT INTO " + Db() + ".cachegrantpermission(cacheid, grantpermissionid) SELECT " + Id(allSet) +
                     ", MAX(grantpermissionid) FROM " + Db() + ".grantpermission");
        auto visit = Visit();
        for (const long componentId : {LayoutComponent, SecurePageComponent, SectionComponent, LoginComponent}) {
            InstallTemplates(*visit, componentId);
        }
    }

    long logon = 0, logonNav = 0;

    // Settings of a feature, written as its settings override.
    void SetSettings(long featureId, const std::vector<std::pair<std::string, std::string>>& settings) {
        auto visit = Visit();
        auto feature = visit->Features()->GetFeature(featureId);
        for (const auto& [name, value] : settings) {
            feature->SetSetting(name, "text", platform::Variant(value));
        }
        feature->UpdateSettings();
        ASSERT_FALSE(visit->IsShutDown()) << ErrorLog();
    }

    // A layout element at the position with its width and height (the manager's defaults when empty); its id.
    long AddLayoutElement(const std::string& position, const std::string& width = {}, const std::string& height = {}) {
        auto visit = Visit();
        auto element = visit->Features()->Layout()->CreateElement(layout, position);
        if (!width.empty()) {
            element->Width(width);
        }
        if (!height.empty()) {
            element->Height(height);
        }
        element->Update();
        return element->ElementId();
    }
    // A zone of the element: "nav" with a direction and divider, or another type.
    void AddZone(long elementId, long zone, const std::string& type, const std::string& direction = "vertical",
                 const std::string& divider = {}) {
        auto visit = Visit();
        visit->Features()->Layout()->CreateZone(elementId, zone, type, direction, divider);
    }
    // Every zone of the element an area of its own, showing itself (the element's table rewritten).
    void SeparateZones(long elementId) {
        std::string joins;
        for (int zone = 1; zone <= 9; ++zone) {
            joins += (joins.empty() ? "" : ", ") + std::string("zone") + std::to_string(zone) +
                     "join = " + std::to_string(zone);
        }
        Admin().Exec("UPDATE " + Db() + ".layoutelement SET " + joins + " WHERE elementid = " + Id(elementId));
        auto visit = Visit();
        visit->Features()->Layout()->GetElement(layout, elementId)->RefreshLayoutHtml();
    }
    long ZoneIdOf(long elementId, long zone) {
        return std::stol(Admin().Scalar("SELECT zoneid FROM " + Db() +
                                        ".layoutzone WHERE elementid = " + Id(elementId) + " AND zone = " + Id(zone)));
    }
    void SetZone(long zoneId, const std::string& assignments) {
        Admin().Exec("UPDATE " + Db() + ".layoutzone SET " + assignments + " WHERE zoneid = " + Id(zoneId));
    }

    // One web request of a page.
    struct Request {
        std::shared_ptr<platform::asp::FakeScriptingContext> context =
            std::make_shared<platform::asp::FakeScriptingContext>();
        std::shared_ptr<WqWebPage> consumer = std::make_shared<WqWebPage>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
        WqClass page;

        explicit Request(long featureId, const std::string& query = {},
                         const std::string& userAgent = "Mozilla/5.0 (X11; Linux x86_64) Firefox/120.0") {
            auto& request = context->Request();
            const std::string url = "/sites/" + Id(kSite) + "/" + Id(featureId) + "/default.wq";
            request.SetServerVariable("SERVER_NAME", "www.example.com");
            request.SetServerVariable("HTTP_HOST", "www.example.com");
            request.SetServerVariable("SCRIPT_NAME", url);
            request.SetServerVariable("URL", url);
            request.SetServerVariable("REMOTE_ADDR", "192.0.2.7");
            request.SetServerVariable("HTTP_USER_AGENT", userAgent);
            request.SetQueryString(query);
        }
        // Binds the consumer and the page (after a test's session values are in place).
        WqClass& Begin(long featureId) {
            consumer->Configure(context, nullptr);
            visit->OnStartPage(context);
            visit->Configure2(kSite, featureId);
            consumer->SetVisit(visit);
            page.Begin(consumer, nullptr, WqPageConsumerWebPage);
            return page;
        }
        ~Request() {
            page.ShutDown();
            if (!visit->IsShutDown()) {
                visit->ShutDown();
            }
        }
        void LogIn(long userId) { visit->SetCurrentUser2(userId, "192.0.2.7"); }
        // The onload scripts of the page.
        const std::string& Onload() { return page.GetPageOnload(); }
        std::string FileLinks() {
            std::string links;
            for (const auto& link : page.BottomCacheBlock().FileLinks()) {
                links += link.Url() + "|";
            }
            return links;
        }
    };
};

} // namespace wq::page::test
