/*
 * Builds the HTML pieces of the component pages as strings, its one piece of state being the page
 * object set by Configure; Page throws until that is done. The visit reached through the page
 * supplies the style, site, features, users and utilities. Tabs, pane titles and buttons are plain
 * string building, while GetTextPreviewHtml also links a style sheet to the page and
 * GetEditLockHtml tries to take the lock it reports on. AddRsToXml instead adds to an XML document
 * of the caller, with AddTextElement for its child elements.
 */
#include "page/components/WqEditUtilities.h"

#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/styles/style.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/PageCommon.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>

namespace wq::page {

namespace {

// The fixed-size blank image holds the cell at 10 pixels, so the quirks-mode table keeps a margin
// on both sides of the preview.
constexpr std::string_view kSpacerCell =
    "<td style=\"width: 10px;\"><img src=\"../v/images/blank.gif\" style=\"width: 10px; height: 10px;\" alt=\"\" "
    "/></td>";

} // namespace

WqClass& WqEditUtilities::Page() const {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "WqEditUtilities", "Object variable not set");
    }
    return *page_;
}

// The four texts are written as given, so the caller must pass them ready for markup. An empty id
// or onclick leaves its attribute out, but href is written even when empty.
std::string WqEditUtilities::GetTabHtml(std::string_view id, std::string_view href, std::string_view onclick,
                                        std::string_view text, bool current) {
    std::string html = "<li";
    if (current) {
        html += " class=\"current\"";
    }
    if (!id.empty()) {
        html += " id=\"" + std::string(id) + "\"";
    }
    html += "><a";
    if (!onclick.empty()) {
        html += " onclick=\"" + std::string(onclick) + "\"";
    }
    return html + " href=\"" + std::string(href) + "\">" + std::string(text) + "</a></li>";
}

std::string WqEditUtilities::GetTextPreviewHtml(std::string_view html, bool standardBorder) {
    WqClass& page = Page();
    // The same flag picks the style sheet and the frame, so the two have to stay in step.
    const bool doctype = !page.IsQuirksMode();
    page.AddFileLink1(page.Visit()->Style()->GetTextPreviewStyleSheetPath(doctype, true));
    const std::string inner = "<div class=\"wqTextPreview" +
                              std::string(standardBorder ? " wqEditStandardBorder" : "") + "\">" + std::string(html) +
                              "</div>";
    if (doctype) {
        return "<div class=\"wqEditStdPadding\">" + inner + "</div>";
    }
    return "<div style=\"margin-top: 10px; margin-bottom: 10px;\"><table style=\"width: 100%;\"><tr>" +
           std::string(kSpacerCell) + "<td style=\"width: auto;\">" + inner + "</td>" + std::string(kSpacerCell) +
           "</tr></table></div>";
}

std::string WqEditUtilities::GetContentPaneTitleHtml(std::string_view title) {
    return "<div class=\"wqEditContentPaneTitle\"><ul><li><span>" + std::string(title) +
           "</span></li></ul></div><div style=\"clear: both;\"></div>";
}

std::string WqEditUtilities::GetEditButtonsHtml() {
    return "<div class=\"wqStdPageEditBtnsDiv\"><input class=\"wqStdActionBtn\" type=\"button\" id=\"ApplyBtn\" "
           "value=\"Apply\" disabled=\"disabled\" />&nbsp;<input class=\"wqStdActionBtn\"type=\"button\" "
           "id=\"CancelBtn\" value=\"Cancel\" disabled=\"disabled\" /></div>";
}

std::string WqEditUtilities::GetBrandingHtml() {
    return "<div class=\"wqEditBrandingDiv\" id=\"BrandingDiv\">" + GetBrandingLinkHtml() + "</div>";
}

std::string WqEditUtilities::GetBrandingLinkHtml() {
    const auto visit = Page().Visit();
    const auto site = visit->Site();
    const auto layout = visit->Features()->GetFeature(site ? site->LayoutFeatureId() : 0);
    // Shuts the layout feature down on every way out, also when reading a setting throws. It has
    // to stay ahead of the first GetSetting and live until the last one, in the return statement.
    struct Release {
        Feature& feature;
        ~Release() { feature.ShutDown(); }
    } release{*layout};
    std::string image = platform::CStr(layout->GetSetting("BrandingImage"));
    // Four characters are the least that leave a name after "../". Other images, absolute ones
    // included, are written unchanged.
    if (platform::Len(image) >= 4 && image.starts_with("../")) {
        const std::string url = visit->FullCurrentUrl();
        // The last "/v/" counts, and each slash after it is one folder level. For a page at
        // ".../v/a/b/page" the rest is "a/b/page" with two slashes, so "../logo.gif" becomes
        // "../../../logo.gif". Without "/v/" in the address the image stays as it is.
        if (const auto at = url.rfind("/v/"); at != std::string::npos) {
            const std::string rest = url.substr(at + 3);
            for (auto n = std::count(rest.begin(), rest.end(), '/'); n > 0; --n) {
                image = "../" + image;
            }
        }
    }
    return "<a href=\"" + platform::CStr(layout->GetSetting("BrandingUrl")) +
           "\" onclick=\"window.open(this.href); return false;\"><img src=\"" + image +
           "\" style=\"border: 0px; height: 24px;\" alt=\"\" /></a>";
}

std::string WqEditUtilities::GetEditLockHtml(long lockType, std::string_view messageTemplate) {
    WqClass& page = Page();
    const auto visit = page.Visit();
    const auto user = visit->CurrentUser();
    const auto feature = visit->CurrentFeature();
    const auto users = visit->Users();
    const auto site = visit->Site();
    // Without a user, feature, user list or site no lock is tried, and the result is the same
    // empty text as for a lock that was obtained.
    if (!user || !feature || !users || !site) {
        return {};
    }
    const bool force = page.wqRequest("12") == "1";
    // This call asks for the lock and returns the id of whoever holds it afterwards, so building
    // the notice is not a mere query. The user's own id means there is nothing to report.
    const long holderId = users->CreateLock2(*user, feature->FeatureId(), lockType, force);
    if (holderId == user->UserId()) {
        return {};
    }
    const auto holder = users->GetUser(site->SiteId(), holderId, "", "");
    // Encoded once here because the name is used twice, in the message and in the override link's
    // warning. The template itself goes in as markup, with "#user#" replaced.
    const std::string fullName = page.HtmlEncode(holder->FullName());
    std::string html =
        "<p>" +
        platform::Replace(messageTemplate, "#user#", fullName + " (" + page.HtmlEncode(holder->userName()) + ")") +
        "</p>";
    if (user->CanEditUser(holderId)) {
        // An earlier "12" is taken out first so that the link carries it once: the query
        // "a=1&12=1" is cut to "a=1" and then gets "12=1" again, and an empty query gives just
        // "?12=1".
        std::string query = Common::RemoveQueryParam(page.FullQueryString(), "12");
        const std::string link = page.Url() + "?" + (query.empty() ? "" : page.HtmlEncode(query) + "&amp;") + "12=1";
        html += "<p>To override this lock <a href=\"" + link + "\">click here</a> (changes made by " + fullName +
                " will be lost).</p>";
    }
    return html;
}

void WqEditUtilities::AddRsToXml(platform::XmlDocument& document, platform::XmlNode& parentNode,
                                 platform::Recordset& rs, std::string_view elementName,
                                 const std::vector<std::string>& fieldNames) {
    const auto utilities = Page().Visit()->Utilities();
    // The list element is made before the first row is read, so an empty recordset still leaves an
    // empty list in the document.
    const auto list = parentNode.appendChild(document.createElement(std::string(elementName) + "s"));
    // Reading starts at the recordset's current row and leaves it at the end, so a caller that
    // needs the rows again must move it back.
    for (; !rs.Eof(); rs.MoveNext()) {
        const auto row = list->appendChild(document.createElement(elementName));
        for (const std::string& name : fieldNames) {
            const bool attribute = name.starts_with("@");
            // The lower-case name serves only to find the field; the XML keeps the spelling given.
            // "@UserId" reads the field "userid" and writes the attribute "UserId".
            const std::string field = platform::ascii::Lower(attribute ? name.substr(1) : name);
            const std::string value = utilities->GetUnformattedRsFieldStr(rs.Fields().Item(std::string_view(field)));
            if (attribute) {
                row->setAttribute(name.substr(1), value);
            } else {
                AddTextElement(document, *row, name, value);
            }
        }
    }
}

void WqEditUtilities::AddTextElement(platform::XmlDocument& document, platform::XmlNode& parentNode,
                                     std::string_view name, std::string_view text) {
    parentNode.appendChild(document.createElement(name))->text(text);
}

} // namespace wq::page
