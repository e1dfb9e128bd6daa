#pragma once
// The page's layout renderer: turns the site's layout (the layout feature's elements and their zones, kept by the
// core's layouts manager) into the html around the page body, and renders single elements inside texts. It is not
// the core's layouts manager: that one stores the layout and answers queries; this one renders. It runs no SQL.
//
// Configure binds it to the page object and its visit and gives a never configured layout feature its first-time
// configuration. GetLayout is meant to run once per object: the element-heights list and the html parts accumulate
// and are never cleared. Errors of the core's calls are not caught here. After ShutDown the object holds nothing.

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
class LayoutZone;
namespace platform {
class XmlDocument;
class XmlNode;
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

    std::shared_ptr<Feature> LayoutFeature() const { return layoutFeature_; }
    const std::string& OpenHtml() const noexcept { return openHtml_; }
    const std::string& CloseHtml() const noexcept { return closeHtml_; }

private:
    WqClass* page_ = nullptr;
    std::shared_ptr<Feature> currentFeature_;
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
