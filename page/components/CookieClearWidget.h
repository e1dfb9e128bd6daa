#pragma once
// The cookie-clear box of a page (component 5400): while the visitor has a saved query cookie, the feature's
// sub-feature 0 through CookieClearTextFormatter (its tag 29.4 the clear link), otherwise sub-feature 1 through the
// standard formatter; a non-empty text is wrapped in the feature's "basefont<style sheet id>" div and its style sheet
// registered, an empty one gives "" and registers nothing. Adds no cache requirement.
//
// CookieClearTextFormatter: tag 29.4 becomes the address that reloads the page with "15" set to the box's feature:
// "../" + the friendly URL (else "../<page>/"), "?15=<box>", then "&" and the page's query string without "15". The
// separator is a plain "&" (the text puts the address in its own anchor); `"`, `'`, `<`, `>` and control characters
// of the friendly URL and the query are percent-encoded, so that the address cannot leave its attribute. Every other
// tag goes to its standard formatter.

#include "page/text/ChainedTextFormatter.h"
#include "page/text/Formatters.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
}

namespace wq::page {

class WqClass;
class StandardTextFormatter;

class CookieClearWidget : public IWidget {
public:
    void Configure(WqClass& page, std::shared_ptr<Feature> feature) override;
    std::string GetHtml(EmbedParam& paramObj) override;
    void ShutDown() override;

    std::string GetWithCookieHtml(EmbedParam& paramObj);
    std::string GetWithoutCookieHtml(EmbedParam& paramObj);
    std::string FormatWidgetText(ITextFormatter& formatter, long subFeatureId, EmbedParam& paramObj);

private:
    WqClass& Page() const;
    std::string Box(const std::string& html);

    WqClass* page_ = nullptr; // not owned
    std::shared_ptr<Feature> feature_;
};

class CookieClearTextFormatter : public ITextFormatter, protected ChainedTextFormatter<StandardTextFormatter> {
public:
    void Configure(WqClass& page, std::shared_ptr<Feature> feature);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

    // The clear link's address for the box feature.
    std::string GetClearLink() const;

private:
    std::shared_ptr<Feature> feature_;
};

} // namespace wq::page
