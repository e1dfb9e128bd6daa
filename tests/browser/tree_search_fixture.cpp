// tree_search_fixture SITE_ID
//
// Makes on the site SITE_ID of the installation of WQ_ROOT (its registry gives the connection), through the
// features and texts managers: a section "Library" with the pages "Shelf one" and "Shelf two" and a section
// "Archive" holding "Old letters" and "Diary <b>"; a site tree widget over the whole site that loads two levels
// below its root ("Depth" 10, "OpenUntilDepth" 1: the archive's pages come by the reload of its remote link); and a
// page "Site map" whose text holds the tree. Prints "TREE <site map path> <tree feature id>", "SHELF <path of Shelf
// one>" and "ARCHIVE <archive feature id>", a line each. Exit status 0 made, 1 not made (the reason on standard
// error; the installation's errors folder has the visit's reports).

#include "tests/browser/ViewPages.h"

#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/Page.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

long NavigationId(wq::Visit& visit, long featureId) {
    auto feature = visit.Features()->GetFeature(featureId);
    const long id = feature->NavigationId();
    feature->ShutDown();
    return id;
}

void WriteText(wq::Visit& visit, long featureId, const std::string& html) {
    const auto text = visit.Features()->Texts()->GetOrCreateTextByFeatureId(featureId, 0, "", "");
    if (text->UpdateCurrentText2(html, 0) != "Updated") {
        throw std::runtime_error("the text of " + std::to_string(featureId) + " was not written");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::atol(argv[1]) < 1) {
        std::cerr << "usage: tree_search_fixture SITE_ID\n";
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
        const auto features = visit->Features();
        const long library = features->InsertFeature2(wq::SectionComponent, "Library", 0, 0, false);
        const long shelf = features->InsertFeature2(wq::SecurePageComponent, "Shelf one",
                                                    NavigationId(*visit, library), 0, false);
        features->InsertFeature2(wq::SecurePageComponent, "Shelf two", NavigationId(*visit, library), 0, false);
        const long archive =
            features->InsertFeature2(wq::SectionComponent, "Archive", NavigationId(*visit, library), 0, false);
        const long letters = features->InsertFeature2(wq::SecurePageComponent, "Old letters",
                                                      NavigationId(*visit, archive), 0, false);
        features->InsertFeature2(wq::SecurePageComponent, "Diary <b>", NavigationId(*visit, archive), 0, false);
        const long tree = features->InsertFeature2(wq::SiteTreeComponent, "Site tree", 0, 0, false);
        const long siteMap = features->InsertFeature2(wq::SecurePageComponent, "Site map", 0, 0, false);
        if (library * shelf * archive * letters * tree * siteMap <= 0 || visit->IsShutDown()) {
            throw std::runtime_error("the pages were not inserted");
        }
        auto treeFeature = features->GetFeature(tree);
        treeFeature->SetSetting("Depth", "text", wq::platform::Variant(std::string("10")));
        treeFeature->SetSetting("OpenUntilDepth", "text", wq::platform::Variant(std::string("1")));
        treeFeature->UpdateSettings();
        treeFeature->ShutDown();
        WriteText(*visit, shelf, "<p>The first shelf's page.</p>");
        WriteText(*visit, letters, "<p>Letters of long ago.</p>");
        WriteText(*visit, siteMap, "<p>Every page of the site:</p><#Embed.0." + std::to_string(tree) + "#>");
        std::cout << "TREE " << wq::test::view::PagePath(*visit, siteMap) << " " << tree << "\nSHELF "
                  << wq::test::view::PagePath(*visit, shelf) << "\nARCHIVE " << archive << "\n";
        visit->ShutDown();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "the tree pages were not made: " << e.what() << "\n";
        return 1;
    }
}
