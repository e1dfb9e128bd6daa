// An Ajax request through the host, on the set-up's root site: a page whose placed list view loads its records by
// Ajax writes the listener that asks for them; the request document it posts to /v/wq/ajax.wq answers a "Response"
// with the first page of records. A request is answered only from a page of the same site and feature with the
// hashes the page issued: every other one is 403 with an empty body and nothing rendered, and a body that is no XML
// names no site (404). Hostile values in the parameters and attributes come back only encoded, or are refused.

#include "tests/browser/AjaxPages.h"
#include "tests/page/RootSiteHostFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include "core/common/Patterns.h"
#include "core/texts/DirectURLs.h"
#include "page/PageCommon.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/MatchCollection.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// What the page's listener writes for the client, read back from the page's html.
struct Listener {
    // The two hashes travel back under other names: hash is posted as objid and paramHash as
    // srcid. The instance stays 0 when no listener was read.
    std::string id, hash, params, paramHash;
    long instance = 0;
};

// Builds a site with a list page, a query page and an Ajax page, and gives the tests the pieces of
// a request: the listener read from the html, the request document, the post with its referrer,
// and hashes made by the site's own code. A test can therefore change one piece and keep the rest
// valid.
class AjaxPageHostTest : public RootSiteHostTest {
protected:
    void SetUp() override {
        RootSiteHostTest::SetUp();
        // A fatal failure inside a helper only returns from that helper, so the wrapper is needed
        // to stop the set-up here as well.
        ASSERT_NO_FATAL_FAILURE(StartRootSite());
        siteId = std::stol(site);
        auto visit = SiteDatabaseFixture::SiteVisit(siteId);
        // 25 records are more than the 20 shown on a page, so a first page that stops at "Item 20"
        // proves the paging.
        pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(25));
        const auto made = test::view::MakeAjaxPage(*visit, pages);
        ajaxPage = made.page;
        ajaxInstance = made.instance;
        ajaxPath = test::view::PagePath(*visit, ajaxPage);
        listPath = test::view::PagePath(*visit, pages.listPage);
        // One check after all the pages are made: if the visit shut down on the way, the ids and
        // paths above cannot be relied on, and the error reports say why.
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }

    // Ends without a slash, so callers append a path that begins with one.
    std::string Root() const { return "http://localhost:" + std::to_string(port); }

    // The listener of the Ajax page as its html writes it.
    Listener PageListener() {
        // Fetches the page with a client of its own and picks the constructor's arguments out of
        // the script text. The tests thus post what a browser would have been given, not values
        // they worked out themselves.
        HttpClient client;
        const auto page = client.Fetch(HttpRequest(Url(ajaxPath), "GET", RootHost()));
        EXPECT_EQ(page.status, 200) << page.body;
        // The five groups are, in order, the id, the listener hash, the instance id, the
        // parameters and the parameter hash. The quoted argument after the instance is matched but
        // not captured, so a change in the order or number of arguments the page writes breaks
        // this pattern.
        const auto matches = patterns::MakeRegExp(R"re(new wqAjaxListener\("([^"]+)", "([^"]+)", (\d+), "[^"]*", )re"
                                                  R"re("([^"]*)", \d+, \d, true, "([^"]*)")re",
                                                  true)
                                 .Execute(page.body);
        Listener listener;
        // Exactly one listener is expected. ADD_FAILURE is used since a fatal assertion cannot
        // stand in a function that returns a value; the empty listener returned has instance 0,
        // and the callers' check against ajaxInstance then ends the test.
        if (matches.Count() != 1) {
            ADD_FAILURE() << "no initial listener in " << page.body;
            return listener;
        }
        const auto& m = matches.Item(0);
        listener.id = platform::CStr(m.SubMatches(0));
        listener.hash = platform::CStr(m.SubMatches(1));
        listener.instance = std::stol(platform::CStr(m.SubMatches(2)));
        listener.params = platform::CStr(m.SubMatches(3));
        listener.paramHash = platform::CStr(m.SubMatches(4));
        return listener;
    }

    // The request document with these attributes and element text.
    static std::string RequestBody(const std::vector<std::pair<std::string, std::string>>& attributes,
                                   const std::string& text) {
        // The document is built through the XML classes and not by joining strings, so markup
        // characters in a value are escaped and hostile values can be passed as they are.
        auto document = platform::XmlDocument::Create();
        auto element = document->createElement("wqAjaxRequest");
        document->appendChild(element);
        for (const auto& [name, value] : attributes) {
            element->setAttribute(name, value);
        }
        element->text(text);
        return element->xml();
    }
    // The valid request of this page: the listener's own values under the attribute names the host
    // reads, with the parameter string as the element's text. srcid has to match that text, and
    // objid the listener id and instance.
    std::string Body(const Listener& l) const {
        return RequestBody({{"siteid", site},
                            {"featureid", std::to_string(ajaxPage)},
                            {"instanceid", std::to_string(l.instance)},
                            {"listenerid", l.id},
                            {"srcid", l.paramHash},
                            {"objid", l.hash}},
                           l.params);
    }
    HttpResult Post(const std::string& body, const std::string& referer) {
        HttpClient client;
        auto headers = RootHost();
        headers.push_back("Content-Type: text/xml; charset=utf-8");
        // An empty referer sends no header at all, which is how the "no referrer" case is made,
        // and not a header with an empty value.
        if (!referer.empty()) {
            headers.push_back("Referer: " + referer);
        }
        return client.Fetch(HttpRequest(Url("/v/wq/ajax.wq"), "POST", headers, body));
    }
    // The hashes the site issues, made the way the page makes them.
    std::string ParamHash(const std::string& text) {
        // The hash comes from the site's own code, so a test can sign a text the page never
        // issued. That separates a refusal for a bad hash from one for the content.
        auto visit = SiteDatabaseFixture::SiteVisit(siteId);
        return visit->Features()->FormTemplates()->GetAjaxParamHash(text);
    }
    std::string ListenerHash(const std::string& text) {
        auto visit = SiteDatabaseFixture::SiteVisit(siteId);
        return visit->Features()->FormTemplates()->GetAjaxListenerHash(text);
    }
    // Returns the names in document order, so a test can check the sequence of the parts as well
    // as their presence.
    static std::vector<std::string> ChildNames(const platform::XmlNode& element) {
        std::vector<std::string> names;
        for (auto child = element.firstChild(); child; child = child->nextSibling()) {
            names.push_back(child->nodeName());
        }
        return names;
    }

    // Filled by SetUp for each test. siteId is the number form of the base fixture's site string;
    // the paths begin with a slash, as Root() needs.
    long siteId = 0;
    test::view::ViewPages pages;
    long ajaxPage = 0, ajaxInstance = 0;
    std::string ajaxPath, listPath;
};

TEST_F(AjaxPageHostTest, ThePagesListenerAsksForItsRecordsAndTheResponseCarriesTheFirstPage) {
    const Listener listener = PageListener();
    ASSERT_EQ(listener.instance, ajaxInstance);
    // the page itself shows no record: they come by Ajax
    HttpClient client;
    EXPECT_THAT(client.Fetch(HttpRequest(Url(ajaxPath), "GET", RootHost())).body, Not(HasSubstr("Item 01")));

    // Three addresses that must count as the same page: its path, its numeric feature id, and a
    // friendly address with a query string, which must not disturb the match.
    for (const std::string& referer :
         {Root() + ajaxPath, Root() + "/" + std::to_string(ajaxPage) + "/", Root() + "/products-by-ajax?x=1"}) {
        SCOPED_TRACE(referer);
        const auto answer = Post(Body(listener), referer);
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.Header("content-type"), "text/xml; charset=utf-8");
        auto document = platform::XmlDocument::Create();
        ASSERT_TRUE(document->loadXML(answer.body)) << answer.body;
        const auto response = document->documentElement();
        EXPECT_EQ(response->nodeName(), "Response");
        // Compared as raw text, since this also fixes the order of the attributes and that the
        // parameters come back unchanged; a parsed document would hide both.
        EXPECT_THAT(answer.body, ::testing::StartsWith("<Response listenerid=\"" + listener.id + "\" params=\"" +
                                                       listener.params + "\" ok=\"1\">"));
        const auto names = ChildNames(*response);
        // Fatal, because the range below reads four names. The fifth ensures that at least one
        // File element follows the fixed parts.
        ASSERT_GE(names.size(), 5U);
        EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 4),
                    ElementsAre("Onload", "CleanUps", "Listeners", "Html"));
        for (std::size_t i = 4; i < names.size(); ++i) {
            EXPECT_EQ(names[i], "File");
        }
        EXPECT_EQ(response->selectSingleNode("File")->getAttribute("src").value_or(""), "../v/js/wqBwHlpr.js");
        const std::string html = response->selectSingleNode("Html")->text();
        EXPECT_THAT(html, HasSubstr("Item 01"));
        EXPECT_THAT(html, HasSubstr("Item 20"));
        EXPECT_THAT(html, Not(HasSubstr("Item 21"))); // 20 a page
        // the instance's own listener is on the client already: none is written again
        EXPECT_EQ(response->selectSingleNode("Listeners")->text(), "[]");
    }
}

TEST_F(AjaxPageHostTest, EveryRequestNotFromThisPageWithItsHashesIsRefusedWithNothingRendered) {
    const Listener l = PageListener();
    ASSERT_EQ(l.instance, ajaxInstance);
    const std::string page = Root() + ajaxPath;
    // Makes the page's valid document with the named attributes replaced, so each case differs
    // from an accepted request only in what it names. A name that is not in the list is ignored
    // without notice: a misspelt one would leave the request valid. The text stays l.params, so a
    // changed srcid no longer fits it.
    auto with = [&](std::initializer_list<std::pair<std::string, std::string>> changes) {
        std::vector<std::pair<std::string, std::string>> attributes = {{"siteid", site},
                                                                       {"featureid", std::to_string(ajaxPage)},
                                                                       {"instanceid", std::to_string(l.instance)},
                                                                       {"listenerid", l.id},
                                                                       {"srcid", l.paramHash},
                                                                       {"objid", l.hash}};
        for (const auto& [name, value] : changes) {
            for (auto& attribute : attributes) {
                if (attribute.first == name) {
                    attribute.second = value;
                }
            }
        }
        return RequestBody(attributes, l.params);
    };
    // A real instance placed on another page, so a refusal cannot be put down to an id that does
    // not exist.
    const std::string other = std::to_string(pages.listInstance);
    struct Case {
        const char* what;
        std::string body, referer;
    };
    // The first group keeps the document valid and varies the referrer; the rest keep the right
    // referrer and vary the document, apart from the posted feature, which then disagrees with it.
    // Wrong hashes are ones the site itself would issue for other texts, such as "x=1", so they
    // have the right form. The listener hash covers "id:instance", so a hash over the id alone
    // must not let another instance through.
    const Case cases[] = {
        {"no referrer", Body(l), ""},
        {"another host", Body(l), "http://other.example" + ajaxPath},
        {"another host beginning like this one", Body(l), Root() + ".other.example" + ajaxPath},
        {"another site", Body(l), Root() + "/sites/99999" + ajaxPath},
        {"another feature", Body(l), Root() + listPath},
        {"the feature posted is another page's", with({{"featureid", std::to_string(pages.listPage)}}), page},
        {"the site's root address for a page that is not its default", Body(l), Root() + "/"},
        {"a friendly URL of another page", Body(l), Root() + "/products"},
        {"a friendly URL that leads nowhere", Body(l), Root() + "/no-such-page"},
        {"a wrong parameter hash", with({{"srcid", ParamHash("x=1")}}), page},
        {"a wrong listener hash", with({{"objid", ListenerHash(l.id + ":1")}}), page},
        {"no hashes", with({{"srcid", ""}, {"objid", ""}}), page},
        {"the hashes swapped", with({{"srcid", l.hash}, {"objid", l.paramHash}}), page},
        {"another instance under this listener's hash", with({{"instanceid", other}}), page},
        {"a listener hash over the id alone", with({{"instanceid", other}, {"objid", ListenerHash(l.id)}}), page},
        {"another listener id under this hash", with({{"listenerid", l.id + "1"}}), page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = Post(c.body, c.referer);
        // Not fatal, so one accepted case does not hide the results of those after it.
        EXPECT_EQ(answer.status, 403);
        EXPECT_EQ(answer.body, "");
    }
    SCOPED_TRACE("a body that is no XML names no site");
    // The referrer is the valid one here, so the 404 comes from the body alone: without a document
    // there is no site id to look up.
    const auto answer = Post("siteid=" + site + "&featureid=" + std::to_string(ajaxPage), page);
    EXPECT_EQ(answer.status, 404);
    EXPECT_THAT(answer.body, Not(HasSubstr("Item")));
}

TEST_F(AjaxPageHostTest, ADocumentNamingAnotherSiteIsNotFoundBeforeAnyStatementOrReport) {
    const Listener l = PageListener();
    ASSERT_EQ(l.instance, ajaxInstance);
    auto& admin = SiteDatabaseFixture::Admin();
    // a site database that exists but is not the one the request came in for
    admin.Exec("CREATE DATABASE IF NOT EXISTS wq_900002");
    // Covers an id for which this test creates no database and one whose database exists, so the
    // answer must not depend on whether the named site is there.
    for (const std::string other : {"900001", "900002"}) {
        SCOPED_TRACE(other);
        // Declared outside the block because the results are checked after the log has gone out of
        // scope.
        std::vector<std::string> named;
        std::vector<std::string> statements;
        HttpResult answer;
        {
            test::StatementLog log(admin);
            // All but siteid is valid for this page, hashes and referrer included, so the foreign
            // site id is the only reason left to refuse it.
            answer = Post(RequestBody({{"siteid", other},
                                       {"featureid", std::to_string(ajaxPage)},
                                       {"instanceid", std::to_string(l.instance)},
                                       {"listenerid", l.id},
                                       {"srcid", l.paramHash},
                                       {"objid", l.hash}},
                                      l.params),
                          Root() + ajaxPath);
            // the request's statements, not the page-hit writer's, which may meanwhile write the hits of the
            // pages fetched before (its connection is left out whole, with the transaction control it sends)
            statements = admin.Rows(
                "SELECT CAST(argument AS CHAR) FROM mysql.general_log WHERE thread_id <> CONNECTION_ID() AND "
                "command_type IN ('Query', 'Execute') AND CAST(argument AS CHAR) NOT IN ('START TRANSACTION', "
                "'COMMIT', 'ROLLBACK') AND thread_id NOT IN (SELECT thread_id FROM mysql.general_log WHERE "
                "LOCATE('(servername, featureid', CAST(argument AS CHAR)) > 0 OR "
                "LOCATE('spillbatches', CAST(argument AS CHAR)) > 0) ORDER BY event_time");
            // connections and their database changes too, not only statements
            named = admin.Rows("SELECT CONCAT(command_type, ' ', CAST(argument AS CHAR)) FROM mysql.general_log "
                               "WHERE thread_id <> CONNECTION_ID() AND LOCATE('" +
                               other + "', CAST(argument AS CHAR)) > 0");
        }
        EXPECT_EQ(answer.status, 404);
        EXPECT_THAT(answer.body, Not(HasSubstr("Item")));
        EXPECT_THAT(statements, ::testing::IsEmpty());
        EXPECT_THAT(named, ::testing::IsEmpty());
    }
    // Neither error channel may hold anything: a refused site id counts as an ordinary request,
    // not as a fault to report.
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), "");
    EXPECT_THAT(errors->Reports(), ::testing::IsEmpty());
    // the site's own document is still answered
    EXPECT_EQ(Post(Body(l), Root() + ajaxPath).status, 200);
}

// Puts each hostile value in three places in turn: the parameters, the instance id and the
// listener id. Where the value is signed correctly, the test expects an answer that carries it
// encoded; where it is not, or the XML changed it on the way, a 403.
TEST_F(AjaxPageHostTest, HostileValuesInTheParametersAndAttributesComeBackEncodedOrAreRefused) {
    const Listener l = PageListener();
    ASSERT_EQ(l.instance, ajaxInstance);
    const std::string page = Root() + ajaxPath;
    for (const std::string& value : test::HostileValues()) {
        SCOPED_TRACE("value \"" + value + "\"");
        // in the parameter string, hashed as the site would: rendered, and echoed only as a browser sends it
        const std::string params = "q=" + value + "&16=" + value;
        const std::string paramBody = RequestBody({{"siteid", site},
                                                   {"featureid", std::to_string(ajaxPage)},
                                                   {"instanceid", std::to_string(l.instance)},
                                                   {"listenerid", l.id},
                                                   {"srcid", ParamHash(params)},
                                                   {"objid", l.hash}},
                                                  params);
        // Parsing the body here shows what the host will read from it. The parser may change a
        // text, for example by turning a literal CR LF into LF, and the expected status depends on
        // that.
        auto sent = platform::XmlDocument::Create();
        if (!sent->loadXML(paramBody)) {
            // Skips the whole value, including its turns as instance id and listener id below.
            continue; // a text the XML cannot carry is no request
        }
        // Copied out as a string, because sent is loaded again with another document further down.
        const std::string carried = sent->documentElement()->text();
        auto answer = Post(paramBody, page);
        if (carried != params) {
            // the document carried another text than the one hashed
            EXPECT_EQ(answer.status, 403);
        } else {
            ASSERT_EQ(answer.status, 200) << answer.body;
            auto document = platform::XmlDocument::Create();
            ASSERT_TRUE(document->loadXML(answer.body)) << answer.body;
            const std::string echoed = document->documentElement()->getAttribute("params").value_or("?");
            // The expected text is made with the page's own encoder, so the echo must equal it
            // exactly; the next check then rules out angle brackets, quotes and line breaks
            // whatever that encoder does.
            EXPECT_EQ(echoed, page::Common::EncodeAddressText(params));
            EXPECT_THAT(echoed, Not(::testing::ContainsRegex("[<>\"\r\n]")));
            // Parameter 16 names a view on the query page, yet here the placed instance must still
            // show its own records with a hostile value in it.
            EXPECT_THAT(document->selectSingleNode("Response/Html")->text(), HasSubstr("Item 01"));
        }

        // as the instance id under the page's listener hash: never another instance
        answer = Post(RequestBody({{"siteid", site},
                                   {"featureid", std::to_string(ajaxPage)},
                                   {"instanceid", value},
                                   {"listenerid", l.id},
                                   {"srcid", l.paramHash},
                                   {"objid", l.hash}},
                                  l.params),
                      page);
        // objid was issued for the listener id with the real instance, so a different instance
        // text no longer fits the hash.
        EXPECT_EQ(answer.status, 403);
        EXPECT_EQ(answer.body, "");

        // as the listener id, hashed as the site would: echoed as it was sent, the XML encoding it
        const std::string listenerBody =
            RequestBody({{"siteid", site},
                         {"featureid", std::to_string(ajaxPage)},
                         {"instanceid", std::to_string(l.instance)},
                         {"listenerid", value},
                         {"srcid", l.paramHash},
                         {"objid", ListenerHash(value + ":" + std::to_string(l.instance))}},
                        l.params);
        // Expected to parse, since values the XML cannot carry left the loop above.
        ASSERT_TRUE(sent->loadXML(listenerBody));
        const std::string sentId = sent->documentElement()->getAttribute("listenerid").value_or("");
        answer = Post(listenerBody, page);
        // An attribute can change where element text does not: XML parsing turns a literal tab or
        // line break in an attribute into a space. The hash was made over the original value, so
        // it no longer fits and the request is refused.
        if (sentId != value) {
            EXPECT_EQ(answer.status, 403);
            continue;
        }
        ASSERT_EQ(answer.status, 200) << answer.body;
        auto document = platform::XmlDocument::Create();
        ASSERT_TRUE(document->loadXML(answer.body)) << answer.body;
        // Reading the attribute undoes the XML encoding, so equality means the value was encoded
        // exactly once: left raw it could break the document, and encoded twice it would come back
        // changed.
        EXPECT_EQ(document->documentElement()->getAttribute("listenerid").value_or("?"), value);
    }
}

// The instance id is 0 here, and parameter 16 chooses the view to show. No listener is read from a
// page: the test picks the id "wqAjax101" and signs it itself.
TEST_F(AjaxPageHostTest, AQueryPageWithoutAnInstancePreviewsTheViewItNames) {
    long directUrlView = 0;
    std::string queryPath;
    {
        // The visit ends before the requests are posted; only the new view's id and the query
        // page's path are kept.
        auto visit = SiteDatabaseFixture::SiteVisit(siteId);
        directUrlView = visit->Features()->InsertFeature2(3600, "By address", 0, 0, false);
        queryPath = test::view::PagePath(*visit, pages.query);
    }
    ASSERT_GT(directUrlView, 0) << SiteDatabaseFixture::ErrorReports();
    struct Case {
        const char* what;
        // A matcher and not a string, since some cases need the exact html and the list view only
        // a part of it.
        std::string params;
        ::testing::Matcher<std::string> html;
    };
    // The last two cases expect an answered request with empty html, not a refusal. "%3Cb%3E" is
    // "<b>" encoded for an address, so the value is no number and must not appear in the output
    // either.
    const Case cases[] = {
        {"a direct-URL view", "16=" + std::to_string(directUrlView),
         ::testing::Eq("<p>No preview is available for this view type.</p>")},
        {"the list view", "16=" + std::to_string(pages.listView), HasSubstr("Item 01")},
        {"no view", "16=0", ::testing::Eq("")},
        {"a view id that is no number", "16=%3Cb%3E", ::testing::Eq("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = Post(RequestBody({{"siteid", site},
                                              {"featureid", std::to_string(pages.query)},
                                              {"instanceid", "0"},
                                              {"listenerid", "wqAjax101"},
                                              {"srcid", ParamHash(c.params)},
                                              {"objid", ListenerHash("wqAjax101:0")}},
                                             c.params),
                                 Root() + queryPath);
        ASSERT_EQ(answer.status, 200) << answer.body;
        auto document = platform::XmlDocument::Create();
        ASSERT_TRUE(document->loadXML(answer.body)) << answer.body;
        const auto html = document->selectSingleNode("Response/Html");
        // An Html element with no text is a valid result for two of the cases, so its presence is
        // checked apart from its content, and before it is dereferenced.
        ASSERT_NE(html, nullptr) << answer.body;
        EXPECT_THAT(html->text(), c.html);
    }
}

} // namespace
} // namespace wq::host::testing
