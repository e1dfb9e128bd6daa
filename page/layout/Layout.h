#pragma once
// The page's layout renderer: turns the site's layout (the layout feature's elements and their zones, kept by the
// core's layouts manager) into the html around the page body, and renders single elements inside texts. It is not
// the core's layouts manager: that one stores the layout and answers queries; this one renders. It runs no SQL.
//
// Configure binds it to the page object and its visit and gives a never configured layout feature its first-time
// configuration. GetLayout is meant to run once per object: the element-heights list and the html parts accumulate
// and are never cleared. Errors of the core's calls are not caught here. After ShutDown the object holds nothing.

#include "core/request/visit/Service.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
class Feature;
class Layout;
class LayoutElement;
class LayoutZone;
namespace platform {
class XmlDocument;
class XmlNode;
class XmlNodeRef;
} // namespace platform
} // namespace wq

namespace wq::page {

class WqClass;

// Which rendering of the layout the caller wants.
enum LayoutTypeEnum : long {
    LayoutTypeCurrent = 0, // nested blocks inside "container" and "LOpage"
    LayoutTypeLegacy = 1,  // nested tables
    LayoutTypeBoth = 2,
};

class Layout {
public:
    Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    ~Layout();

    // Keeps the page object, reads the current feature, the site's layout feature and its navigation rendering,
    // runs the layouts manager's first-time configuration of the layout feature and hands its style sheet id to
    // the page object.
    void Configure(WqClass& page);
    // Shuts the layout feature down and releases what the object holds.
    void ShutDown();

    // Index 0 the legacy opening html, index 1 the legacy closing html (the wrappers are always built). For the
    // current and both types the current html is built too, read through OpenHtml and CloseHtml afterwards.
    std::array<std::string, 2> GetLayout(LayoutTypeEnum layoutType);
    // The html of one element of the layout feature with its zones expanded and the suffix ("_" + suffix) on its
    // element and zone ids; empty when the current user may not see it, or (reported) when the suffix holds other
    // characters than letters, digits and "_".
    std::string GetElementContent(long elementId, std::string_view embedSuffix);

    // The links that stand for the log-in page at the url (a section's child grid shows them too): index 0 the
    // log-in (or, for a logged-in user, log-out) link text, 1 its url, 2 the update-details text ("" for a visitor),
    // 3 its url.
    std::array<std::string, 4> GetLoginLinksHtml(std::string_view url);
    std::shared_ptr<Feature> LayoutFeature() const { return layoutFeature_; }
    const std::string& OpenHtml() const noexcept { return openHtml_; }
    const std::string& CloseHtml() const noexcept { return closeHtml_; }

    // ---- widths from the style sheet (public for their tests)
    // The sum of a tag's width, margins, borders and paddings (only width and margins in Internet Explorer's quirks
    // mode) when all are lengths of one unit; "" when the tag has no width or the units are mixed.
    std::string GetTagOuterWidth(long styleSheetId, std::string_view tagName);
    // The width of a CSS border value: "1px solid #ccc" gives "1px", "thin", "medium" and "thick" 1, 3 and 5
    // pixels; "" when the value names none.
    static std::string GetBorderWidth(std::string_view borderValue);

private:
    // The layout feature's elements the current user may see, in sequence order (an empty filter keeps all).
    std::vector<std::shared_ptr<LayoutElement>> VisibleElements(std::string_view filter);
    void BuildCurrentLayout(std::string_view filter);
    void BuildLegacyLayout(std::string_view filter);
    void AddLegacyElement(LayoutElement& element);
    std::string PageWidth();
    std::string ContainerOpenHtml();
    std::string ContainerCloseHtml();
    // Adds an element's height in percent to the list the page's script applies.
    void AddElementHeight(long elementId, long percent);
    // The element html with every zone marker replaced by the zone's content.
    std::string ExpandZoneEmbeds(long elementId, std::string_view html);
    std::string GetZoneContent(LayoutZone& zone, std::string& result);

    // ---- navigation zones (LayoutNavigation.cpp)
    std::string GetNavZoneHtml(LayoutZone& zone, std::string& menuStartScript);
    std::string GetTableNavHtml(platform::XmlDocument& document, LayoutZone& zone, bool vertical);
    std::string GetTableNavItemHtml(LayoutZone& zone, bool vertical, bool first, std::string_view style, bool selected,
                                    bool newWindow, std::string_view text, std::string_view url);
    std::string GetListNavHtml(platform::XmlDocument& document, LayoutZone& zone, bool vertical,
                               std::string& menuStartScript);
    struct ListState;
    // The list rendering writes into the zone's html as it walks the links.
    void AppendListItems(std::string& html, ListState& state, platform::XmlNodeRef node, long level);
    void AppendListLinkItem(std::string& html, ListState& state, platform::XmlNodeRef parent, platform::XmlNodeRef link,
                            bool first, bool hasChildren, long level, bool inInlineList, bool childDivider);
    void AppendListItemHtml(std::string& html, ListState& state, platform::XmlNodeRef link, std::string_view parentRef,
                            std::string_view itemId, std::string_view text, std::string_view url,
                            std::string_view style, bool selected, bool newWindow, long level, bool inInlineList);
    void AppendInlineChildList(std::string& html, ListState& state, platform::XmlNodeRef link);
    void AppendListDividerHtml(std::string& html, ListState& state, bool childDivider);
    std::string GetFlyoutNavHtml(platform::XmlDocument& document, LayoutZone& zone, std::string& menuStartScript);
    std::string GetFlyoutMenuScript(platform::XmlNode& node, std::string_view menuId, bool topLevel);
    // A selected link to the current page gives the page its selected navigation text (without tags) and url.
    void SelectLink(platform::XmlNodeRef link, std::string_view text, std::string_view target);
    std::string RenderZoneText(long textId);
    std::string NewMenuId();
    void AddFlyoutStyleLink(LayoutZone& zone);
    std::string ZoneHtmlId(LayoutZone& zone) const;

    std::string Setting(Feature& feature, std::string_view name);
    Service<wq::Layout> Layouts();

    WqClass* page_ = nullptr;
    Service<Feature> currentFeature_; // empty when the visit ended while the layout was set up
    std::shared_ptr<Feature> layoutFeature_;
    bool listNav_ = false;
    std::string elementHeights_;
    std::string embedSuffix_;
    std::string openHtml_;
    std::string closeHtml_;
    std::string legacyOpenHtml_;
    std::string legacyCloseHtml_;
};

} // namespace wq::page
