// The navigation zones of the page layout: the links the core's navigation hands a zone (an XML document of nested
// "Link" elements) as a plain table of links, as lists with inline child lists and fly-outs, or as fly-out menus
// built wholly on the client; links to the site's log-in page become log-in, log-out and update-details links.
//
// Addresses are attribute-encoded in html and escaped in script strings: link targets carry the page's parameters,
// and a target made from the friendly URL carries the request's own path and query.

#include "core/features/Feature.h"
#include "core/layouts/LayoutZone.h"
#include "core/request/visit/Visit.h"
#include "core/users/User.h"
#include "page/BrowserClass.h"
#include "page/PageCommon.h"
#include "page/layout/Layout.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <optional>
#include <vector>

namespace wq::page {

namespace {

// The component id of the log-in page, compared with a link's "ComponentId" and with the current
// feature's component.
constexpr long kLoginComponent = 100;
constexpr std::string_view kMenusScript = "../v/js/wqMenus.js";

// The list rendering reads the navigation's document through refs (no node object per step): the document is
// the zone's own, held by GetNavZoneHtml and changed by nobody while it is rendered.
std::string Attribute(platform::XmlNodeRef node, std::string_view name) {
    // A missing attribute reads as "", the same as an empty one. Where mere presence decides, as
    // with "flyouts" and "inlinechildnav", the callers test getAttribute itself.
    return node.getAttribute(name).value_or(std::string());
}

std::string Attribute(const platform::XmlNode& node, std::string_view name) {
    return Attribute(node.Ref(), name);
}

bool IsTrue(platform::XmlNodeRef node, std::string_view name) {
    // Only the text "-1" counts as true here; "True" or "1" does not, which is why "Section" has
    // its own test.
    return node.AttributeIs(name, "-1");
}

bool IsTrue(const platform::XmlNode& node, std::string_view name) {
    return IsTrue(node.Ref(), name);
}

// The boolean "Section" attribute: the navigation writes it in the DOM's text form of a boolean ("True"), older
// documents as "-1".
bool IsSection(const platform::XmlNode& node) {
    const std::string value = Attribute(node, "Section");
    return value == "-1" || platform::LCase(value) == "true";
}

// Gives the direct "Link" children in document order; the text node that holds a link's own
// caption is passed over.
std::vector<platform::XmlNodePtr> LinkChildren(const platform::XmlNode& node) {
    std::vector<platform::XmlNodePtr> links;
    for (const auto& child : node.childNodes()) {
        if (child->nodeType() == platform::NODE_ELEMENT && child->nodeName() == "Link") {
            links.push_back(child);
        }
    }
    return links;
}

// hasChildNodes would not do here: a link without sub-links still has its caption as a child node.
bool HasLinkChild(platform::XmlNodeRef node) {
    for (platform::XmlNodeRef child = node.firstChild(); child; child = child.nextSibling()) {
        if (child.IsElement("Link")) {
            return true;
        }
    }
    return false;
}

// The link text: the first child node's text (the navigation's CDATA section); "" when the first child is a link.
std::string LinkText(platform::XmlNodeRef link) {
    const platform::XmlNodeRef first = link.firstChild();
    if (!first || first.nodeType() == platform::NODE_ELEMENT) {
        return {};
    }
    return first.text();
}

std::string LinkText(const platform::XmlNode& link) {
    return LinkText(link.Ref());
}

bool IsLoginLink(platform::XmlNodeRef link) {
    // A missing or unreadable id falls back to 0, so such a link is treated as an ordinary one.
    return Common::ToLong(platform::Variant(Attribute(link, "ComponentId")), 0) == kLoginComponent;
}

bool IsLoginLink(const platform::XmlNode& link) {
    return IsLoginLink(link.Ref());
}

std::string StripTags(std::string_view html) {
    platform::RegExp tags;
    // Global makes the replacement cover each tag: "<b>News</b>" gives "News", where a single
    // replacement would leave the closing tag.
    tags.Pattern("<[^>]*>");
    tags.Global(true);
    return tags.Replace(html, "");
}

// The text of a menu entry for a double-quoted script string: double quotes as "&quot;" (the menu shows html),
// then escaped for the script.
std::string MenuText(std::string_view text) {
    return Common::JsQuoteEscape(platform::Replace(text, "\"", "&quot;"));
}

// The fly-out class of a navigation style.
std::string FlyoutClass(std::string_view style) {
    // Other styles, an empty one included, count as normal. The result is only the stem: callers
    // append "-" or "Selected-", so a selected first heading becomes "LOFoHeading1Selected-".
    return style == "LOheading1" ? "LOFoHeading1" : style == "LOheading2" ? "LOFoHeading2" : "LOFoNormal";
}

// A table navigation attribute value: bare as the navigation has always written it, quoted (with its double quotes
// encoded) when a blank, a quote, "<", ">" or "`" would end it or open another attribute.
std::string TableNavValue(std::string_view value) {
    // The value must not be empty, since a bare empty value would leave the attribute without one.
    // Both uses keep to this: the class value ends in the zone id, and an address is written only
    // when there is one.
    if (value.find_first_of(" \t\r\n\f\"'<>`") == std::string_view::npos) {
        return std::string(value);
    }
    return "\"" + platform::Replace(value, "\"", "&quot;") + "\"";
}

} // namespace

// What the list rendering of one zone collects while it walks the links.
struct Layout::ListState {
    LayoutZone& zone;
    bool vertical = false;
    // Ends the html ids and script names of one rendering, which keeps the items of two menus on a
    // page apart. It stays empty when the navigation has no nodes.
    std::string menuId;
    // AddMenu calls of the fly-outs and AddChildMenu calls of the inline child lists.
    std::string flyoutScript;
    std::string inlineScript;
    long zoneId = 0;
    // Above 1, the items are also collected as AddMenu calls and the walk goes down into the
    // links' children.
    long navDepth = 0;
    // The zone id as text, put at the end of the class names of items and dividers.
    std::string zoneIdText;
    // The two dividers' html (plain, child), made when first written: they read only the zone and the browser.
    std::optional<std::string> dividers[2];
};

// The zone's generated fly-out style sheet; a zone that has none links nothing (a link to the folder would only
// fetch an error page).
void Layout::AddFlyoutStyleLink(LayoutZone& zone) {
    const std::string name = zone.FlyoutCssName();
    if (!name.empty()) {
        page_->AddFileLink1("../g/" + name);
    }
}

std::string Layout::NewMenuId() {
    return "fi" + page_->GetUniqueId(embedSuffix_.empty());
}

// Picks the rendering. The list form takes precedence whatever the depth, as it makes its own
// fly-outs; otherwise a depth below 2 gives the plain table and a greater one the client-built
// menu. menuStartScript is written only when a menu was made and is left as it was in the other
// cases.
std::string Layout::GetNavZoneHtml(LayoutZone& zone, std::string& menuStartScript) {
    const bool vertical = zone.NavDirection() == "vertical";
    const long root = zone.GetCurrentNavRoot();
    // -1 means that the zone has no navigation root here; leaving now also spares the page the
    // cache requirement below.
    if (root == -1) {
        return {};
    }
    page_->AddCacheRequirement(3);
    const auto visit = page_->Visit();
    const platform::Variant hide = layoutFeature_->GetSetting("HideNavIfOverrides");
    // The setting may hold a boolean or a number, so the text "True" in whatever case and a number
    // other than 0 both switch it on.
    const bool hideNavIfOverrides = platform::LCase(platform::CStr(hide)) == "true" || Common::ToLong(hide, 0) != 0;
    // The document has to stay in this variable until the rendering returns, because the list
    // functions walk it through refs that own nothing.
    const auto document =
        zone.GetNavDom(root, visit->CurrentUser().get(), "View Page", currentFeature_.get(), page_->FullQueryString(),
                       page_->FormDataForSiblings(), hideNavIfOverrides, listNav_);
    if (!document) {
        return {};
    }
    if (listNav_) {
        return GetListNavHtml(*document, zone, vertical, menuStartScript);
    }
    if (zone.NavDepth() < 2) {
        return GetTableNavHtml(*document, zone, vertical);
    }
    return GetFlyoutNavHtml(*document, zone, menuStartScript);
}

// ---------------------------------------------------------------- table rendering

std::string Layout::GetTableNavHtml(platform::XmlDocument& document, LayoutZone& zone, bool vertical) {
    std::string html;
    bool first = true;
    const auto root = document.documentElement();
    // Without a root element the loop runs over an empty list; a vertical zone then still gets its
    // empty table.
    for (const auto& link : root ? LinkChildren(*root) : std::vector<platform::XmlNodePtr>()) {
        std::string target = Attribute(*link, "Target");
        bool selected = IsTrue(*link, "Selected");
        const std::string style = Attribute(*link, "NavigationStyle");
        const bool newWindow = IsTrue(*link, "NewWin");
        std::string text = LinkText(*link);
        // For a logged-in user one log-in link becomes two items, update-details and then log-out.
        // The first takes over the selected mark, so that only one of them is highlighted, and
        // clears "first", so that a divider is written between the two. A visitor gets the single
        // log-in item.
        if (IsLoginLink(*link)) {
            const auto parts = GetLoginLinksHtml(target);
            if (!parts[2].empty()) {
                html += GetTableNavItemHtml(zone, vertical, first, style, selected, newWindow, parts[2], parts[3]);
                first = false;
                selected = false;
            }
            text = parts[0];
            target = parts[1];
        }
        html += GetTableNavItemHtml(zone, vertical, first, style, selected, newWindow, text, target);
        first = false;
    }
    if (vertical) {
        html = "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\">" + html + "</table>";
    }
    return html;
}

std::string Layout::GetTableNavItemHtml(LayoutZone& zone, bool vertical, bool first, std::string_view style,
                                        bool selected, bool newWindow, std::string_view text, std::string_view url) {
    const std::string zoneId = std::to_string(zone.ZoneId());
    // Style, state and zone run together into one class name: "LOheading1" selected in zone 12
    // gives "LOheading1selected12".
    const std::string itemClass = "class=" + TableNavValue(std::string(style) + (selected ? "selected" : "") + zoneId);
    const std::string dividerClass = "class=LOnavdivider" + zoneId;
    std::string link(text);
    // Without an address the item is plain text. The address is html-encoded before TableNavValue
    // decides on quotes, so that decision is made on the characters really written.
    if (!url.empty()) {
        const std::string encoded = page_->HtmlEncode(url);
        link = newWindow ? "<a href=\"" + encoded + "\" target=\"_blank\">" + link + "</a>"
                         : "<a href=" + TableNavValue(encoded) + ">" + link + "</a>";
    }
    std::string html;
    // Dividers stand between items, never before the first. A vertical zone without a divider gets
    // a hidden image in the cell, while a horizontal one gets an empty span.
    const std::string divider = zone.NavDivider();
    if (vertical) {
        if (!first) {
            html +=
                "<tr><td " + dividerClass + ">" +
                (divider.empty() ? std::string("<img style=\"height: 1px; display: none;\" alt=\"\" />") : divider) +
                "</td></tr>";
        }
        html += "<tr><td " + itemClass + ">" + link + "</td></tr>";
    } else {
        if (!first) {
            html += "<span " + dividerClass + ">" + divider + "</span>";
        }
        html += "<span " + itemClass + ">" + link + "</span>";
    }
    return html;
}

// ---------------------------------------------------------------- log-in links

std::array<std::string, 4> Layout::GetLoginLinksHtml(std::string_view url) {
    page_->AddCacheRequirement(7);
    // The separator depends on whether the address already has a query: "login" becomes
    // "login?rfid=42" and "login?x=1" becomes "login?x=1&rfid=42". Whatever is appended later can
    // therefore start with "&".
    std::string query = std::string(url.find('?') == std::string_view::npos ? "?" : "&") +
                        "rfid=" + std::to_string(currentFeature_->FeatureId());
    // The current query travels along as one encoded value, so its own "&" and "=" do not split
    // into parameters. On the log-in page itself it is left out; otherwise each further link would
    // wrap the previous "rqs" into a new one.
    if (currentFeature_->ComponentId() != kLoginComponent) {
        query += "&rqs=" + page_->UrlEncode(page_->FullQueryString());
    }
    const auto user = page_->Visit()->CurrentUser();
    const std::string target = std::string(url) + query;
    // No user object and a user id of 0 both count as a visitor. Callers do not ask about the user
    // again: they take a non-empty text at index 2 as the sign that a second item is wanted.
    if (user && user->UserId() > 0) {
        return {Setting(*layoutFeature_, "LogoutLink"), target + "&action=logout",
                Setting(*layoutFeature_, "UpdateDetailsLink"), target + "&action=showupdate"};
    }
    return {Setting(*layoutFeature_, "LoginLink"), target, "", ""};
}

void Layout::SelectLink(platform::XmlNodeRef link, std::string_view text, std::string_view target) {
    // The selected mark alone is not enough: the link's feature must also be the current one, or
    // the page would take over the text of some other marked link.
    if (IsTrue(link, "Selected") &&
        Common::ToLong(platform::Variant(Attribute(link, "FeatureId")), 0) == currentFeature_->FeatureId()) {
        page_->SetSelectedNavText(StripTags(text));
        page_->SetSelectedNavUrl(std::string(target));
    }
}

// ---------------------------------------------------------------- list rendering

std::string Layout::GetListNavHtml(platform::XmlDocument& document, LayoutZone& zone, bool vertical,
                                   std::string& menuStartScript) {
    const std::string zoneHtmlId = ZoneHtmlId(zone);
    // The values follow the field order of ListState. Three strings stand side by side (menu id,
    // fly-out script, inline script), so a reordering of the fields would still compile and mix
    // them up.
    ListState state{zone, vertical, {}, {}, {}, zone.ZoneId(), zone.NavDepth(), std::to_string(zone.ZoneId()), {}};
    std::string html = "<table style=\"border-collapse: collapse;\"><tr><td style=\"padding: 0;\"><ul class=\"";
    html += vertical ? "wqNavListVert" : "wqNavListHor";
    html += "\">";
    const auto root = document.documentElement();
    if (root && root->hasChildNodes()) {
        // The id must exist before the walk starts, because each item id and script call written
        // during it ends with it.
        state.menuId = NewMenuId();
        AppendListItems(html, state, root->Ref(), 1);
        if (state.navDepth > 1) {
            page_->AddFileLink1(kMenusScript);
            AddFlyoutStyleLink(zone);
            // The with block uses the zone's html id as a script object, so the script from
            // GetFlyoutJs comes first. Starting the menu is left to the caller through
            // menuStartScript.
            page_->AddOnloadCall(zone.GetFlyoutJs(zoneHtmlId) + "with(" + zoneHtmlId + "){Type=3;" +
                                     state.flyoutScript + "}",
                                 "wqMainMenu", zoneHtmlId);
            menuStartScript = zoneHtmlId + ".Initialize();";
        }
        // Inline lists do not depend on the navigation depth, so this script is added on its own
        // terms. The collected AddChildMenu calls refer to oMenu and therefore must follow its
        // declaration.
        if (!state.inlineScript.empty()) {
            const std::string menuVariable = "g_oInlineChildMenu" + state.menuId;
            page_->AddOnloadCall("{var oMenu = new wqInlineChildMenu('" + menuVariable + "');" + state.inlineScript +
                                     "oMenu = null;}",
                                 "wqInlineChildMenu", menuVariable);
            page_->AddFileLink1(kMenusScript);
        }
    }
    html += "</ul></td></tr></table>";
    // The alignment call is left out only for Internet Explorer below 9 in quirks mode; an empty
    // list gets it too.
    if (!(page_->IsQuirksMode() && page_->Browser().IsIeBelow9())) {
        page_->AddOnloadCall("wqLayout.SetNavAlign('" + zoneHtmlId + "');", "wqLayout", "");
    }
    return html;
}

// Walks depth first, so a parent's AddMenu call is written before those of its children, which
// name it by id. Level 1 produces html as well; deeper levels add only to the script.
void Layout::AppendListItems(std::string& html, ListState& state, platform::XmlNodeRef node, long level) {
    bool first = true;
    for (platform::XmlNodeRef link = node.firstChild(); link; link = link.nextSibling()) {
        if (!link.IsElement("Link")) {
            continue;
        }
        const bool hasChildren = HasLinkChild(link);
        AppendListLinkItem(html, state, node, link, first, hasChildren, level, false, false);
        first = false;
        // The mere presence of "flyouts" counts, whatever its value. Nothing here compares the
        // level with the depth, so the document alone decides how far down the walk goes.
        if (hasChildren && link.getAttribute("flyouts") && state.navDepth > 1) {
            AppendListItems(html, state, link, level + 1);
        }
    }
}

void Layout::AppendListLinkItem(std::string& html, ListState& state, platform::XmlNodeRef parent,
                                platform::XmlNodeRef link, bool first, bool hasChildren, long level, bool inInlineList,
                                bool childDivider) {
    std::string style = Attribute(link, "NavigationStyle");
    std::string text = LinkText(link);
    std::string target = Attribute(link, "Target");
    std::string parentRef = "null";
    // Items on level 1 hang on no parent. Deeper ones name theirs with the same parts that made
    // the parent's own item id: for LinkId 7 and menu id "fi3" both come to "Sub7fi3". A change to
    // one form needs the same change to the other.
    if (level == 1) {
        if (!first) {
            AppendListDividerHtml(html, state, inInlineList && childDivider);
        }
    } else {
        parentRef = "\"Sub" + Attribute(parent, "LinkId") + state.menuId + "\"";
    }
    std::string itemId = "Sub" + Attribute(link, "LinkId") + state.menuId;
    // A link can appear both in a fly-out and in an inline list; the ending keeps the ids apart,
    // as "Sub7fi3" and "Sub7fi3Child". The link's own style gives way to the child style.
    if (inInlineList) {
        itemId += "Child";
        style = "LOchild";
    }
    bool selected = IsTrue(link, "Selected");
    // Done before the log-in handling below, so the page receives the link's own text and target
    // and not the log-in or log-out ones.
    if (selected) {
        SelectLink(link, text, target);
    }
    bool newWindow = false;
    if (!target.empty()) {
        newWindow = IsTrue(link, "NewWin");
        if (IsLoginLink(link)) {
            const auto parts = GetLoginLinksHtml(target);
            // The update-details item comes first and takes the selected mark. Its "ud" ending
            // keeps its id different from that of the log-out item, which is written by the common
            // call at the end. On level 1 the divider between the two has to be added here, as the
            // one above was written before both.
            if (!parts[2].empty()) {
                AppendListItemHtml(html, state, link, parentRef, itemId + "ud", parts[2], parts[3], style, selected,
                                   newWindow, level, inInlineList);
                selected = false;
                if (level == 1) {
                    AppendListDividerHtml(html, state, inInlineList);
                }
            }
            text = parts[0];
            target = parts[1];
        }
    } else if (hasChildren) {
        const std::string directUrl = page_->DirectUrl();
        if (!directUrl.empty()) {
            const std::string directQuery = page_->DirectUrlQueryString();
            target = "../" + directUrl + (directQuery.empty() ? std::string() : "?" + directQuery) + "#";
        } else {
            target = "#";
        }
    }
    AppendListItemHtml(html, state, link, parentRef, itemId, text, target, style, selected, newWindow, level,
                       inInlineList);
}

void Layout::AppendListItemHtml(std::string& html, ListState& state, platform::XmlNodeRef link,
                                std::string_view parentRef, std::string_view itemId, std::string_view text,
                                std::string_view url, std::string_view style, bool selected, bool newWindow, long level,
                                bool inInlineList) {
    // The script is collected for items of all levels, those on level 1 included, since the
    // children's calls refer to them. The three extra arguments are added only for a link that
    // opens a new window.
    if (state.navDepth > 1) {
        state.flyoutScript += "AddMenu(" + std::string(parentRef) + ", \"" + std::string(itemId) + "\", \"" +
                              MenuText(text) + "\", \"" + Common::JsQuoteEscape(url) + "\", \"" + FlyoutClass(style) +
                              (selected ? "Selected-" : "-") + "\"" + (newWindow ? ", null, null, true" : "") + ");";
    }
    // Deeper items exist only in the script; the list html ends at level 1. Inline children are
    // passed in as level 1 for this reason.
    if (level != 1) {
        return;
    }
    // Styles other than these three share one class: in zone 12 an ordinary link gets
    // "LOnavlink12" and a selected one "LOnavlinkselected12".
    const bool ownClass = style == "LOheading1" || style == "LOheading2" || style == "LOchild";
    const auto appendClass = [&] {
        html += ownClass ? style : std::string_view("LOnavlink");
        if (selected) {
            html += "selected";
        }
        html += state.zoneIdText;
    };
    const auto appendText = [&] {
        // A text marked as encoded is already html; encoding it again would show "&amp;" to the
        // reader as written.
        if (link.AttributeIs("encoded", "1")) {
            html += text;
        } else {
            html += page_->HtmlEncode(text);
        }
    };
    html += "<li>";
    // The item id sits on the anchor when there is an address and on the span otherwise, so the id
    // named in the scripts is found in the page either way.
    if (!url.empty()) {
        html += "<span class=\"";
        appendClass();
        html += "\"><a id=\"";
        html += itemId;
        html += newWindow ? "\"  target=\"_blank\" href=\"" : "\"  href=\"";
        html += page_->HtmlEncode(url);
        html += "\">";
        appendText();
        html += "</a></span>";
    } else {
        html += "<span id=\"";
        html += itemId;
        html += "\" class=\"";
        appendClass();
        html += "\">";
        appendText();
        html += "</span>";
    }
    // An inline child never opens a list of its own, which limits these lists to one level. The
    // list is written before the closing tag so that it lies inside its parent's item.
    if (!inInlineList && state.zone.InlineChildNav() && link.getAttribute("inlinechildnav")) {
        AppendInlineChildList(html, state, link);
    }
    html += "</li>";
}

void Layout::AppendInlineChildList(std::string& html, ListState& state, platform::XmlNodeRef link) {
    if (!HasLinkChild(link)) {
        return;
    }
    // Both ids in the script call must match the html: 'Sub7fi3' is the parent's item id and
    // 'ChildUl7fi3' the id of the list opened below. The list starts visible only under a selected
    // link.
    const std::string n = Attribute(link, "LinkId") + state.menuId;
    state.inlineScript += "oMenu.AddChildMenu('Sub" + n + "', 'ChildUl" + n + "');";
    html += "<ul id=\"ChildUl" + n + "\" class=\"" + std::string(state.vertical ? "wqNavListVert" : "wqNavListHor") +
            "\" style=\"display: " + (IsTrue(link, "Selected") ? "block" : "none") + ";\">";
    // "first" is passed as false for each child, so a divider also precedes the first one. That
    // divider is the plain kind, because "later" is still false; those between the children are
    // the child kind.
    bool later = false;
    for (platform::XmlNodeRef child = link.firstChild(); child; child = child.nextSibling()) {
        if (child.IsElement("Link")) {
            AppendListLinkItem(html, state, link, child, false, false, 1, true, later);
            later = true;
        }
    }
    html += "</ul>";
}

void Layout::AppendListDividerHtml(std::string& html, ListState& state, bool childDivider) {
    // The html is built once per kind and then repeated, so it must not contain anything that
    // belongs to a single item.
    std::optional<std::string>& divider = state.dividers[childDivider ? 1 : 0];
    if (!divider) {
        std::string content = state.zone.NavDivider();
        // An empty divider gets a blank image in Internet Explorer; other browsers get an empty
        // span.
        if (content.empty() && page_->Browser().IsIe()) {
            content = "<img src=\"../v/images/blank.gif\" alt=\"\" />";
        }
        divider = "<li><span class=\"wqNavDivider " + std::string(childDivider ? "LOnavchilddivider" : "LOnavdivider") +
                  state.zoneIdText + "\">" + content + "</span></li>";
    }
    html += *divider;
}

// ---------------------------------------------------------------- fly-out rendering

std::string Layout::GetFlyoutNavHtml(platform::XmlDocument& document, LayoutZone& zone, std::string& menuStartScript) {
    const auto root = document.documentElement();
    // Leaves before anything is added to the page, and with "" instead of the blank that a filled
    // fly-out zone returns.
    if (!root || !root->hasChildNodes()) {
        return {};
    }
    page_->AddFileLink1(kMenusScript);
    const std::string menuId = NewMenuId();
    const std::string zoneHtmlId = ZoneHtmlId(zone);
    // The whole menu is one script: the recursion returns the AddMenu calls of all levels, and the
    // with block lets them run as methods of the zone's menu object. No links are written as html.
    const std::string script = "with(" + zoneHtmlId + "){" + GetFlyoutMenuScript(*root, menuId, true) + "}";
    AddFlyoutStyleLink(zone);
    page_->AddOnloadCall(zone.GetFlyoutJs(zoneHtmlId) + script, "wqMainMenu", zoneHtmlId);
    menuStartScript = zoneHtmlId + ".Initialize();";
    // A blank, so that a fly-out zone never gets the spacer image.
    return " ";
}

// Adds a link's own call first and its sub-links' calls directly after, so a parent is known
// before it is referred to. The same menuId goes down through the recursion, because parentRef
// repeats the item id the parent was added with.
std::string Layout::GetFlyoutMenuScript(platform::XmlNode& node, std::string_view menuId, bool topLevel) {
    std::string script;
    const std::string parentRef = topLevel ? "null" : "\"Sub" + Attribute(node, "LinkId") + std::string(menuId) + "\"";
    for (const auto& link : LinkChildren(node)) {
        const bool selected = IsTrue(*link, "Selected");
        std::string flyoutClass = FlyoutClass(Attribute(*link, "NavigationStyle")) + (selected ? "Selected" : "") + "-";
        const std::string itemId = "Sub" + Attribute(*link, "LinkId") + std::string(menuId);
        std::string text = LinkText(*link);
        std::string target = Attribute(*link, "Target");
        const std::string newWindow = IsTrue(*link, "NewWin") ? "1" : "0";
        // Runs while text and target still come from the link; the log-in branch below replaces
        // both.
        if (selected) {
            SelectLink(link->Ref(), text, target);
        }
        if (IsLoginLink(*link)) {
            const auto parts = GetLoginLinksHtml(target);
            // As in the other renderings, the update-details entry is placed first and keeps the
            // selected class. The class is then reduced for log-out: "LOFoNormalSelected-" becomes
            // "LOFoNormal-".
            if (!parts[2].empty()) {
                script += "AddMenu(" + parentRef + ", \"" + itemId + "ud\", \"" + MenuText(parts[2]) + "\", \"" +
                          Common::JsQuoteEscape(parts[3]) + "\", \"" + flyoutClass + "\", \"\", \"\", " + newWindow +
                          ");";
                flyoutClass = platform::Replace(flyoutClass, "Selected", "");
            }
            text = parts[0];
            target = parts[1];
        }
        script += "AddMenu(" + parentRef + ", \"" + itemId + "\", \"" + MenuText(text) + "\", \"" +
                  Common::JsQuoteEscape(target) + "\", \"" + flyoutClass + "\", \"\", \"\", " + newWindow + ");";
        // Only links marked as sections are followed; children of another link do not appear in
        // the menu.
        if (IsSection(*link)) {
            script += GetFlyoutMenuScript(*link, menuId, false);
        }
    }
    return script;
}

} // namespace wq::page
