// The list view, the view output helper, the custom view, the currency field embed and the pager's text, each on
// canned record documents through doubles of the query page and the view, with the real page object, texts and
// standard formatter of the root site.

#include "tests/page/text/QueryDoubles.h"
#include "tests/page/text/TextSiteFixture.h"

#include "core/common/Utilities.h"
#include "core/templates/FormTemplateView.h"
#include "page/text/CurrencyQueryFieldEmbed.h"
#include "page/text/CustomViewFormatter.h"
#include "page/text/CustomViewTextFormatter.h"
#include "page/text/PagerTextFormatter.h"
#include "page/text/ViewFormatterHelper.h"
#include "page/text/ViewFormatter_List.h"
#include "platform/regexp/RegExp.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using wq::test::ErrorNumberOf;

// A query page whose record document is canned; it says which text and unformatted fields it was asked for.
struct CannedQuery : QueryDouble {
    // With no xml given, the canned document has an empty Records element, so a test has to set
    // its own records before anything is shown.
    std::string xml = "<FormTemplate><Records/></FormTemplate>";
    // One entry per call, in call order, written as "textId [fields]", for example "0 [6]". Its
    // size therefore also tells how often the query ran.
    std::vector<std::string> asked;
    platform::XmlDocumentPtr GetExpandedDom3(long textId, std::string_view unformattedFieldIds) override {
        asked.push_back(std::to_string(textId) + " [" + std::string(unformattedFieldIds) + "]");
        // Parsed afresh on each call, so changes the caller makes to one document cannot leak into
        // the next. A parse failure is only reported and the document is still returned, which is
        // why the message carries the xml.
        auto document = platform::XmlDocument::Create();
        EXPECT_TRUE(document->loadXML(xml)) << xml;
        return document;
    }
};

// A view with its roles and page-information fields given by the test.
struct RolesView : ViewDouble {
    std::map<long, long> roles;
    std::map<std::string, long> pageInfo;
    // A role the test did not give reads as field id 0, not as an error. The list view passes that
    // 0 on when there is no weight role, which is why some tests expect the query to be asked for
    // "0 [0]".
    long GetQueryFieldId(long fieldType) override {
        const auto found = roles.find(fieldType);
        return found != roles.end() ? found->second : 0;
    }
    // Only the root element with the pageInfo attributes is built. An attribute missing from the
    // map is missing from the element too, so code reading it meets an absent attribute and not a
    // zero.
    platform::XmlDocumentPtr GetXmlDom() override {
        auto document = platform::XmlDocument::Create();
        auto root = document->createElement("FormTemplateView");
        for (const auto& [name, id] : pageInfo) {
            root->setAttribute(name, id);
        }
        document->appendChild(root);
        return document;
    }
};

// The records are joined as raw markup without escaping, so each one must already be well-formed
// XML. An empty vector gives a Records element without children.
std::string Records(const std::vector<std::string>& records) {
    std::string xml = "<FormTemplate><Records>";
    for (const std::string& record : records) {
        xml += record;
    }
    return xml + "</Records></FormTemplate>";
}

// A record with a title (field 5) and, unless empty, a weight (field 6) delivered unformatted.
std::string Titled(const std::string& title, const std::string& weight = {}) {
    // The title goes in as markup, so a caller can pass "B &amp; co" or a whole link element, and
    // has to escape plain text itself.
    std::string xml = "<Record><Field FieldId=\"5\">" + title + "</Field>";
    // Without a weight the field is left out altogether. The record then lacks field 6, which is a
    // different case from having a field 6 whose value cannot be read as a number.
    if (!weight.empty()) {
        xml += "<Field FieldId=\"6\" unformatted=\"" + weight + "\">" + weight + "</Field>";
    }
    return xml + "</Record>";
}

// The features manager of the doubles whose features have exactly the settings the test gives (any other reads as
// Empty, as a setting never stored does).
struct ViewFeatures : QueryFeatures {
    struct OwnSettingsFeature : Feature {
        // Points into the settings map of the page's services and owns nothing, so the services
        // must outlive the feature. Changes made to the map later are seen through features handed
        // out before.
        std::map<std::string, std::string>* settings = nullptr;
        platform::Variant GetSetting(std::string_view name) override {
            if (settings) {
                const auto found = settings->find(std::string(name));
                if (found != settings->end()) {
                    // A setting stored as "" comes back as an empty string, while a missing one
                    // comes back as Empty. The tests use both, for example MaxFontSize set to ""
                    // against no size settings at all.
                    return platform::Variant(found->second);
                }
            }
            return {};
        }
    };
    std::shared_ptr<Feature> GetFeature(long featureId) override {
        auto feature = std::make_shared<OwnSettingsFeature>();
        // Indexing creates an empty map for a feature that has no settings yet, so the pointer set
        // here is not null and a lookup simply finds nothing.
        feature->settings = &services->settings[featureId];
        feature->Configure(Utility(), services->siteId, featureId);
        return feature;
    }
};

class RecordViewsTest : public TextSiteTest {
protected:
    // Static and inherited, so the list, custom view and pager test classes share one set of ids.
    // The ids are kept from test to test within a suite.
    static inline long viewFeature = 0, templateFeature = 0, pagerFeature = 0;

    void SetUp() override {
        TextSiteTest::SetUp();
        // The view feature's id stands for all three: they are added together in the first test of
        // a suite and reused by the later ones. A feature added outside this block would be
        // created again for each test.
        if (viewFeature == 0) {
            viewFeature = AddBareFeature(1100);
            templateFeature = AddBareFeature(FormTemplateComponent);
            pagerFeature = AddBareFeature(PagerComponent);
        }
    }
    static void TearDownTestSuite() {
        // Zeroing this one id makes the next suite that inherits SetUp add all three features
        // again. The other two need no reset because they are overwritten in the same block.
        viewFeature = 0;
        TextSiteTest::TearDownTestSuite();
    }

    // A web request of page A whose features manager hands out the doubles and the settings of the test.
    struct ViewPage {
        // Declared before the request on purpose: members are destroyed in reverse order, so the
        // request and the features it holds go first, while the services and calls they point to
        // still exist.
        QueryServices services;
        Calls calls;
        std::shared_ptr<CannedQuery> query = std::make_shared<CannedQuery>();
        std::shared_ptr<InstanceDouble> instance = std::make_shared<InstanceDouble>();
        std::shared_ptr<RolesView> view = std::make_shared<RolesView>();
        std::unique_ptr<Request> request;

        // The lambdas keep the address of this object, so a ViewPage must stay where it was
        // constructed. The view feature's id is copied in below, so SetUp has to have run first.
        explicit ViewPage(const std::string& queryString = {}) {
            services.siteId = site;
            request = std::make_unique<Request>(pageA, queryString, "", [this](wq::Visit& visit) {
                visit.SetFeaturesFactory([this] {
                    // Each manager made here points to the same services. Settings are looked up
                    // when a feature is fetched or read, which lets a test fill services.settings
                    // after the page has been constructed.
                    auto features = std::make_shared<ViewFeatures>();
                    features->services = &services;
                    return features;
                });
            });
            query->calls = &calls;
            view->featureId = viewFeature;
            view->viewType = FormTemplateListView;
            // Field 5 is the title that Titled() writes. The weight role is left out here, so a
            // test that wants weighted titles has to add it.
            view->roles = {{FormTemplateViewTitleField, 5}};
        }
        WqClass& Page() { return request->page; }
        std::shared_ptr<Feature> GetFeature(long id) { return request->visit->Features()->GetFeature(id); }
        // Style sheet ids are assigned at run time, so expected class names such as "basefont"
        // plus the id are built from this value and not written as constants.
        std::string StyleOf(long id) { return std::to_string(GetFeature(id)->StyleSheetId()); }

        // Runs the view through its whole cycle: configure, take the HTML, shut down. The HTML is
        // copied into a local first, so the result does not depend on the formatter after
        // ShutDown.
        std::string List(EmbedParam& param) {
            TemplateDouble formTemplate;
            const auto feature = GetFeature(viewFeature);
            ViewFormatter_List list;
            list.Configure(Page(), formTemplate, *view, *query, instance.get(), "pp=1", *feature, param);
            std::string html = list.GetHtml();
            list.ShutDown();
            return html;
        }
        std::string List() {
            EmbedParam param("pp=1");
            return List(param);
        }
    };
};

// ---- the list view

TEST_F(RecordViewsTest, TheListViewSizesItsTitlesByWeight) {
    struct Case {
        std::string name;
        std::vector<std::string> records;
        std::map<std::string, std::string> settings;
        // One entry per record, "" included, because the expected output is built by walking this
        // vector. At most three, the number of titles in the array used below.
        std::vector<std::string> sizes; // per title, "" for none
    };
    // The expected sizes fit a linear scale, cut to whole points, with odd results raised to the
    // next even number. Weights 1, 2, 3 over 7 to 30 give 7, 18.5 and 30, so 8, 18 and 30. Weights
    // 0, 1.3, 10 over 7 to 17 give 7, 8.3 and 17, so 8, 8 and 18, which is above the maximum set.
    // The weight "x1" beside 2 and 4 takes the size of 2; read as 0 it would stretch the range and
    // make 2 larger.
    const Case cases[] = {
        {"weights 1 to 3 over 7 to 30 points",
         {Titled("A", "1"), Titled("B", "2"), Titled("C", "3")},
         {},
         {"8", "18", "30"}},
        {"even and odd whole parts",
         {Titled("A", "0"), Titled("B", "1.3"), Titled("C", "10")},
         {{"MinFontSize", "7"}, {"MaxFontSize", "17"}},
         {"8", "8", "18"}},
        {"one weight for all", {Titled("A", "4"), Titled("B", "4")}, {}, {"", ""}},
        {"a record without its weight switches the weights off",
         {Titled("A", "1"), Titled("B"), Titled("C", "3")},
         {},
         {"", "", ""}},
        {"an empty or non-numeric weight counts as the smallest",
         {Titled("A", "2"), Titled("B", "x1"), Titled("C", "4")},
         {},
         {"8", "8", "30"}},
        {"sizes that are no numbers fall back to 7 and 30",
         {Titled("A", "1"), Titled("B", "3")},
         {{"MinFontSize", "small"}, {"MaxFontSize", ""}},
         {"8", "30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPage page;
        // Giving the view a weight role is what turns sizing on. It also makes the list request
        // field 6 unformatted, so that the weight arrives as a plain number and not as display
        // text.
        page.view->roles[FormTemplateViewWeightField] = 6;
        page.services.settings[viewFeature] = c.settings;
        page.query->xml = Records(c.records);
        const std::string html = page.List();
        const std::string style = page.StyleOf(viewFeature);
        std::string expected = "<div class=\"basefont" + style + "\">";
        const char* titles[] = {"A", "B", "C"};
        // No divider is set in these cases, so the titles follow each other directly. A title
        // without a size has no span at all, not a span with a default size.
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            expected += c.sizes[i].empty()
                            ? std::string(titles[i])
                            : "<span style=\"font-size: " + c.sizes[i] + "pt;\">" + titles[i] + "</span>";
        }
        EXPECT_EQ(html, expected + "</div>");
        // A single entry also shows that finding the smallest and largest weight takes no second
        // run of the query.
        EXPECT_THAT(page.query->asked, ElementsAre("0 [6]"));
    }
}

TEST_F(RecordViewsTest, TheListViewPutsTheDividerBetweenItemsAndPrefixAndSuffixAround) {
    ViewPage page;
    page.services.settings[viewFeature] = {{"Divider", " | "}, {"Prefix", "<b>Tags:</b>"}, {"Suffix", "."}};
    // The second record lacks field 5 and the third has an empty title. Both must drop out
    // together with their divider, so five records leave three titles and two dividers, with no
    // divider doubled or left over at either end.
    page.query->xml = Records({Titled("A"), "<Record><Field FieldId=\"7\">no title</Field></Record>", Titled(""),
                               Titled("B &amp; co"), Titled("<a href=\"/x?id=3\">C</a>")});
    const std::string s = page.StyleOf(viewFeature);
    const std::string divider = "<span class=\"Divider" + s + "\"> | </span>";
    // Titles, prefix and divider keep their markup: the entity in "B &amp; co" stays encoded once,
    // and the link and the bold prefix come out as elements.
    EXPECT_EQ(page.List(), "<div class=\"basefont" + s + "\"><span class=\"Prefix" + s + "\"><b>Tags:</b></span>A" +
                               divider + "B &amp; co" + divider + "<a href=\"/x?id=3\">C</a><span class=\"Suffix" + s +
                               "\">.</span></div>");
    // With no weight role the view's lookup gives 0, and that 0 is passed on as the unformatted
    // field.
    EXPECT_THAT(page.query->asked, ElementsAre("0 [0]"));
}

// A title's line feeds become "<br />" where the title stands, wherever it stands in the list; the divider's own
// stay as the owner wrote them.
TEST_F(RecordViewsTest, OnlyATitlesLineFeedsBecomeBreaks) {
    ViewPage page;
    page.services.settings[viewFeature] = {{"Divider", "\n|"}};
    // B stands after a divider and D ends the list, so a replacement run over the joined output
    // would also change the divider's own line feed. D's trailing feed is not trimmed and becomes
    // a break as well.
    page.query->xml = Records({Titled("A"), Titled("B\nb"), Titled("C"), Titled("D\n")});
    const std::string s = page.StyleOf(viewFeature);
    const std::string divider = "<span class=\"Divider" + s + "\">\n|</span>";
    EXPECT_EQ(page.List(),
              "<div class=\"basefont" + s + "\">A" + divider + "B<br />b" + divider + "C" + divider + "D<br /></div>");
}

TEST_F(RecordViewsTest, TheListViewWithoutTitlesShowsNothing) {
    struct Case {
        std::string name;
        long total;
        std::string xml;
    };
    // The first case holds a titled record but a count of 0, so the count alone must be enough to
    // stop the output. The third has a record but no field 5, so a count and a record are not
    // enough either.
    const Case cases[] = {
        {"no records counted", 0, Records({Titled("A")})},
        {"no record elements", 3, Records({})},
        {"no record with a title", 3, Records({"<Record><Field FieldId=\"9\">x</Field></Record>"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPage page;
        // Prefix and suffix are set so that the empty result means something: neither they nor the
        // wrapping div may appear around an empty list.
        page.services.settings[viewFeature] = {{"Prefix", "P"}, {"Suffix", "S"}};
        page.query->totalRecords = c.total;
        page.query->xml = c.xml;
        EXPECT_EQ(page.List(), "");
    }
}

TEST_F(RecordViewsTest, AListViewPlacedOnAPageRendersThroughTheDispatch) {
    ViewPage page;
    page.services.settings[viewFeature] = {{"Divider", ", "}};
    page.query->xml = Records({Titled("One"), Titled("Two")});
    const std::string s = page.StyleOf(viewFeature);
    // the standard formatter's own list view, called as the dispatch calls it
    struct Dispatch : StandardTextFormatter {
        using StandardTextFormatter::ListView;
    } formatter;
    // ListView relies on the page given here, and ShutDown at the end closes the cycle, the same
    // order as for the other formatters in these tests.
    formatter.Configure(page.Page());
    TemplateDouble formTemplate;
    EmbedParam param;
    const auto feature = page.GetFeature(viewFeature);
    // The instance is null and the parent string empty, as neither is needed for a plain list. The
    // divider can only come from the settings of the feature passed in.
    EXPECT_EQ(formatter.ListView(formTemplate, *page.view, *page.query, nullptr, "", *feature, param),
              "<div class=\"basefont" + s + "\">One<span class=\"Divider" + s + "\">, </span>Two</div>");
    formatter.ShutDown();
}

// ---- the view output helper

TEST_F(RecordViewsTest, MarkedRecordLinksTakeTheParentParametersEncoded) {
    struct Case {
        std::string name, params, html, expected;
    };
    // Starts with a space so it can be appended directly after another attribute. The expected
    // strings contain it too: the marker is read but left in the link.
    const std::string mark = " AppendParentTemplateParameters=\"true\"";
    // The parameters go right after the "?", followed by "&", so "page.wq?x=1" with "pp=1" becomes
    // "page.wq?pp=1&x=1". Without a "?" one is added, before any fragment. The joiner is written
    // even when the parent string is empty. Quotes, angle brackets, spaces and control characters
    // are encoded, while "&", "=", "/" and "$" stay. "$1" and "$&" matter because a regular
    // expression replacement would otherwise take them as group references.
    const Case cases[] = {
        {"a link without the marker stays", "pp=1", "<a href=\"page.wq?x=1\">r</a>", "<a href=\"page.wq?x=1\">r</a>"},
        {"a query string follows the parameters", "pp=1", "<a href=\"page.wq?x=1\"" + mark + ">r</a>",
         "<a href=\"page.wq?pp=1&x=1\"" + mark + ">r</a>"},
        {"no query string", "pp=1", "<a class=\"c\" href=\"page.wq\"" + mark + ">r</a>",
         "<a class=\"c\" href=\"page.wq?pp=1&\"" + mark + ">r</a>"},
        {"an empty parent string", "", "<a href=\"page.wq?x=1\"" + mark + ">r</a>",
         "<a href=\"page.wq?&x=1\"" + mark + ">r</a>"},
        {"a fragment stays last", "pp=1", "<a href=\"page.wq#top\"" + mark + ">r</a>",
         "<a href=\"page.wq?pp=1&#top\"" + mark + ">r</a>"},
        {"the marker in any case, two links", "a=1",
         "<A HREF=\"p?x\" appendparenttemplateparameters=\"TRUE\">1</A><a href=\"q\"" + mark + ">2</a>",
         "<A HREF=\"p?a=1&x\" appendparenttemplateparameters=\"TRUE\">1</A><a href=\"q?a=1&\"" + mark + ">2</a>"},
        {"hostile parameters are percent-encoded", "a=\"><script>x</script>&b='1 2'\r\n\x01",
         "<a href=\"p\"" + mark + ">r</a>",
         "<a href=\"p?a=%22%3E%3Cscript%3Ex%3C/script%3E&b=%271%202%27%0D%0A%01&\"" + mark + ">r</a>"},
        {"a dollar sign stands for itself", "a=$1&b=$&", "<a href=\"p\"" + mark + ">r</a>",
         "<a href=\"p?a=$1&b=$&&\"" + mark + ">r</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function is static and gets all it needs as arguments, so no page and no Configure
        // call are involved.
        EXPECT_EQ(ViewFormatterHelper::AppendParentParams(c.html, c.params), c.expected);
    }
}

TEST_F(RecordViewsTest, TheGridTakesTheInstanceLayoutAndTheSurroundsRowDivider) {
    struct Case {
        std::string name;
        bool withInstance;
        long surroundType;
        std::string showRowDivider;
        bool divider;
    };
    // When an instance is given, its surround type and surround decide. The third case shows that
    // the surround id set on the helper does not step in for an instance of another type. That id
    // counts only when there is no instance, as in the last case, where the type 0 stored in the
    // unused double has no effect.
    const Case cases[] = {
        {"an instance's pager feature with a divider", true, 1, "True", true},
        {"a divider setting that is not True", true, 1, "False", false},
        {"an instance of another surround type", true, 0, "True", false},
        {"no instance: the helper's surround", false, 0, "True", true},
    };
    // Text 1 of the pager feature is the markup placed between rows. It is written once and is
    // visible to each page made in the loop.
    const long textId = WriteText(pagerFeature, 1, "<hr class=\"d\" />");
    // Stops here if the text was not stored. Otherwise the cases expecting no divider would pass
    // without having tested anything.
    ASSERT_GT(textId, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPage page;
        page.services.settings[pagerFeature] = {{"ShowRowDivider", c.showRowDivider}};
        page.instance->surroundType = c.surroundType;
        // Set to the pager feature in each case, so between the instance cases only the surround
        // type and the setting differ.
        page.instance->surround = pagerFeature;
        EmbedParam param("pp=1");
        ViewFormatterHelper helper;
        helper.Configure(page.Page(), nullptr, c.withInstance ? page.instance.get() : nullptr, param);
        helper.SurroundId(pagerFeature);
        // Two records are added because the divider belongs between rows, and one row would leave
        // no such place.
        helper.AddRecordHtml("R1");
        helper.AddRecordHtml("R2");
        const std::string html = helper.GetHtml();
        EXPECT_THAT(html, HasSubstr("R1"));
        EXPECT_THAT(html, HasSubstr("R2"));
        const std::string divider =
            "<div class=\"RowDivider" + page.StyleOf(pagerFeature) + "\"><hr class=\"d\" /></div>";
        // Only the presence of the divider is compared, since the layout markup around the records
        // is not the subject here.
        EXPECT_EQ(html.find(divider) != std::string::npos, c.divider) << html;
        // GetHtml hands over the collected records and leaves the helper without any, so calling
        // it twice cannot output a record twice.
        EXPECT_EQ(helper.GetHtml(), "") << "a second call without records";
        helper.ShutDown();
    }
}

TEST_F(RecordViewsTest, OneRecordOfAWebPageGivesThePageItsTitleAndMetaData) {
    // The title is encoded in the XML but expected as "Title <1>", so the page receives the
    // decoded text and not the markup.
    const std::string one =
        "<Record><Field FieldId=\"1\">Title &lt;1&gt;</Field><Field FieldId=\"2\">k1, k2</Field>"
        "<Field FieldId=\"3\">About it</Field><Field FieldId=\"4\">http://localhost/r/1</Field></Record>";
    struct Case {
        std::string name, xml;
        bool withView, applied;
    };
    // The two-record case repeats the same record, so equal values do not help: it is the number
    // of records that stops the page from being changed.
    const Case cases[] = {
        {"one record", Records({one}), true, true},
        {"two records", Records({one, one}), true, false},
        {"no view", Records({one}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPage page;
        // Each attribute names the query field that feeds one page property. Without a view there
        // is no such mapping, which is why the third case changes nothing even though its record
        // is complete.
        page.view->pageInfo = {{"PageWildcardFormTemplateFieldId", 1},
                               {"MetaKeywordFormTemplateFieldId", 2},
                               {"MetaDescFormTemplateFieldId", 3},
                               {"CanonicalQueryFieldId", 4}};
        EmbedParam param;
        ViewFormatterHelper helper;
        helper.Configure(page.Page(), c.withView ? page.view.get() : nullptr, nullptr, param);
        auto document = platform::XmlDocument::Create();
        ASSERT_TRUE(document->loadXML(c.xml));
        helper.ApplySingleRecordPageInfo(*document);
        // The helper is shut down before the page is read, so the values must have been stored on
        // the page itself.
        helper.ShutDown();
        WqClass& p = page.Page();
        // Each case has a new page, so "" means the property was never set and is not a leftover
        // of an earlier case.
        EXPECT_EQ(p.TitlePageWildcard(), c.applied ? "Title <1>" : "");
        EXPECT_EQ(p.MetaKeywords(), c.applied ? "k1, k2" : "");
        EXPECT_EQ(p.MetaDescription(), c.applied ? "About it" : "");
        EXPECT_EQ(p.CanonicalUrl(), c.applied ? "http://localhost/r/1" : "");
    }
}

// ---- the currency field embed

TEST_F(RecordViewsTest, APercentageChangesTheAmountByWholeCentsCutDown) {
    struct Case {
        std::string amount, percentage, expected;
    };
    // The changed amount as a whole is cut to cents, not the change. 19.99 plus 12.5 percent is
    // 22.48875 and gives 22.48; 19.99 less 10 percent is 17.991 and gives 17.99, whereas cutting
    // the change to 1.99 first would give 18.00. In the same way 0.01 less half is 0.005 and gives
    // 0.00. A percentage that is no number leaves the amount as it is.
    const Case cases[] = {
        {"19.99", "12.5", "22.48"}, {"19.99", "-10", "17.99"}, {"19.99", "0", "19.99"},    {"10", "33.333", "13.33"},
        {"-5", "10", "-5.50"},      {"0.01", "-50", "0.00"},   {"100", "0.001", "100.00"}, {"19.99", "x", "19.99"},
    };
    ViewPage page;
    const auto utilities = page.request->visit->Utilities();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount + " " + c.percentage);
        // Compared as text after a round trip through the currency type, so the two decimals are
        // checked too, as in "-5.50".
        EXPECT_EQ(utilities->GetUsCurrStr(
                      CurrencyQueryFieldEmbed::AddPercentage(utilities->GetCurrFromUsStr(c.amount), c.percentage)),
                  c.expected);
    }
    // Here the amount is the large part: 900 trillion plus 1000 percent would be 9,900 trillion.
    // The call must raise error 6 and not return a wrapped amount.
    EXPECT_EQ(ErrorNumberOf([&] {
                  CurrencyQueryFieldEmbed::AddPercentage(platform::Currency::FromWhole(900000000000000LL), "1000");
              }),
              6);
    // Here the percentage is the large part: applied to an amount of only 1 it would still give
    // more than 12 quadrillion, so the same error is due.
    EXPECT_EQ(ErrorNumberOf([&] {
                  CurrencyQueryFieldEmbed::AddPercentage(platform::Currency::FromWhole(1), "1234567890123456789");
              }),
              6);
}

// The embed with the column's display format stood in: "$" and the invariant amount.
struct DollarEmbed : CurrencyQueryFieldEmbed {
    // The field id is added to the output so the test sees which column's format was requested.
    // The "$" shows that this path was taken and the record's own display text was not.
    std::string FormatAmount(long queryFieldId, std::string_view amount) override {
        return "$" + std::string(amount) + "/" + std::to_string(queryFieldId);
    }
};

TEST_F(RecordViewsTest, TheCurrencyEmbedShowsTheChangedAmountAsTheColumnFormatsIt) {
    struct Case {
        std::string name, options, field, expected;
    };
    // The display text has a pound sign and the unformatted value has none, so the result tells
    // which of the two was used.
    const std::string plain = "<Field FieldId=\"8\" unformatted=\"19.99\">&#163;19.99</Field>";
    // The options are a line break flag, a dot and a percentage, with "p" as decimal point because
    // the dot is taken: "1.12p5" is a break and 12.5 percent, so 19.99 becomes 22.48. Without a
    // usable percentage the display text stays, pound sign included. A lone link keeps its element
    // and only its text changes, 20 plus 10 percent giving 22.00. A record without the field gives
    // nothing, not even the requested break.
    const Case cases[] = {
        {"line break and percentage", "1.12p5", plain, "$22.48/8<br />"},
        {"a lowering percentage", "0.-10", plain, "$17.99/8"},
        {"a line break only", "1", plain, "\u00a319.99<br />"},
        {"no options", "", plain, "\u00a319.99"},
        {"a percentage that is no number", "0.abc", plain, "\u00a319.99"},
        {"a single link keeps its attributes", "0.10",
         "<Field FieldId=\"8\" unformatted=\"20\"><a href=\"/p?id=1&amp;x=2\">20.00</a></Field>",
         "<a href=\"/p?id=1&amp;x=2\">$22.00/8</a>"},
        {"more than a link: the text replaces the children", "0.10",
         "<Field FieldId=\"8\" unformatted=\"20\"><b>20</b> each</Field>", "$22.00/8"},
        {"no unformatted amount: the standard output", "1.10", "<Field FieldId=\"8\">20.00</Field>", "20.00<br />"},
        {"a record without the field", "1.10", "<Field FieldId=\"9\" unformatted=\"1\">1</Field>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPage page;
        auto document = platform::XmlDocument::Create();
        ASSERT_TRUE(document->loadXML("<Record>" + c.field + "</Record>"));
        // The slash belongs to the options and is left out with them, so the "no options" case
        // tests the bare tag.
        const std::string tag = "<#Embed.14.8" + (c.options.empty() ? "" : "/" + c.options) + "#>";
        const platform::MatchCollection matches = page.request->Facade().GetEmbedTags(tag);
        // Must stop the test on failure, since the first match is dereferenced below.
        ASSERT_EQ(matches.Count(), 1);
        DollarEmbed embed;
        embed.Configure(page.Page(), *page.query, *matches.begin());
        // The embed is configured once with its tag and then given a record; GetHtml speaks of the
        // record given last before it.
        embed.Record(document->documentElement());
        EXPECT_EQ(embed.GetHtml(), c.expected);
    }
}

// ---- the custom view

// The record formatter with the column types given by the test (query field id to primitive type).
struct TypedRecordFormatter : CustomViewTextFormatter {
    std::map<long, long> types;
    long FieldPrimitiveType(long queryFieldId) override {
        const auto found = types.find(queryFieldId);
        // -1 stands for a column of no known type. Field 9 in the tests below takes this way, as
        // the default types name only fields 1, 2 and 8.
        return found != types.end() ? found->second : -1;
    }
    // Echoes the field id and the options, so the test can see that a field of type 4 was sent to
    // the currency path with its options unchanged. The amount itself is covered by the embed's
    // own test.
    std::string CurrencyFieldHtml(const platform::Match& match) override {
        return "[currency " + match.SubMatchText(1) + " " + match.SubMatchText(2) + "]";
    }
    // Tag 98 shows the parameter strings the record's text is formatted with.
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override {
        // The first submatch is the tag's leading number. Any other tag goes on to the real
        // formatter, so the rest of the text is expanded as usual.
        if (match.SubMatchText(0) == "98") {
            return "pp:" + paramObj.ParentParamStr() + "/" + paramObj.GetParamStr(ParamStrTypeParent, 3);
        }
        return CustomViewTextFormatter::ExpandTag(textId, match, paramObj);
    }
};
struct TypedCustomView : CustomViewFormatter {
    std::map<long, long> types;
    // The view gets its record formatter through this hook. The types are copied at that moment,
    // so they must be set on the view before its HTML is requested.
    std::shared_ptr<CustomViewTextFormatter> NewRecordFormatter() override {
        auto formatter = std::make_shared<TypedRecordFormatter>();
        formatter->types = types;
        return formatter;
    }
};

class CustomViewTest : public RecordViewsTest {
protected:
    struct CustomPage : ViewPage {
        using ViewPage::ViewPage;
        // Fields 1 and 2 have type 0 and are shown as plain fields, while field 8 has type 4 and
        // is treated as currency. A test can change the map before calling Render.
        std::map<long, long> types = {{1, 0}, {2, 0}, {8, 4}};
        // Handing over the view or a null pointer is the whole difference between the two modes:
        // with a view, its feature supplies the texts and style, without one the template's
        // feature does. The feature argument is the template's in both modes.
        std::string Render(bool viewMode, bool withInstance = true) {
            TemplateDouble formTemplate;
            formTemplate.featureId = templateFeature;
            const auto feature = GetFeature(templateFeature);
            view->viewType = FormTemplateCustomView;
            TypedCustomView custom;
            custom.types = types;
            custom.Configure(Page(), formTemplate, withInstance ? instance.get() : nullptr, *feature, *query,
                             viewMode ? view.get() : nullptr);
            // This is the parameter string of the view as a whole. The records carry their own in
            // ParameterString, and the tests below tell the two apart.
            EmbedParam param("pp=1");
            std::string html = custom.GetViewHtml(param);
            custom.ShutDown();
            return html;
        }
        bool StyleSheetAdded(long featureId) {
            return Page().GetFileLinksHtml().find("/" + StyleOf(featureId) + "/") != std::string::npos ||
                   Page().GetFileLinksHtml().find("=" + StyleOf(featureId)) != std::string::npos;
        }
    };
    // The arguments are placed unescaped, the parameters inside an attribute, so a caller has to
    // write "&" as an entity. Field 8 is the same in each record, and field 2 is present but empty
    // unless a value is given.
    static std::string Record(const std::string& params, const std::string& title, const std::string& other = {}) {
        return "<Record ParameterString=\"" + params + "\" InstParamStr3=\"i3\"><Field FieldId=\"1\">" + title +
               "</Field><Field FieldId=\"2\">" + other + "</Field><Field FieldId=\"8\" unformatted=\"2\">2.00</Field>" +
               "</Record>";
    }
};

TEST_F(CustomViewTest, EachRecordIsFormattedWithItsOwnParametersInDocumentOrder) {
    // view mode: the view feature's record text 0; template mode: the template feature's text 1
    WriteText(viewFeature, 0,
              "[<#Embed.14.1#>|<#Embed.14.2/1#>|<#Embed.15.2/has&#35; #>|<#Embed.24.2/none#>|<#Embed.14.9#>|"
              "<#Embed.14.8/1.5#>|<#Embed.19.99#><#Embed.98.0#>]");
    // The braces set this text apart from the square brackets of the view's text, so the output
    // shows which of the two was used.
    WriteText(templateFeature, 1, "{<#Embed.14.1#>}");
    for (const bool viewMode : {true, false}) {
        SCOPED_TRACE(viewMode ? "view mode" : "template mode");
        CustomPage page;
        page.query->xml = Records({Record("r=1", "First", "x"), Record("r=2", "Second")});
        const std::string html = page.Render(viewMode);
        // The class differs in both parts: the prefix is "basefont" or "basefontcustom", and the
        // number is the style sheet of the feature that supplied the text.
        const std::string cssClass =
            viewMode ? "basefont" + page.StyleOf(viewFeature) : "basefontcustom" + page.StyleOf(templateFeature);
        EXPECT_THAT(html, ::testing::StartsWith("<div class=\"" + cssClass + "\">"));
        if (viewMode) {
            // "r=1/i3" shows that the record's text was formatted with the parameter strings from
            // its own attributes; the view's "pp=1" does not appear there.
            EXPECT_THAT(html, HasSubstr("[First|x<br />|has# |||[currency 8 1.5]|pp:r=1/i3]"));
            EXPECT_THAT(html, HasSubstr("[Second|||none||[currency 8 1.5]|pp:r=2/i3]"));
            EXPECT_LT(html.find("First"), html.find("Second"));
        } else {
            EXPECT_THAT(html, HasSubstr("{First}"));
            EXPECT_THAT(html, HasSubstr("{Second}"));
        }
        // Stops the test if the count is wrong, because the entry is read by index next. Two
        // records must not lead to two runs.
        ASSERT_EQ(page.query->asked.size(), 1u) << "the query runs once";
        // The custom view passes the id of its record text, where the list view passes 0. It names
        // no unformatted fields, so the list in brackets is empty.
        EXPECT_NE(page.query->asked[0], "0 []");
        EXPECT_THAT(page.query->asked[0], ::testing::EndsWith(" []"));
    }
}

TEST_F(CustomViewTest, MarkedRecordLinksTakeTheViewsParameterString) {
    // The field tag stands inside the link, so it has to be expanded for each record and the
    // parent parameters put in front: "d.wq?id=1" becomes "d.wq?pp=1&id=1". The records have
    // "id=1" as their own parameters, and those must not be the ones added.
    WriteText(viewFeature, 0, "<a href=\"d.wq?id=<#Embed.14.1#>\" AppendParentTemplateParameters=\"true\">more</a>");
    CustomPage page;
    page.query->xml = Records({Record("id=1", "1"), Record("id=2", "2")});
    const std::string html = page.Render(true);
    EXPECT_THAT(html, HasSubstr("href=\"d.wq?pp=1&id=1\""));
    EXPECT_THAT(html, HasSubstr("href=\"d.wq?pp=1&id=2\""));
}

TEST_F(CustomViewTest, RecordLimitsAndEmptyPagesShowTheirTexts) {
    // The text numbers depend on the mode. With a view, 0 is the record, 1 is shown for no records
    // and 2 for too many. With the template alone, 1 is the record and 3 is shown for no records.
    WriteText(viewFeature, 0, "rec");
    WriteText(viewFeature, 1, "no records here");
    WriteText(viewFeature, 2, "too many");
    WriteText(templateFeature, 1, "trec");
    WriteText(templateFeature, 3, "nothing found");
    struct Case {
        std::string name;
        bool viewMode, withInstance;
        long maxRecords, total;
        bool records;
        std::string expected; // "" for no output at all
    };
    // A limit of -1 means none, whereas 0 is a real limit that 3 records exceed. Equal to the
    // total is still allowed. Going over the limit in template mode gives no output at all, not an
    // empty wrapper. The last case keeps the 0 in the double but passes no instance, so the limit
    // does not apply.
    const Case cases[] = {
        {"view mode without records", true, true, -1, 0, false, "no records here"},
        {"template mode without records", false, true, -1, 0, false, "nothing found"},
        {"no limit", true, true, -1, 3, true, "rec"},
        {"a limit of 0 with records", true, true, 0, 3, true, "too many"},
        {"a limit equal to the total", true, true, 3, 3, true, "rec"},
        {"a limit below the total in template mode", false, true, 2, 3, true, ""},
        {"no instance, no limit", true, false, 0, 3, true, "rec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomPage page;
        page.instance->maxRecords = c.maxRecords;
        page.query->totalRecords = c.total;
        // One record element is enough even where the total is 3, because the limit is compared
        // with the query's count and not with the elements delivered.
        page.query->xml = c.records ? Records({Record("", "A")}) : Records({});
        const std::string html = page.Render(c.viewMode, c.withInstance);
        if (c.expected.empty()) {
            EXPECT_EQ(html, "");
        } else {
            const std::string cssClass =
                c.viewMode ? "basefont" + page.StyleOf(viewFeature) : "basefontcustom" + page.StyleOf(templateFeature);
            EXPECT_THAT(html, ::testing::StartsWith("<div class=\"" + cssClass + "\">"));
            EXPECT_THAT(html, HasSubstr(c.expected));
            EXPECT_THAT(html, ::testing::EndsWith("</div>"));
        }
    }
}

TEST_F(CustomViewTest, AnEmptyNoRecordsTextGivesNoWrapperAndNoStyleSheet) {
    // Stored, but empty. The view must treat this as nothing to show and not wrap an empty string
    // in its div.
    WriteText(viewFeature, 1, "");
    CustomPage page;
    page.query->totalRecords = 0;
    // Taken before rendering, as the page may already have links of its own. Equality afterwards
    // shows that the view added none.
    const std::string before = page.Page().GetFileLinksHtml();
    EXPECT_EQ(page.Render(true), "");
    EXPECT_EQ(page.Page().GetFileLinksHtml(), before);
}

// The pager tags of a record text, on a page of the page data, with the query feature's settings.
TEST_F(CustomViewTest, PagerTagsLinkToTheStartPointOfTheTargetPage) {
    struct Case {
        std::string name;
        long page, pages;
        std::string startFinishType, startPage;
        std::string previous, next; // the start point linked, "S"/"F" for the start or finish setting, "" none
    };
    // With 20 records a page, page 1 of 5 has start 0 and total 100: previous wraps to 80, the
    // start of the last page, and next is 20. Page 5 starts at 80, so previous is 60 and next
    // wraps to 0. On a single page both lead to 0. Type "0" puts the start page before page 1, and
    // type "2" the finish page after the last one.
    const Case cases[] = {
        {"page 1 of 5, wrapping", 1, 5, "1", "", "80", "20"},
        {"page 1 of 5, start page", 1, 5, "0", "/start", "S", "20"},
        {"page 1 of 5, no start page", 1, 5, "", "", "", "20"},
        {"page 5 of 5, wrapping", 5, 5, "1", "", "60", "0"},
        {"page 5 of 5, finish page", 5, 5, "2", "", "60", "F"},
        {"a single page, wrapping", 1, 1, "1", "", "0", "0"},
        {"page 2", 2, 5, "0", "", "0", "40"},
    };
    WriteText(viewFeature, 0, "<#Embed.9.0#>|<#Embed.9.1#>|<#Embed.9.2#>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start point stands between two other parameters and has the value 99, which fits no
        // case. It must be taken out, leaving its neighbours joined, and must not influence the
        // links.
        CustomPage page("x=%3C1%3E&startpointt" + Id(templateFeature) + "i0=99&y=2");
        page.services.settings[templateFeature] = {{"StartFinishType", c.startFinishType},
                                                   {"PreviousImage", "prev.gif"},
                                                   {"NextImage", "next.gif"},
                                                   {"StartPage", c.startPage},
                                                   {"StartImage", "start.gif"},
                                                   {"FinishPage", "/finish"},
                                                   {"FinishImage", "finish.gif"}};
        // The current page comes from these figures of start and total, not from the request, so
        // they have to be set before rendering.
        page.query->pageData->Configure(20, (c.page - 1) * 20, c.pages * 20);
        page.query->xml = Records({Record("", "A")});
        const std::string html = page.Render(true);
        // The other parameters keep their order and their percent-encoding, are joined with an
        // encoded ampersand, and the start point moves to the end so the number can simply be
        // appended.
        const std::string base =
            "../" + Id(pageA) + "/?x=%3C1%3E&amp;y=2&amp;startpointt" + Id(templateFeature) + "i0=";
        const auto link = [&](const std::string& target, const std::string& image) -> std::string {
            // An empty target means no link and no image either, so only the separator of the text
            // remains in that place.
            if (target.empty()) {
                return "";
            }
            const std::string href = target == "S" ? "/start" : target == "F" ? "/finish" : base + target;
            return "<a href=\"" + href + "\"><img border=\"0\" src=\"" + image + "\" /></a>";
        };
        // Ends with a separator because the third tag, 9.2, gives nothing here.
        const std::string expected = link(c.previous, c.previous == "S" ? "start.gif" : "prev.gif") + "|" +
                                     link(c.next, c.next == "F" ? "finish.gif" : "next.gif") + "|";
        // The ">" and "<" are those of the surrounding div, so the pager output must fill it
        // completely, with nothing extra at either end.
        EXPECT_THAT(html, HasSubstr(">" + expected + "<")) << html;
    }
}

TEST_F(CustomViewTest, ThePageLinkWithoutOtherParametersHasNoJoiner) {
    WriteText(viewFeature, 0, "<#Embed.9.1#>");
    // The only parameter is the pager's own start point. Once it is taken out nothing is left, so
    // the link must go straight from "?" to the new one without an ampersand.
    CustomPage page("startpointt" + Id(templateFeature) + "i0=0");
    page.services.settings[templateFeature] = {{"NextImage", "n.gif"}};
    // Three pages of ten, standing on the first, so the next page starts at 10.
    page.query->pageData->Configure(10, 0, 30);
    page.query->xml = Records({Record("", "A")});
    EXPECT_THAT(page.Render(true),
                HasSubstr("<a href=\"../" + Id(pageA) + "/?startpointt" + Id(templateFeature) + "i0=10\">"));
}

TEST_F(CustomViewTest, HostileRequestValuesReachThePageLinkOnlyEncoded) {
    WriteText(viewFeature, 0, "<#Embed.9.1#>");
    for (const std::string& value : wq::test::HostileValues()) {
        SCOPED_TRACE(value);
        std::string encoded;
        for (const char c : value) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // Encodes each byte, so the value passes through the query string unchanged. The cast
            // keeps the index from going negative for bytes above 127, where char may be signed;
            // the mask does the same for the low half.
            encoded += std::string("%") + kHex[static_cast<unsigned char>(c) >> 4] + kHex[c & 0x0F];
        }
        // The value is used in three places: as a parameter's value, as a parameter's name and as
        // the pager's own start point. The first two are carried over into the link, the third is
        // replaced by 10.
        CustomPage page("v=" + encoded + "&" + encoded + "=1&startpointt" + Id(templateFeature) + "i0=" + encoded);
        page.services.settings[templateFeature] = {{"NextImage", "n.gif"}};
        page.query->pageData->Configure(10, 0, 30);
        page.query->xml = Records({Record("", "A")});
        const std::string html = page.Render(true);
        const auto start = html.find("<a href=\"");
        ASSERT_NE(start, std::string::npos) << html;
        const auto end = html.find('"', start + 9);
        // Nine is the length of the opening up to and including its quote, so this is the text
        // between the two quotes.
        const std::string href = html.substr(start + 9, end - start - 9);
        // A double quote is not in the list because the text was cut at the first one. The next
        // check covers it: a raw quote would end the link early, before the start point. The zero
        // byte is appended separately because a string literal passed as a C string would end at
        // it.
        EXPECT_EQ(href.find_first_of(std::string("'<>\r\n\\") + '\0'), std::string::npos) << href;
        EXPECT_THAT(href, ::testing::EndsWith("startpointt" + Id(templateFeature) + "i0=10")) << href;
        EXPECT_EQ(html.substr(end, 2), "\">");
    }
}

// ---- the pager's text

class PagerTextTest : public RecordViewsTest {
protected:
    struct PagerPage : ViewPage {
        // The text is handed over directly with text id 0, so these tests need no stored text. The
        // link address is already encoded for HTML and ends in "sp=", so a start point can be
        // added straight to it.
        std::string Format(const std::string& text, long pageSize, long start, long total,
                           std::map<std::string, std::string> settings = {}) {
            // Replaces all earlier settings of the pager feature and must come before the feature
            // is fetched below. A second call on the same page therefore starts without the
            // settings of the first.
            services.settings[pagerFeature] = std::move(settings);
            PageData data;
            data.Configure(pageSize, start, total);
            PagerTextFormatter pager;
            pager.Configure(Page(), GetFeature(pagerFeature), data, "<p>records</p>", "/p?a=1&amp;sp=");
            EmbedParam param;
            std::string html = pager.FormatText(0, text, param);
            pager.ShutDown();
            return html;
        }
        // Only what lies inside the base-font block.
        std::string Inner(const std::string& text, long pageSize, long start, long total,
                          std::map<std::string, std::string> settings = {}) {
            const std::string html = Format(text, pageSize, start, total, std::move(settings));
            const std::string open = "<div class=\"basefont" + StyleOf(pagerFeature) + "\">";
            EXPECT_THAT(html, ::testing::StartsWith(open));
            EXPECT_THAT(html, ::testing::EndsWith("</div>"));
            // Six is the length of the closing "</div>". The expectations above do not stop the
            // test, so the length is checked first: the unsigned subtraction would wrap round on a
            // shorter string. In that case the whole output is returned and shows up in the
            // comparison.
            return html.size() >= open.size() + 6 ? html.substr(open.size(), html.size() - open.size() - 6) : html;
        }
    };
};

TEST_F(PagerTextTest, FiguresContentAndOtherTags) {
    PagerPage page;
    // With 20 a page, start 40 and total 95, the records shown are 41 to 60, the page is 40 / 20 +
    // 1 = 3, and the 95 records need 5 pages, the last one partly filled. The records' HTML
    // appears once, and the tags that produce no output leave no trace in the text.
    const std::string html = page.Inner("<#Embed.43.0#>-<#Embed.43.1#> of <#Embed.43.2#>, page <#Embed.43.3#>/"
                                        "<#Embed.43.4#><#Embed.43.10#><#Embed.43.11#><#Embed.43.99#>"
                                        "<#Embed.19.99#><span class=\"xwqStyleCacheId\">s</span>",
                                        20, 40, 95);
    EXPECT_EQ(html, "41-60 of 95, page 3/5<p>records</p><span class=\"x" + page.StyleOf(pagerFeature) + "\">s</span>");
    EXPECT_THAT(page.Page().GetFileLinksHtml(), HasSubstr(page.StyleOf(pagerFeature)));
}

TEST_F(PagerTextTest, PageNumberLinksShowTheWindowAroundTheCurrentPage) {
    const std::string url = "/p?a=1&amp;sp=";
    // A page's start point is the number of records before it: page 4 links to 60.
    const auto a = [&](long n) {
        return "<a href=\"" + url + std::to_string((n - 1) * 20) + "\">" + std::to_string(n) + "</a>";
    };
    struct Case {
        std::string name;
        // Counted in pages, both of them. They are multiplied by 20 below, so the last page is
        // always full.
        long page, total;
        std::map<std::string, std::string> settings;
        std::string expected;
    };
    // Page 3 with range 1 shows 2 to 4, with dots towards page 1 and the last page. In the second
    // case the window already reaches page 4, so no last link follows, yet page 1 keeps its dots
    // although page 2 is next to it. No range setting means nine each side, so page 11 shows 2 to
    // 20. The huge range would overflow a 32-bit sum with the page number, and must simply end at
    // pages 1 and 3.
    const Case cases[] = {
        {"page 3 of 10, range 1, first and last",
         3,
         10,
         {{"PageNoRange", "1"}, {"ShowFirstLastLinks", "True"}},
         a(1) + "..." + a(2) + "&nbsp;3&nbsp;" + a(4) + "..." + a(10)},
        {"the window starting at page 2",
         3,
         4,
         {{"PageNoRange", "1"}, {"ShowFirstLastLinks", "True"}},
         a(1) + "..." + a(2) + "&nbsp;3&nbsp;" + a(4)},
        {"range 0", 2, 3, {{"PageNoRange", "0"}}, "2"},
        {"a negative range counts as 0", 2, 3, {{"PageNoRange", "-4"}}, "2"},
        {"an empty range shows nine each side",
         11,
         30,
         {},
         a(2) + "&nbsp;" + a(3) + "&nbsp;" + a(4) + "&nbsp;" + a(5) + "&nbsp;" + a(6) + "&nbsp;" + a(7) + "&nbsp;" +
             a(8) + "&nbsp;" + a(9) + "&nbsp;" + a(10) + "&nbsp;11&nbsp;" + a(12) + "&nbsp;" + a(13) + "&nbsp;" +
             a(14) + "&nbsp;" + a(15) + "&nbsp;" + a(16) + "&nbsp;" + a(17) + "&nbsp;" + a(18) + "&nbsp;" + a(19) +
             "&nbsp;" + a(20)},
        {"a huge range covers every page", 2, 3, {{"PageNoRange", "2147483647"}}, a(1) + "&nbsp;2&nbsp;" + a(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagerPage page;
        const std::string s = page.StyleOf(pagerFeature);
        EXPECT_EQ(page.Inner("<#Embed.43.5#>", 20, (c.page - 1) * 20, c.total * 20, c.settings),
                  "<span class=\"PageNoLinks" + s + "\">" + c.expected + "</span>");
    }
    PagerPage empty;
    // With no records at all there are no page numbers, but the span itself is still written.
    EXPECT_EQ(empty.Inner("<#Embed.43.5#>", 20, 0, 0),
              "<span class=\"PageNoLinks" + empty.StyleOf(pagerFeature) + "\"></span>");
}

TEST_F(PagerTextTest, PreviousAndNextLinksByStartFinishType) {
    // Previous text has markup and next text a bare ampersand. Both are shown as they are in the
    // text links but must be encoded in the alt and title of the images.
    const std::map<std::string, std::string> common = {{"PreviousText", "<i>Prev</i>"}, {"NextText", "Next & on"},
                                                       {"PreviousImage", "p.gif"},      {"NextImage", "n.gif"},
                                                       {"PreviousImageOff", "p0.gif"},  {"NextImageOff", "n0.gif"},
                                                       {"StartText", "Start"},          {"StartImage", "s.gif"},
                                                       {"FinishText", "End"},           {"FinishImage", "f.gif"}};
    struct Case {
        std::string name;
        long page, pages;
        std::map<std::string, std::string> settings;
        std::string expected;
    };
    // The tags are not in numeric order: both previous links come first, image then text, followed
    // by both next links in the same way. The expected strings follow this order.
    const std::string text = "<#Embed.43.6#>|<#Embed.43.8#>|<#Embed.43.7#>|<#Embed.43.9#>";
    const std::string url = "/p?a=1&amp;sp=";
    const auto span = [](const std::string& s, const std::string& inner) {
        return "<span class=\"PreviousNextLink" + s + "\">" + inner + "</span>";
    };
    // Made only to read the style sheet id that the table of cases needs; the pages in the loop
    // give the same id.
    PagerPage probe;
    const std::string s = probe.StyleOf(pagerFeature);
    // An inactive link keeps its text in the span but loses the anchor, and shows the "off" image,
    // or none if that is empty. A start page brings its own image and text. Hiding removes image,
    // text and span together, leaving "||" at the end on page 3 of 3. An empty next text drops the
    // text link with its span, while the image stays with empty alt and title.
    const Case cases[] = {
        {"page 1 wraps to the last page, the last page to page 1",
         1,
         1,
         {{"StartFinishType", "1"}},
         "<a href=\"" + url +
             "0\"><img style=\"border: none;\" src=\"p.gif\" alt=\"&lt;i&gt;Prev&lt;/i&gt;\" "
             "title=\"&lt;i&gt;Prev&lt;/i&gt;\" /></a>|" +
             span(s, "<a href=\"" + url + "0\"><i>Prev</i></a>") + "|<a href=\"" + url +
             "0\"><img style=\"border: none;\" src=\"n.gif\" alt=\"Next &amp; on\" "
             "title=\"Next &amp; on\" /></a>|" +
             span(s, "<a href=\"" + url + "0\">Next & on</a>")},
        {"page 1 of 3 inactive, page 3 of 3 with a start link",
         1,
         3,
         {},
         "<img style=\"border: none;\" src=\"p0.gif\" alt=\"&lt;i&gt;Prev&lt;/i&gt;\" "
         "title=\"&lt;i&gt;Prev&lt;/i&gt;\" />|" +
             span(s, "<i>Prev</i>") + "|<a href=\"" + url +
             "20\"><img style=\"border: none;\" src=\"n.gif\" alt=\"Next &amp; on\" title=\"Next &amp; on\" /></a>|" +
             span(s, "<a href=\"" + url + "20\">Next & on</a>")},
        {"start type 0 with a start page",
         1,
         3,
         {{"StartFinishType", "0"}, {"StartPage", "/home"}},
         "<a href=\"/home\"><img style=\"border: none;\" src=\"s.gif\" alt=\"Start\" title=\"Start\" /></a>|" +
             span(s, "<a href=\"/home\">Start</a>") + "|<a href=\"" + url +
             "20\"><img style=\"border: none;\" src=\"n.gif\" alt=\"Next &amp; on\" title=\"Next &amp; on\" /></a>|" +
             span(s, "<a href=\"" + url + "20\">Next & on</a>")},
        {"start type 0 without a start page, hidden",
         3,
         3,
         {{"StartFinishType", "0"}, {"HideDeadPreviousNextLinks", "True"}},
         "<a href=\"" + url +
             "20\"><img style=\"border: none;\" src=\"p.gif\" alt=\"&lt;i&gt;Prev&lt;/i&gt;\" "
             "title=\"&lt;i&gt;Prev&lt;/i&gt;\" /></a>|" +
             span(s, "<a href=\"" + url + "20\"><i>Prev</i></a>") + "||"},
        {"no inactive image",
         1,
         3,
         {{"PreviousImageOff", ""}, {"NextText", ""}},
         "|" + span(s, "<i>Prev</i>") + "|<a href=\"" + url +
             "20\"><img style=\"border: none;\" src=\"n.gif\" alt=\"\" title=\"\" /></a>|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagerPage page;
        std::map<std::string, std::string> settings = common;
        for (const auto& [k, v] : c.settings) {
            // A case overrides the common settings key by key. A value of "" replaces the common
            // one, which is how a case takes away an image or a text.
            settings[k] = v;
        }
        EXPECT_EQ(page.Inner(text, 20, (c.page - 1) * 20, c.pages * 20, settings), c.expected);
    }
}

} // namespace
} // namespace wq::page::test
