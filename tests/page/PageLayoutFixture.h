#pragma once
// The rendering tests' site (tests/page/RenderFixture.h) with an empty layout, rendered through the page layout of
// a web request whose page object is bound to its consumer without running the main routine. Elements and zones
// are made through the core's layouts manager; the layout feature counts as configured unless a test says
// otherwise.

#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/layouts/LayoutZone.h"
#include "page/layout/Layout.h"
#include "tests/page/RenderFixture.h"

#include <string>

namespace wq::page::test {

class PageLayoutTest : public RenderTest {
protected:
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

    // One web request of a page from a browser.
    struct Request : RenderTest::Request {
        explicit Request(long featureId, const std::string& query = {},
                         const std::string& userAgent = "Mozilla/5.0 (X11; Linux x86_64) Firefox/120.0")
            : RenderTest::Request(featureId, query) {
            consumer->context->Request().SetServerVariable("HTTP_USER_AGENT", userAgent);
        }
        // The page object bound to the consumer (after the test's addresses are in place).
        WqClass& Begin() {
            page.Begin(consumer, nullptr, WqPageConsumerWebPage);
            return page;
        }
        // The onload scripts and the head file links of the page.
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
