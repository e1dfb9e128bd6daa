#include "page/components/SiteTreeWidget.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/components/SiteTreeMemo.h"
#include "page/components/wQTree3.h"
#include "page/wqclass/FeatureSettings.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"
#include "platform/xml/StylesheetCache.h"

#include <algorithm>

namespace wq::page {

namespace {

constexpr long kTreeRootSite = 0;
constexpr long kTreeRootCurrentPage = 1;
constexpr long kTreeRootExplicit = 2;
constexpr long kTreeRootParent = 3;
constexpr long kMaxLevels = 127;

// The navigation id of the page a link id "..._<navigation id>o0" ends in; 0 for any other id.
long PageLinkNavigationId(const std::string& linkId) {
    if (!linkId.ends_with("o0")) {
        return 0;
    }
    const std::size_t end = linkId.size() - 2;
    std::size_t start = end;
    while (start > 0 && end - start < 9 && linkId[start - 1] >= '0' && linkId[start - 1] <= '9') {
        --start;
    }
    if (start == end || start == 0 || linkId[start - 1] != '_') {
        return 0;
    }
    return std::stol(linkId.substr(start, end - start));
}

} // namespace

long SiteTreeWidget::Levels(long setting) {
    // A large setting would run the marking loop as often: the levels stay within what a tree can show.
    return std::clamp(setting - 1, 0L, kMaxLevels);
}

void SiteTreeWidget::Configure(WqClass& page, std::shared_ptr<Feature> feature) {
    page_ = &page;
    feature_ = std::move(feature);
    treeNumber_ = page.GetTreeNum();
}

void SiteTreeWidget::ShutDown() {
    feature_.reset();
    page_ = nullptr;
}

std::string SiteTreeWidget::GetHtml() {
    if (!page_ || !feature_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "SiteTreeWidget", "Object variable not set");
    }
    WqClass& page = *page_;
    Feature& feature = *feature_;
    const auto visit = page.Visit();
    // The enclosing block's cached output varies with the visitor's groups.
    page.AddCacheRequirement(3);
    // The link to include and open, named by the widget: the tree number is new on every rendering, so a reload
    // could never name it.
    const std::string stcKey = "stc" + std::to_string(feature.FeatureId());
    const std::string selectedLink = page.wqRequest(stcKey);

    const auto features = visit->Features();
    const auto site = visit->Site();
    const auto current = visit->CurrentFeature();
    const long siteId = site ? site->SiteId() : 0;
    const long rootType = settings::Long(feature, "TreeRootType", kTreeRootSite);
    const long explicitRoot = rootType == kTreeRootExplicit ? settings::Long(feature, "ExplicitTreeRoot", 0) : 0;
    const long open = Levels(settings::Long(feature, "OpenUntilDepth", 0));
    long levels = Levels(settings::Long(feature, "Depth", 0));
    const bool checkChildren = levels > 2;
    levels = std::min(levels, open > 2 ? open : 2L);
    const bool ignoreFlyoutRules = !settings::True(feature, "RespectFlyoutRules");
    const bool showDeadLinks = settings::True(feature, "ShowDeadLinks");
    const bool showHiddenLinks = settings::True(feature, "ShowHiddenLinks");
    const std::string additionalGroupIds = settings::Text(feature, "AdditionalGroupIds");
    const std::string queryString = page.FullQueryString();
    const auto user = visit->CurrentUser();
    const auto navigation = visit->Navigation();
    auto& stylesheets = platform::StylesheetCache::Instance();
    const auto stylesheet = stylesheets.CompileExtended(visit->WQPath() + "/wwwroot/v/xml/SiteTree/SiteTree3.xsl", "",
                                                        [](platform::XmlDocument&) {});

    // Everything the tree depends on that the build does not read from the database while it is watched: the
    // database's rows it reads are checked by their generations.
    std::string key;
    const auto add = [&key](std::string_view part) {
        key += part;
        key += '\x1f';
    };
    const auto addNumber = [&add](long value) { add(std::to_string(value)); };
    addNumber(siteId);
    addNumber(site ? site->SiteFeatureId() : 0);
    addNumber(site ? site->DefaultFeatureId() : 0);
    addNumber(feature.FeatureId());
    addNumber(rootType);
    addNumber(explicitRoot);
    addNumber(open);
    addNumber(levels);
    add(std::string{char('0' + checkChildren), char('0' + ignoreFlyoutRules), char('0' + showDeadLinks),
                    char('0' + showHiddenLinks), char('0' + visit->IsWebRequest())});
    add(additionalGroupIds);
    addNumber(current ? current->FeatureId() : 0);
    addNumber(current ? current->NavigationId() : 0);
    addNumber(current ? current->ParentId() : 0);
    add(selectedLink);
    if (user) {
        add(user->IsWebmaster() ? "webmaster" : "");
        add(user->AllUserGroups());
    } else {
        add("no user");
    }
    add(queryString);
    add(visit->ServerVariable("URL"));
    add(visit->WQPath());

    const auto build = [&]() -> SiteTreeMemo::Built {
        SiteTreeMemo::Built built;
        const long recordLinkRuns = navigation->RecordLinkRuns();
        long rootId = 0;
        std::shared_ptr<Feature> rootFeature;
        switch (rootType) {
        case kTreeRootCurrentPage:
            rootId = current ? current->NavigationId() : 0;
            break;
        case kTreeRootParent:
            rootId = current ? current->ParentId() : 0;
            break;
        case kTreeRootExplicit:
            rootFeature = features->GetFeature(explicitRoot);
            break;
        default:
            break;
        }
        if (rootId > 0) {
            rootFeature = features->GetFeatureByNavigationId(siteId, rootId);
        }
        if (rootFeature) {
            const long navigationId = rootFeature->NavigationId();
            if (rootFeature->FeatureId() > 0) {
                rootId = navigationId;
                built.hideRoot = rootFeature->Hidden();
            }
            rootFeature->ShutDown();
            rootFeature.reset();
        }

        // A page's link id ends in "_<navigation id>o0": the navigation opens a page by its feature (the path to it
        // and its own children), while a link id it reads only for the record links below a page.
        long includeFeatureId = 0;
        std::string includeLinkId = selectedLink;
        if (const long navigationId = PageLinkNavigationId(selectedLink); navigationId > 0) {
            if (auto selected = features->GetFeatureByNavigationId(siteId, navigationId)) {
                includeFeatureId =
                    selected->FeatureId() > 0 && selected->NavigationId() > 0 ? selected->FeatureId() : 0;
                selected->ShutDown();
            }
            if (includeFeatureId > 0) {
                includeLinkId.clear();
            }
        }

        auto dom = navigation->GetSiteDom4(rootId, levels, user.get(), "View Page", ignoreFlyoutRules,
                                           includeFeatureId, checkChildren, false, true, true, showDeadLinks,
                                           showHiddenLinks, true, queryString, additionalGroupIds,
                                           ExtraNavDetailTypeNone, "", includeLinkId, false, true);
        if (!dom || visit->IsShutDown()) {
            return built; // reported by the navigation; the page ends with the visit
        }
        if (open > 1) {
            std::string path = "/Navigation/Link";
            for (long d = 1; d <= open; ++d) {
                path += "/Link";
                for (const auto& link : dom->selectNodes(path + "[Link]")) {
                    link->setAttribute("Open", "true");
                }
            }
        }
        if (!selectedLink.empty()) {
            // The link the visitor opened stays open, with the links above it.
            for (const auto& link : dom->getElementsByTagName("Link")) {
                if (link->getAttribute("LinkId") == selectedLink) {
                    for (auto node = link; node && node->nodeName() == "Link"; node = node->parentNode()) {
                        node->setAttribute("Open", "true");
                    }
                    break;
                }
            }
        }
        // the tree control only reads the node XML: a kept output is lent, not copied into the navigation document
        built.dom = stylesheets.TransformToRead(stylesheet, dom);
        // record links come from a view's output, which may read more than the database
        built.keep = navigation->RecordLinkRuns() == recordLinkRuns && !visit->IsShutDown();
        return built;
    };
    const SiteTreeMemo::Answer answer = SiteTreeMemo::Instance().Get(key, stylesheet, build);
    if (!answer.kept && !answer.built.dom) {
        return {};
    }
    platform::XmlDocumentPtr dom = answer.built.dom;
    if (!dom && page.NoScript()) {
        // the plain tree walks the nodes: a document of the kept tree's own
        dom = platform::XmlDocument::Create();
        dom->loadXML(answer.kept->xml);
    }

    const std::string styleSheetId = std::to_string(feature.StyleSheetId());
    wQTree3 tree;
    tree.Config(page, treeNumber_, "../v/images/", "", "win");
    tree.ServerOpenHandler(page.Url() + "?" + stcKey + "=");
    tree.SpriteIcons(true);
    tree.SpriteImage("ComponentIcons.png");
    tree.HideRoot(answer.kept ? answer.kept->hideRoot : answer.built.hideRoot);
    if (answer.kept) {
        tree.ScriptNodeXml(answer.kept->scriptXml);
    }
    tree.RemoteOpenHandler(
        "new Function('SiteTreeRemoteOpenHandler(arguments[0], arguments[1], arguments[3], " +
        std::to_string(feature.FeatureId()) + ")')");
    tree.DefaultLinkClass("SiteTreeLink" + styleSheetId);
    tree.SuppressContext(settings::True(feature, "SuppressContext"));
    std::string html = tree.DrawTree(dom, "TreeDiv" + styleSheetId, "overflow-x: auto; overflow-y: visible; ");
    page.AddStyleSheet(styleSheetId, "");
    page.AddFileLink1("../v/js/SiteTree/SiteTree.js");
    tree.ShutDown();
    return html;
}

} // namespace wq::page
