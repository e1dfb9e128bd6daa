#pragma once
// The test stand-in of a forum's page, which is no part of this system: the body of pages of component 800, calling
// only the forum members such a page calls, with every right and check they keep.
//
// GET: the thread list (20 a page; published threads only unless the user may moderate); "threadid" (with
// "elementid": that posting's page) the thread, 10 postings a page, oldest first, with a reply form; "searchstring",
// or "advanced" with "allwords", "exactphrase", "anywords" and "withoutwords", the forum's matching postings (10 a
// page), each linking to its posting; "startpoint" pages each list. Moderators see unpublished postings marked, with
// Publish and Remove.
// POST "action": "post" ("title", "text", "threadid", "parentid", and "name" from a visitor not logged in) saves a
// posting, published at once for a registered user, waiting for a moderator for a guest, then redirects to it;
// "publish" and "remove" ("elementid") for moderators, else 403; "subscribe" and "unsubscribe" for registered users,
// else 403; any other action 400. A guest's name must have 1 to 255 characters, else "Please give your name." and
// nothing is stored. Ids and start points are whole numbers (else 0); texts are cut at 255 characters, titles,
// names and bodies HTML-encoded (line breaks as <br>).

#include <string>

namespace wq::page {
class WqClass;
}

namespace wq::test {

std::string ForumStandInPage(page::WqClass& page);
// Registers the page body for component 800 (PageHelper::RegisterMainBody).
void RegisterForumStandIn();

} // namespace wq::test
