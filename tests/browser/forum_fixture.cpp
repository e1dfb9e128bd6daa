// forum_fixture SITE_ID
//
// Makes, on the site SITE_ID of the installation of WQ_ROOT, through the managers a site's own pages go through: a
// group "Members" with the user "member" (password "Forum-Pass-12"); the forum "Kingfisher forum" only "Members" may
// view, with a thread the member started; the pages "Garden birds" (everyone) and "Members' notes" (Members only),
// both holding "kingfisher"; a search page whose satellite search script is written; and the page "Find", which
// places the site search list for "kingfisher" and the satellite box's script. Prints "FORUM <path>",
// "THREAD <id> <title>", "FIND <path>" and "MEMBER <name> <password>", a line each. Exit status 0 made, 1 not made
// (the reason on standard error).

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "core/search/Forum.h"
#include "core/search/ForumElement.h"
#include "core/search/Search.h"
#include "core/styles/Permissions.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "page/Page.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kPassword = "Forum-Pass-12";

void Require(wq::Visit& visit, bool made, const std::string& what) {
    if (!made || visit.IsShutDown()) {
        throw std::runtime_error(what + " was not made (see the installation's errors folder)");
    }
}

std::string PagePath(wq::Visit& visit, long featureId) {
    auto rs = visit.SiteDB()->RunQuery("SELECT componentfile FROM feature WHERE featureid = " +
                                       std::to_string(featureId) + ";");
    const std::string file = rs && !rs->Eof() ? wq::platform::CStr(rs->Fields()["componentfile"].Value()) : "";
    return "/" + std::to_string(featureId) + "/" + file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::atol(argv[1]) < 1) {
        std::cerr << "usage: forum_fixture SITE_ID\n";
        return 1;
    }
    const long siteId = std::atol(argv[1]);
    try {
        wq::page::RegisterClasses();
        auto visit = std::make_shared<wq::Visit>();
        visit->Configure2(siteId);
        Require(*visit, true, "a visit of the site");
        auto features = visit->Features();
        const long members = visit->UserGroups()->CreateUserGroup("Members");
        auto member = visit->Users()->CreateUser(siteId, "member", kPassword, true);
        Require(*visit, members > 0 && member, "the group and its member");
        visit->UserGroups()->AddUserToGroup(siteId, members, member->UserId());
        auto rs = visit->SiteDB()->RunQuery("SELECT groupid FROM group_table WHERE groupname = 'visitor';");
        const long visitor = rs && !rs->Eof() ? wq::platform::CLng(rs->Fields()["groupid"].Value()) : 0;
        auto webmaster = visit->Users()->GetUser(siteId, visit->Users()->GetUserIdByName(siteId, "webmaster"));
        const auto membersOnly = [&](long feature, long component) {
            visit->Permissions()->UpdatePermissionsByXmlString(
                feature, component, visitor, "<permissions><permission name=\"View Page\" deny=\"true\"/></permissions>",
                webmaster.get());
            visit->Permissions()->UpdatePermissionsByXmlString(
                feature, component, members,
                "<permissions><permission name=\"View Page\" deny=\"false\"/></permissions>", webmaster.get());
        };
        const auto page = [&](const std::string& name, const std::string& html) {
            const long id = features->InsertFeature2(wq::SecurePageComponent, name, 0, 0, false);
            Require(*visit, id > 0, name);
            auto text = features->Texts()->GetOrCreateTextByFeatureId(id, 0, "", "");
            Require(*visit, text->UpdateCurrentText2(html, 0) == "Updated", "the text of " + name);
            return id;
        };

        const long forum = features->InsertFeature2(wq::ForumComponent, "Kingfisher forum", 0, 0, false);
        Require(*visit, forum > 0, "the forum");
        membersOnly(forum, wq::ForumComponent);
        page("Garden birds", "<p>A kingfisher by the pond.</p>");
        membersOnly(page("Members' notes", "<p>Where the kingfisher nests.</p>"), wq::SecurePageComponent);
        const long search = features->InsertFeature2(wq::SearchComponent, "Search", 0, 0, false);
        Require(*visit, search > 0, "the search page");
        features->Search()->GetSatelliteSearchLink(search);
        const std::string script = "satellitesearch" + std::to_string(siteId) + "_" + std::to_string(search) + ".js";
        const long find = page("Find", "<p>Pages about it:</p><div class=\"found\"><#Embed.13.0/0.0.0.0.kingfisher#>"
                                       "</div><script type=\"text/javascript\" src=\"../" +
                                           std::to_string(search) + "/" + script + "\"> </script>");
        Require(*visit, true, "the pages");

        // The member's thread, saved as a web request of his saves it.
        long thread = 0;
        {
            auto context = std::make_shared<wq::platform::asp::FakeScriptingContext>();
            context->Request().SetServerVariable("HTTP_HOST", "localhost");
            context->Request().SetServerVariable("REMOTE_ADDR", "127.0.0.1");
            auto web = std::make_shared<wq::Visit>();
            web->OnStartPage(context);
            web->Configure2(siteId, forum);
            web->SetCurrentUser2(member->UserId(), "127.0.0.1");
            auto element = web->Features()->Forum()->CreateElement(forum, "Re:", 0, 0, member->UserId(), "", false,
                                                                  "127.0.0.1");
            element->Title("Blue flash by the river");
            element->Text("Did anyone else see it?");
            element->Published(true);
            element->Update();
            thread = element->ElementId();
            Require(*web, thread > 0, "the thread");
            web->ShutDown("");
        }
        std::cout << "FORUM " << PagePath(*visit, forum) << "\nTHREAD " << thread << " Blue flash by the river\nFIND "
                  << PagePath(*visit, find) << "\nMEMBER member " << kPassword << "\n";
        visit->ShutDown("");
    } catch (const std::exception& e) {
        std::cerr << "forum_fixture: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
