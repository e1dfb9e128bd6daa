#pragma once
// The root site as the installation set-up makes it (Sites.InitializeServer on an empty server), with pages inserted
// through the feature life cycle: a section with two text pages below it, a third text page at the top, and the
// site's own log-in page. A request of one of its pages binds a visit to the site and the page over an in-memory
// request context; the page object's text formatter is the page library's own. Texts are written through the texts
// manager.

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Sites.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/registry/Registry.h"
#include "tests/page/PageDoubles.h"
#include "tests/support/RootSite.h"
#include "tests/support/SiteDatabaseFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace wq::page::test {

class TextSiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MakeSite(); }
    // A failure throws, which fails every test of the suite (and stops the set-ups of the fixtures built on this
    // one).
    static void MakeSite() {
        site = wq::test::RootSite::Make();
        Require(site > 0, "the root site was not made");
        login = std::stol(Admin().Scalar("SELECT logonfeatureid FROM wq_wendquill.site WHERE siteid = " + Id(site)));
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto features = visit->Features();
        section = features->InsertFeature2(SectionComponent, "Section", 0, 0, false);
        sectionNav = NavId(section);
        pageA = features->InsertFeature2(SecurePageComponent, "Page A", sectionNav, 0, false);
        pageB = features->InsertFeature2(SecurePageComponent, "Page <B> & co", sectionNav, 0, false);
        top = features->InsertFeature2(SecurePageComponent, "Top", 0, 0, false);
        Require(section * pageA * pageB * top > 0, "the pages were not inserted");
    }
    // Ends a suite's set-up with what went wrong and the error reports so far.
    static void Require(bool holds, const std::string& what) {
        if (!holds) {
            throw std::runtime_error(what + ": " + wq::test::SiteDatabaseFixture::ErrorReports());
        }
    }
    static void TearDownTestSuite() { wq::test::RootSite::Drop(site); }

    static wq::test::AdminConnection& Admin() { return wq::test::SiteDatabaseFixture::Admin(); }
    static std::string Id(long id) { return std::to_string(id); }
    static std::string Db() { return "wq_" + Id(site); }
    // A bare feature row of the component (no navigation, texts or settings), for tests that only need its id.
    static long AddBareFeature(long component, const std::string& name = "F") {
        Admin().Exec("INSERT INTO " + Db() + ".feature(componentid, featurename) VALUES(" + Id(component) + ", '" +
                     name + "')");
        return std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + Db() + ".feature"));
    }
    static long NavId(long featureId) {
        return std::stol(
            Admin().Scalar("SELECT navigationid FROM " + Db() + ".navigation WHERE featureid = " + Id(featureId)));
    }
    // Publishes the html as the feature's sub-text through the texts manager; the text's id.
    static long WriteText(long featureId, long subFeatureId, const std::string& html) {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto text = visit->Features()->Texts()->GetOrCreateTextByFeatureId(featureId, subFeatureId, "", "");
        EXPECT_EQ(text->UpdateCurrentText2(html, 0), "Updated");
        return text->textId();
    }

    static inline long site = 0;
    static inline long login = 0;
    static inline long section = 0;
    static inline long sectionNav = 0;
    static inline long pageA = 0;
    static inline long pageB = 0;
    static inline long top = 0;

    // One web request of a page of the site.
    struct Request {
        std::shared_ptr<ConsumerDouble> consumer = std::make_shared<ConsumerDouble>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
        WqClass page;

        Request(long featureId, const std::string& query, const std::string& form = {},
                std::function<void(wq::Visit&)> beforeConfigure = {}) {
            auto& request = consumer->context->Request();
            request.SetServerVariable("HTTP_HOST", "localhost");
            request.SetServerVariable("REQUEST_METHOD", form.empty() ? "GET" : "POST");
            request.SetQueryString(query);
            if (!form.empty()) {
                request.PostForm(form);
            }
            consumer->url = "/" + Id(featureId) + "/default.wq";
            consumer->fullUrl = "http://localhost:8080" + consumer->url;
            visit->OnStartPage(consumer->context);
            if (beforeConfigure) {
                beforeConfigure(*visit);
            }
            visit->Configure2(site, featureId);
            consumer->visit = visit;
            page.Begin(consumer, nullptr, WqPageConsumerWebPage);
        }
        ~Request() {
            page.ShutDown();
            if (!visit->IsShutDown()) {
                visit->ShutDown();
            }
        }
        // The visit's user: the site's webmaster, who may see every page.
        void LogInAsWebmaster() {
            visit->SetCurrentUser2(
                std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'webmaster'")),
                "192.0.2.7");
        }
        TextFormatter& Facade() { return page.TextFormatterObject(); }
        std::string Format(std::string_view text, const std::string& parentParams = {}) {
            EmbedParam param(parentParams);
            return Facade().FormatWithStandardFormatter(0, text, param);
        }
    };
};

} // namespace wq::page::test
