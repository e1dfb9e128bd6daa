// Friendly URLs: resolution of paths with and without query strings, the catch-all entry, the
// excluded feature, record URLs of form fields, the friendly-URL fields of query views (through a
// double of the query output engine), cleaning, the feature URL lists and the record URL upkeep.

#include "tests/core/texts/TextsFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/DirectURLs.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::HasSubstr;

// Checks how friendly URLs turn into site addresses, by planting rows in the directurl table and
// asking the URL service of a visit. For query views, a chain of doubles stands behind the visit:
// its features give the templates, these give one template, and that gives an output page whose
// answer the test sets and whose questions it reads. UrlVisit builds a new chain on each call, so
// the answer must be set after the visit is opened. The later tests go the other way and check
// which rows the service writes and deletes.
class OutputPageDouble : public QueryOutputPage {
public:
    // Records the question before answering, so a lookup that finds nothing is still visible to
    // the test. One path is known, and any other gets the empty string, which stands for no match.
    std::string FindDirectUrlRecord(long queryFieldId, std::string_view path, std::string_view queryString) override {
        asked.push_back(std::to_string(queryFieldId) + ":" + std::string(path) + "?" + std::string(queryString));
        return path == "records/red" ? target : std::string();
    }
    std::string target;
    std::vector<std::string> asked;
};

class ViewTemplateDouble : public formTemplate {
public:
    std::shared_ptr<QueryOutputPage> GetOutputPage2() override { return page; }
    std::shared_ptr<OutputPageDouble> page = std::make_shared<OutputPageDouble>();
};

class ViewTemplatesDouble : public FormTemplates {
public:
    // Ignores the id and gives the same template for whichever one is asked, so the tests follow
    // the field ids in the questions instead.
    std::shared_ptr<formTemplate> GetFormTemplate(long) override { return templ; }
    std::shared_ptr<ViewTemplateDouble> templ = std::make_shared<ViewTemplateDouble>();
};

class ViewFeatures : public RecordingFeatures {
public:
    // The type is qualified with wq because inside this class the plain name FormTemplates means
    // the method, not the class.
    Service<wq::FormTemplates> FormTemplates() override { return templates; }
    std::shared_ptr<ViewTemplatesDouble> templates = std::make_shared<ViewTemplatesDouble>();
};

class DirectURLsTest : public TextsTest {
protected:
    // The three query view tables are dropped so that a test starts without them. The one test
    // that needs them creates them with just the columns it uses, which would fail if they still
    // existed.
    void SetUp() override {
        TextsTest::SetUp();
        for (const char* table : {"formtemplateview", "formtemplate", "formtemplateviewfield"}) {
            Admin().Exec("DROP TABLE IF EXISTS " + Db() + "." + table);
        }
    }
    // Replaces the doubles held by the fixture on each call. The factory captures its own copy of
    // the pointer, so an earlier visit keeps the doubles it was opened with, and changes made
    // through the member reach the newest visit.
    ScopedVisit UrlVisit() {
        ScopedVisit visit = SiteDatabaseFixture::SiteVisit(kSite);
        viewFeatures = std::make_shared<ViewFeatures>();
        features = viewFeatures;
        visit->SetFeaturesFactory([f = viewFeatures] { return f; });
        return visit;
    }
    // The meaning of the two numbers depends on the type. For type 0 the first is the feature id
    // and the second is 0; for type 1 the first is the form field id and the second the record id,
    // so (1, 11, 42) is record 42 of field 11.
    static void AddUrl(long type, long intval1, long intval2, const std::string& url, long sequence = 0) {
        Admin().Exec("INSERT INTO " + Db() + ".directurl(type, intval1, intval2, directurl, sequence) VALUES(" +
                     std::to_string(type) + ", " + std::to_string(intval1) + ", " + std::to_string(intval2) + ", '" +
                     url + "', " + std::to_string(sequence) + ")");
    }
    // A hand-made form field table with one field (id 11) of form 1 whose URLs lead to the page.
    void AddFormField() const {
        Admin().Exec("CREATE TABLE " + Db() + ".formfield(formfieldid INT, featureid INT, directurlfeatureid INT)");
        Admin().Exec("INSERT INTO " + Db() + ".formfield VALUES(11, 1, " + std::to_string(page) + ")");
    }
    // The address starts with the feature id and has no leading slash, so tests can append a query
    // string directly.
    std::string PageUrl() const { return std::to_string(page) + "/page.wq"; }
    std::string SectionUrl() const { return std::to_string(section) + "/section.wq"; }
    static std::shared_ptr<DirectURLs> UrlsOf(ScopedVisit& visit) { return visit->DirectURLs(); }

    std::shared_ptr<ViewFeatures> viewFeatures;
};

TEST_F(DirectURLsTest, PathsResolveToTheirFeatureAndUnknownOnesToTheCatchAll) {
    AddUrl(0, page, 0, "special/offer");
    AddUrl(0, section, 0, "special/offer?colour=red");
    auto visit = UrlVisit();
    auto urls = UrlsOf(visit);
    // Two rows share this path, one of them with a query string. A query that matches picks the
    // longer row; "colour=blue" matches none and falls back to the row of the bare path.
    EXPECT_EQ(urls->CheckForDirectURL("special/offer"), PageUrl());
    EXPECT_EQ(urls->CheckForDirectURL2("special/offer", "colour=red"), SectionUrl());
    EXPECT_EQ(urls->CheckForDirectURL2("special/offer", "colour=blue"), PageUrl());
    EXPECT_EQ(urls->CheckForDirectURL("unknown"), "");
    // The quotes belong to the path and are compared as text, so no row is found.
    EXPECT_EQ(urls->CheckForDirectURL("special/offer' OR '1'='1"), "");

    // The row is added while the same service object stays in use, and the next call already sees
    // it. With the catch-all in place, an empty path and a literal "*" resolve through it as well.
    AddUrl(0, section, 0, "*");
    EXPECT_EQ(urls->CheckForDirectURL("unknown"), SectionUrl());
    EXPECT_EQ(urls->CheckForDirectURL(""), SectionUrl());
    EXPECT_EQ(urls->CheckForDirectURL("*"), SectionUrl());
    // The excluded feature never comes back, not even through the catch-all.
    EXPECT_EQ(urls->CheckForDirectUrl3("special/offer", "", page), SectionUrl());
    EXPECT_EQ(urls->CheckForDirectUrl3("unknown", "", section), "");
    EXPECT_EQ(urls->CheckForDirectUrl3("*", "", section), "");
}

TEST_F(DirectURLsTest, TheRequestPathOfANotFoundPageResolves) {
    AddUrl(0, page, 0, "special/offer");
    AddUrl(0, section, 0, "*");
    auto visit = UrlVisit();
    // The web server hands the not-found page "404;<scheme>://<host>:<port>/<path>"; the page takes
    // the path behind the port.
    for (const auto& [query, result] :
         {std::pair<std::string, std::string>{"404;http://localhost:8080/special/offer", PageUrl()},
          {"404;https://www.example:443/no/such/page", SectionUrl()}}) {
        SCOPED_TRACE(query);
        const std::string afterHost = query.substr(query.find('/', query.find("//") + 2) + 1);
        EXPECT_EQ(UrlsOf(visit)->CheckForDirectURL(afterHost), result);
    }
}

TEST_F(DirectURLsTest, QueryStringsAreComparedInTheirCleanedForm) {
    // The stored URL is already in cleaned form. The request's "q=a b&c" becomes "q=a_b_c", as the
    // blank and the ampersand turn into underscores, and then equals the stored text.
    AddUrl(0, section, 0, "find?q=a_b_c");
    auto visit = UrlVisit();
    EXPECT_EQ(UrlsOf(visit)->CheckForDirectURL2("find", "q=a b&c"), SectionUrl());
}

TEST_F(DirectURLsTest, FeatureUrlsComeBeforeRecordUrlsWhichNeedTheFormFields) {
    AddUrl(1, 11, 42, "records/one");
    AddUrl(1, 11, 43, "records/bare?x=1");
    AddUrl(0, section, 0, "records/bare");
    auto visit = UrlVisit();
    // Without the form field table a record URL cannot be traced to a page, so it gives an empty
    // result and no error. The next line shows the same for a record row that matches path and
    // query exactly: the feature row of the bare path answers instead.
    EXPECT_EQ(UrlsOf(visit)->CheckForDirectURL("records/one"), "");
    EXPECT_EQ(UrlsOf(visit)->CheckForDirectURL2("records/bare", "x=1"), SectionUrl());
    AddFormField();
    auto withForms = UrlVisit();
    // Field 11 leads to form 1 and to the page, and the row gives record 42, which together make
    // the page address with "?form_1.replyids=42".
    EXPECT_EQ(UrlsOf(withForms)->CheckForDirectURL("records/one"), PageUrl() + "?form_1.replyids=42");
    // The exclusion also covers the page on which a record would be shown.
    EXPECT_EQ(UrlsOf(withForms)->CheckForDirectUrl3("records/one", "", page), "");
    AddUrl(0, section, 0, "records/one");
    EXPECT_EQ(UrlsOf(withForms)->CheckForDirectURL("records/one"), SectionUrl());
}

TEST_F(DirectURLsTest, QueryViewsAnswerUnknownPathsWhenTheirComponentIsInstalled) {
    Admin().Exec("CREATE TABLE " + Db() +
                 ".formtemplateview(formtemplateviewfeatureid INT, formtemplateviewtype INT, "
                 "formtemplatefeatureid INT)");
    Admin().Exec("CREATE TABLE " + Db() + ".formtemplate(featureid INT)");
    Admin().Exec("CREATE TABLE " + Db() +
                 ".formtemplateviewfield(formtemplateviewfeatureid INT, formtemplatefieldid "
                 "INT, formtemplateviewfieldtype INT)");
    // One direct-URL view (type 7) of template 800 with its friendly-URL field 55 (role 24), and a
    // list view (type 0) whose field must not be asked.
    Admin().Exec("INSERT INTO " + Db() + ".formtemplateview VALUES(900, 7, 800), (901, 0, 800)");
    Admin().Exec("INSERT INTO " + Db() + ".formtemplate VALUES(800)");
    // One of the three rows fits on both counts. Field 56 has the right role but sits on a view of
    // another type, and field 57 sits on the right view but has another role.
    Admin().Exec("INSERT INTO " + Db() + ".formtemplateviewfield VALUES(900, 55, 24), (901, 56, 24), (900, 57, 3)");
    struct Case {
        const char* name;
        bool installed;
        std::string target;
        std::string result;
    };
    // The output page answers with a relative address. "../", the page id and "/" become the
    // page's own URL, and a query behind it is kept. An absolute address or one with a second
    // "../" gives an empty result.
    const std::vector<Case> cases = {
        {"without the view component", false, "../" + std::to_string(page) + "/", ""},
        {"a feature target", true, "../" + std::to_string(page) + "/", PageUrl()},
        {"with its query", true, "../" + std::to_string(page) + "/?id=4", PageUrl() + "?id=4"},
        {"a foreign target", true, "http://elsewhere.example/", ""},
        {"a path out of the site", true, "../../" + std::to_string(page) + "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A feature row of component 3600 is what counts as installed. It is removed before each
        // case, so that no case inherits it from the one before.
        Admin().Exec("DELETE FROM " + Db() + ".feature WHERE componentid = 3600");
        if (c.installed) {
            AddFeature(3600);
        }
        auto visit = UrlVisit();
        // Set after UrlVisit, because that call replaces the doubles; a target set earlier would
        // be lost.
        viewFeatures->templates->templ->page->target = c.target;
        EXPECT_EQ(UrlsOf(visit)->CheckForDirectURL2("records/red", "x=1"), c.result);
        if (c.installed) {
            // An ASSERT, because front() on an empty list is undefined.
            ASSERT_FALSE(viewFeatures->templates->templ->page->asked.empty());
            EXPECT_EQ(viewFeatures->templates->templ->page->asked.front(), "55:records/red?x=1");
            // The field may be asked more than once, but a question for field 56 or 57 would fail
            // here.
            for (const std::string& asked : viewFeatures->templates->templ->page->asked) {
                EXPECT_EQ(asked.substr(0, 3), "55:");
            }
        }
    }
    // The last case left the component installed, so the empty result below comes from excluding
    // the page the view leads to.
    auto visit = UrlVisit();
    viewFeatures->templates->templ->page->target = "../" + std::to_string(page) + "/";
    EXPECT_EQ(UrlsOf(visit)->CheckForDirectUrl3("records/red", "", page), "");
}

TEST_F(DirectURLsTest, CleaningKeepsOnlyTheAllowedCharacters) {
    auto visit = UrlVisit();
    auto urls = UrlsOf(visit);
    // The letter Ü takes two bytes in UTF-8 but becomes a single underscore. The slash, dot,
    // question mark and equals sign are kept.
    EXPECT_EQ(urls->CleanFeatureUrl("Über uns/a b.html?x=1&y"), "_ber_uns/a_b.html?x=1_y");
    // With true as the last argument the dot is replaced too; with false it stays, as "x.y" shows
    // in the record URL test.
    EXPECT_EQ(urls->CleanDirectUrl("a.b?c d", "-", true), "a-b-c-d");
    // The replacement is inserted literally; "$1" is not read as a group reference.
    EXPECT_EQ(urls->CleanDirectUrl("a.b?c", "$1", true), "a$1b$1c");
    EXPECT_EQ(urls->CleanDirectUrl("", "-", true), "");
    EXPECT_EQ(urls->CleanFeatureUrl("*/=_-"), "*/=_-");
}

TEST_F(DirectURLsTest, TheFeatureUrlListIsWrittenAndReadInOrder) {
    AddUrl(0, section, 0, "other");
    auto visit = UrlVisit();
    auto urls = UrlsOf(visit);
    // The empty second entry is not stored but still uses up its number, so the rows get the
    // sequences 0 and 2. The blank in "first one" is cleaned to an underscore.
    urls->UpdateFeatureXMLDom(page, "<DirectURLs><DirectURL>first one</DirectURL><DirectURL></DirectURL>"
                                    "<DirectURL>third</DirectURL></DirectURLs>");
    EXPECT_EQ(Admin().Rows("SELECT directurl, sequence FROM " + Db() +
                           ".directurl WHERE intval1 = " + std::to_string(page) + " ORDER BY sequence"),
              (std::vector<std::string>{"first_one|0", "third|2"}));
    // The navigation row carries the URL from the first position of the list.
    EXPECT_EQ(Admin().Scalar("SELECT directurl FROM " + Db() + ".navigation WHERE featureid = " + std::to_string(page)),
              "first_one");
    EXPECT_THAT(urls->GetFeatureXMLDom(page)->xml(),
                HasSubstr("<DirectURLs><DirectURL>first_one</DirectURL><DirectURL>third</DirectURL></DirectURLs>"));

    // Text that does not parse changes nothing.
    EXPECT_EQ(ErrorNumberOf([&] { urls->UpdateFeatureXMLDom(page, "<DirectURLs><DirectURL>x</DirectURLs>"); }), 5);
    // An update replaces the old list, so both rows surviving means that the text is parsed before
    // anything is deleted.
    EXPECT_EQ(Count("directurl WHERE intval1 = " + std::to_string(page)), 2);

    // With an empty first entry, "second" gets sequence 1 and the navigation URL becomes empty; it
    // does not move up to the next entry.
    urls->UpdateFeatureXMLDom(page, "<DirectURLs><DirectURL/><DirectURL>second</DirectURL></DirectURLs>");
    EXPECT_EQ(
        Admin().Rows("SELECT directurl, sequence FROM " + Db() + ".directurl WHERE intval1 = " + std::to_string(page)),
        (std::vector<std::string>{"second|1"}));
    EXPECT_EQ(Admin().Scalar("SELECT directurl FROM " + Db() + ".navigation WHERE featureid = " + std::to_string(page)),
              "");
    // A document without URL entries clears the page's list. The section's row, added at the
    // start, must stay.
    urls->UpdateFeatureXMLDom(page, "<Other/>");
    EXPECT_EQ(Count("directurl WHERE intval1 = " + std::to_string(page)), 0);
    EXPECT_EQ(Count("directurl WHERE intval1 = " + std::to_string(section)), 1);
    urls->DeleteSiteFeatureDirectUrls(kSite, section);
    EXPECT_EQ(Count("directurl"), 0);
}

TEST_F(DirectURLsTest, RecordUrlsFollowTheRecordsOfTheirField) {
    AddFormField();
    Admin().Exec("CREATE TABLE " + Db() + ".form_1(replyid INT, field_11 VARCHAR(50))");
    Admin().Exec("INSERT INTO " + Db() + ".form_1 VALUES(1, 'Red shoes'), (2, ''), (3, 'a.b?c')");
    auto visit = UrlVisit();
    auto urls = UrlsOf(visit);
    // Record 2 has an empty value and gets no URL. The cleaning applies to the value, while the
    // slash of the prefix stays: "a.b?c" becomes "shop/a-b-c".
    urls->CreateFormFieldDirectUrls(1, 11, "shop/", "-", true);
    EXPECT_EQ(Admin().Rows("SELECT type, intval1, intval2, directurl FROM " + Db() + ".directurl ORDER BY intval2"),
              (std::vector<std::string>{"1|11|1|shop/Red-shoes", "1|11|3|shop/a-b-c"}));
    // Record 1 already has a URL, which is replaced and not joined by a second one. Record 2 gets
    // its first.
    urls->SetFormRecordDirectUrl(1, 11, 1, "shop/", "Blue shoes", "-", false);
    urls->SetFormRecordDirectUrl(1, 11, 2, "shop/", "x.y", "-", false);
    EXPECT_EQ(Admin().Rows("SELECT intval2, directurl FROM " + Db() + ".directurl ORDER BY intval2"),
              (std::vector<std::string>{"1|shop/Blue-shoes", "2|shop/x.y", "3|shop/a-b-c"}));
    EXPECT_EQ(urls->CheckForDirectURL("shop/Blue-shoes"), PageUrl() + "?form_1.replyids=1");
    // The arguments are the form and the record, so this removes the URL of record 2 and leaves
    // two rows.
    urls->DeleteFormRecordDirectUrls(1, 2);
    EXPECT_EQ(Count("directurl"), 2);
    // Field 11 is not in the list, so both rows stay, and the entry that is no number raises no
    // error.
    urls->DeleteFormFieldListDirectUrls("12, x");
    EXPECT_EQ(Count("directurl"), 2);
    urls->DeleteFormFieldDirectUrls(11);
    EXPECT_EQ(Count("directurl"), 0);
}

} // namespace
} // namespace wq::test
