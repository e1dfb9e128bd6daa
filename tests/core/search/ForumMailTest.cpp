// The forum's e-mail events through a real SMTP server: a guest's new posting sends the moderation event once, its
// publication by a moderator the publication event once, further saves nothing, and a member's posting, published at
// once, the publication event; a forum without the settings sends nothing.

#include "tests/support/ForumFixture.h"
#include "tests/support/SmtpSinkFixture.h"

#include "core/features/Feature.h"
#include "core/search/Forum.h"
#include "core/search/ForumElement.h"
#include "platform/automation/Variant.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

class ForumMailTest : public ForumSiteTest {
protected:
    // An event of the forum with one template of that subject.
    static long AddEvent(const std::string& name, const std::string& subject) {
        Admin().Exec("INSERT INTO " + Db() + ".emailevent(featureid, name, editpermission, emaileventtype) VALUES(" +
                     N(forum) + ", '" + name + "', 'Moderate Articles', 0)");
        const std::string id = Admin().Scalar("SELECT MAX(emaileventid) FROM " + Db() + ".emailevent");
        Admin().Exec("INSERT INTO " + Db() + ".email(emaileventid, name, fromlist, tolist, subject, message, ishtml) "
                     "VALUES(" + id + ", 'mail', 'forum@example.org', 'moderator@example.org', '" + subject +
                     "', 'A posting', 0)");
        return std::stol(id);
    }
    static void SetForumSetting(const std::string& name, long value) {
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        auto feature = visit->Features()->GetFeature(forum);
        feature->SetSetting(name, "text", platform::Variant(N(value)));
        feature->UpdateSettings();
        feature->ShutDown();
    }
};

TEST_F(ForumMailTest, EachEventIsSentOnceWhenAPostingArrivesAndWhenItIsPublished) {
    Admin().Exec("DELETE FROM " + Db() + ".forum");
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    // Without the settings nothing is sent.
    long quiet = 0;
    {
        auto visit = WebVisit(0, forum);
        auto element = visit->Features()->Forum()->CreateElement(forum, "Re:", 0, 0, 0, "Guest", false, "");
        element->Title("Quiet");
        element->Text("Nothing sent");
        element->Update();
        quiet = element->ElementId();
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    SetForumSetting("UnpublishedPostingEmailEvent", AddEvent("Awaiting", "Awaiting moderation"));
    SetForumSetting("PublishedPostingEmailEvent", AddEvent("Published", "Published"));
    long guestPosting = 0;
    {
        auto visit = WebVisit(0, forum);
        auto element = visit->Features()->Forum()->CreateElement(forum, "Re:", 0, 0, 0, "Guest", false, "");
        element->Title("A guest's kingfisher");
        element->Text("Seen today");
        element->Update();
        guestPosting = element->ElementId();
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    {
        auto visit = WebVisit(webmasterId, forum);
        auto element = visit->Features()->Forum()->GetElement(forum, guestPosting);
        element->Update(); // still unpublished, no longer new: nothing
        element->Published(true);
        element->Update(); // published: once
        element->Update(); // and not again
        auto fresh = visit->Features()->Forum()->GetElement(forum, guestPosting);
        fresh->Update();
        auto old = visit->Features()->Forum()->GetElement(forum, quiet);
        old->Published(true);
        old->Update(); // published now that the setting is there
    }
    {
        auto visit = WebVisit(memberId, forum);
        auto element = visit->Features()->Forum()->CreateElement(forum, "Re:", guestPosting, guestPosting, memberId,
                                                                 "", false, "");
        element->Text("Me too");
        element->Published(true);
        element->Update();
    }
    const auto messages = sink.WaitForMessages(4);
    ASSERT_THAT(messages, SizeIs(4));
    EXPECT_THAT(messages[0].data, HasSubstr("Subject: Awaiting moderation"));
    for (std::size_t i = 1; i < messages.size(); ++i) {
        EXPECT_THAT(messages[i].data, HasSubstr("Subject: Published"));
    }
    EXPECT_EQ(messages[0].mailFrom, "forum@example.org");
    EXPECT_TRUE(SiteDatabaseFixture::ErrorReports().empty()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
