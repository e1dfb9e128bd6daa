/*
 * Serves a small forum from one page body: a thread list, a single thread, search results and the
 * posts that change them. ForumStandInPage works out the user's id and moderator right once, then
 * passes them to the function that handles the request. Views turn a page of results into HTML
 * with a shared pager, while successful posts answer with a redirect to a view. Text is encoded
 * when it is posted, and the views print the stored fields as they are, so the two sides must
 * change together.
 */
#include "tests/browser/ForumStandIn.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/search/Forum.h"
#include "core/search/ForumElement.h"
#include "core/search/PagingInfo.h"
#include "core/users/User.h"
#include "page/runner/PageHelper.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <algorithm>
#include <memory>

namespace wq::test {
namespace {

using platform::asp::HTMLEncode;
using platform::asp::URLEncode;

// Counted in bytes of the raw text, before encoding makes it longer. The text inputs carry the
// same number as their maxlength.
constexpr std::size_t kMaxText = 255;

bool IsPost(page::WqClass& page) {
    return platform::LCase(page.ServerVariable("REQUEST_METHOD")) == "post";
}

// A field that was not posted and a field left blank both come back as an empty string, so callers
// need only one test.
std::string Posted(page::WqClass& page, std::string_view name) {
    const platform::Variant value = page.RequestForm().Item(name);
    return value.IsNull() || value.IsEmpty() ? std::string() : platform::CStr(value);
}

// Falls back to 0, which the callers read as no thread, no element or the first page.
long Number(const std::string& text) {
    return Common::ToLong(platform::Variant(text), 0);
}

std::string Cut(std::string text) {
    if (text.size() > kMaxText) {
        text.resize(kMaxText);
    }
    return text;
}

// HTML-encoded, line breaks as <br>.
std::string Encoded(std::string_view text) {
    // Encoding comes first so that the <br> tags added below stay markup. With "a\r\n\nb" the pair
    // \r\n gives one break and the lone \n another: "a<br><br>b".
    std::string html = HTMLEncode(text);
    std::string out;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '\r') {
            out += "<br>";
            if (i + 1 < html.size() && html[i + 1] == '\n') {
                ++i;
            }
        } else if (html[i] == '\n') {
            out += "<br>";
        } else {
            out += html[i];
        }
    }
    return out;
}

std::string Field(platform::Recordset& rs, std::string_view name) {
    return Common::GetFieldStr(rs.Fields()[name]);
}

// Returns the message as the page body even when there is no response to set the status on.
std::string Answer(page::WqClass& page, std::string_view status, std::string_view text) {
    if (auto* response = page.Response()) {
        response->SetStatus(status);
    }
    return "<p class=\"forum-error\">" + HTMLEncode(text) + "</p>";
}

// The query must be empty or end in "&amp;", because startpoint is appended directly to it.
std::string Pager(PagingInfo& paging, const std::string& query) {
    std::string html = "<p class=\"forum-pager\">" + std::to_string(paging.FirstResult()) + " - " +
                       std::to_string(paging.LastResult()) + " of " + std::to_string(paging.TotalResults());
    if (paging.FirstResult() > 1) {
        // startpoint is the number of results to skip, while FirstResult counts from 1. With
        // results 21 to 40 and a page size of 20, Previous gives 21 - 1 - 20 = 0 and Next gives
        // 40. The max keeps a start such as 6 from turning negative.
        html += " <a class=\"forum-previous\" href=\"?" + query + "startpoint=" +
                std::to_string(std::max(paging.FirstResult() - 1 - paging.PageSize(), 0L)) + "\">Previous</a>";
    }
    if (paging.LastResult() < paging.TotalResults()) {
        html += " <a class=\"forum-next\" href=\"?" + query + "startpoint=" + std::to_string(paging.LastResult()) +
                "\">Next</a>";
    }
    return html + "</p>";
}

// Each button is a form of its own, whose hidden action and elementid are the fields Post reads
// for moderation.
std::string ModeratorButtons(long elementId) {
    std::string html;
    for (const char* action : {"publish", "remove"}) {
        html += "<form method=\"post\" class=\"forum-" + std::string(action) +
                "\"><input type=\"hidden\" name=\"action\" value=\"" + action +
                "\"><input type=\"hidden\" name=\"elementid\" value=\"" + std::to_string(elementId) +
                "\"><input type=\"submit\" value=\"" + (action[0] == 'p' ? "Publish" : "Remove") + "\"></form>";
    }
    return html;
}

// A threadId of 0 makes this the form for a new thread: it asks for a title and changes the
// button. Guests are also asked for a name, which Post insists on for them.
std::string PostForm(bool guest, long threadId, long parentId) {
    std::string html = "<form method=\"post\" class=\"forum-post\"><input type=\"hidden\" name=\"action\" "
                       "value=\"post\"><input type=\"hidden\" name=\"threadid\" value=\"" +
                       std::to_string(threadId) + "\"><input type=\"hidden\" name=\"parentid\" value=\"" +
                       std::to_string(parentId) + "\">";
    if (guest) {
        html += "<label>Name <input type=\"text\" name=\"name\" maxlength=\"255\"></label>";
    }
    if (threadId == 0) {
        html += "<label>Title <input type=\"text\" name=\"title\" maxlength=\"255\"></label>";
    }
    return html + "<label>Text <textarea name=\"text\"></textarea></label><input type=\"submit\" value=\"" +
           (threadId == 0 ? "Start thread" : "Reply") + "\"></form>";
}

std::string SearchBox() {
    return "<form method=\"get\" class=\"forum-search\"><input type=\"text\" name=\"searchstring\" "
           "maxlength=\"255\"><input type=\"submit\" value=\"Search\"></form>";
}

std::string Post(page::WqClass& page, Forum& forum, long featureId, long userId, bool moderator) {
    const std::string action = platform::LCase(Posted(page, "action"));
    if (action == "post") {
        const long threadId = Number(Posted(page, "threadid"));
        // A new thread has no parent, so a posted parentid is ignored unless a thread is given.
        const long parentId = threadId > 0 ? Number(Posted(page, "parentid")) : 0;
        const std::string name = Posted(page, "name");
        // An overlong guest name is refused, whereas an overlong title is cut to the limit.
        if (userId <= 0 && (name.empty() || name.size() > kMaxText)) {
            return Answer(page, "400 Bad Request", "Please give your name.");
        }
        // The name is stored only for guests; a logged in poster is recorded by user id with an
        // empty name.
        auto element = forum.CreateElement(featureId, "Re:", parentId, threadId, userId,
                                           userId > 0 ? std::string() : Encoded(name), false,
                                           Cut(page.ServerVariable("REMOTE_ADDR")));
        element->Title(Encoded(Cut(Posted(page, "title"))));
        element->Text(Encoded(Posted(page, "text")));
        // Postings by logged in users appear at once; those by guests stay unpublished until a
        // moderator acts.
        element->Published(userId > 0);
        element->Update();
        // The ids are taken from the element after Update, so the redirect leads to the posting
        // just saved, also when it started a new thread.
        page.RedirectPage("?threadid=" + std::to_string(element->ThreadId()) +
                              "&elementid=" + std::to_string(element->ElementId()),
                          302);
        return {};
    }
    if (action == "publish" || action == "remove") {
        // Checked again on the post, since hiding the buttons from other users does not stop them
        // sending the action.
        if (!moderator) {
            return Answer(page, "403 Forbidden", "Only moderators may do that.");
        }
        const long elementId = Number(Posted(page, "elementid"));
        auto element = forum.GetElement(featureId, elementId);
        // Read before the element may be deleted, because the redirect below needs it in both
        // cases.
        const long threadId = element->ThreadId();
        if (action == "publish") {
            element->Published(true);
            element->Update();
        } else {
            forum.DeleteElement(featureId, elementId);
        }
        page.RedirectPage("?threadid=" + std::to_string(threadId), 302);
        return {};
    }
    if (action == "subscribe" || action == "unsubscribe") {
        // Subscriptions are kept by user id, and a guest has only 0.
        if (userId <= 0) {
            return Answer(page, "403 Forbidden", "Please log in first.");
        }
        if (action == "subscribe") {
            forum.RegForPostingNotifications(featureId, userId);
        } else {
            forum.UnregFromPostingNotifications(featureId, userId);
        }
        // A bare "?" drops the query and leads back to the thread list.
        page.RedirectPage("?", 302);
        return {};
    }
    return Answer(page, "400 Bad Request", "Unknown action.");
}

std::string Thread(page::WqClass& page, Forum& forum, long featureId, long threadId, bool moderator, bool guest) {
    const long elementId = Number(page.wqRequest("elementid"));
    const long start = Number(page.wqRequest("startpoint"));
    auto paging = forum.GetThreadView(featureId, threadId, 10, start, elementId, true);
    std::string html = "<div class=\"forum-thread\">";
    long first = 0;
    // A missing recordset is treated like an empty one, so the page still gets its pager and reply
    // form.
    for (auto rs = paging->GetResultsRs(); rs && !rs->Eof(); rs->MoveNext()) {
        const long id = Common::ToLong(rs->Fields()["elementid"].Value(), 0);
        // Keeps the id of the first posting shown, which becomes the parent of a reply. On a later
        // page of the thread that is the first posting of that page.
        first = first == 0 ? id : first;
        const bool published = Common::ToLong(rs->Fields()["published"].Value(), 0) != 0;
        html += "<div class=\"forum-posting\" id=\"posting" + std::to_string(id) + "\"><h3>" +
                Field(*rs, "elementtitle") + "</h3><p class=\"forum-author\">" + Field(*rs, "postername") +
                "</p><div class=\"forum-text\">" + Field(*rs, "text") + "</div>";
        if (!published) {
            html += "<p class=\"forum-unpublished\">Awaiting moderation</p>";
        }
        if (moderator) {
            html += ModeratorButtons(id);
        }
        html += "</div>";
    }
    // The link carries threadid but not elementid, so paging follows startpoint alone.
    html += Pager(*paging, "threadid=" + std::to_string(threadId) + "&amp;") + "</div>";
    // With no postings to show, the thread's own id serves as the parent.
    return html + PostForm(guest, threadId, first > 0 ? first : threadId);
}

std::string Results(page::WqClass& page, Forum& forum, long featureId) {
    // Any non-empty value switches this on, even "0".
    const bool advanced = !page.wqRequest("advanced").empty();
    const long start = Number(page.wqRequest("startpoint"));
    // Used for the search and again for the pager links, so that every page repeats the search
    // with the same cut words.
    const auto part = [&](std::string_view name) { return Cut(page.wqRequest(name)); };
    auto paging = forum.GetSearchResultsView(featureId, 10, start, part("searchstring"), advanced, part("allwords"),
                                             part("exactphrase"), part("anywords"), part("withoutwords"));
    std::string html = "<div class=\"forum-results\"><p>You searched for <span class=\"forum-phrase\">" +
                       HTMLEncode(forum.SearchString()) + "</span></p><ul>";
    for (auto rs = paging->GetResultsRs(); rs && !rs->Eof(); rs->MoveNext()) {
        html += "<li><a href=\"?threadid=" + Field(*rs, "threadid") + "&amp;elementid=" + Field(*rs, "elementid") +
                "#posting" + Field(*rs, "elementid") + "\">" + Field(*rs, "title") + "</a></li>";
    }
    // Rebuilds the search for the pager: searching for "red" gives "searchstring=red&amp;", to
    // which Pager adds startpoint. Empty parts are left out.
    std::string query = advanced ? "advanced=1&amp;" : "";
    for (const char* name : {"searchstring", "allwords", "exactphrase", "anywords", "withoutwords"}) {
        const std::string value = part(name);
        if (!value.empty()) {
            query += std::string(name) + "=" + URLEncode(value) + "&amp;";
        }
    }
    return html + "</ul>" + Pager(*paging, query) + "</div>";
}

std::string Threads(page::WqClass& page, Forum& forum, long featureId, bool moderator, bool guest) {
    // Moderators and other users get different lists through the reversed flag; threads returned
    // unpublished are marked below.
    auto paging = forum.GetThreadsView2(featureId, !moderator, 20, Number(page.wqRequest("startpoint")));
    std::string html = "<ul class=\"forum-threads\">";
    for (auto rs = paging->GetResultsRs(); rs && !rs->Eof(); rs->MoveNext()) {
        const bool published = Common::ToLong(rs->Fields()["published"].Value(), 0) != 0;
        html += "<li><a href=\"?threadid=" + Field(*rs, "threadid") + "\">" + Field(*rs, "threadtitle") + "</a> (" +
                Field(*rs, "postings") + ") " + Field(*rs, "postername") +
                (published ? "" : " <span class=\"forum-unpublished\">Awaiting moderation</span>") + "</li>";
    }
    // The list has no query of its own to keep, so its pager links hold only startpoint. The two
    // zeros ask for the form that starts a thread.
    return html + "</ul>" + Pager(*paging, "") + SearchBox() + PostForm(guest, 0, 0);
}

} // namespace

std::string ForumStandInPage(page::WqClass& page) {
    auto visit = page.Visit();
    auto feature = visit ? visit->CurrentFeature() : nullptr;
    if (!feature) {
        return {};
    }
    const long featureId = feature->FeatureId();
    auto user = visit->CurrentUser();
    const long userId = user ? std::max(user->UserId(), 0L) : 0; // a visitor not logged in is the guest 0
    const bool moderator = user && user->HasPermission(featureId, "Moderate Articles");
    auto forum = visit->Features()->Forum();
    // Posts are handled before any view is chosen, so a threadid in the address does not turn one
    // into a page view.
    if (IsPost(page)) {
        return Post(page, *forum, featureId, userId, moderator);
    }
    const long threadId = Number(page.wqRequest("threadid"));
    // A thread takes precedence over search words when a request carries both.
    if (threadId > 0) {
        return Thread(page, *forum, featureId, threadId, moderator, userId <= 0);
    }
    // An advanced search may leave searchstring empty, so either field is enough to show results.
    if (!page.wqRequest("searchstring").empty() || !page.wqRequest("advanced").empty()) {
        return Results(page, *forum, featureId) + SearchBox();
    }
    return Threads(page, *forum, featureId, moderator, userId <= 0);
}

// Ties the page body to the forum component; a test calls this before it requests a forum page.
void RegisterForumStandIn() {
    page::PageHelper::RegisterMainBody(ForumComponent, ForumStandInPage);
}

} // namespace wq::test
