// The set-up's root site with what the site search and the forum are tried on, made through the managers a site's
// own pages go through: a group "Members" with the member "member" (and a user "outsider" in no group), text pages
// with chosen words in their names, keywords and texts (a hidden, a dead-link, a layout and a several-text page, a
// section with a child, a page only "Members" may view, through the permission edits), and the forum "Kingfisher
// forum" (InsertFeature2, which makes its table). Web visits of any user on a page of the site.
#pragma once

#include "tests/support/RootSite.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/styles/Permissions.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "platform/asp/FakeScriptingContext.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace wq::test {

class ForumSiteTest : public ::testing::Test {
protected:
    static inline long site = 0;
    static inline long members = 0;       // the group "Members"
    static inline long visitorGroup = 0;  // the group every visitor is in
    static inline long memberId = 0;      // "member", in Members
    static inline long outsiderId = 0;    // "outsider", in no group of ours
    static inline long webmasterId = 0;
    static inline long forum = 0;         // "Kingfisher forum"
    static inline std::map<std::string, long> pages; // by name
    static constexpr const char* kPassword = "Forum-Pass-12";

    static void SetUpTestSuite() {
        site = RootSite::Make();
        ASSERT_GT(site, 0) << SiteDatabaseFixture::ErrorReports();
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        auto features = visit->Features();
        webmasterId = visit->Users()->GetUserIdByName(site, "webmaster");
        members = visit->UserGroups()->CreateUserGroup("Members");
        memberId = visit->Users()->CreateUser(site, "member", kPassword, true)->UserId();
        outsiderId = visit->Users()->CreateUser(site, "outsider", kPassword, true)->UserId();
        visit->UserGroups()->AddUserToGroup(site, members, memberId);
        visitorGroup = std::stol(Admin().Scalar("SELECT groupid FROM " + Db() +
                                                ".group_table WHERE groupname = 'visitor'"));
        const auto page = [&](const std::string& name, const std::string& text, long parentNav = 0,
                              long component = SecurePageComponent) {
            const long id = features->InsertFeature2(component, name, parentNav, 0, false);
            pages[name] = id;
            auto block = features->Texts()->GetOrCreateTextByFeatureId(id, 0, "", "");
            EXPECT_EQ(block->UpdateCurrentText2(text, 0), "Updated") << name;
            return id;
        };
        page("Garden birds", "<p>A kingfisher by the pond.</p>");
        page("Members' notes", "<p>Where the kingfisher nests.</p>");
        page("Heron watch", "<p>Grey and patient.</p>");
        page("Keyworded", "<p>Nothing to see.</p>");
        page("Hidden page", "<p>A hidden heron.</p>");
        page("Dead page", "<p>A dead heron.</p>");
        page("Layout page", "<p>A layout heron.</p>");
        page("Two texts", "<p>The first heron.</p>");
        const long section = page("Section", "<p>The section.</p>", 0, SectionComponent);
        auto sectionFeature = features->GetFeature(section);
        const long sectionNav = sectionFeature->NavigationId();
        sectionFeature->ShutDown();
        page("Child page", "<p>A child heron.</p>", sectionNav);
        auto second = features->Texts()->GetOrCreateTextByFeatureId(pages["Two texts"], 1, "", "");
        EXPECT_EQ(second->UpdateCurrentText2("<p>The second heron.</p>", 0), "Updated");
        Admin().Exec({"UPDATE " + Db() + ".feature SET keywords = 'heron wader' WHERE featureid = " +
                          N(pages["Keyworded"]),
                      "UPDATE " + Db() + ".feature SET hidden = -1 WHERE featureid = " + N(pages["Hidden page"]),
                      "UPDATE " + Db() + ".feature SET deadlink = -1 WHERE featureid = " + N(pages["Dead page"]),
                      "UPDATE " + Db() + ".feature SET layoutcomponent = 1 WHERE featureid = " +
                          N(pages["Layout page"])});
        forum = features->InsertFeature2(ForumComponent, "Kingfisher forum", 0, 0, false);
        ASSERT_GT(forum, 0) << SiteDatabaseFixture::ErrorReports();
        auto webmaster = visit->Users()->GetUser(site, webmasterId);
        for (const long restricted : {pages["Members' notes"], forum}) {
            const long component = restricted == forum ? ForumComponent : SecurePageComponent;
            visit->Permissions()->UpdatePermissionsByXmlString(
                restricted, component, visitorGroup,
                "<permissions><permission name=\"View Page\" deny=\"true\"/></permissions>", webmaster.get());
            visit->Permissions()->UpdatePermissionsByXmlString(
                restricted, component, members,
                "<permissions><permission name=\"View Page\" deny=\"false\"/></permissions>", webmaster.get());
        }
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    static void TearDownTestSuite() { RootSite::Drop(site); }

    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    static std::string Db() { return "wq_" + std::to_string(site); }
    static std::string N(long value) { return std::to_string(value); }

    // A web request of the user (0: a visitor not logged in) on the feature's page, from the address.
    static ScopedVisit WebVisit(long userId, long featureId, const std::string& address = "198.51.100.7") {
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        auto& request = context->Request();
        request.SetServerVariable("HTTP_HOST", "w.example");
        request.SetServerVariable("SCRIPT_NAME", "/" + std::to_string(featureId) + "/text.wq");
        request.SetServerVariable("SERVER_NAME", "w.example");
        request.SetServerVariable("REMOTE_ADDR", address);
        auto visit = std::make_shared<Visit>();
        visit->OnStartPage(context);
        visit->Configure2(site, featureId);
        if (userId > 0) {
            visit->SetCurrentUser2(userId, address);
        }
        return ScopedVisit(visit);
    }
};

} // namespace wq::test
