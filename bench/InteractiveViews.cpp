// The interactive views in process, on canned record documents handed out by doubles of the query page and the
// features manager, with the real page object, texts and standard formatter of the page tests' root site:
// - CalendarView.GetMonthView of a six-week month (August 2015, Sunday first) holding 100 events, 20 of them
//   running over several days, against the list view (ViewFormatter_List) over the same 100 records. Goal: at most 3.
// - The sale view over 20 records against the custom view (CustomViewFormatter) over the same records and record
//   text. Goal: at most 2.
// After the runs the program prints the ratios. Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it).
#include "core/features/FeatureTypes.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "page/text/CalendarView.h"
#include "page/text/CustomViewFormatter.h"
#include "page/text/CustomViewTextFormatter.h"
#include "page/text/SaleViewFormatter.h"
#include "page/text/SaleViewTextFormatter.h"
#include "page/text/ViewFormatter_List.h"
#include "tests/page/text/QueryDoubles.h"
#include "tests/page/text/TextSiteFixture.h"

#include "bench/DatabaseBenchmark.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace wq;
using namespace wq::page;
using namespace wq::page::test;

// Make stores this same text for the sale and the custom feature, so the ratio of the two views
// compares equal record work. Change it for both or the ratio loses its meaning.
const std::string kRecordText = "<h3><#Embed.14.1#></h3><p><#Embed.14.8#> <#Embed.14.2#></p>";

// The page tests' root site with a calendar, a sale, a custom and a list view feature and a query, made once.
class RootSite : public TextSiteTest {
public:
    using TextSiteTest::Request;
    // Runs from each BoundRequest and from Page, but builds the site once: query is the last id
    // assigned, so a positive value means the five feature rows exist and later calls return at
    // once.
    static void Make() {
        if (query > 0) {
            return;
        }
        MakeSite();
        const auto add = [](long component) {
            Admin().Exec("INSERT INTO " + Db() + ".feature(componentid, featurename) VALUES(" + Id(component) +
                         ", 'F')");
            // Reads the new row's id back as the highest one, which holds as long as ids grow and
            // nothing else inserts features into this database in between.
            return std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + Db() + ".feature"));
        };
        calendar = add(2300);
        sale = add(ViewComponent);
        custom = add(3900);
        list = add(5900);
        query = add(FormTemplateComponent);
        WriteText(sale, 1, kRecordText);
        WriteText(custom, 0, kRecordText);
    }
    // Handed to RunDatabaseBenchmarks in main. The test on site makes it do nothing when no site
    // was made, for instance when a filter left out every benchmark.
    static void Drop() {
        if (site > 0) {
            TearDownTestSuite();
        }
    }
    static long Page() {
        Make();
        return pageA;
    }
    // Unlike Page, does not make the site itself, so Make has to run first, as it does in
    // BoundRequest.
    static long Site() { return site; }
    static inline long calendar = 0, sale = 0, custom = 0, list = 0, query = 0;
};

// Builds the records for n = 0 to count - 1. Days cycle through August: 100 records put four
// starts on each of days 1 to 7 and three on each later day. With events false the start stays as
// plain text without its unformatted attribute, and no finish field is written.
std::string Records(long count, bool events) {
    std::string xml = "<FormTemplate><Records>";
    for (long n = 0; n < count; ++n) {
        const long day = 1 + n % 31;
        char start[32], finish[32];
        // Hours run from 8 to 17, so a start comes before the finish at 20:00 of the same or a
        // later day. For n = 9 the result is 2015-08-10 17:03:00, the minute being 63 % 60.
        std::snprintf(start, sizeof start, "2015-08-%02ld %02ld:%02ld:00", day, 8 + n % 10, (n * 7) % 60);
        // The minimum keeps the finish a real date inside the month: n = 60 starts on day 30, and
        // 30 + 2 would give August 32.
        std::snprintf(finish, sizeof finish, "2015-08-%02ld 20:00:00", std::min(31L, day + 2));
        // Numbers count from 1, so the last of 100 records is titled "Event 100", the text the
        // calendar and list benchmarks look for at the end.
        xml += "<Record ParameterString=\"form_9.replyids=" + std::to_string(n + 1) + "\"><Field FieldId=\"1\">Event " +
               std::to_string(n + 1) + "</Field><Field FieldId=\"2\"" +
               (events ? " unformatted=\"" + std::string(start) + "\"" : "") + ">" + start + "</Field>";
        if (events && n % 5 == 0) { // every fifth runs over three days
            xml += "<Field FieldId=\"3\" unformatted=\"" + std::string(finish) + "\">" + finish + "</Field>";
        }
        xml += "<Field FieldId=\"8\">2.50</Field></Record>";
    }
    return xml + "</Records></FormTemplate>";
}

// Parses the XML once on construction and then answers whatever is asked from that document. The
// benchmarks make one per iteration, so building and parsing the records is timed on both sides of
// a ratio.
struct CannedQuery : QueryDouble {
    platform::XmlDocumentPtr document = platform::XmlDocument::Create();
    Common::MonthNames months;
    Common::DayNames days;
    explicit CannedQuery(const std::string& xml) {
        document->loadXML(xml);
        for (int m = 0; m < 12; ++m) {
            // Both rows of the table get the same made-up names, so a view finds a name whichever
            // row it reads; the day names below are filled alike.
            months[0][m] = months[1][m] = "M" + std::to_string(m + 1);
        }
        for (int d = 0; d < 7; ++d) {
            days[0][d] = days[1][d] = "D" + std::to_string(d + 1);
        }
    }
    // Gives out the one document, not a copy. Anything a view changes in it lasts until the
    // iteration ends and its query goes.
    platform::XmlDocumentPtr GetExpandedDom3(long, std::string_view) override { return document; }
    platform::XmlDocumentPtr GetExpandedSaleDom3(std::string_view, const platform::XmlDocumentPtr&,
                                                 const platform::XmlDocumentPtr&, const platform::XmlDocumentPtr&,
                                                 std::string_view, std::string_view, std::string_view, std::string_view,
                                                 std::string& script) override {
        // The script is the same single call however many records the document holds.
        script = "wqSaleViewRecord(0,1,2.5,0,'','','','','-','',0);";
        return document;
    }
    std::string GetFieldFormDataType(long) override { return "string"; }
    const Common::MonthNames& GetMonthArr() override { return months; }
    const Common::DayNames& GetDayArr() override { return days; }
};

// Answers from two maps that a benchmark fills as its view needs: roles gives the field id for a
// field type, with 0 for a type not listed, and attributes become the attributes of a document
// built anew on each call.
struct RolesView : ViewDouble {
    std::map<std::string, long> attributes;
    std::map<long, long> roles;
    long GetQueryFieldId(long fieldType) override {
        const auto found = roles.find(fieldType);
        return found != roles.end() ? found->second : 0;
    }
    platform::XmlDocumentPtr GetXmlDom() override {
        auto document = platform::XmlDocument::Create();
        auto root = document->createElement("FormTemplateView");
        for (const auto& [name, id] : attributes) {
            root->setAttribute(name, id);
        }
        document->appendChild(root);
        return document;
    }
};

// Fixed answers keep cart contents out of the sale view's figures: no quantity is in any cart and
// every feature counts as built.
struct Shop : OrderProcessorFeatures {
    long GetFormRecordQuantityInCarts(long, long) override { return 0; }
    bool IsBuilt(std::string_view) const override { return true; }
};
// Features with exactly the run's settings (any other reads as Empty, as a setting never stored does).
struct BenchFeatures : QueryFeatures {
    struct OwnSettingsFeature : Feature {
        std::map<std::string, std::string>* settings = nullptr;
        platform::Variant GetSetting(std::string_view name) override {
            // Uses find, as indexing would add an entry for each unknown name asked.
            const auto found = settings->find(std::string(name));
            return found != settings->end() ? platform::Variant(found->second) : platform::Variant();
        }
    };
    std::shared_ptr<Feature> GetFeature(long featureId) override {
        auto feature = std::make_shared<OwnSettingsFeature>();
        // Indexing adds an empty map for a feature without settings, so the pointer is never null.
        // The map belongs to the services of BoundRequest, which must outlive the feature.
        feature->settings = &services->settings[featureId];
        feature->Configure(Utility(), services->siteId, featureId);
        return feature;
    }
    Service<wq::OrderProcessorFeatures> OrderProcessorFeatures() override { return std::make_shared<Shop>(); }
};

// Both views' record columns are plain text columns.
struct PlainRecordFormatter : CustomViewTextFormatter {
    long FieldPrimitiveType(long) override { return 0; }
};
struct PlainSaleTextFormatter : SaleViewTextFormatter {
    std::shared_ptr<CustomViewTextFormatter> NewRecordFormatter() override {
        return std::make_shared<PlainRecordFormatter>();
    }
};
// Reaches PlainRecordFormatter through PlainSaleTextFormatter, while PlainCustomView makes it
// directly; both views thus end in the same record formatter.
struct PlainSaleView : SaleViewFormatter {
    std::shared_ptr<SaleViewTextFormatter> NewRecordFormatter() override {
        return std::make_shared<PlainSaleTextFormatter>();
    }
};
struct PlainCustomView : CustomViewFormatter {
    std::shared_ptr<CustomViewTextFormatter> NewRecordFormatter() override {
        return std::make_shared<PlainRecordFormatter>();
    }
};

// A request of page A whose features manager hands out the doubles.
struct BoundRequest {
    // Declared before request so that it is destroyed after it: the visit's features manager
    // points into these services.
    QueryServices services;
    Calls calls;
    std::unique_ptr<RootSite::Request> request;
    std::shared_ptr<InstanceDouble> instance = std::make_shared<InstanceDouble>();
    BoundRequest() {
        // Must come first, since the site id and the calendar's feature id read below are 0 until
        // the site is made.
        RootSite::Make();
        services.siteId = RootSite::Site();
        // The default date selects the month in which Records places its events. August 1, 2015 is
        // a Saturday, so with Sunday first the weeks begin on July 26 and August 2, 9, 16, 23 and
        // 30: six rows.
        services.settings[RootSite::calendar] = {
            {"DefaultDate", "2015-08-10"}, {"NavType", "1"}, {"ShowStartTimes", "True"}};
        // The factory keeps this, so a BoundRequest must stay where it was constructed; the
        // benchmarks hold it as a local.
        request = std::make_unique<RootSite::Request>(RootSite::Page(), "", "", [this](wq::Visit& visit) {
            visit.SetFeaturesFactory([this] {
                auto features = std::make_shared<BenchFeatures>();
                features->services = &services;
                return features;
            });
        });
        instance->instanceId = 3;
        // Stops here with the error reports if the visit has ended, before anything is timed. The
        // page's visit is tested for null before it is asked.
        if (request->visit->IsShutDown() || !request->page.Visit() || request->page.Visit()->IsShutDown()) {
            throw std::runtime_error("the request's visit ended: " + wq::test::SiteDatabaseFixture::ErrorReports());
        }
    }
    WqClass& Page() { return request->page; }
};

// Looks at the output of the last iteration, outside the timing. Callers pass text from the last
// record, so a view cut short fails too; the message carries at most 300 characters of what was
// rendered.
void FailUnless(benchmark::State& state, const std::string& html, const std::string& part) {
    if (html.find(part) == std::string::npos) {
        state.SkipWithError(("the view was not rendered: " + html.substr(0, 300)).c_str());
    }
}

void BM_CalendarMonth(benchmark::State& state) {
    BoundRequest bound;
    RolesView view;
    view.featureId = RootSite::calendar;
    // The numbers are the field ids Records writes: 1 the title, 2 the start, 3 the finish that
    // every fifth record has.
    view.attributes = {
        {"EventNameFormTemplateFieldId", 1}, {"StartDateFormTemplateFieldId", 2}, {"FinishDateFormTemplateFieldId", 3}};
    std::string html;
    for (auto _ : state) {
        CannedQuery query(Records(100, true)); // the engine's document is made per output, as the list's is
        query.calls = &bound.calls;
        CalendarView calendar;
        calendar.Configure(bound.Page(), view, query, bound.instance.get());
        html = calendar.GetMonthView();
        calendar.ShutDown();
        benchmark::DoNotOptimize(html);
    }
    FailUnless(state, html, "Event 100");
}

void BM_ListView(benchmark::State& state) {
    BoundRequest bound;
    RolesView view;
    view.featureId = RootSite::list;
    view.viewType = FormTemplateListView;
    // The list finds its title field through GetQueryFieldId, where the calendar's ids are given
    // as attributes of the view's document.
    view.roles = {{FormTemplateViewTitleField, 1}};
    const auto feature = bound.request->visit->Features()->GetFeature(RootSite::list);
    std::string html;
    for (auto _ : state) {
        // The same 100 records as the calendar's, finish fields included, so both sides parse
        // equal input.
        CannedQuery query(Records(100, true));
        query.calls = &bound.calls;
        TemplateDouble formTemplate;
        EmbedParam param("pp=1");
        ViewFormatter_List list;
        list.Configure(bound.Page(), formTemplate, view, query, bound.instance.get(), "pp=1", *feature, param);
        html = list.GetHtml();
        list.ShutDown();
        benchmark::DoNotOptimize(html);
    }
    FailUnless(state, html, "Event 100");
}

// A view formatter over one page of 20 canned records, made, configured, rendered and shut down each iteration.
template <class Formatter>
void RunViewOverRecords(benchmark::State& state, long featureId, long viewType, std::map<std::string, long> attributes,
                        const std::string& expected) {
    BoundRequest bound;
    RolesView view;
    view.featureId = featureId;
    view.viewType = viewType;
    view.attributes = std::move(attributes);
    // Fetched once outside the loop and shared by all iterations; the formatter, query and
    // template are made afresh in each.
    const auto feature = bound.request->visit->Features()->GetFeature(RootSite::query);
    std::string html;
    for (auto _ : state) {
        CannedQuery query(Records(20, false));
        query.calls = &bound.calls;
        TemplateDouble formTemplate;
        EmbedParam param("pp=1");
        Formatter formatter;
        formatter.Configure(bound.Page(), formTemplate, bound.instance.get(), *feature, query, &view);
        html = formatter.GetViewHtml(param);
        formatter.ShutDown();
        benchmark::DoNotOptimize(html);
    }
    FailUnless(state, html, expected);
}

void BM_SaleView(benchmark::State& state) {
    // Field 8 is the one that Records fills with 2.50.
    RunViewOverRecords<PlainSaleView>(state, RootSite::sale, FormTemplateSaleView, {{"PriceFormTemplateFieldId", 8}},
                                      "svf3r20");
}

void BM_CustomView(benchmark::State& state) {
    RunViewOverRecords<PlainCustomView>(state, RootSite::custom, FormTemplateCustomView, {}, "Event 20");
}

BENCHMARK(BM_CalendarMonth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaleView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CustomView)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The names must match the functions registered above, measured one first and its yardstick
    // second; the last number is the goal for their ratio.
    wq::bench::RatioReporter reporter({{"calendar month / list view", "BM_CalendarMonth", "BM_ListView", 3},
                                       {"sale view / custom view", "BM_SaleView", "BM_CustomView", 2}});
    return wq::bench::RunDatabaseBenchmarks(argc, argv, RootSite::Drop, &reporter);
}
