#pragma once
// The page of a site manager feature (component 1450), for users with "ManageAllSites" on it (anyone else gets an
// empty body and no scripts): the edit style sheets, the site manager's and the tree's scripts, the script variables
// with the ids of the feature's two suspension texts (suspended, upstream suspended), the site's self-export flag and
// the tree XML (a server node above the site on the root site only; the site node holding the remote charging-plans
// and child-sites nodes), the tree holder and the branding block. The site manager's scripts and the pages that
// answer the tree's remote nodes are not part of this system.

#include "page/components/IComponentPage.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
namespace platform {
class XmlDocument;
class XmlNode;
} // namespace platform
} // namespace wq

namespace wq::page {

class SiteManagerComponentPage : public IComponentPage {
public:
    std::string Main(WqClass& page) override;
    // The suspension texts' ids and the self-export flag as script variables.
    void AddScriptVariables();
    // The tree's scripts, its XML as the script variable gTreeXml, and its holder.
    std::string GetTreeHtml();
    // A Node element with its attributes (flags as 1 or 0) and its Text child, appended to the parent.
    static std::shared_ptr<platform::XmlNode> AddTreeNode(platform::XmlDocument& document, platform::XmlNode& parent,
                                                          std::string_view nodeId, std::string_view icon, bool context,
                                                          bool open, bool remote, std::string_view text);

private:
    WqClass* page_ = nullptr; // only while Main runs
    std::shared_ptr<Feature> feature_;
};

} // namespace wq::page
