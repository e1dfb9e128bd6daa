// The query tests' root site (QueryFixtureTest) with the targets of record-link inputs, made once per suite through
// the managers a user's pages go through:
// - "Tags": 12 records "Tag 01" ... "Tag 12";
// - "Countries" (North, South), "Regions" (East and West in the North, Coast and Hills in the South, link Country)
//   and "Towns": 300 records "Town 001" ... "Town 300", town n in region n mod 4 (link Region);
// - "Items": 65 records "Item 01" ... and "Boxes": exactly 30 records "Box 01" ..., each with a record-id field, and
//   a query over each (value field on the record id, text field Name sorted ascending);
// - "Visits": formlink Tag (to Tags, 20 options at most), formlink Town (to Towns, 20 at most, behind the levels
//   Country (2) and Region (1) through wqForm.SetFormLinkFilter), formlink Pick (to the items query) and formlink
//   Box (to the boxes query), 100 options at most each; formlink Solo (to "Solo", one record "Only one",
//   auto-complete and auto-hide), formlink Nowhere (neither target form nor target query) and formlink Self (to
//   Visits itself, linking the record itself and completed from page parameters when empty); formlink Place (to
//   Towns behind the same two levels, one option at most, so every level searches); formlink Auto (to Towns behind
//   the same levels, auto-complete), with "Country 3" holding the one region "Region 4" of the towns "Hamlet 1" and
//   "Hamlet 2"; formlink Chosen (to the items query, completed from page parameters when empty and then hidden).
// Request is a web request of the products page (the query string and a posted form when given) whose page object
// renders the inputs.
#pragma once

#include "tests/page/PageDoubles.h"
#include "tests/support/QueryFixture.h"

#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/visit/Visit.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace wq::page::test {

class RecordLinkFixtureTest : public wq::test::QueryFixtureTest {
protected:
    static void SetUpTestSuite() {
        QueryFixtureTest::SetUpTestSuite();
        if (!setUpFailure.empty()) {
            return;
        }
        try {
            MakeLinkTargets();
        } catch (const std::exception& e) {
            setUpFailure = std::string("the record-link targets were not made: ") + e.what();
        }
    }
    static void TearDownTestSuite() {
        tags = countries = regions = towns = items = boxes = visits = solo = 0;
        tagRecords.clear();
        countryRecords.clear();
        regionRecords.clear();
        townRecords.clear();
        hamletRecords.clear();
        itemRecords.clear();
        boxRecords.clear();
        QueryFixtureTest::TearDownTestSuite();
    }
    void SetUp() override {
        QueryFixtureTest::SetUp();
        ASSERT_GT(visitBox, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
    }

    struct Request {
        std::shared_ptr<ConsumerDouble> consumer = std::make_shared<ConsumerDouble>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
        WqClass page;
        // begin: bind the page object now (for calls outside a page run); Render runs the whole page instead.
        explicit Request(const std::string& query = {}, const std::string& form = {}, bool begin = true) {
            auto& request = consumer->context->Request();
            request.SetServerVariable("HTTP_HOST", "localhost");
            request.SetServerVariable("SERVER_NAME", "localhost");
            request.SetServerVariable("SERVER_PORT", "8080");
            request.SetServerVariable("LOCAL_ADDR", "127.0.0.1");
            request.SetServerVariable("REQUEST_METHOD", form.empty() ? "GET" : "POST");
            request.SetQueryString(query);
            if (!form.empty()) {
                request.PostForm(form);
            }
            consumer->url = "/" + N(QueryFixtureTest::page) + "/default.wq";
            consumer->fullUrl = "http://localhost:8080" + consumer->url;
            visit->OnStartPage(consumer->context);
            visit->SetFeaturesFactory([] { return std::make_shared<wq::test::InstanceFeatures>(); });
            visit->Configure2(site, QueryFixtureTest::page);
            consumer->visit = visit;
            if (begin) {
                page.Begin(consumer, nullptr, WqPageConsumerWebPage);
            }
        }
        // Runs the page (WQMain) with `make` giving the body, as the page's own record form does; its html and the
        // whole document through *document.
        std::string Render(const std::function<std::string()>& make, std::string* document = nullptr) {
            std::string html;
            consumer->body = [&] {
                html = make();
                return html;
            };
            const std::string whole = page.WQMain(consumer, nullptr, WqPageConsumerWebPage);
            if (document) {
                *document = whole;
            }
            return html;
        }
        ~Request() {
            page.ShutDown();
            if (!visit->IsShutDown()) {
                visit->ShutDown();
            }
        }
        TextFormatter& Formatter() { return page.TextFormatterObject(); }
        std::shared_ptr<wqFormField> Field(long id) { return visit->Features()->Forms()->GetField2(id); }
    };

    static std::string Numbered(const char* prefix, int n, int width) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s %0*d", prefix, width, n);
        return buffer;
    }
    static std::string V(long form, long record) { return N(form) + "_" + N(record); }

    static inline long tags = 0, tagName = 0;
    static inline long countries = 0, countryName = 0, regions = 0, regionName = 0, regionCountry = 0;
    static inline long towns = 0, townName = 0, townRegion = 0;
    static inline long items = 0, itemName = 0, itemId = 0, itemsQuery = 0, itemsValue = 0, itemsText = 0;
    static inline long boxes = 0, boxName = 0, boxId = 0, boxesQuery = 0, boxesValue = 0, boxesText = 0;
    static inline long visits = 0, visitTag = 0, visitTown = 0, visitPick = 0, visitBox = 0;
    static inline long solo = 0, soloName = 0, soloRecord = 0, visitSolo = 0, visitNowhere = 0, visitSelf = 0,
                       visitPlace = 0, visitAuto = 0, visitChosen = 0;
    static inline std::vector<long> hamletRecords;
    static inline std::vector<long> tagRecords, countryRecords, regionRecords, townRecords, itemRecords, boxRecords;

private:
    static void Need(bool made, const std::string& what) {
        if (!made) {
            throw std::runtime_error(what + " was not made: " + wq::test::SiteDatabaseFixture::ErrorReports());
        }
    }
    static long NamedForm(wq::Visit& visit, const char* name, long& nameField) {
        const long form = InsertForm(visit, name);
        nameField = form > 0 ? AddField(visit, form, "text", "Name") : 0;
        Need(nameField > 0, name);
        UseAsNavigationField(visit, form, nameField);
        return form;
    }
    static void Records(wq::Visit& visit, long form, long nameField, const char* prefix, int count, int width,
                        std::vector<long>& ids) {
        for (int n = 1; n <= count; ++n) {
            ids.push_back(AddRecord(visit, form, {{nameField, Numbered(prefix, n, width)}}));
            Need(ids.back() > 0, Numbered(prefix, n, width));
        }
    }
    // A query over the form: value field on its record-id field, text field on its name, sorted by the name.
    static long ListQuery(wq::Visit& visit, const char* name, long form, long idField, long nameField, long& value,
                          long& text) {
        long group = 0, table = 0;
        const long query = AddQuery(visit, name, form, &group, &table);
        Need(query > 0, name);
        value = AddQueryField(visit, query, group, table, idField, "Id", 1);
        text =
            AddQueryField(visit, query, group, table, nameField, "Name", 2, [](QueryMasterField& f) { f.Sort("ASC"); });
        Need(value > 0 && text > 0, std::string(name) + " fields");
        return query;
    }
    static long LinkField(wq::Visit& visit, const char* prompt, long targetForm, long maxOptions, long targetQuery = 0,
                          long valueField = 0, long textField = 0) {
        return AddField(visit, visits, "formlink", prompt, [&](wqFormField& f) {
            if (targetForm > 0) {
                f.SetTargetFormFeatureId(targetForm);
            }
            f.TargetQueryFeatureId(targetQuery);
            f.TargetQueryValueFieldId(valueField);
            f.TargetQueryTextFieldId(textField);
            f.MaxOptions(maxOptions);
            f.BlankOptionText("(none)");
        });
    }

    static void MakeLinkTargets() {
        auto visit = QueryVisit();
        tags = NamedForm(*visit, "Tags", tagName);
        Records(*visit, tags, tagName, "Tag", 12, 2, tagRecords);

        countries = NamedForm(*visit, "Countries", countryName);
        Records(*visit, countries, countryName, "Country", 2, 1, countryRecords);
        regions = NamedForm(*visit, "Regions", regionName);
        regionCountry = AddField(*visit, regions, "formlink", "Country",
                                 [](wqFormField& f) { f.SetTargetFormFeatureId(countries); });
        Need(regionCountry > 0, "the regions' country");
        for (int n = 0; n < 4; ++n) {
            regionRecords.push_back(AddRecord(*visit, regions,
                                              {{regionName, Numbered("Region", n, 1)},
                                               {regionCountry, N(countryRecords[static_cast<std::size_t>(n / 2)])}}));
            Need(regionRecords.back() > 0, "a region");
        }
        towns = NamedForm(*visit, "Towns", townName);
        townRegion =
            AddField(*visit, towns, "formlink", "Region", [](wqFormField& f) { f.SetTargetFormFeatureId(regions); });
        Need(townRegion > 0, "the towns' region");
        for (int n = 1; n <= 300; ++n) {
            townRecords.push_back(AddRecord(
                *visit, towns,
                {{townName, Numbered("Town", n, 3)}, {townRegion, N(regionRecords[static_cast<std::size_t>(n % 4)])}}));
            Need(townRecords.back() > 0, "a town");
        }

        items = NamedForm(*visit, "Items", itemName);
        itemId = AddField(*visit, items, "recordid", "Id");
        Records(*visit, items, itemName, "Item", 65, 2, itemRecords);
        itemsQuery = ListQuery(*visit, "Items query", items, itemId, itemName, itemsValue, itemsText);
        boxes = NamedForm(*visit, "Boxes", boxName);
        boxId = AddField(*visit, boxes, "recordid", "Id");
        Records(*visit, boxes, boxName, "Box", 30, 2, boxRecords);
        boxesQuery = ListQuery(*visit, "Boxes query", boxes, boxId, boxName, boxesValue, boxesText);

        visits = InsertForm(*visit, "Visits");
        visitTag = LinkField(*visit, "Tag", tags, 20);
        visitTown = LinkField(*visit, "Town", towns, 20);
        Need(visitTown > 0, "the visits' fields");
        auto form = Forms(*visit)->GetForm(visits);
        Need(form->SetFormLinkFilter(visitTown, 0, townRegion, "Region", "any region") &&
                 form->SetFormLinkFilter(visitTown, 1, regionCountry, "Country", "any country"),
             "the town's filter levels");
        visitPick = LinkField(*visit, "Pick", 0, 100, itemsQuery, itemsValue, itemsText);
        visitBox = LinkField(*visit, "Box", 0, 100, boxesQuery, boxesValue, boxesText);
        Need(visitBox > 0 && !visit->IsShutDown(), "the visits' query links");
        solo = NamedForm(*visit, "Solo", soloName);
        soloRecord = AddRecord(*visit, solo, {{soloName, "Only one"}});
        visitSolo = AddField(*visit, visits, "formlink", "Solo", [](wqFormField& f) {
            f.SetTargetFormFeatureId(solo);
            f.MaxOptions(20);
            f.SetOption(1, true);
            f.SetOption(2, true);
        });
        visitNowhere = AddField(*visit, visits, "formlink", "Nowhere", [](wqFormField& f) { f.MaxOptions(20); });
        Need(visitNowhere > 0 && soloRecord > 0 && !visit->IsShutDown(), "the solo link");
        visitSelf = AddField(*visit, visits, "formlink", "Self", [](wqFormField& f) {
            f.SetTargetFormFeatureId(visits);
            f.MaxOptions(20);
            f.SetOption(64, true);
            f.PageParamCompletion(1);
        });
        Need(visitSelf > 0 && !visit->IsShutDown(), "the self link");
        visitPlace = LinkField(*visit, "Place", towns, 1);
        Need(visitPlace > 0 && form->SetFormLinkFilter(visitPlace, 0, townRegion, "Region", "any region") &&
                 form->SetFormLinkFilter(visitPlace, 1, regionCountry, "Country", "any country"),
             "the place's filter levels");
        countryRecords.push_back(AddRecord(*visit, countries, {{countryName, "Country 3"}}));
        regionRecords.push_back(
            AddRecord(*visit, regions, {{regionName, "Region 4"}, {regionCountry, N(countryRecords.back())}}));
        for (const char* hamlet : {"Hamlet 1", "Hamlet 2"}) {
            hamletRecords.push_back(
                AddRecord(*visit, towns, {{townName, hamlet}, {townRegion, N(regionRecords.back())}}));
        }
        visitAuto = AddField(*visit, visits, "formlink", "Auto", [](wqFormField& f) {
            f.SetTargetFormFeatureId(towns);
            f.MaxOptions(100);
            f.SetOption(1, true);
        });
        Need(visitAuto > 0 && hamletRecords.back() > 0 &&
                 form->SetFormLinkFilter(visitAuto, 0, townRegion, "Region", "any region") &&
                 form->SetFormLinkFilter(visitAuto, 1, regionCountry, "Country", "any country"),
             "the auto-completed levels");
        visitChosen = AddField(*visit, visits, "formlink", "Chosen", [](wqFormField& f) {
            f.TargetQueryFeatureId(itemsQuery);
            f.TargetQueryValueFieldId(itemsValue);
            f.TargetQueryTextFieldId(itemsText);
            f.MaxOptions(100);
            f.PageParamCompletion(1);
            f.SetOption(4, true);
        });
        Need(visitChosen > 0 && !visit->IsShutDown(), "the chosen item link");
    }
};

} // namespace wq::page::test
