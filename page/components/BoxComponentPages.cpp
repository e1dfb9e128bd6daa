/*
 * Builds the pages shown when a box or a panel is opened by itself, and picks the page object for
 * a component id. The two boxes share one template that takes the widget class and its two html
 * methods; the panel hands a preview callback to a shared page routine instead. The widget or
 * panel is configured for one rendering and shut down on leaving it, also when the rendering
 * throws. HeldPage gives page objects that keep their page and feature in members the same kind of
 * scope.
 */
#include "page/components/BoxComponentPages.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/request/visit/Visit.h"
#include "page/components/ComponentPage_Section.h"
#include "page/components/ComponentPage_Surround.h"
#include "page/components/ComponentPage_Upload.h"
#include "page/components/CookieClearWidget.h"
#include "page/components/Formatter_Panel.h"
#include "page/components/LoggedInOutWidget.h"
#include "page/components/OAuthConsumerComponentPage.h"
#include "page/components/SiteManagerComponentPage.h"
#include "page/components/WqEditUtilities.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"

#include <array>

namespace wq::page {

namespace {

constexpr long kLoggedInOutComponent = 3000;
constexpr long kQueryCookieClearComponent = 5400;

// Pairs labels[0] with first and labels[1] with second, so both orders must match. Without a
// current feature the result is "", though DoGenerics has already run.
template <class Widget>
std::string BoxPage(WqClass& page, const std::array<const char*, 2>& labels, std::string (Widget::*first)(EmbedParam&),
                    std::string (Widget::*second)(EmbedParam&)) {
    page.DoGenerics();
    const auto feature = page.Visit()->CurrentFeature();
    if (!feature) {
        return {};
    }
    page.AddFileLink1("../v/css/wqEditPage.css");
    page.AddFileLink1("../v/css/wqEdit.css");
    EmbedParam param = page.TextFormatterObject().CreateEmbedParam(page.FullQueryString());
    Widget widget;
    widget.Configure(page, feature);
    // Shuts the widget down on every way out from here; declared after widget, it runs before the
    // widget is destroyed.
    struct Release {
        Widget& widget;
        ~Release() { widget.ShutDown(); }
    } release{widget};
    WqEditUtilities& edit = page.EditUtilities();
    std::string html = "<div class=\"wqEditStdPadding\">";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        html += edit.GetContentPaneTitleHtml(labels[i]) + "<div class=\"wqEditContentPane\" style=\"height: 200px;\">" +
                (widget.*(i == 0 ? first : second))(param) + "</div>";
    }
    html += "</div>";
    const long featureId = feature->FeatureId();
    page.AddEditAbstractLink(featureId);
    page.OpenEditControlSection("");
    const std::string parent = page.AddEditControlLink("", "Edit Text", "null", 0, false);
    page.CloseEditControlSection("");
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // The index tells the two texts apart: 0 goes with the first label, 1 with the second.
        page.AddEditTextLink3(parent, featureId, static_cast<long>(i), labels[i], true);
    }
    return html + edit.GetBrandingHtml();
}

} // namespace

std::string LoggedInOutComponentPage::Main(WqClass& page) {
    return BoxPage<LoggedInOutWidget>(page, {"Logged-in", "Logged-out"}, &LoggedInOutWidget::GetLoggedInHtml,
                                      &LoggedInOutWidget::GetLoggedOutHtml);
}

std::string CookieClearComponentPage::Main(WqClass& page) {
    return BoxPage<CookieClearWidget>(page, {"User with cookies", "User without cookies"},
                                      &CookieClearWidget::GetWithCookieHtml, &CookieClearWidget::GetWithoutCookieHtml);
}

std::string ComponentPage_Panel::Main(WqClass& page) {
    const auto feature = page.Visit()->CurrentFeature();
    if (!feature) {
        return {};
    }
    const long featureId = feature->FeatureId();
    return EditTextsPreviewPage(
        page, featureId, {"Title (Open)", "Title (Closed)", "Content"},
        [&page, featureId] {
            // Created inside the callback, so the panel lives just for the preview. Both titles
            // and the content are passed in the order of the three labels above.
            Formatter_Panel panel;
            panel.Configure(page, featureId, "previewpairingid", 0);
            const ShutDownGuard<Formatter_Panel> guard(panel);
            EmbedParam param = page.TextFormatterObject().CreateEmbedParam(page.FullQueryString());
            return panel.GetPanelHtml("Title [-]", "Title [+]",
                                      "<p>Paragraph one</p><p>Paragraph two</p><p>Paragraph three</p><p>Paragraph "
                                      "four</p><p>Paragraph five</p>",
                                      param);
        },
        false);
}

// Fills the owner's two slots for the length of a call. It keeps references to them, so both must
// outlive this object. The feature slot stays empty when the visit has no current feature.
HeldPage::HeldPage(WqClass& page, WqClass*& pageSlot, std::shared_ptr<Feature>& featureSlot)
    : pageSlot_(pageSlot), featureSlot_(featureSlot) {
    pageSlot_ = &page;
    featureSlot_ = page.Visit()->CurrentFeature();
}

// Runs also when the page throws, so the owner is not left pointing at a page that may be gone.
HeldPage::~HeldPage() {
    featureSlot_.reset();
    pageSlot_ = nullptr;
}

// The caller owns the new object. An id without a case gives null, so test the result before use.
std::unique_ptr<IComponentPage> NewComponentPage(long componentId) {
    switch (componentId) {
    case SectionComponent:
        return std::make_unique<ComponentPage_Section>();
    case kLoggedInOutComponent:
        return std::make_unique<LoggedInOutComponentPage>();
    case kQueryCookieClearComponent:
        return std::make_unique<CookieClearComponentPage>();
    case PagerComponent:
        return std::make_unique<ComponentPage_Surround>();
    case UploadComponent:
        return std::make_unique<ComponentPage_Upload>();
    case PanelComponent:
        return std::make_unique<ComponentPage_Panel>();
    case OAuthConsumerComponent:
        return std::make_unique<OAuthConsumerComponentPage>();
    case SiteManager2Component:
        return std::make_unique<SiteManagerComponentPage>();
    default:
        return nullptr;
    }
}

} // namespace wq::page
