#pragma once
// The site tree embedded in a text (component 2400): part of the site's navigation drawn by the tree control. The
// widget asks the navigation for the links below its root (the site, the current page, a named page or the current
// page's parent, by "TreeRootType"), marks the levels that start open, turns the links into node XML with the
// installation's style sheet (wwwroot/v/xml/SiteTree/SiteTree3.xsl, compiled once per process and again when the
// file changes) and draws them in the "win" style with sprite icons. A remote node opens by reloading the page with
// "stc<widget feature id>=<link id>", which the next rendering includes and opens with the links above it.

#include "page/text/Formatters.h"

#include <memory>
#include <string>

namespace wq {
class Feature;
}

namespace wq::page {

class SiteTreeWidget : public IPageWidget {
public:
    void Configure(WqClass& page, std::shared_ptr<Feature> feature) override;
    std::string GetHtml() override;
    void ShutDown() override;

    // The levels of a setting ("OpenUntilDepth", "Depth") less the first, within 0..127.
    static long Levels(long setting);

private:
    WqClass* page_ = nullptr; // not owned
    std::shared_ptr<Feature> feature_;
    std::string treeNumber_;
};

} // namespace wq::page
