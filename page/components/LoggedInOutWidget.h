#pragma once
// The log-in box of a page (component 3000): for a visitor (user id below 1) its logged-out text made into a log-in
// form that posts to the site's log-on page, for a logged-in user its logged-in text with the log-out and
// update-details links. The feature's texts: sub-feature 0 the logged-in text, 1 the logged-out text (published
// versions). The output varies by the log-in state (cache requirement 7) and is wrapped in the feature's
// "basefont<style sheet id>" div, its style sheet registered on the page.
//
// Tags the box handles itself (every occurrence of a tag's exact text, tag by tag in text order; every other major
// is left for the page's standard rendering):
//   logged-in text  25.0-25.2 stay as written, 25.3 the "showupdate" link, 25.4 the "logout" link, other 25.x vanish;
//   logged-out text 26.0 the "showlogin" link, 26.1 the "showregister" link, 26.2 the user-name input, 26.3 the
//                   password input, 26.4 the submit button (its options its caption), other 26.x vanish.
// An action link is "?action=<word>", then, off the log-on page, "&amp;rfid=<page>&amp;rqs=<query URL-encoded>",
// then the tag's options of two or more characters (a leading "?" becoming "&amp;").
//
// Made per tag by the standard formatter (Configure, GetHtml once, ShutDown); the log-on page uses the form and the
// logged-in text with the return target of its own request.

#include "page/text/Formatters.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
}

namespace wq::page {

class WqClass;

class LoggedInOutWidget : public IWidget {
public:
    void Configure(WqClass& page, std::shared_ptr<Feature> feature) override;
    // The box for the current visitor; the parameter object is not used.
    std::string GetHtml(EmbedParam& paramObj) override;
    void ShutDown() override;

    std::string GetLoggedInHtml(EmbedParam& paramObj);
    std::string GetLoggedOutHtml(EmbedParam& paramObj);

    // The logged-in text with its tags replaced, through the page's standard rendering.
    std::string ExpandLoggedInText(std::string_view text);
    // The logged-out text with its tags replaced, inside the log-in form whose hidden "rfid" and "rqs" carry the
    // page to return to (the query HTML-encoded here, its "#" as "&#35;" so that no tag of the request is expanded),
    // through the page's standard rendering.
    std::string BuildLogInForm(std::string_view text, long returnFeatureId, std::string_view returnQuery);
    // The same with the current page and its full query string as the return target.
    std::string BuildLogInForm(std::string_view text);
    // The html wrapped in the feature's basefont div, its style sheet registered.
    std::string WrapInBox(std::string_view html);

private:
    WqClass& Page() const;
    Feature& Widget() const;
    std::string SubText(long subFeatureId);
    // The site's log-on page (0 when the visit has no site).
    long LogonFeatureId() const;
    std::string GetActionLink(std::string_view action, const platform::Match& match);
    std::string GetInputHtml(std::string_view name, std::string_view type);

    WqClass* page_ = nullptr; // not owned
    std::shared_ptr<Feature> feature_;
};

} // namespace wq::page
