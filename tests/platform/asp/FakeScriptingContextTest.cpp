/*
 * Drives the fake request, response, server and session objects without a web server, first each
 * on its own and at the end through a context held in a Variant. Fakes are filled through their
 * setters and read back, often by way of the base types Request, Server and ScriptingContext. The
 * response tests depend on call order: headers can change only until the first bytes go out, and
 * End and Redirect leave by throwing ResponseEnd.
 */
#include "platform/asp/FakeScriptingContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace wq::platform::asp {
namespace {

// End and Redirect stop the page by throwing ResponseEnd; a handler that catches std::exception
// would otherwise swallow it and let the page run on.
static_assert(!std::is_base_of_v<std::exception, ResponseEnd>, "End must pass the system's error handlers");

TEST(FakeRequest, LookupSearchesQueryStringFormCookiesServerVariables) {
    FakeScriptingContext context;
    FakeRequest& fake = context.Request();
    // Names are planted in overlapping collections so that each lookup settles one step of the
    // order: x is in query and form and gives the query value, y in form and cookies gives the
    // form's, z in cookies and server variables gives the cookie.
    fake.SetQueryString("x=query&Only=q");
    fake.PostForm("x=form&y=form&y=again");
    fake.AddCookie("y", "cookie");
    fake.AddCookie("z", "cookie");
    fake.SetServerVariable("z", "server");
    fake.SetServerVariable("HTTP_HOST", "example.test");

    const Request& request = context.Request();
    EXPECT_EQ(request("x"), Variant("query"));
    EXPECT_EQ(request("only"), Variant("q"));
    EXPECT_EQ(request("y"), Variant("form, again"));
    EXPECT_EQ(request("z"), Variant("cookie"));
    EXPECT_EQ(request("http_host"), Variant("example.test"));
    EXPECT_EQ(request("REQUEST_METHOD"), Variant("POST"));
    EXPECT_TRUE(request("nowhere").IsEmpty());

    EXPECT_EQ(request.RawQueryString(), "x=query&Only=q");
    EXPECT_EQ(request.ServerVariables()("QUERY_STRING"), Variant("x=query&Only=q"));
    EXPECT_EQ(request.ServerVariables()("CONTENT_TYPE"), Variant("application/x-www-form-urlencoded"));
    EXPECT_EQ(request.Form().Names(), (std::vector<std::string>{"x", "y"}));
}

TEST(FakeRequest, BodyIsReadInPieces) {
    FakeRequest request;
    EXPECT_EQ(request.ServerVariables()("REQUEST_METHOD"), Variant("GET"));
    EXPECT_EQ(request.TotalBytes(), 0);
    request.PostBody(Bytes{'<', 'x', '/', '>', 0, 0xff}, "text/xml");
    EXPECT_EQ(request.TotalBytes(), 6);
    EXPECT_EQ(request.Form().Count(), 0u);
    EXPECT_EQ(request.BinaryRead(4), (Bytes{'<', 'x', '/', '>'}));
    // Reads go on from where the last one stopped: four of the six bytes are gone, so asking for
    // ten returns the remaining two, and the next read returns none instead of failing.
    EXPECT_EQ(request.BinaryRead(10), (Bytes{0, 0xff}));
    EXPECT_TRUE(request.BinaryRead(10).empty());
    EXPECT_THROW(request.BinaryRead(-1), Error);
}

TEST(FakeResponse, BufferingFlushClearAndHeaders) {
    FakeResponse response;
    response.Write("dropped");
    response.Clear();
    response.SetContentType("text/xml");
    response.SetCharset("utf-8");
    response.SetCacheControl("no-store");
    response.SetExpires(-1);
    response.AddHeader("Pragma", "no-store");
    // Cookies returns a reference into the jar, so the assignments below change the stored cookie;
    // its path is not set here and reads back as "/".
    ResponseCookie& cookie = response.Cookies("12");
    cookie.value = "abc";
    cookie.expires = Date::FromParts(2030, 1, 1);
    response.Write("<a>");
    response.BinaryWrite(Bytes{'1', '2'});
    EXPECT_EQ(response.Output(), "<a>12");
    EXPECT_EQ(response.Sent(), "");
    response.Flush();
    EXPECT_EQ(response.Sent(), "<a>12");
    response.Write("</a>");
    EXPECT_EQ(response.Output(), "<a>12</a>");

    // Once bytes are sent, the headers are gone.
    EXPECT_THROW(response.AddHeader("X", "y"), Error);
    EXPECT_THROW(response.SetStatus("404 Not Found"), Error);
    // Merely asking for a cookie throws once the headers are out, before any value is assigned.
    EXPECT_THROW(response.Cookies("13"), Error);
    EXPECT_THROW(response.Redirect("/elsewhere"), Error);

    EXPECT_EQ(response.ContentType(), "text/xml");
    EXPECT_EQ(response.Expires(), -1);
    EXPECT_EQ(response.Headers(), (std::vector<std::pair<std::string, std::string>>{{"Pragma", "no-store"}}));
    EXPECT_EQ(response.CookieJar().at("12").value, "abc");
    EXPECT_EQ(response.CookieJar().at("12").path, "/");

    // End sends what is still buffered before it throws, so Sent gains the closing tag written
    // after Flush.
    EXPECT_THROW(response.End(), ResponseEnd);
    EXPECT_TRUE(response.Ended());
    EXPECT_EQ(response.Sent(), "<a>12</a>");

    FakeResponse unbuffered;
    unbuffered.SetBuffer(false);
    unbuffered.Write("x");
    EXPECT_EQ(unbuffered.Sent(), "x");
    EXPECT_THROW(unbuffered.Clear(), Error);
}

TEST(FakeResponse, RedirectDropsOutputAndStops) {
    FakeResponse response;
    EXPECT_EQ(response.Status(), "200 OK");
    EXPECT_EQ(response.CodePage(), 65001);
    response.Write("never seen");
    // The buffered text is dropped, and the target goes into Location as given, with its dots
    // unresolved.
    EXPECT_THROW(response.Redirect("../12/?a=1"), ResponseEnd);
    EXPECT_EQ(response.Status(), "302 Object moved");
    EXPECT_EQ(response.Headers(), (std::vector<std::pair<std::string, std::string>>{{"Location", "../12/?a=1"}}));
    EXPECT_EQ(response.Output(), "");
    EXPECT_TRUE(response.Ended());
}

TEST(FakeServer, MapPathAndEncodings) {
    // The first argument is the directory behind "/", the second the virtual directory that
    // relative paths start from. From /sites/12 two ".." steps reach the root, so ../../x.txt maps
    // to /srv/www/x.txt; a third would leave it and throws.
    FakeServer server("/srv/www", "/sites/12");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/", "/srv/www"},
        {"/sites/3/a.asp", "/srv/www/sites/3/a.asp"},
        {"\\sites\\3\\a.asp", "/srv/www/sites/3/a.asp"},
        {"g/top.asp", "/srv/www/sites/12/g/top.asp"},
        {"../../x.txt", "/srv/www/x.txt"},
        {"./a/./b/../c", "/srv/www/sites/12/a/c"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(server.MapPath(in), out) << in;
    for (const char* escaping : {"../../../etc/passwd", "/../x", "..\\..\\..\\x"})
        EXPECT_THROW(server.MapPath(escaping), Error) << escaping;

    const Server& base = server;
    EXPECT_EQ(base.URLEncode("a b&c"), "a+b%26c");
    EXPECT_EQ(base.HTMLEncode("<\xc3\xa9>"), "&lt;&#233;&gt;");
    EXPECT_EQ(base.ScriptTimeout(), 90);
}

TEST(FakeSession, ValuesByNameAndAbandon) {
    FakeSession session("77");
    EXPECT_TRUE(session.Value("redirect").IsEmpty());
    session.SetValue("Redirect", Variant("/sites/3/12/page.wq"));
    session.SetValue("count", Variant(3));
    EXPECT_EQ(session.Value("REDIRECT"), Variant("/sites/3/12/page.wq"));
    session.Remove("redirect");
    EXPECT_TRUE(session.Value("Redirect").IsEmpty());
    EXPECT_EQ(session.Value("count"), Variant(3));
    // Abandon only marks the session; its values stay readable until RemoveAll.
    session.Abandon();
    EXPECT_TRUE(session.Abandoned());
    EXPECT_EQ(session.Value("count"), Variant(3));
    session.RemoveAll();
    EXPECT_TRUE(session.Value("count").IsEmpty());
    EXPECT_EQ(session.SessionID(), "77");
    EXPECT_EQ(session.Timeout(), 20);
}

TEST(FakeScriptingContext, TravelsInAVariantAsAnObject) {
    auto fake = std::make_shared<FakeScriptingContext>();
    fake->Request().SetQueryString("id=5");
    const Variant value{ObjectPtr(fake)};
    const auto context = value.ObjectAs<ScriptingContext>();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Request()("id"), Variant("5"));
    // The Variant shares the object instead of copying it, so a value set through this context
    // shows up in the original fake.
    context->Session().SetValue("k", Variant("v"));
    EXPECT_EQ(fake->Session().Value("k"), Variant("v"));
}

} // namespace
} // namespace wq::platform::asp
