// search_fixture SITE_ID
//
// Makes on the site SITE_ID of the installation of WQ_ROOT (its registry gives the connection), through the
// features manager: the search page "Find" with two results a page, a satellite search box sending to it, the text
// page "Welcome" whose text holds the box, and five pages "Heron 1" to "Heron 5". Prints "SEARCH <id>", "BOX <id>"
// and "WELCOME <path>". Exit status 0 made, 1 not made (the reason on standard error).

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/search/Search.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/Page.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr long kSatelliteSearchComponent = 3200;

long Insert(wq::Features& features, long component, const std::string& name) {
    const long id = features.InsertFeature2(component, name, 0, 0, false);
    if (id <= 0) {
        throw std::runtime_error("the page " + name + " was not made");
    }
    return id;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::atol(argv[1]) < 1) {
        std::cerr << "usage: search_fixture SITE_ID\n";
        return 1;
    }
    const long siteId = std::atol(argv[1]);
    try {
        wq::page::RegisterClasses();
        auto visit = std::make_shared<wq::Visit>();
        visit->Configure2(siteId);
        if (visit->IsShutDown()) {
            throw std::runtime_error("the site " + std::to_string(siteId) + " cannot be visited");
        }
        auto features = visit->Features();
        const long search = Insert(*features, wq::SearchComponent, "Find");
        const long box = Insert(*features, kSatelliteSearchComponent, "Box");
        const long welcome = Insert(*features, wq::SecurePageComponent, "Welcome");
        for (int i = 1; i <= 5; ++i) {
            Insert(*features, wq::SecurePageComponent, "Heron " + std::to_string(i));
        }
        auto searchFeature = features->GetFeature(search);
        searchFeature->SetSetting("ResultsPerPage", "integer", wq::platform::Variant(2));
        searchFeature->UpdateSettings();
        auto boxFeature = features->GetFeature(box);
        boxFeature->SetSetting("TargetFeatureId", "integer", wq::platform::Variant(static_cast<int>(search)));
        boxFeature->UpdateSettings();
        const auto text = features->Texts()->GetOrCreateTextByFeatureId(welcome, 0, "", "");
        if (text->UpdateCurrentText2("<p>Search the birds:</p><#Embed.0." + std::to_string(box) + "#>", 0) !=
            "Updated") {
            throw std::runtime_error("the welcome text was not written");
        }
        // the search builds the new pages' permission sets a few at a time: all of them now
        for (int i = 0; i < 3; ++i) {
            features->Search()->GetSearchResults(0, "0", 10, 0, "heron", true, true, 0, false, false, false);
        }
        if (visit->IsShutDown()) {
            throw std::runtime_error("the visit failed");
        }
        std::cout << "SEARCH " << search << "\nBOX " << box << "\nWELCOME /" << welcome << "/"
                  << features->GetFeature(welcome)->ComponentFile() << "\n";
        visit->ShutDown();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "the search pages were not made: " << e.what() << "\n";
        return 1;
    }
}
