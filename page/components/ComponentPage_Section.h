#pragma once
// The page of a section (component 500). With `RedirectToFirstChild` and a child the visitor may view (hidden ones
// too), the page redirects (302) to that child, keeping the request's query string, and has no body. Otherwise,
// after the page's generic settings, the body is the section's core text (sub-feature 0) formatted by the section's
// core-text formatter inside `<div class="basefont">`, with the child grid tag appended when
// `ShowDefaultChildNavigation` is set; nothing when that leaves no content. The request value "Text<text id>" =
// "unpublished" shows the unpublished version instead, to a user with the text's edit or publish permission only
// (anyone else gets no core text). The editor's links (abstract, keywords, the text with its approval entries when
// `EnableContentApproval`) are added in every case but the redirect, and with `ShowKeywords` the feature's keywords
// (HTML-encoded) follow as a footnote under `KeywordTitle`.
//
// With search words in the request value "13" (trimmed), the words are marked in the formatted core text (whole
// words, class "highlight"; tags, links' addresses and embeds unchanged).

#include "page/components/IComponentPage.h"

#include <memory>
#include <string>

namespace wq {
class Feature;
}

namespace wq::page {

class Highlighter;

class ComponentPage_Section : public IComponentPage {
public:
    std::string Main(WqClass& page) override;

private:
    void SetUpHighlighter();
    // The html with the search words marked, as it is without a highlighter.
    std::string ApplyHighlight(std::string html);
    // The first child's address (base href and target), "" without a visible child.
    std::string GetFirstChildUrl();
    std::string GetBody();
    std::string GetKeywordsHtml();

    WqClass* page_ = nullptr; // only while Main runs
    std::shared_ptr<Feature> feature_;
    std::shared_ptr<Highlighter> highlighter_; // only while Main runs, when the request asks for marking
};

} // namespace wq::page
