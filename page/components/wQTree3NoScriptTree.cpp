// The tree as plain HTML for a page in no-script mode: one line per node ("wqTreeNode"), the lines of the levels
// above as prefix images, every node with children drawn open, a remote node's expander a link that opens it on the
// server.

#include "page/components/wQTree3.h"
#include "page/wqclass/WqClass.h"

#include <optional>
#include <utility>
#include <vector>

namespace wq::page {

namespace {

bool IsElement(const platform::XmlNode& node, std::string_view name) {
    return node.nodeType() == platform::NODE_ELEMENT && node.nodeName() == name;
}

// Keeps document order and passes over Text and other nodes, so the position in the result tells
// which Node is the last one.
std::vector<platform::XmlNodePtr> ChildNodes(const platform::XmlNode& node) {
    std::vector<platform::XmlNodePtr> nodes;
    for (auto child = node.firstChild(); child; child = child->nextSibling()) {
        if (IsElement(*child, "Node")) {
            nodes.push_back(child);
        }
    }
    return nodes;
}

// A missing attribute and an empty one look the same here; GetNodeTextHtml reads "class" directly
// because it must tell them apart.
std::string Attribute(const platform::XmlNode& node, std::string_view name) {
    return node.getAttribute(name).value_or(std::string());
}

// A whole number of at most nine digits.
std::optional<long> SmallNumber(std::string_view text) {
    // Nine digits give at most 999999999, which a 32-bit long holds, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The sprite cell of an icon "x,y" (the column and row of a 16 x 22 pixel cell).
std::optional<std::pair<long, long>> SpriteCell(std::string_view icon) {
    // The split is at the first comma, so "1,2,3" leaves "2,3" as the row, which is no number, and
    // the icon counts as no cell.
    const auto comma = icon.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const auto x = SmallNumber(icon.substr(0, comma));
    const auto y = SmallNumber(icon.substr(comma + 1));
    if (!x || !y) {
        return std::nullopt;
    }
    return std::make_pair(*x, *y);
}

} // namespace

// Everything is reset first, so a style other than "wq" and "win" ends with no root expander, no
// icon cells and empty image names.
void wQTree3::InitStyle() {
    rootExpander_ = false;
    iconCells_ = false;
    folderIcon_.clear();
    expanderIcon_.clear();
    if (style_ == "wq") {
        rootExpander_ = true;
        expanderIcon_ = "TreeV3WqIcon.gif";
    } else if (style_ == "win") {
        iconCells_ = true;
        folderIcon_ = "TreeV3WinFolder.gif";
        expanderIcon_ = "TreeNode3WinExp.gif";
    }
}

std::string wQTree3::GetNoScriptTreeHtml(const platform::XmlDocumentPtr& dom) {
    InitStyle();
    const auto element = dom ? dom->documentElement() : nullptr;
    if (!element) {
        return {};
    }
    platform::XmlNodePtr root;
    if (element->nodeName() == "Node") {
        root = element;
    } else if (element->hasChildNodes()) {
        root = element->firstChild();
    }
    if (!root) {
        return {};
    }
    // The root counts as a last node, so where it has an expander no vertical line runs down
    // beside its children.
    return GetNodeHtml(true, "", *root, true);
}

std::string wQTree3::GetNodeHtml(bool isRoot, const std::string& prefix, const platform::XmlNode& node,
                                 bool isLast) {
    const std::vector<platform::XmlNodePtr> children = ChildNodes(node);
    const bool hasChildren = !children.empty();
    // A node with children is open whatever its attribute says, as no script could open it later.
    // For a childless node the value has no effect, because both uses also ask for children.
    const bool isOpen = isRoot || Attribute(node, "open") == "1" || hasChildren;
    // Only the "wq" style gives the root an expander. Elsewhere the root adds no prefix column,
    // and its children start at the left edge.
    const bool expander = !isRoot || rootExpander_;
    std::string html;
    // Hiding the root drops its own line only; its children are still drawn below.
    if (!(isRoot && hideRoot_)) {
        html += "<div class=\"wqTreeNode\">" + prefix;
        if (expander) {
            html += GetExpanderHtml(node, isLast);
        }
        if (iconCells_) {
            html += GetNodeIconHtml(node, hasChildren, isOpen);
        }
        html += GetNodeTextHtml(node) + "</div>";
    }
    if (isOpen && hasChildren) {
        std::string childPrefix = prefix;
        // Each level adds one column for the lines below it: a vertical line when this node has
        // later siblings to connect to, a blank when it is the last. Below the first of two
        // siblings the children get "TreeVert", below the second "TreeBlank".
        if (expander) {
            childPrefix += "<img src=\"" + Encode(imageFolder_ + "blank.gif") + "\" class=\"" +
                           (isLast ? "TreeBlank" : "TreeVert") + "\" />";
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            html += GetNodeHtml(false, childPrefix, *children[i], i + 1 == children.size());
        }
    }
    return html;
}

std::string wQTree3::GetExpanderHtml(const platform::XmlNode& node, bool isLast) {
    const bool remote = Attribute(node, "remote") == "1";
    std::string image = expanderIcon_;
    if (remote) {
        // The suffix goes before the extension: "TreeNode3WinExp.gif" becomes
        // "TreeNode3WinExp_Plus.gif".
        const auto dot = image.rfind('.');
        image.insert(dot == std::string::npos ? image.size() : dot, "_Plus");
    }
    std::string html = "<img class=\"" + std::string(isLast ? "TreeNodeBottom" : "TreeNode") + "\" src=\"" +
                       Encode(imageFolder_ + image) + "\" />";
    // The link depends on "remote" alone; any other node's expander is a plain image, since its
    // children are already drawn.
    if (remote) {
        html = "<a href=\"" + Encode(serverOpenHandler_ + Attribute(node, "nodeid")) + "\">" + html + "</a>";
    }
    return html;
}

std::string wQTree3::GetNodeIconHtml(const platform::XmlNode& node, bool hasChildren, bool isOpen) {
    const std::string icon = Attribute(node, "icon");
    std::string imageClass = "TreeBlank";
    std::string source;
    std::string style;
    if (icon.empty()) {
        source = folderIcon_;
    } else if (spriteIcons_) {
        // The blank image only gives the icon its place; the picture comes from the background,
        // set by the style or by the icon's CSS class.
        source = "blank.gif";
        if (const auto cell = SpriteCell(icon)) {
            // Negative offsets move the sheet left and up until the wanted cell shows: the icon
            // "2,3" gives -32px and -66px.
            style = "background-image: url('" + imageFolder_ + spriteImage_ + "'); background-position: " +
                    std::to_string(cell->first * -16) + "px " + std::to_string(cell->second * -22) + "px;";
        } else {
            imageClass += " " + icon;
        }
    } else {
        source = icon;
    }
    // With children below, the cell carries the line that leads down to them.
    return "<span class=\"" + std::string(hasChildren && isOpen ? "TreeVertBottom" : "TreeBlank") +
           "\" style=\"margin: 0px;\"><img class=\"" + Encode(imageClass) + "\" src=\"" + Encode(imageFolder_ + source) +
           "\" " + (style.empty() ? std::string() : "style=\"" + Encode(style) + "\" ") + "/></span>";
}

std::string wQTree3::GetNodeTextHtml(const platform::XmlNode& node) {
    std::string text;
    // The first Text child counts and later ones are ignored; without one the node is drawn with
    // an empty text.
    for (auto child = node.firstChild(); child; child = child->nextSibling()) {
        if (IsElement(*child, "Text")) {
            text = child->text();
            break;
        }
    }
    const std::string url = Attribute(node, "url");
    const std::string encoded = Encode(text);
    const std::string link = url.empty() ? encoded : "<a href=\"" + Encode(url) + "\">" + encoded + "</a>";
    const auto classAttribute = node.getAttribute("class");
    // Only a missing attribute takes the default class. An empty one stays empty, and the span is
    // then written without a class.
    const std::string className = classAttribute ? *classAttribute : defaultLinkClass_;
    return "<span title=\"" + encoded + "\"" + (className.empty() ? std::string() : " class=\"" + Encode(className) + "\"") +
           ">" + link + "</span>";
}

} // namespace wq::page
