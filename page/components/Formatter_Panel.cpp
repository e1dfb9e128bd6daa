/*
 * Builds the html of a collapsible panel and registers on the page the scripts and files that make
 * it work. Each html method takes fresh element ids, renders the panel's texts through one shared
 * local-content formatter, then adds onload calls that carry the pairing id, the element id and a
 * role. The feature and the formatter are made on first use and kept until ShutDown, so Configure
 * has to come first.
 */
#include "page/components/Formatter_Panel.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "page/components/TextFormatter_LocalContent.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"

namespace wq::page {

namespace {

constexpr long kOpenTitle = 0;
constexpr long kClosedTitle = 1;
constexpr long kContent = 2;
constexpr long kMaxNesting = 5;
constexpr std::string_view kHidden = " style=\"display: none;\"";

} // namespace

// Runs ShutDown again for an owner that did not; a second run finds both pointers null and does
// nothing more.
Formatter_Panel::~Formatter_Panel() {
    ShutDown();
}

// Sets the arguments only. A feature already loaded by PanelFeature is kept, so going over to
// another feature id needs ShutDown first.
void Formatter_Panel::Configure(WqClass& page, long featureId, std::string_view pairingId, long state) {
    page_ = &page;
    featureId_ = featureId;
    pairingId_ = std::string(pairingId);
    state_ = state;
}

// The formatter goes first, while the page it was configured with is still held. Clearing the page
// last makes any later use raise through Page().
void Formatter_Panel::ShutDown() {
    if (localContent_) {
        localContent_->ShutDown();
        localContent_.reset();
    }
    if (feature_) {
        feature_->ShutDown();
        feature_.reset();
    }
    page_ = nullptr;
}

WqClass& Formatter_Panel::Page() const {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Formatter_Panel", "Object variable not set");
    }
    return *page_;
}

// Without script nothing could open a closed panel, so its content would stay hidden for good;
// state 0 keeps it visible.
long Formatter_Panel::State() const {
    return Page().NoScript() ? 0 : state_;
}

Feature& Formatter_Panel::PanelFeature() {
    if (!feature_) {
        feature_ = Page().Visit()->Features()->GetFeature(featureId_);
    }
    return *feature_;
}

TextFormatter_LocalContent& Formatter_Panel::LocalContent() {
    if (!localContent_) {
        localContent_ = std::make_shared<TextFormatter_LocalContent>();
        localContent_->Configure(Page());
    }
    return *localContent_;
}

ITextFormatter& Formatter_Panel::TextFormatter() {
    return LocalContent();
}

// Renders one of the panel's texts with the caller's html as its local content. A missing text
// counts as text id 0 with an empty body.
std::string Formatter_Panel::GetPanelTextHtml(long subFeatureId, std::string_view localContent, EmbedParam& paramObj) {
    WqClass& page = Page();
    const auto text = page.TextFormatterObject().GetFeatureText(featureId_, subFeatureId);
    const long textId = text ? text->textId() : 0;
    const std::string key = WqClass::GetTextStackKey(std::to_string(textId));
    // Checked before the push, so that it counts only the renderings still under way; a text that
    // embeds itself ends here instead of recursing without end.
    if (page.TextStack().OccursAtLeast(key, kMaxNesting)) {
        return {};
    }
    page.TextStack().Push(key);
    // Pops on every way out, an exception from FormatText included, so the page's stack stays
    // balanced. It is declared after the push, so the early return above pops nothing.
    struct Pop {
        CallStack& stack;
        ~Pop() { stack.Pop(); }
    } pop{page.TextStack()};
    TextFormatter_LocalContent& formatter = LocalContent();
    // The formatter is shared by the titles and the content, so its local content has to be set
    // anew before each FormatText.
    formatter.Content(localContent);
    return formatter.FormatText(textId, text ? text->PublishedText() : std::string(), paramObj);
}

std::string Formatter_Panel::NewElementId() {
    return "wqPanel" + Page().GetUniqueId(false);
}

// Both titles are always written, one of them hidden: state 0 hides the closed-time title, any
// other state the open-time one. The script can then switch between them without asking the
// server.
std::string Formatter_Panel::GetTitleHtml(std::string_view openTitleContent, std::string_view closedTitleContent,
                                          EmbedParam& paramObj) {
    const long state = State();
    const std::string styleSheetId = std::to_string(PanelFeature().StyleSheetId());
    const std::string openId = NewElementId();
    const std::string closedId = NewElementId();
    const std::string html = "<div id=\"" + openId + "\" class=\"wqPanelTitle PanelClose" + styleSheetId + "\"" +
                             std::string(state != 0 ? kHidden : "") + ">" +
                             GetPanelTextHtml(kOpenTitle, openTitleContent, paramObj) + "</div>" + "<div id=\"" +
                             closedId + "\" class=\"wqPanelTitle PanelOpen" + styleSheetId + "\"" +
                             std::string(state == 0 ? kHidden : "") + ">" +
                             GetPanelTextHtml(kClosedTitle, closedTitleContent, paramObj) + "</div>";
    AddPanelScript(openId, 0);
    AddPanelScript(closedId, 1);
    AddPanelFiles();
    return html;
}

std::string Formatter_Panel::GetContentHtml(std::string_view content, EmbedParam& paramObj) {
    const std::string id = NewElementId();
    const std::string html = "<div class=\"wqPanelContentHolder\" id=\"" + id + "\"" +
                             std::string(State() == 1 ? kHidden : "") + "><div class=\"wqPanelContent PanelContent" +
                             std::to_string(PanelFeature().StyleSheetId()) + "\">" +
                             GetPanelTextHtml(kContent, content, paramObj) + "</div></div>";
    AddPanelScript(id, 2);
    AddPanelFiles();
    return html;
}

std::string Formatter_Panel::GetPanelHtml(std::string_view openTitleContent, std::string_view closedTitleContent,
                                          std::string_view content, EmbedParam& paramObj) {
    // A statement of its own, because the operands of one + have no fixed order: this way the
    // titles' onload calls are registered before the content's.
    std::string html = GetTitleHtml(openTitleContent, closedTitleContent, paramObj);
    return html + GetContentHtml(content, paramObj);
}

// Registers the element under its pairing id together with the matching removal call; both take
// the same arguments. Role 2 for pairing id "p1" gives AddPanelElement('p1', '<id>', 2);
void Formatter_Panel::AddPanelScript(const std::string& id, long role) {
    const std::string arguments = "'" + pairingId_ + "', '" + id + "', " + std::to_string(role) + ");";
    Page().AddOnloadCall("wqWebPage.AddPanelElement(" + arguments, "wqWebPage",
                         "wqWebPage.RemovePanelElement(" + arguments);
}

void Formatter_Panel::AddPanelFiles() {
    WqClass& page = Page();
    page.SetCheckForNoScript(true);
    page.AddFileLink1("../v/js/wqLayout.js");
    page.AddFileLink1("../v/css/wqLayout.css");
    page.AddStyleSheet(std::to_string(PanelFeature().StyleSheetId()), "");
}

} // namespace wq::page
