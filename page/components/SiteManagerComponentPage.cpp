/*
 * Builds the site manager's page body and registers the scripts, style sheets and variables it
 * needs on the page. Main checks the permission first, then lets AddScriptVariables and
 * GetTreeHtml add their parts. Both use page_ without a check, and AddScriptVariables also
 * feature_, so they may run only while Main holds them. The tree itself travels as XML in a script
 * variable, and the HTML has just an empty holder for it.
 */
#include "page/components/SiteManagerComponentPage.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/components/WqEditUtilities.h"
#include "page/wqclass/WqClass.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace wq::page {

namespace {

constexpr std::string_view kManageAllSites = "ManageAllSites";

} // namespace

std::string SiteManagerComponentPage::Main(WqClass& page) {
    // Has to stay a named local: it keeps page_ and feature_ set until Main returns, on the early
    // return too.
    const HeldPage held(page, page_, feature_);
    const auto visit = page.Visit();
    const auto user = visit->CurrentUser();
    // Stands before every addition to the page and before AddScriptVariables, which can create
    // texts, so a refused visitor causes neither. feature_ is tested first because its id is
    // needed for the permission.
    if (!feature_ || !user || !user->HasPermission(feature_->FeatureId(), kManageAllSites)) {
        return {};
    }
    const long featureId = feature_->FeatureId();
    page.DoGenerics();
    page.AddFileLink1("../v/css/wqEdit.css");
    page.AddFileLink1("../v/css/wqEditPage.css");
    AddScriptVariables();
    page.AddFileLink1("../v/js/SiteManager2/SiteManager.js");
    page.AddFileLink1("../v/js/ExportSite.js");
    // Runs on the body's load event, when the TreeDiv holder is already in the document.
    page.AddBodyOnLoadItem("Initialize();");
    page.AddContextMenuFiles();
    page.SetEditText(true);
    page.AddEditAbstractLink(featureId);
    // The two calls may run in either order, so neither may rely on what the other adds to the
    // page.
    return "<div class=\"wqEditSection\" style=\"padding: 10px;\">" + GetTreeHtml() + "</div>" +
           page.EditUtilities().GetBrandingHtml();
}

void SiteManagerComponentPage::AddScriptVariables() {
    WqClass& page = *page_;
    const auto visit = page.Visit();
    const long featureId = feature_->FeatureId();
    auto texts = visit->Features()->Texts();
    // Fetches the text for a sub-feature id or creates it on first use. If none comes back the id
    // is 0, so the script variable still gets a number.
    const auto textId = [&](long subFeatureId) {
        auto text = texts->GetOrCreateTextByFeatureId2(featureId, subFeatureId, kManageAllSites, kManageAllSites, "",
                                                       SiteSuspendedTextType);
        return text ? text->textId() : 0;
    };
    const long suspended = textId(0);
    const long upstream = textId(1);
    auto site = visit->CurrentSite();
    const bool selfExport = site && site->SelfExport();
    // With text ids 12 and 13 and self-export on, the variables become 12, 1 and 13. Only numbers
    // are joined in, so nothing needs escaping.
    page.AddJavaScript("var gSuspendedTextId = " + std::to_string(suspended) + ", g_bSelfExport = " +
                       (selfExport ? "1" : "0") + ";var gUpstreamSuspendedTextId = " + std::to_string(upstream) +
                       ";");
}

std::shared_ptr<platform::XmlNode> SiteManagerComponentPage::AddTreeNode(platform::XmlDocument& document,
                                                                         platform::XmlNode& parent,
                                                                         std::string_view nodeId,
                                                                         std::string_view icon, bool context,
                                                                         bool open, bool remote,
                                                                         std::string_view text) {
    auto node = parent.appendChild(document.createElement("Node"));
    node->setAttribute("nodeid", nodeId);
    node->setAttribute("icon", icon);
    node->setAttribute("context", context ? "1" : "0");
    node->setAttribute("open", open ? "1" : "0");
    node->setAttribute("remote", remote ? "1" : "0");
    // Set through the DOM, so markup characters in a site name are escaped when the document is
    // serialised.
    node->appendChild(document.createElement("Text"))->text(text);
    return node;
}

std::string SiteManagerComponentPage::GetTreeHtml() {
    WqClass& page = *page_;
    auto site = page.Visit()->CurrentSite();
    auto document = platform::XmlDocument::Create();
    auto root = document->appendChild(document->createElement("Tree"));
    if (site) {
        std::shared_ptr<platform::XmlNode> parent = root;
        // Site 5 with parent 0 gives Tree, SERV, SITE5; site 7 with parent 5 gives Tree, SITE7.
        // Without a current site the Tree element stays empty, yet the scripts and holder are
        // still added.
        if (site->ParentSiteId() == 0) {
            parent = AddTreeNode(*document, *root, "SERV", "0,0", true, true, false, "Server");
        }
        const std::string id = std::to_string(site->SiteId());
        auto siteNode = AddTreeNode(*document, *parent, "SITE" + id, "0,1", true, true, false, site->SiteName());
        // This node and the next start closed and remote, with no children here. Their prefixes
        // keep the node ids distinct although they share the site's number.
        AddTreeNode(*document, *siteNode, "CHAR" + id, "0,2", true, false, true, "Charging Plans");
        AddTreeNode(*document, *siteNode, "CHIL" + id, "0,4", true, false, true, "Child Sites");
    }
    page.AddFileLink1("../v/js/wqBwHlpr.js");
    page.AddFileLink1("../v/js/wqDrag.js");
    page.AddFileLink1("../v/js/TreeV3.js");
    page.AddFileLink1("../v/css/TreeV3Win.css");
    // Serialised only now, since nodes appended later would be missing from the variable.
    page.AddJavaScript(Common::JsVar("gTreeXml", document->xml()));
    return "<div id=\"TreeDiv\" class=\"wqEditContentPane\"></div>";
}

} // namespace wq::page
