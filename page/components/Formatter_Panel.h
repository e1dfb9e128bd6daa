#pragma once
// The collapsible panel of a panel feature (component 6000): its three texts, sub-feature 0 the title shown while
// open (class "PanelClose"), 1 the title shown while closed ("PanelOpen") and 2 the content, each with its
// local-content tag filled by the html the caller hands in, as elements that the page's client object wqWebPage
// pairs by the pairing id and toggles (roles 0, 1 and 2). State 0 shows it open, 1 closed; any other state shows the
// closed-time title with the content (the titles test for a state other than 0, the content for state 1); without
// script every element shows as for state 0. A panel text nested in itself stops, empty, at the fifth level. Each
// element gets the id "wqPanel" and a fresh GUID; the panel links the layout script and style sheet and its feature's
// style sheet, and has the page check for script.
//
// Configure, any of the html members, ShutDown (the feature is loaded on first use).

#include "page/text/EmbedParam.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
}

namespace wq::page {

class WqClass;
class ITextFormatter;
class TextFormatter_LocalContent;

class Formatter_Panel {
public:
    virtual ~Formatter_Panel();
    virtual void Configure(WqClass& page, long featureId, std::string_view pairingId, long state);
    // The open-time title with the first local content, then the closed-time title with the second.
    virtual std::string GetTitleHtml(std::string_view openTitleContent, std::string_view closedTitleContent,
                                     EmbedParam& paramObj);
    virtual std::string GetContentHtml(std::string_view content, EmbedParam& paramObj);
    // The titles followed by the content.
    virtual std::string GetPanelHtml(std::string_view openTitleContent, std::string_view closedTitleContent,
                                     std::string_view content, EmbedParam& paramObj);
    // The local-content formatter.
    ITextFormatter& TextFormatter();
    virtual void ShutDown();

    // The state the elements are written in: 0 without script.
    long State() const;

private:
    WqClass& Page() const;
    Feature& PanelFeature();
    TextFormatter_LocalContent& LocalContent();
    std::string GetPanelTextHtml(long subFeatureId, std::string_view localContent, EmbedParam& paramObj);
    std::string NewElementId();
    void AddPanelScript(const std::string& id, long role);
    void AddPanelFiles();

    WqClass* page_ = nullptr; // not owned
    long featureId_ = 0;
    std::string pairingId_;
    long state_ = 0;
    std::shared_ptr<Feature> feature_;
    std::shared_ptr<TextFormatter_LocalContent> localContent_;
};

} // namespace wq::page
