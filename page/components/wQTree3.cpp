/*
 * Keeps the settings of one tree and chooses how it is drawn: DrawTree calls GetNoScriptTreeHtml
 * for a page in no-script mode and GetScriptTreeHtml otherwise, then wraps the result in the
 * tree's div. Config must run first, since both the drawing and Encode need the page.
 */
#include "page/components/wQTree3.h"

#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"

namespace wq::page {

void wQTree3::Config(WqClass& page, std::string_view treeNumber, std::string_view imageFolder, std::string_view,
                     std::string_view style) {
    page_ = &page;
    treeNumber_ = treeNumber;
    imageFolder_ = imageFolder;
    style_ = style;
}

WqClass& wQTree3::Page() const {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "wQTree3", "Object variable not set");
    }
    return *page_;
}

std::string wQTree3::Encode(std::string_view text) const {
    return Page().HtmlEncode(text);
}

std::string wQTree3::DrawTree(const platform::XmlDocumentPtr& dom, std::string_view cssClass, std::string_view style) {
    WqClass& page = Page();
    std::string inner;
    if (page.NoScript()) {
        // The open link leaves the page in no-script mode; the "&" is encoded with the whole address where written.
        std::string handler;
        // The parameter goes in right after the "?" because GetExpanderHtml appends the node id at
        // the end: "page?open=" becomes "page?NoScript=1&open=".
        for (const char c : serverOpenHandler_) {
            handler += c == '?' ? std::string("?NoScript=1&") : std::string(1, c);
        }
        // Stored before the tree is drawn, as GetExpanderHtml reads the member. A second DrawTree
        // would insert the parameter again.
        serverOpenHandler_ = std::move(handler);
        inner = GetNoScriptTreeHtml(dom);
    } else {
        page.SetCheckForNoScript(true);
        inner = GetScriptTreeHtml(dom);
    }
    page.AddFileLink1(style_ == "wq" ? "../v/css/TreeV3Wq.css" : style_ == "win" ? "../v/css/TreeV3Win.css" : "");
    return "<div id=\"TreeDiv" + Encode(treeNumber_) + "\" style=\"" + Encode(style) + "\" class=\"" + Encode(cssClass) +
           "\">" + inner + "</div>";
}

} // namespace wq::page
