// The standard formatter's own view renderers on canned record documents: the CSV export (its bytes, quoting,
// separators, the XML wrapper, the download), the table view's cells, the pager, the search words, log and forms,
// the query-by-example criteria, the ticker, the drop-down and iframe views (record links kept to http and https),
// the category lists, the redirect view (through the page's checked redirect) and the views handed to formatters of
// their own. The page, its site and the texts are real; the template, view, output page and the grid helper are
// doubles that say what they were asked.

#include "tests/page/text/QueryDoubles.h"
#include "tests/page/text/TextSiteFixture.h"

#include "core/common/Utilities.h"
#include "core/queries/FormTemplateField.h"
#include "page/text/ShutDownGuard.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The output page with canned record documents.
struct DocQuery : QueryDouble {
    // Both canned documents are apart from the double's record count. The default has a Records
    // element with nothing in it, which is how the table, ticker and drop-down tests reach their
    // no-records path, while the CSV, redirect and feed tests set totalRecords to 0 instead.
    std::string expanded = "<FormTemplate><Records/></FormTemplate>";
    std::string csv = "<FormTemplate/>";
    // Static because XmlView parses its view settings with it too. The check is EXPECT and not
    // ASSERT, since a fatal assertion can't stand in a function that returns a value: malformed
    // test XML is reported with its text and the document is still handed on.
    static platform::XmlDocumentPtr Load(const std::string& xml) {
        auto document = platform::XmlDocument::Create();
        EXPECT_TRUE(document->loadXML(xml)) << xml;
        return document;
    }
    // The log line ends with the field list, so a call without one leaves a trailing space, as in
    // "expanded 0 " in the category test. The XML is parsed anew for each call, so what a renderer
    // does to its document can't reach a later one.
    platform::XmlDocumentPtr GetExpandedDom3(long textId, std::string_view fields) override {
        calls->push_back("expanded " + std::to_string(textId) + " " + std::string(fields));
        return Load(expanded);
    }
    // The flag is read at the moment the document is asked for. "csv dom 1" therefore proves that
    // the export set it beforehand; set afterwards, the line would end in 0.
    platform::XmlDocumentPtr GetDomForCsv() override {
        calls->push_back("csv dom " + std::to_string(FullyQualifyUrls()));
        return Load(csv);
    }
    // Logged so that the category test can check that the field is named before the document is
    // fetched.
    void CategoryFieldId(long id) override { calls->push_back("category field " + std::to_string(id)); }
    // Records the call and nothing more: searchString stays as the test set it, so LogSearch tests
    // give their words by hand.
    void SetSearchString(std::string_view text) override { calls->push_back("search " + std::string(text)); }
    // The parts are joined by bars in the order all, any, without, exact. "parts |w||" is thus a
    // search for any of the words, and "parts |||w" one for the exact phrase.
    void SetSearchStringByParts(std::string_view all, std::string_view any, std::string_view without,
                                std::string_view exact) override {
        calls->push_back("parts " + std::string(all) + "|" + std::string(any) + "|" + std::string(without) + "|" +
                         std::string(exact));
    }
};

// A view whose field ids come from canned attributes, such as TitleFormTemplateFieldId='2', which
// the renderers match with the FieldId of the record fields. The default names no field at all.
struct XmlView : ViewDouble {
    std::string xml = "<FormTemplateView/>";
    platform::XmlDocumentPtr GetXmlDom() override { return DocQuery::Load(xml); }
};

// A template field with plain values for what the criteria text asks of it. Members a test leaves
// alone are zero or empty.
struct FieldDouble : FormTemplateField {
    long q = 0, type = 0, src = 0, target = 0;
    std::string dataType, title;
    long QueryFieldId() override { return q; }
    long PrimitiveType() override { return type; }
    std::string FormDataType() override { return dataType; }
    std::string BestTitle() override { return title; }
    long srcFieldId() override { return src; }
    long SrcFieldTargetFormFeatureId() override { return target; }
};

// Adds to the template double what the table and the criteria text need: a CSS name, the row style
// switch and the detail fields.
struct GridTemplate : TemplateDouble {
    bool evenRows = false;
    // The criteria are expected in the order of this list, whatever the order of the request's
    // values.
    std::vector<std::shared_ptr<FormTemplateField>> fields;
    // Shows up in the page's style sheet link as "../g/grid9ie.css", which the table test looks
    // for.
    std::string CSSName() override { return "grid9"; }
    bool EvenRows() override { return evenRows; }
    std::vector<std::shared_ptr<FormTemplateField>> GetFirstDetailFieldColl() override { return fields; }
};

// The grid helper: the cells it is handed, in order, as its html.
struct HelperDouble : ViewFormatterHelper {
    // Borrowed from the RendererPage, which must outlive the double; RendererFactory::With sets it
    // before the renderer gets the object, and the methods below use it without a null check.
    Calls* calls = nullptr;
    // Grows with each call in the order the renderer makes them, so comparing this one string
    // checks the content of the cells and the order of the rows together.
    std::string html;
    // A null view or instance is logged as 0. The table test expects "helper 0 7 pp=1", since the
    // built-in table has no view of its own, while the iframe test expects the view's id in the
    // first place.
    void Configure(WqClass&, FormTemplateView* view, FormTemplateInstance* instance, EmbedParam& param) override {
        calls->push_back("helper " + std::to_string(view ? view->FeatureId() : 0) + " " +
                         std::to_string(instance ? instance->InstanceId() : 0) + " " + param.ParentParamStr());
    }
    // The table test expects "tds 0": the renderer brings complete td cells, so the grid must not
    // wrap them in cells of its own.
    void CreateTDs(bool value) override { calls->push_back("tds " + std::to_string(value)); }
    // Written into the html and not into the log, so the test sees where it falls: "{2}R[...]"
    // means that the count was given just ahead of that record.
    void TDsPerCell(long value) override { html += "{" + std::to_string(value) + "}"; }
    // T, S and R mark title, total and record cells, so that a row handed to the wrong method
    // changes the expected string.
    void TitleCell(std::string_view cells) override { html += "T[" + std::string(cells) + "]"; }
    void TotalCell(std::string_view cells) override { html += "S[" + std::string(cells) + "]"; }
    void AddRecordHtml(std::string_view cells) override { html += "R[" + std::string(cells) + "]"; }
    std::string GetHtml() override { return html; }
    // Leaves html alone; the line in the log is what proves that the renderer shut its helper
    // down.
    void ShutDown() override { calls->push_back("helper shut down"); }
    // Answers yes to whichever name is asked, so a renderer that checks first goes on with the
    // double.
    bool IsBuilt(std::string_view) const override { return true; }
};

// Stands in for the month view. It logs the two ids it is configured with and its shut-down; the
// page and the query output are ignored.
struct CalendarDouble : CalendarView {
    Calls* calls = nullptr;
    void Configure(WqClass&, FormTemplateView& view, QueryOutputPage&, FormTemplateInstance* instance) override {
        calls->push_back("calendar " + std::to_string(view.FeatureId()) + " " +
                         std::to_string(instance ? instance->InstanceId() : 0));
    }
    std::string GetMonthView() override { return "[month]"; }
    void ShutDown() override { calls->push_back("calendar shut down"); }
};

// One double for both feed formatters. It compiles for a base only if that base declares these
// three methods with the same signatures, because each is marked override.
template <class Base> struct FeedTextDouble : Base {
    Calls* calls = nullptr;
    void Configure(WqClass&, long templateFeatureId, FormTemplateView& view, QueryOutputPage&, long instanceId,
                   std::string_view paramString, long styleSheetId) override {
        // The order is template, view, instance, parameter string, style sheet. With instance 7,
        // "p=1" and 33 the line ends in " 7 p=1 33".
        calls->push_back("feed " + std::to_string(templateFeatureId) + " " + std::to_string(view.FeatureId()) + " " +
                         std::to_string(instanceId) + " " + std::string(paramString) + " " +
                         std::to_string(styleSheetId));
    }
    // Text ids come from the database and differ between runs, so only whether there is one is
    // printed, as 1 or 0. The text is repeated as it arrives: an embed still in it shows that the
    // renderer left the expansion to this formatter.
    std::string FormatText(long textId, std::string_view text, EmbedParam&) override {
        return "[feed " + std::to_string(textId > 0) + " " + std::string(text) + "]";
    }
    void ShutDown() override { calls->push_back("feed shut down"); }
};

// Stands in for the search view's form. A call to SearchType is logged on its own line, so its
// absence from the log is a result that a test can check.
struct SearchFormDouble : SearchViewFormatter {
    Calls* calls = nullptr;
    // Dereferences the feature, so a renderer must have found one before it configures the form.
    void Configure(WqClass&, std::shared_ptr<Feature> feature, long queryId, long instanceId) override {
        calls->push_back("search view " + std::to_string(feature->FeatureId()) + " " + std::to_string(queryId) + " " +
                         std::to_string(instanceId));
    }
    void SearchType(long type) override { calls->push_back("search type " + std::to_string(type)); }
    std::string GetText(EmbedParam&) override { return "[search form]"; }
    void ShutDown() override { calls->push_back("search view shut down"); }
};

// Stands in for the query-by-example form. It doesn't override ShutDown, so its log holds the
// configure line and no closing one.
struct QxXDouble : QxXViewFormatter {
    Calls* calls = nullptr;
    void Configure(WqClass&, long queryFeatureId, bool flag) override {
        calls->push_back("qbe form " + std::to_string(queryFeatureId) + " " + std::to_string(flag));
    }
    std::string FormatText(long, std::string_view text, EmbedParam&) override {
        return "[qbe " + std::string(text) + "]";
    }
};

// The page library's own factory, with doubles for what the renderers hand their work to.
struct RendererFactory : FormatterFactory {
    // Handed on to each double that With makes, so it has to be set before a renderer asks for
    // one.
    Calls* calls = nullptr;
    // The helper made last. It stays null until a renderer asks for a grid, which is how a test
    // tells that an empty table never got as far as making one.
    std::shared_ptr<HelperDouble> helper;
    // T must have a calls member of the log's type. Each request makes a new object, so no state
    // passes from one formatter to the next.
    template <class T> std::shared_ptr<T> With() {
        auto t = std::make_shared<T>();
        t->calls = calls;
        return t;
    }
    // Keeps a share of the helper as well as returning it, so the object lives on after the
    // renderer has let go of it.
    std::shared_ptr<ViewFormatterHelper> NewViewFormatterHelper() override { return helper = With<HelperDouble>(); }
    std::shared_ptr<CalendarView> NewCalendarView() override { return With<CalendarDouble>(); }
    std::shared_ptr<RssViewTextFormatter> NewRssViewTextFormatter() override {
        return With<FeedTextDouble<RssViewTextFormatter>>();
    }
    std::shared_ptr<VCardViewTextFormatter> NewVCardViewTextFormatter() override {
        return With<FeedTextDouble<VCardViewTextFormatter>>();
    }
    std::shared_ptr<SearchViewFormatter> NewSearchViewFormatter() override { return With<SearchFormDouble>(); }
    std::shared_ptr<QxXViewFormatter> NewQxXViewFormatter() override { return With<QxXDouble>(); }
};

// Answers feature and logging requests from the test's own data: settings from the services' map
// and search logging as a line in the call log.
struct LoggingFeatures : QueryFeatures {
    Calls* calls = nullptr;
    // Features whose settings are the test's only: a name it does not give is empty.
    struct OwnSettingsFeature : Feature {
        // Points into the services' map and owns nothing. A changed entry therefore shows in
        // features already made, but a feature made before its entry existed keeps a null pointer
        // and answers empty.
        std::map<std::string, std::string>* settings = nullptr;
        // An unknown name gives an empty variant and does not fall back to the base class, so what
        // the site's database holds can't slip into an expected text.
        platform::Variant GetSetting(std::string_view name) override {
            if (settings) {
                const auto found = settings->find(std::string(name));
                if (found != settings->end()) {
                    return platform::Variant(found->second);
                }
            }
            return {};
        }
    };
    // Makes a new feature for whatever id is given, whether or not it has settings, so the result
    // is not null. The settings are attached before Configure, so a setting read during Configure
    // would be answered from them too.
    std::shared_ptr<Feature> GetFeature(long featureId) override {
        auto feature = std::make_shared<OwnSettingsFeature>();
        const auto found = services->settings.find(featureId);
        feature->settings = found != services->settings.end() ? &found->second : nullptr;
        feature->Configure(Utility(), services->siteId, featureId);
        return feature;
    }
    // Takes the place of the search log's write. The pieces are parted by single spaces, so an
    // empty search string shows as two spaces in a row between the link and the feature id.
    void LogSearchData(std::string_view link, std::string_view searchString, long featureId, long subFeatureId,
                       long resultCount) override {
        calls->push_back("logged " + std::string(link) + " " + std::string(searchString) + " " +
                         std::to_string(featureId) + " " + std::to_string(subFeatureId) + " " +
                         std::to_string(resultCount));
    }
};

// The renderers, reachable from the tests.
struct Renderers : StandardTextFormatter {
    using StandardTextFormatter::ApplySearchString;
    using StandardTextFormatter::CalendarView;
    using StandardTextFormatter::CategoryView;
    using StandardTextFormatter::DropDownView;
    using StandardTextFormatter::ExportCsv;
    using StandardTextFormatter::GetPagerHtml;
    using StandardTextFormatter::GetQbeCriteriaText;
    using StandardTextFormatter::GetSearchedForHeader;
    using StandardTextFormatter::GetSearchViewOutput;
    using StandardTextFormatter::IFrameView;
    using StandardTextFormatter::LogSearch;
    using StandardTextFormatter::RedirectView;
    using StandardTextFormatter::RssView;
    using StandardTextFormatter::TableView;
    using StandardTextFormatter::TickerView;
    using StandardTextFormatter::VCardView;
    using StandardTextFormatter::ViewHasPager;
};

// Fixture for the renderer tests: the site and three features are made once and shared, while a
// RendererPage gives each case its own request, doubles and call log. Texts written to the shared
// features outlast a case, so tests that write one set it back to empty at the end.
class BuiltInViewsTest : public TextSiteTest {
protected:
    // Static since gtest makes a new fixture object for each test, while the features are to be
    // made once for the suite.
    static inline long templateFeature = 0, viewFeature = 0, searchViewFeature = 0;

    void SetUp() override {
        // The base goes first: the features below are added to the site it prepares.
        TextSiteTest::SetUp();
        // A zero id marks the first test of the suite; later tests find the features made and skip
        // this.
        if (templateFeature == 0) {
            templateFeature = AddBareFeature(FormTemplateComponent);
            viewFeature = AddBareFeature(1100);
            // Has to be of another component than viewFeature: the search form test expects a form
            // from this one and nothing from the other.
            searchViewFeature = AddBareFeature(3100);
        }
    }
    static void TearDownTestSuite() {
        // Clearing this one id is enough to have all three made again, as SetUp tests it alone and
        // assigns the others with it. Without it a repeated run in the same process would go on
        // with ids of the site before.
        templateFeature = 0;
        TextSiteTest::TearDownTestSuite();
    }

    // A request of a text page with the renderers configured on it.
    struct RendererPage {
        // Declared ahead of the request because members are destroyed in reverse order: the
        // request's features hold plain pointers to this and to calls, and must be gone first.
        QueryServices services;
        // One log for the query, the template, the features and the factory's doubles, so the
        // order of calls across them can be checked with a single ElementsAre.
        Calls calls;
        std::shared_ptr<RendererFactory> factory = std::make_shared<RendererFactory>();
        std::shared_ptr<DocQuery> query = std::make_shared<DocQuery>();
        std::shared_ptr<GridTemplate> formTemplate = std::make_shared<GridTemplate>();
        std::shared_ptr<XmlView> view = std::make_shared<XmlView>();
        std::shared_ptr<InstanceDouble> instance = std::make_shared<InstanceDouble>();
        // Made in the constructor's body and not in its initialisers, because the site id must be
        // in place first and the callback captures this.
        std::unique_ptr<Request> request;
        Renderers renderers;
        // The parameter string reappears in the helper's log line, which shows that the renderer
        // passed its own EmbedParam on.
        EmbedParam param{"pp=1"};

        // A non-empty form makes the request a post, which matters to the criteria text and the
        // search log. The object can't be copied or moved, and must not be made so: the lambdas
        // below keep its address.
        explicit RendererPage(const std::string& queryString = {}, const std::string& form = {}) {
            services.siteId = site;
            // The visit gets its features factory through this callback, since the Request builds
            // the visit itself. Each set of features shares the one settings map and the one log.
            request = std::make_unique<Request>(pageA, queryString, form, [this](wq::Visit& visit) {
                visit.SetFeaturesFactory([this] {
                    auto features = std::make_shared<LoggingFeatures>();
                    features->services = &services;
                    features->calls = &calls;
                    return features;
                });
            });
            factory->calls = &calls;
            // Done before the renderers are configured, so that whatever they ask the page for
            // comes from the doubles.
            request->Facade().SetFormatterFactory(factory);
            // The doubles write through this pointer without checking it, so it is set before the
            // first renderer runs.
            query->calls = &calls;
            formTemplate->calls = &calls;
            // Real ids of the fixture's features, as the renderers look up style sheets and
            // sub-texts by them and the expected class names are built from them.
            formTemplate->featureId = templateFeature;
            view->featureId = viewFeature;
            view->templateFeatureId = templateFeature;
            // A fixed number that the tests look for as it is: the 7 in the log lines and in the
            // key SearchInstance7.
            instance->instanceId = 7;
            // Comes last, when the page, its factory and the doubles are ready.
            renderers.Configure(request->page);
        }
        // The body of a destructor runs before the members are destroyed, so the renderers shut
        // down while the page they were configured with still exists.
        ~RendererPage() { renderers.ShutDown(); }
        // A new object on each call; changes to the settings are seen through the shared map.
        std::shared_ptr<Feature> TemplateFeature() { return request->visit->Features()->GetFeature(templateFeature); }
        // Class names in the html end in the feature's style sheet id, which the site decides.
        // Reading it here keeps the expected texts free of a fixed number.
        std::string StyleOf(long featureId) const {
            return std::to_string(request->visit->Features()->GetFeature(featureId)->StyleSheetId());
        }
        // The options are given as "1.1" and the like; without any, the result is plain CSV.
        std::string Csv(bool download = false, std::string_view options = "") {
            return renderers.ExportCsv(*TemplateFeature(), *query, download, param, options);
        }
        platform::asp::FakeResponse& Response() { return request->consumer->context->Response(); }
        // Compares the whole line, so "csv dom 1" is not found in a log that has "csv dom 0".
        bool Called(const std::string& call) const {
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        }
    };

    static std::string Encoded(std::string_view text) { return platform::asp::HTMLEncode(text); }
};

// ---------------------------------------------------------------- CSV

constexpr const char* kCsvDocument = R"(<FormTemplate>
  <Titles><Title Show="1">Name</Title><Title Show="0">Hidden</Title><Title Show="1">Note</Title></Titles>
  <Records>
    <Record><Field Show="1">plain</Field><Field Show="0">x</Field><Field Show="1">a;b</Field></Record>
    <Record><Field Show="1">say "hi"</Field><Field Show="1">one, two</Field></Record>
    <Record><Field Show="1">tab	in</Field><Field Show="1"><x>x</x><y>y</y></Field></Record>
    <Record><Field Show="1">line&#13;&#10;break</Field><Field Show="1">&lt;b&gt;</Field></Record>
    <Record><Field Show="0">none shown</Field></Record>
  </Records>
  <Totals><Total Show="1">45</Total><Total Show="1"></Total></Totals>
</FormTemplate>)";

// Runs one document through the three separators and compares the bytes. Fields and titles with
// Show="0" are left out, and a field with two child elements becomes one cell, "x,y". The returned
// text and the response's output must be the same.
TEST_F(BuiltInViewsTest, TheCsvTextQuotesWhatWouldSplitACellOrARecordForEachSeparator) {
    struct Case {
        const char* separatorSetting;
        std::string expected;
    };
    // Setting "" gives commas, "1" semicolons and "2" tabs. The cell a;b is quoted under "1" alone
    // and the one with a tab under "2" alone, but "one, two" is quoted in all three. Quotes inside
    // a cell are doubled, so say "hi" becomes "say ""hi""", and a line break puts the cell in
    // quotes whatever the separator.
    const Case cases[] = {
        {"", "Name,Note\r\nplain,a;b\r\n\"say \"\"hi\"\"\",\"one, two\"\r\ntab\tin,\"x,y\"\r\n"
             "\"line\r\nbreak\",<b>\r\n\r\n45,\r\n"},
        {"1", "Name;Note\r\nplain;\"a;b\"\r\n\"say \"\"hi\"\"\";\"one, two\"\r\ntab\tin;\"x,y\"\r\n"
              "\"line\r\nbreak\";<b>\r\n\r\n45;\r\n"},
        {"2", "Name\tNote\r\nplain\ta;b\r\n\"say \"\"hi\"\"\"\t\"one, two\"\r\n\"tab\tin\"\t\"x,y\"\r\n"
              "\"line\r\nbreak\"\t<b>\r\n\r\n45\t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("separator setting ") + c.separatorSetting);
        RendererPage page("download=true");
        // Set after the page is built, which works because a feature is looked up in the map each
        // time it is asked for.
        page.services.settings[templateFeature] = {{"CsvSeparator", c.separatorSetting}};
        page.query->csv = kCsvDocument;
        EXPECT_EQ(page.Csv(true), c.expected);
        EXPECT_TRUE(page.Called("csv dom 1")); // the addresses fully qualified
        // A download is returned and written: the return value alone would not show that the
        // visitor got it.
        EXPECT_EQ(page.Response().Output(), c.expected);
        EXPECT_EQ(page.Response().ContentType(), "text/csv; charset=utf-8");
        EXPECT_THAT(page.Response().Headers(), Contains(std::pair<std::string, std::string>(
                                                   "content-disposition", "attachment; filename=\"csvexport.csv\"")));
    }
}

// Covers what is left when parts of the document are missing, and the text that takes the place of
// an export without records.
TEST_F(BuiltInViewsTest, TheCsvTextWithoutTitlesOrTotalsAndWithoutRecords) {
    {
        SCOPED_TRACE("no shown titles: no header line; no shown totals: the text still ends with an empty line");
        RendererPage page;
        page.query->csv = "<FormTemplate><Titles><Title Show='0'>t</Title></Titles><Records><Record>"
                          "<Field Show='1'>v</Field></Record></Records></FormTemplate>";
        // The pre element belongs to the view in the page; a download is sent without it. The csv
        // flag is false here by the helper's default.
        EXPECT_EQ(page.Csv(), "<pre>v\r\n\r\n</pre>");
    }
    {
        SCOPED_TRACE("no records: the template's sub-text 5, formatted, in the page and as the download");
        // The sub-text has markup and an embed, so the two results below show where each is
        // handled: the embed becomes "Page A" in both, while the markup is encoded in the page and
        // left as it is in the download.
        WriteText(templateFeature, 5, "No <b>rows</b> <#Embed.19.1#>");
        RendererPage page;
        // The count decides here: the canned document is not touched, and the check below expects
        // that it was not fetched for an export.
        page.query->totalRecords = 0;
        const std::string shown = page.Csv();
        EXPECT_EQ(shown, "<pre>" + Encoded("No <b>rows</b> Page A") + "</pre>");
        EXPECT_FALSE(page.Called("csv dom 1"));
        // A page of its own, because the response and the log of the first have already been used.
        RendererPage download;
        download.query->totalRecords = 0;
        EXPECT_EQ(download.Csv(true), "No <b>rows</b> Page A");
        EXPECT_EQ(download.Response().Output(), "No <b>rows</b> Page A");
        // The text is stored in the shared site, so it is emptied again for the tests that come
        // after.
        WriteText(templateFeature, 5, "");
    }
}

// Shows how the options text picks the form of the export, and that a request sends one raw output
// at most.
TEST_F(BuiltInViewsTest, TheCsvOptionsWrapTheTextInTheEncryptedDocumentAndOneDownloadIsSent) {
    struct Case {
        const char* options;
        bool xml;
        bool documentMade;
    };
    // "1." followed by a whole number asks for XML: 1.1 yields a document, while 1.3 and 1.-1 are
    // taken as XML but give just an empty Response element. "2.3", "1.x" and no options fall back
    // to plain CSV.
    const Case cases[] = {{"1.1", true, true},   {"1.3", true, false},  {"1.-1", true, false},
                          {"2.3", false, false}, {"1.x", false, false}, {"", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        RendererPage page;
        page.query->csv = "<FormTemplate><Records><Record><Field Show='1'>v</Field></Record></Records></FormTemplate>";
        const std::string shown = page.Csv(false, c.options);
        if (!c.xml) {
            EXPECT_EQ(shown, "<pre>v\r\n\r\n</pre>");
        } else if (!c.documentMade) {
            // In the page even the empty element is encoded, so it is read as text and not as a
            // tag.
            EXPECT_EQ(shown, Encoded("<Response />"));
        } else {
            EXPECT_THAT(shown, StartsWith("&lt;")); // the document's XML, as text in the page
            EXPECT_THAT(shown, Not(HasSubstr("<")));
        }
    }
    RendererPage page;
    page.query->csv = "<FormTemplate><Records><Record><Field Show='1'>v</Field></Record></Records></FormTemplate>";
    // As a download the XML goes out unencoded, with a content type and file name other than those
    // of the CSV.
    const std::string xml = page.Csv(true, "1.1");
    EXPECT_THAT(xml, StartsWith("<"));
    EXPECT_EQ(page.Response().ContentType(), "text/xml; charset=utf-8");
    EXPECT_THAT(page.Response().Headers(), Contains(std::pair<std::string, std::string>(
                                               "content-disposition", "attachment; filename=\"base64csvexport.xml\"")));
    // raw output already sent: a second export returns its text but writes nothing more
    EXPECT_EQ(page.Csv(true), "v\r\n\r\n");
    EXPECT_EQ(page.Response().Output(), xml);
}

// ---------------------------------------------------------------- table

TEST_F(BuiltInViewsTest, TheTableViewHandsCompleteCellsToTheGrid) {
    // The same three records are drawn with and without alternating styles; three are needed to
    // see the style return to 1 after 2.
    for (const bool even : {false, true}) {
        SCOPED_TRACE(even ? "even rows" : "one row style");
        RendererPage page;
        page.formTemplate->evenRows = even;
        // The empty title, the empty field and the self-closing total stand for cells without
        // content. Each has to come out as a non-breaking space in its cell, and "a &amp; b" must
        // keep its entity on the way into the html.
        page.query->expanded = R"(<FormTemplate><Titles><Title FormTemplateFieldId="5">Name</Title>
            <Title FormTemplateFieldId="6"></Title></Titles><Records>
            <Record><Field FieldId="5">a &amp; b</Field><Field FieldId="6"></Field></Record>
            <Record><Field FieldId="5">c</Field><Field FieldId="6">d</Field></Record>
            <Record><Field FieldId="5">e</Field><Field FieldId="6">f</Field></Record></Records>
            <Totals><Total FieldId="5">3</Total><Total FieldId="6"/></Totals></FormTemplate>)";
        const std::string html = page.renderers.TableView(*page.query, *page.formTemplate, page.instance.get(),
                                                          *page.TemplateFeature(), page.param);
        // The class is made of the template's id, the kind of row and the field's id, for instance
        // "row-2-5" for field 5 in an even row.
        const std::string td = "<td valign=\"top\" class=\"ft-" + Id(templateFeature) + "-";
        // With even rows the styles run 1, 2, 1; otherwise 1, 1, 1. The middle record is the one
        // that differs.
        const std::string second = even ? "2" : "1";
        // The title and total rows come without a "{2}" ahead of them; each of the three records
        // has one, for its two cells.
        EXPECT_EQ(html, "T[" + td + "title-5\">Name</td>" + td + "title-6\">&nbsp;</td>]" + "{2}R[" + td +
                            "row-1-5\">a &amp; b</td>" + td + "row-1-6\">&nbsp;</td>]" + "{2}R[" + td + "row-" +
                            second + "-5\">c</td>" + td + "row-" + second + "-6\">d</td>]" + "{2}R[" + td +
                            "row-1-5\">e</td>" + td + "row-1-6\">f</td>]" + "S[" + td + "total-5\">3</td>" + td +
                            "total-6\">&nbsp;</td>]");
        // Contains and not ElementsAre, as the log also has the line for the document.
        EXPECT_THAT(page.calls, Contains("helper 0 7 pp=1"));
        EXPECT_THAT(page.calls, Contains("tds 0"));
        EXPECT_THAT(page.calls, Contains("helper shut down"));
        EXPECT_THAT(page.request->page.GetFileLinksHtml(), HasSubstr("../g/grid9ie.css"));
    }
}

// The default document has no records, so the table gives way to a text of the template. An empty
// text must leave no trace in the page, while a written one is formatted and put in a div.
TEST_F(BuiltInViewsTest, ATableWithoutRecordsShowsTheTemplatesSubTextFour) {
    RendererPage page;
    // The instance is null, which the renderer has to accept on this path.
    const auto table = [&] {
        return page.renderers.TableView(*page.query, *page.formTemplate, nullptr, *page.TemplateFeature(), page.param);
    };
    // Relies on sub-text 4 being empty at the start, which is why this test and the others clean
    // up what they write.
    EXPECT_EQ(table(), ""); // an empty text: no wrapper and no style sheet
    EXPECT_THAT(page.request->page.GetFileLinksHtml(), Not(HasSubstr("ie.css")));
    WriteText(templateFeature, 4, "Nothing <#Embed.19.1#>");
    EXPECT_EQ(table(), "<div class=\"basefont" + page.StyleOf(templateFeature) + "\">Nothing Page A</div>");
    // The grid is not built in either call: the text is returned without asking the factory for a
    // helper.
    EXPECT_FALSE(page.factory->helper);
    WriteText(templateFeature, 4, "");
}

// ---------------------------------------------------------------- pager

TEST_F(BuiltInViewsTest, ThePagerLinksTheStartRecordOfNearbyPages) {
    // Each case gives the page and the number of pages; the expected links and buttons are worked
    // out from them with ten records to a page.
    struct Case {
        const char* what;
        long page, pages;
        const char* firstLast;
        std::string numbers; // inside the PagerNumber span
        bool previous, next;
    };
    // The links carry the number of the first record counted from zero, not the page: page n
    // starts at (n - 1) * 10, so page 3 is "L=20".
    auto link = [](long start, long n) {
        return "<a href=\"L=" + std::to_string(start) + "\">" + std::to_string(n) + "</a>";
    };
    // The page in view is 15 of 40. Page 1 lies outside the nearby pages, so it is linked on its
    // own and followed by dots.
    std::string fifteen = link(0, 1) + "...";
    // Nearby means nine pages on either side: 15 - 9 = 6 to 15 + 9 = 24. The first takes no space
    // before it, as it follows the dots, and page 15 itself is plain text.
    for (long i = 6; i <= 24; ++i) {
        fifteen += (i == 6 ? "" : "&nbsp;") + (i == 15 ? std::string("15") : link((i - 1) * 10, i));
    }
    // Page 40 starts at record 39 * 10 = 390.
    fifteen += "..." + link(390, 40);
    // With one page the first and last links are asked for but add nothing, since page 1 is
    // already shown. Page 2 of 3 has no dots, as all its pages are near.
    const Case cases[] = {
        {"page 1 of 1", 1, 1, "True", "1", false, false},
        {"page 2 of 3", 2, 3, "", link(0, 1) + "&nbsp;2&nbsp;" + link(20, 3), true, true},
        {"page 15 of 40 with first and last links", 15, 40, "True", fifteen, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererPage page;
        // The settings are markup and reach the page as they are set: "&lt;" stays an entity and
        // the prompt keeps its b element.
        page.services.settings[templateFeature] = {{"PagePrompt", "<b>Page</b>"},
                                                   {"PreviousLink", "&lt;"},
                                                   {"NextLink", "&gt;"},
                                                   {"ShowFirstLastLinks", c.firstLast}};
        PageData data;
        // Page size, first record and total: for page 15 of 40 that is 10, 140 and 400.
        data.Configure(10, (c.page - 1) * 10, c.pages * 10);
        std::string expected = "<p><span class=\"PagerPromptS\"><b>Page</b></span> ";
        // The previous page starts one page size before the current one: from page 15 the link is
        // (15 - 2) * 10 = 130.
        if (c.previous) {
            expected += "<span class=\"PagerButtonS\"><a href=\"L=" + std::to_string((c.page - 2) * 10) +
                        "\" >&lt;</a></span>&nbsp;&nbsp;";
        }
        expected += "<span class=\"PagerNumberS\">" + c.numbers + "</span>";
        // The next page starts at page * 10, so 150 from page 15; the last page has no such
        // button.
        if (c.next) {
            expected +=
                "&nbsp;<span class=\"PagerButtonS\"><a href=\"L=" + std::to_string(c.page * 10) + "\" >&gt;</a></span>";
        }
        // "S" stands for the style suffix added to the class names and "L=" for the address that
        // the record number is appended to.
        EXPECT_EQ(page.renderers.GetPagerHtml(*page.TemplateFeature(), data, "S", "L="), expected + "</p>");
    }
}

TEST_F(BuiltInViewsTest, OnlyListLikeViewsArePaged) {
    RendererPage page;
    // Without a view the built-in type in the second argument decides; with one, its own type
    // does, and the loop below passes 0 there.
    EXPECT_TRUE(page.renderers.ViewHasPager(nullptr, BuiltInQueryViewTable));
    EXPECT_TRUE(page.renderers.ViewHasPager(nullptr, BuiltInQueryViewCustom));
    EXPECT_FALSE(page.renderers.ViewHasPager(nullptr, BuiltInQueryViewCSV));
    // Walks the type constants as numbers, so it relies on the two named here being the ends of an
    // unbroken range. A view type added outside it would go untested.
    for (long type = FormTemplateSaleView; type <= FormTemplateListView; ++type) {
        SCOPED_TRACE(type);
        page.view->viewType = type;
        // The six types without a pager are named one by one; any other type in the range is
        // expected to have one, so a new type there must be added here if it is not paged.
        const bool unpaged = type == FormTemplateDropDownView || type == FormTemplateCalendarView ||
                             type == FormTemplateTickerView || type == FormTemplateRedirectView ||
                             type == FormTemplateRssView || type == FormTemplateVCardView;
        EXPECT_EQ(page.renderers.ViewHasPager(page.view.get(), 0), !unpaged);
    }
}

// ---------------------------------------------------------------- search

TEST_F(BuiltInViewsTest, TheSearchWordsGoToTheEngineByTheSearchBoxsUsage) {
    // Each case gives the request, the search box setting, the one call the engine should get and
    // whether the renderer reports that there was something to search for.
    struct Case {
        const char* what;
        std::string query;
        const char* usage;
        std::string call;
        bool criteria;
    };
    // "advanced=1" comes first and counts as a criterion even with its four parts empty. The usage
    // setting matters only together with "14=1": 1 is the exact phrase, 2 any of the words, 3
    // without them. Values are passed on decoded but not escaped, so "x%25_%27" arrives as x%_'.
    // An empty plain search still calls the engine, yet reports no criterion.
    const Case cases[] = {
        {"advanced, even with four empty parts", "advanced=1", "", "parts |||", true},
        {"advanced parts", "advanced=1&allwords=a&anywords=b&withoutwords=c&exactphrase=d%27", "", "parts a|b|c|d'",
         true},
        {"a plain search", "searchstring=x%25_%27", "", "search x%_'", true},
        {"no words", "searchstring=", "", "search ", false},
        {"a search box, exact phrase", "14=1&searchstring=w", "1", "parts |||w", true},
        {"a search box, any words", "14=1&searchstring=w", "2", "parts |w||", true},
        {"a search box, without words", "14=1&searchstring=w", "3", "parts ||w|", true},
        {"the usage counts only for a search box", "searchstring=w", "1", "search w", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererPage page(c.query);
        page.services.settings[searchViewFeature] = {{"SearchBoxSearchStringUsage", c.usage}};
        EXPECT_EQ(page.renderers.ApplySearchString(*page.query, searchViewFeature), c.criteria);
        // ElementsAre allows exactly one call: a search given both as a string and as parts would
        // fail here.
        EXPECT_THAT(page.calls, ElementsAre(c.call));
    }
}

// Goes through the conditions for a log entry one at a time: a posted form, an instance with a
// search view, and the instance's wish to log.
TEST_F(BuiltInViewsTest, APostedSearchIsLoggedWithItsKeysAsWholeNumbers) {
    const std::string fid = Id(pageA);
    {
        SCOPED_TRACE("a GET is never logged");
        // The instance below meets the other conditions, so the request's method is all that holds
        // the entry back.
        RendererPage page("searchstring=w");
        page.instance->searchView = 55;
        page.instance->logSearchDetails = true;
        page.renderers.LogSearch(page.instance.get(), *page.query);
        EXPECT_THAT(page.calls, IsEmpty());
    }
    {
        SCOPED_TRACE("a post of the instance's own form");
        RendererPage page("", "searchstring=w");
        page.instance->searchView = 55;
        page.instance->logSearchDetails = true;
        // The words come from the query and not from the form. In the logged link they are
        // encoded, "a b&c" becoming "a+b%26c", while the separate words argument keeps them as
        // they are.
        page.query->searchString = "a b&c";
        page.renderers.LogSearch(page.instance.get(), *page.query);
        EXPECT_THAT(page.calls,
                    ElementsAre("logged ../" + fid + "/?searchstring=a+b%26c&SearchInstance7=1 a b&c " + fid + " 7 3"));
    }
    {
        SCOPED_TRACE("a standalone post: only its search keys, values as whole numbers");
        // SearchView55, SearchInstance7 and SearchView3 are kept, in the order posted.
        // SearchView9x has more than digits after its name, and Other is no search key, so both
        // are dropped. The value that isn't a number becomes 0, and -4 keeps its sign.
        RendererPage page("", "SearchView55=1&SearchInstance7=%3Cscript%3E&SearchView9x=2&Other=1&SearchView3=-4");
        page.instance->searchView = 55;
        page.instance->logSearchDetails = true;
        // Changes how the link is made: the posted keys are repeated, where the case above gets
        // the instance's own key with the value 1.
        page.instance->standaloneTriggered = true;
        page.renderers.LogSearch(page.instance.get(), *page.query);
        // The query has no search string here, hence "searchstring=" with nothing after it and the
        // two spaces before the page's id.
        EXPECT_THAT(page.calls,
                    ElementsAre("logged ../" + fid +
                                "/?searchstring=&SearchView55=1&SearchInstance7=0&SearchView3=-4  " + fid + " 7 3"));
    }
    {
        SCOPED_TRACE("not asked to log, or no search view");
        RendererPage page("", "searchstring=w");
        // The instance has a search view but no wish to log. The second call passes no instance at
        // all, which has to be accepted and must log nothing.
        page.instance->searchView = 55;
        page.renderers.LogSearch(page.instance.get(), *page.query);
        page.renderers.LogSearch(nullptr, *page.query);
        EXPECT_THAT(page.calls, IsEmpty());
    }
}

// The prompt is a setting and keeps its markup, while the visitor's words are encoded. Text that
// would close a script element and open a tag shows that the two are not treated alike.
TEST_F(BuiltInViewsTest, TheSearchedForHeaderShowsTheWordsAsText) {
    RendererPage page;
    page.services.settings[templateFeature] = {{"SearchedForPrompt", "<i>You searched</i>"}};
    const std::string s = page.StyleOf(templateFeature);
    EXPECT_EQ(page.renderers.GetSearchedForHeader(*page.TemplateFeature(), "</script><b>\"x\""),
              "<div class=\"SearchResultsHeader" + s + "\"><span class=\"SearchedForPrompt" + s +
                  "\"><i>You searched</i></span><span class=\"SearchedForText" + s + "\">" +
                  Encoded("</script><b>\"x\"") + "</span></div>");
    // Replaces the feature's settings, so the prompt is gone as well; suppressing drops the
    // wrapper too and not just the words.
    page.services.settings[templateFeature] = {{"SuppressSearchedFor", "True"}};
    EXPECT_EQ(page.renderers.GetSearchedForHeader(*page.TemplateFeature(), "x"), "");
}

TEST_F(BuiltInViewsTest, TheSearchFormOfASearchViewOrAQueryByExampleFormIsNotExpandedInsideItself) {
    RendererPage page;
    // -1 means that no search type is given: the log checked next has no "search type" line
    // between configure and shut-down.
    EXPECT_EQ(page.renderers.GetSearchViewOutput(40, searchViewFeature, false, 7, page.param, -1), "[search form]");
    EXPECT_THAT(page.calls, ElementsAre("search view " + Id(searchViewFeature) + " 40 7", "search view shut down"));
    // The log goes on growing across calls, so it is emptied before the next one is looked at.
    page.calls.clear();
    EXPECT_EQ(page.renderers.GetSearchViewOutput(40, searchViewFeature, false, 7, page.param, 2), "[search form]");
    EXPECT_THAT(page.calls, Contains("search type 2"));
    // a feature of another component writes nothing; no search view neither
    EXPECT_EQ(page.renderers.GetSearchViewOutput(40, viewFeature, false, 7, page.param, -1), "");
    EXPECT_EQ(page.renderers.GetSearchViewOutput(40, 0, false, 7, page.param, -1), "");
    // the query-by-example form: sub-text 2 of the template, made when missing, through its own formatter
    EXPECT_EQ(page.renderers.GetSearchViewOutput(templateFeature, -4, true, 7, page.param, -1), "");
    WriteText(templateFeature, 2, "QbE <#Embed.19.1#>");
    page.calls.clear();
    // The embed is still in the result because the double repeats what it gets: expanding it is
    // the work of the form's own formatter.
    EXPECT_EQ(page.renderers.GetSearchViewOutput(templateFeature, -4, true, 7, page.param, -1),
              "[qbe QbE <#Embed.19.1#>]");
    EXPECT_THAT(page.calls, ElementsAre("qbe form " + Id(templateFeature) + " 1"));
    // inside its own output
    const std::string key = WqClass::GetEmbedStackKey("40", "7", Id(searchViewFeature));
    // Puts the page in the state it has while this very form is being written, which must end in
    // an empty text and not in a second form.
    page.request->page.EmbedStack().Push(key);
    EXPECT_EQ(page.renderers.GetSearchViewOutput(40, searchViewFeature, false, 7, page.param, -1), "");
    page.request->page.EmbedStack().Pop();
    // After the test has taken its own key off, nothing may be left: the calls above have to
    // remove what they put on the stack, or later embeds would be taken for repeats.
    EXPECT_TRUE(page.request->page.EmbedStack().IsEmpty());
    WriteText(templateFeature, 2, "");
}

// ---------------------------------------------------------------- query-by-example criteria

TEST_F(BuiltInViewsTest, TheCriteriaTextRepeatsEachCriterionOnceAsText) {
    // Makes a field from its query id, type, title and data type, the four values in which the
    // cases' fields differ.
    const auto field = [](long q, long type, std::string title, std::string dataType = {}) {
        auto f = std::make_shared<FieldDouble>();
        f->q = q;
        f->type = type;
        f->title = std::move(title);
        f->dataType = std::move(dataType);
        f->src = 999999;
        f->target = 999999;
        return f;
    };
    struct Case {
        const char* what;
        std::string query, form;
        std::string lines;
    };
    // Field_7 and Field_7_2 are two values of one field and are joined with a comma, while
    // Field_70 is another field and is not matched by its beginning. Once a form is posted, the
    // query string's value is left out. A date is read from its three parts, and a side without
    // one leaves its end of the range open: "1 March 2020 - ".
    const Case cases[] = {
        {"two values of one field", "Field_7=a&Field_7_2=b&Field_70=c", "", "Text:&nbsp;a, b<br />"},
        {"posted values count, not the query string", "Field_7=q", "Field_7=a", "Text:&nbsp;a<br />"},
        {"markup is shown as text", "Field_7=%3C%2Fscript%3E%3Cb%3E", "",
         "Text:&nbsp;" + Encoded("</script><b>") + "<br />"},
        {"a boolean posted as either adds nothing", "Field_8=either", "", ""},
        {"a boolean", "Field_8=1", "", "Yes:&nbsp;1<br />"},
        {"a start date only", "Field_9start_Year_ID=2020&Field_9start_Month_ID=3&Field_9start_Day_ID=1", "",
         "When:&nbsp;1 March 2020 - <br />"},
        {"a finish date only", "Field_9finish_Year_ID=2090&Field_9finish_Month_ID=3&Field_9finish_Day_ID=31", "",
         "When:&nbsp;- 31 March 2090<br />"},
        {"a category criterion that is no id list counts as none", "", "Field_11=1%27&Field_11_searchtype=cat", ""},
        {"record ids of another search type are shown as posted", "", "Field_11=3,%204", "Link:&nbsp;3, 4<br />"},
        {"nothing asked", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererPage page(c.query, c.form);
        // The same five fields serve all cases. No case gives field 10 a value, so it also shows
        // that a field without one adds no line.
        page.formTemplate->fields = {field(7, DataFeedStringPrimitive, "Text"),
                                     field(8, DataFeedBooleanPrimitive, "Yes"), field(9, DataFeedDatePrimitive, "When"),
                                     field(10, DataFeedLongPrimitive, "Pick", "ddloption"),
                                     field(11, DataFeedSingleRecordLinkPrimitive, "Link")};
        // Without a single criterion the paragraph is left out as well, so the page doesn't get an
        // empty one.
        const std::string expected =
            c.lines.empty() ? ""
                            : "<p class=\"QueryCriteria" + page.StyleOf(templateFeature) + "\">" + c.lines + "</p>";
        EXPECT_EQ(page.renderers.GetQbeCriteriaText(*page.formTemplate), expected);
    }
}

// ---------------------------------------------------------------- ticker

constexpr const char* kStories = R"(<FormTemplate><Records>
    <Record><Field FieldId="2"><p class="x">a<br/>b<br>c</br></p></Field><Field FieldId="3">one</Field></Record>
    <Record><Field FieldId="2">t2</Field></Record></Records></FormTemplate>)";

// Checks the two halves of a ticker together: hidden stories in the page and a start-up script
// that finds them by id.
TEST_F(BuiltInViewsTest, AScrollingTickerWritesHiddenStoriesAndAScriptOfWholeNumbers) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> settings;
        std::string stories, className, args;
    };
    // The second story has no field 3, so its Abstract div is there but empty. The S at the end of
    // StoryDividerS holds the place of the style sheet id, put in below.
    const std::string vertical =
        "<div><div class=\"Title\"><p class=\"x\">a<br/>b<br>c</br></p></div><div class=\"NavRoute\"></div>"
        "<div class=\"Abstract\">one</div><div class=\"StoryDividerS\">&nbsp;</div></div>"
        "<div><div class=\"Title\">t2</div><div class=\"NavRoute\"></div><div class=\"Abstract\"></div>"
        "<div class=\"StoryDividerS\">&nbsp;</div>"
        "</div>";
    // The arguments run width, height, speed, class name; the sixth is StartEmpty, 1 unless the
    // setting is "False", and the seventh is the pause. A size or speed that isn't a whole number
    // becomes 0, as does the pause that is too large for one: "1');alert(1);//" gives '0' and not
    // '1'. In the horizontal case the tags inside a story are evened out to one line and the
    // dividers are dropped.
    const Case cases[] = {
        {"vertical, start empty by default",
         {{"TickerType", "1"}, {"TickerWidth", "200"}, {"TickerHeight", "50"}, {"TickerScrollSpeed", "3"}},
         vertical,
         "STickerDiv",
         "'200', '50', 3, 'STickerDiv', 0, 1, 0, 0"},
        {"horizontal on one line: the stories inline",
         {{"TickerType", "2"},
          {"HorizontalOnOneLine", "True"},
          {"StartEmpty", "False"},
          {"ScrollStoryStartPause", "4"}},
         "<div><div class=\"Title\"><p style=\"display: inline;\"  class=\"x\">a&nbsp;b&nbsp;c&nbsp;</p >&nbsp;</div>"
         "<div class=\"Abstract\">one</div></div><div><div class=\"Title\">t2</div><div "
         "class=\"Abstract\"></div></div>",
         "STickerDivHor",
         "'0', '0', 0, 'STickerDivHor', 1, 0, 4, 1"},
        {"setting texts never reach the script",
         {{"TickerType", "1"},
          {"TickerWidth", "1');alert(1);//"},
          {"TickerScrollSpeed", "</script>"},
          {"ScrollStoryStartPause", "99999999999999999999999999999"}},
         vertical,
         "STickerDiv",
         "'0', '0', 0, 'STickerDiv', 0, 1, 0, 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererPage page;
        // A ticker needs the permission to view it embedded; without a login the result would be
        // empty, as the next test shows.
        page.request->LogInAsWebmaster();
        page.services.settings[viewFeature] = c.settings;
        page.view->xml = "<FormTemplateView TitleFormTemplateFieldId='2' DescriptionFormTemplateFieldId='3'/>";
        page.query->expanded = kStories;
        const std::string html = page.renderers.TickerView(*page.formTemplate, *page.view, *page.query, nullptr);
        const std::string style = page.StyleOf(viewFeature);
        // The id differs between pages, so it is taken from the html. It ends in "wqTicker", and
        // the quote in the search text makes sure that this is the end of the attribute.
        const auto idEnd = html.find("wqTicker\"");
        ASSERT_NE(idEnd, std::string::npos) << html;
        // The opening <div id=" is 9 characters long and "wqTicker" 8, so the id reaches from
        // position 9 to idEnd + 8.
        const std::string id = html.substr(9, idEnd + 8 - 9);
        std::string stories = c.stories;
        // "Divider" has 7 letters, so the S is at at + 7. Once it is replaced by a number the
        // place no longer matches and the search moves on to the next story. The horizontal
        // stories have no divider, and the loop does nothing.
        for (auto at = stories.find("DividerS"); at != std::string::npos; at = stories.find("DividerS", at)) {
            stories.replace(at + 7, 1, style);
        }
        EXPECT_EQ(html, "<div id=\"" + id + "\" style=\"display: none;\">" + stories + "</div>");
        std::string args = c.args;
        // Finds the class name as the first quoted text that begins with S; the sizes ahead of it
        // begin with a digit.
        args.replace(args.find("'S") + 1, 1, style);
        EXPECT_THAT(page.request->page.GetPageOnload(), HasSubstr("wqBuildScrollTicker('" + id + "', " + args + ");"));
        EXPECT_THAT(page.request->page.GetFileLinksHtml(), HasSubstr("../v/js/TickerView/ScrollTicker.js"));
        // the clean-up is script that stops the ticker (the bare id would be none)
        EXPECT_EQ(page.request->page.GetPageCleanUps(), "wqStopScrollTicker('" + id + "');");
    }
}

// Each case lacks just one thing that a scrolling ticker needs, and the last shows the letter
// ticker, which isn't written into the page itself.
TEST_F(BuiltInViewsTest, TickersWithoutRecordsOrPermissionWriteNothingAndTheLetterTickerIsAFrame) {
    {
        SCOPED_TRACE("no records: no html, script or style sheet");
        RendererPage page;
        // Logged in, so that the missing records are the reason for the empty result and not the
        // permission.
        page.request->LogInAsWebmaster();
        page.services.settings[viewFeature] = {{"TickerType", "1"}};
        EXPECT_EQ(page.renderers.TickerView(*page.formTemplate, *page.view, *page.query, nullptr), "");
        EXPECT_EQ(page.request->page.GetPageOnload(), "");
        EXPECT_THAT(page.request->page.GetFileLinksHtml(), Not(HasSubstr("ScrollTicker")));
    }
    {
        SCOPED_TRACE("a visitor without the permission to view it embedded");
        RendererPage page;
        page.services.settings[viewFeature] = {{"TickerType", "1"}};
        // There are stories to show this time, so the missing login is what leaves the text empty.
        page.query->expanded = kStories;
        EXPECT_EQ(page.renderers.TickerView(*page.formTemplate, *page.view, *page.query, nullptr), "");
    }
    {
        SCOPED_TRACE("a letter ticker placed without an instance");
        RendererPage page;
        page.request->LogInAsWebmaster();
        // The height "x" isn't a number and becomes 0px. The address ends in "501=0", as there is
        // no instance to name.
        page.services.settings[viewFeature] = {{"TickerType", "0"}, {"TickerWidth", "120"}, {"TickerHeight", "x"}};
        EXPECT_EQ(page.renderers.TickerView(*page.formTemplate, *page.view, *page.query, nullptr),
                  "<iframe frameborder=\"0\" scrolling=\"no\" style=\"width: 120px; height: 0px;\" "
                  "src=\"../v/wq/LetterTicker.wq?0=" +
                      Id(site) + "&amp;1=" + Id(viewFeature) + "&amp;500=" + Id(pageA) + "&amp;501=0\"></iframe>");
    }
}

// ---------------------------------------------------------------- drop-down and iframe

TEST_F(BuiltInViewsTest, TheDropDownsFirstRecordDecidesTheModeAndRecordLinksStayHttp) {
    // The form of onclick that counts as a transition: one call with quoted arguments, then
    // "return false;" and nothing after it.
    const std::string ajax = "wqAjaxTransition(event, 'a=1', 'h1'); return false;";
    const auto record = [](std::string link) { return "<Record><Field FieldId='2'>" + link + "</Field></Record>"; };
    // The address is put in as given, so the cases write it as it stands in the record's XML, with
    // its entities.
    const auto a = [](std::string href, std::string onclick, std::string text) {
        return "<a href=\"" + href + "\"" + (onclick.empty() ? "" : " onclick=\"" + onclick + "\"") + ">" + text +
               "</a>";
    };
    struct Case {
        const char* what;
        std::string records;
        bool ajax;
        std::string options;
    };
    // The first record settles the mode for the whole list. In normal mode the values are
    // addresses: script and data schemes give an empty value even with a leading space, mixed case
    // or a tab inside, while "a/b:c" stays, as its colon follows a slash and marks no scheme. In
    // Ajax mode the values are calls, and a record without a proper one gets an empty value, plain
    // links included. A record without field 2 gives no option.
    const Case cases[] = {
        {"normal mode: addresses; a later transition still gives its href",
         record(a("../12/", "", "One &amp; co")) + record(a("#", ajax, "Two")) + record("plain") +
             "<Record><Field FieldId='9'>other</Field></Record>",
         false,
         "<option value=\"../12/\">One &amp; co</option><option value=\"#\">Two</option>"
         "<option value=\"\">plain</option>"},
        {"only http and https schemes from records",
         record(a("javascript:alert(1)", "", "j")) + record(a(" JaVa\tscript:x", "", "k")) +
             record(a("https://x.example/?a=1&amp;b=&quot;", "", "h")) + record(a("data:text/html,x", "", "d")) +
             record(a("a/b:c", "", "r")),
         false,
         "<option value=\"\">j</option><option value=\"\">k</option>"
         "<option value=\"https://x.example/?a=1&amp;b=&quot;\">h</option><option value=\"\">d</option>"
         "<option value=\"a/b:c\">r</option>"},
        {"Ajax mode: the signed transition call without return false",
         record(a("#", ajax, "One")) + record(a("#", "wqAjaxTransition(event, 'b=2'); return false;", "Two")) +
             record(a("#", "alert(1); return false;", "Bad")) + record(a("http://x.example/", "", "Link")),
         true,
         "<option value=\"wqAjaxTransition(event, 'a=1', 'h1');\">One</option>"
         "<option value=\"wqAjaxTransition(event, 'b=2');\">Two</option><option value=\"\">Bad</option>"
         "<option value=\"\">Link</option>"},
        {"a transition followed by more script is no Ajax mode",
         record(a("#", "wqAjaxTransition(event, 'a'); alert(1); return false;", "One")), false,
         "<option value=\"#\">One</option>"},
        {"a quote that ends the argument early is no transition",
         record(a("#", "wqAjaxTransition(event, 'a');alert(1);x('b'); return false;", "One")), false,
         "<option value=\"#\">One</option>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererPage page;
        // The blank option's text is a setting and keeps its markup, unlike the addresses from the
        // records.
        page.services.settings[viewFeature] = {{"ShowBlankOption", "True"}, {"BlankOptionText", "<i>Choose</i>"}};
        page.view->xml = "<FormTemplateView TitleFormTemplateFieldId='2'/>";
        page.query->expanded = "<FormTemplate><Records>" + c.records + "</Records></FormTemplate>";
        const std::string html = page.renderers.DropDownView(*page.formTemplate, *page.view, *page.query, nullptr);
        const auto idEnd = html.find("DdlView\"");
        ASSERT_NE(idEnd, std::string::npos) << html;
        // The opening <select id=" is 12 characters long and "DdlView" 7, so the id reaches from
        // position 12 to idEnd + 7.
        const std::string id = html.substr(12, idEnd + 7 - 12);
        // In Ajax mode the chosen value is run as script, which is why an option there may hold
        // nothing but a checked transition call or an empty text.
        const std::string onchange =
            c.ajax ? "eval(this[this.selectedIndex].value);" : "location.href = this[this.selectedIndex].value;";
        std::string expected = "<select id=\"" + id + "\" class=\"wqDropDownViewDdl" + page.StyleOf(viewFeature) +
                               "\" onchange=\"" + onchange + "\"><option value=\"\"><i>Choose</i></option>" +
                               c.options + "</select>";
        // Only the Ajax list gets the hidden field and the check on load; both are tied to the
        // list by its id.
        if (c.ajax) {
            expected += "<input type=\"hidden\" name=\"" + id + "_Check\" id=\"" + id + "_Check\" value=\"\">";
            EXPECT_THAT(page.request->page.HeadScriptBlock(), HasSubstr("wqBwHlpr.DoElOnloadCheck('" + id + "');"));
        }
        EXPECT_EQ(html, expected);
    }
    // The blank option is asked for, but without records there is no list to put it in.
    RendererPage empty;
    empty.services.settings[viewFeature] = {{"ShowBlankOption", "True"}, {"BlankOptionText", "Choose"}};
    EXPECT_EQ(empty.renderers.DropDownView(*empty.formTemplate, *empty.view, *empty.query, nullptr), "");
}

// Shows how a record's parameters are joined to its address, and that a frame is written even when
// its address is refused or missing.
TEST_F(BuiltInViewsTest, EachRecordGetsAFrameWhoseAddressIsBuiltFromItsField) {
    struct Case {
        const char* what;
        std::string viewXml, field, parameters, src;
    };
    // With target 0 the field's text is the address; with 1 the address is taken from the link
    // inside the field.
    const std::string byText = "<FormTemplateView SrcFormTemplateFieldId='2' TargetFormTemplateFieldId='0'/>";
    const std::string byLink = "<FormTemplateView SrcFormTemplateFieldId='2' TargetFormTemplateFieldId='1'/>";
    // The last part of the path decides: "dir" has no dot and gets "/?", "page.asp" gets "?", and
    // an address that already has a query gets an ampersand. The result is encoded for the
    // attribute, so a="1" ends up as a=&quot;1&quot;.
    const Case cases[] = {
        {"a folder gets a slash and a question mark", byText, "../3/dir", "a=1", "../3/dir/?a=1"},
        {"a file name gets a question mark", byText, "../3/page.asp", "a=1", "../3/page.asp?a=1"},
        {"a folder with its slash", byText, "../3/", "a=1", "../3/?a=1"},
        {"a query string gets an ampersand", byText, "../3/?b=2", "a=\"1\"", "../3/?b=2&amp;a=&quot;1&quot;"},
        {"the field's link", byLink, "<a href=\"../5/?c=1\">five</a>", "a=1", "../5/?c=1"},
        {"a script address from a record", byText, "javascript:alert(1)//", "", ""},
        {"no source field", "<FormTemplateView/>", "../3/", "a=1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererPage page;
        page.services.settings[viewFeature] = {{"FrameBorder", "True"}};
        page.view->xml = c.viewXml;
        // The parameters are encoded to fit the XML attribute; the parser undoes this, so the
        // renderer sees them as the case gives them.
        page.query->expanded = "<FormTemplate><Records><Record ParameterString='" + std::string(Encoded(c.parameters)) +
                               "'><Field FieldId='2'>" + c.field + "</Field></Record></Records></FormTemplate>";
        // One R[...] per record: the frame goes to the grid as a record, without titles or totals.
        EXPECT_EQ(
            page.renderers.IFrameView(*page.formTemplate, *page.view, *page.query, page.instance.get(), page.param),
            "R[<iframe class=\"IFrame" + page.StyleOf(viewFeature) + "\" src=\"" + c.src +
                "\" frameborder=\"1\" scrolling=\"no\" ></iframe>]");
        EXPECT_THAT(page.calls, Contains("helper " + Id(viewFeature) + " 7 pp=1"));
    }
}

// ---------------------------------------------------------------- category

TEST_F(BuiltInViewsTest, CategoriesNestByLevelAndCloseWhenAHigherLevelChanges) {
    // Builds a record with its categories from the top level down. The total is ten times the id,
    // so category 11 has 110 and a total shown with the wrong category would be noticed.
    const auto record = [](std::vector<std::pair<long, std::string>> categories, std::string field = {}) {
        std::string xml = "<Record><Categories>";
        for (const auto& [id, text] : categories) {
            xml += "<Category Id='" + std::to_string(id) + "' Total='" + std::to_string(id * 10) + "'>" + text +
                   "</Category>";
        }
        return xml + "</Categories>" + field + "</Record>";
    };
    struct Case {
        const char* what;
        std::string records;
        bool totals;
        std::string items;
    };
    // A category equal to the one of the record before is not repeated: A, B, B gives two items.
    // Field 4, where the record has it, takes the place of the category's name. With two levels
    // the inner list is closed when the top category changes from 1 to 2, and the totals are shown
    // at the lowest level only.
    const Case cases[] = {
        {"one level: a flat list; the category field shown where the record has it",
         record({{1, "A"}}) + record({{2, "B"}}, "<Field FieldId='4'>B field</Field>") + record({{2, "B"}}), false,
         "<li>A</li><li>B field</li>"},
        {"two levels",
         record({{1, "Top &lt;1&gt;"}, {11, "a"}}) + record({{1, "Top &lt;1&gt;"}, {12, "b"}}) +
             record({{2, "Top 2"}, {21, "c"}}),
         true,
         "<li>Top &lt;1&gt;<ul><li>a&nbsp;(110)</li><li>b&nbsp;(120)</li></ul></li>"
         "<li>Top 2<ul><li>c&nbsp;(210)</li></ul></li>"},
        {"a category id 0 on the first record is not written", record({{0, "none"}}) + record({{3, "C"}}), false,
         "<li>C</li>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererPage page;
        page.services.settings[viewFeature] = {{"ShowTotals", c.totals ? "True" : "False"},
                                               {"ShowEmptyCategories", "True"}};
        page.view->xml = "<FormTemplateView CategoryFormTemplateFieldId='4'/>";
        page.query->expanded = "<FormTemplate><Records>" + c.records + "</Records></FormTemplate>";
        EXPECT_EQ(page.renderers.CategoryView(*page.formTemplate, *page.view, *page.query, nullptr),
                  "<ul class=\"Category" + page.StyleOf(viewFeature) + "\">" + c.items + "</ul>");
        // The category field has to be named before the document is fetched. ElementsAre checks
        // this order, and that the document is fetched once.
        EXPECT_THAT(page.calls, ElementsAre("category field 4", "expanded 0 "));
        // Shows that the view's ShowEmptyCategories setting was passed on to the query.
        EXPECT_TRUE(page.query->ReturnEmptyCats());
    }
    RendererPage empty;
    EXPECT_EQ(empty.renderers.CategoryView(*empty.formTemplate, *empty.view, *empty.query, nullptr), "");
}

// ---------------------------------------------------------------- redirect and delegated views

TEST_F(BuiltInViewsTest, TheRedirectViewSendsTheVisitorOnOnlyWithinTheSite) {
    // Sub-text 1 is shown when there is no record and 2 when there are too many; the embed in the
    // first shows that the text is formatted.
    WriteText(viewFeature, 1, "None <#Embed.19.1#>");
    WriteText(viewFeature, 2, "Too many");
    struct Case {
        const char* what;
        long maxRecords, records;
        std::string field, redirectType;
        std::string html, target;
        long status;
    };
    // A limit of -1 sets none, so five records still redirect, while two records with a limit of 1
    // show the text. "123/" becomes "../123/", and redirect type "1" turns the status from 302
    // into 301. For a refused address both the html and the target stay empty.
    const Case cases[] = {
        {"a relative target", 1, 1, "123/", "", "", "../123/", 302},
        {"a moved-permanently target", -1, 5, "../123/", "1", "", "../123/", 301},
        {"the request's own host", -1, 1, "http://localhost/4/", "", "", "http://localhost/4/", 302},
        {"another host is refused: nothing shown", -1, 1, "http://evil.example/", "", "", "", 0},
        {"a script address is refused", -1, 1, "javascript://x", "", "", "", 0},
        {"too many records", 1, 2, "123/", "", "Too many", "", 0},
        {"no record", -1, 0, "", "", "None Page A", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererPage page;
        page.services.settings[viewFeature] = {{"RedirectType", c.redirectType}};
        page.instance->maxRecords = c.maxRecords;
        page.query->totalRecords = c.records;
        page.view->xml = "<FormTemplateView SrcFormTemplateFieldId='2'/>";
        // The count and the document are set apart in the double, so the case without records has
        // to empty both.
        page.query->expanded = c.records == 0 ? "<FormTemplate><Records/></FormTemplate>"
                                              : "<FormTemplate><Records><Record><Field FieldId='2'>" +
                                                    std::string(Encoded(c.field)) +
                                                    "</Field></Record></Records>"
                                                    "</FormTemplate>";
        const std::string html = page.renderers.RedirectView(*page.formTemplate, *page.TemplateFeature(), *page.view,
                                                             *page.query, page.instance.get(), page.param);
        // The text is wrapped in the style of the template, not of the view, and an empty one gets
        // no wrapper.
        EXPECT_EQ(html, c.html.empty()
                            ? ""
                            : "<div class=\"basefont" + page.StyleOf(templateFeature) + "\">" + c.html + "</div>");
        EXPECT_EQ(page.request->page.RedirectTarget(), c.target);
        // A status of 0 marks the cases without a redirect, where the page's redirect type has no
        // meaning to check.
        if (c.status != 0) {
            EXPECT_EQ(page.request->page.RedirectType(), c.status);
        }
    }
    WriteText(viewFeature, 1, "");
    WriteText(viewFeature, 2, "");
}

// Checks what the three views pass on and that each formatter is shut down before the next one is
// made.
TEST_F(BuiltInViewsTest, CalendarRssAndVCardViewsHandTheirWorkToTheirFormatters) {
    // The feeds take their item text from the view's sub-text 0; the "1" in the doubles' answer
    // shows that it came with an id.
    WriteText(viewFeature, 0, "item <#Embed.19.1#>");
    RendererPage page;
    EXPECT_EQ(page.renderers.CalendarView(*page.formTemplate, *page.view, *page.query, page.instance.get()), "[month]");
    EXPECT_EQ(page.renderers.RssView(*page.formTemplate, *page.view, *page.query, 7, "p=1", 33, page.param),
              "[feed 1 item <#Embed.19.1#>]");
    EXPECT_EQ(page.renderers.VCardView(*page.formTemplate, *page.view, *page.query, 7, "p=1", 33, page.param),
              "[feed 1 item <#Embed.19.1#>]");
    const std::string feed = "feed " + Id(templateFeature) + " " + Id(viewFeature) + " 7 p=1 33";
    EXPECT_THAT(page.calls, ElementsAre("calendar " + Id(viewFeature) + " 7", "calendar shut down", feed,
                                        "feed shut down", feed, "feed shut down"));
    // Without records the feeds return before a formatter is even made, so the log stays empty.
    page.query->totalRecords = 0;
    page.calls.clear();
    EXPECT_EQ(page.renderers.RssView(*page.formTemplate, *page.view, *page.query, 7, "p=1", 33, page.param), "");
    EXPECT_EQ(page.renderers.VCardView(*page.formTemplate, *page.view, *page.query, 7, "p=1", 33, page.param), "");
    EXPECT_THAT(page.calls, IsEmpty());
    WriteText(viewFeature, 0, "");
}

} // namespace
} // namespace wq::page::test

namespace wq::page::test {
namespace {

// Each request value the renderers read, given each hostile value: it reaches the engine as it was typed (the engine
// alone escapes it for SQL), the page only encoded, the search log only as a whole number, and no id list that is
// not one.
TEST_F(BuiltInViewsTest, HostileRequestValuesReachThePageOnlyEncodedAndTheLogOnlyAsNumbers) {
    // Pairs each value as it is sent with what the page should read, so one list serves the
    // search, the criteria and the log.
    struct Hostile {
        const char* encoded; // as the request carries it
        std::string value;   // as the page reads it
    };
    // The value with a zero byte is given with its length of 3, as a string made from the literal
    // alone would end after the "a".
    const Hostile values[] = {
        {"%27", "'"},
        {"%22", "\""},
        {"%5C", "\\"},
        {"%25", "%"},
        {"_", "_"},
        {"%3C", "<"},
        {"%3C%2Fscript%3E", "</script>"},
        {"%0D", "\r"},
        {"%0A", "\n"},
        {"a%00b", std::string("a\0b", 3)},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"-5", "-5"},
        {"", ""},
    };
    const auto field = [](long q, long type, std::string dataType = {}) {
        auto f = std::make_shared<FieldDouble>();
        f->q = q;
        f->type = type;
        f->title = "T" + std::to_string(q);
        f->dataType = std::move(dataType);
        f->src = 999999;
        f->target = 999999;
        return f;
    };
    for (const Hostile& h : values) {
        SCOPED_TRACE(std::string("value ") + h.encoded);
        const std::string e = h.encoded;
        {
            // The value is also given for advanced and 14. None of the values is "1", so the
            // request stays a plain search, as the single "search" call below confirms.
            RendererPage page("searchstring=" + e + "&advanced=" + e + "&14=" + e);
            // Whatever has at least one character counts as a criterion, be it a line break or a
            // zero byte.
            EXPECT_EQ(page.renderers.ApplySearchString(*page.query, searchViewFeature), !h.value.empty());
            EXPECT_THAT(page.calls, ElementsAre("search " + h.value));
            // The words get no prompt here, as the template has no settings, so its span is empty.
            EXPECT_EQ(page.renderers.GetSearchedForHeader(*page.TemplateFeature(), h.value),
                      "<div class=\"SearchResultsHeader" + page.StyleOf(templateFeature) + "\"><span class=\"" +
                          "SearchedForPrompt" + page.StyleOf(templateFeature) + "\"></span><span class=\"" +
                          "SearchedForText" + page.StyleOf(templateFeature) + "\">" + Encoded(h.value) +
                          "</span></div>");
        }
        {
            // a value that is no id list never reaches the record lookup (this site has no form to look in)
            const bool idList = !h.value.empty() && h.value.find_first_not_of("0123456789") == std::string::npos;
            RendererPage page("", "Field_7=" + e + (idList ? "" : "&Field_11=" + e + "&Field_11_searchtype=cat"));
            page.formTemplate->fields = {field(7, DataFeedStringPrimitive),
                                         field(11, DataFeedSingleRecordLinkPrimitive)};
            const std::string text = page.renderers.GetQbeCriteriaText(*page.formTemplate);
            // Only field 7 may show a line. A "T11" in the text would mean that a value which is
            // no id list had been taken for a category.
            EXPECT_EQ(text, h.value.empty() ? ""
                                            : "<p class=\"QueryCriteria" + page.StyleOf(templateFeature) +
                                                  "\">T7:&nbsp;" + Encoded(h.value) + "<br /></p>");
        }
        {
            RendererPage page("", "SearchView55=" + e + "&SearchInstance7=" + e);
            page.instance->searchView = 55;
            page.instance->logSearchDetails = true;
            page.instance->standaloneTriggered = true;
            page.renderers.LogSearch(page.instance.get(), *page.query);
            // -5 is a whole number and keeps its sign. The 30 digits are too large for one and
            // become 0, like the empty value and the ones that are no number.
            const std::string number = h.value == "-5" ? "-5" : "0";
            EXPECT_THAT(page.calls, ElementsAre("logged ../" + Id(pageA) + "/?searchstring=&SearchView55=" + number +
                                                "&SearchInstance7=" + number + "  " + Id(pageA) + " 7 3"));
        }
    }
}

} // namespace
} // namespace wq::page::test
