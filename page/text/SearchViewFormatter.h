#pragma once
// The search form of a search view feature (component 3100) over a placed query: the feature's text, its embed tags
// of major 27 standing for the form's text boxes, date inputs and submit button, written as a form that posts back
// to the page's full URL. Search type 1 is the simple form (text 1, one "searchstring" box, hidden "14"); any other
// the advanced form (text 0, the boxes "allwords", "anywords", "withoutwords", "exactphrase" and the "StartDate" and
// "FinishDate" inputs, hidden "advanced"). The form names what it searches for: "SearchInstance<id>" for a placed
// instance (id 1 or more), "SearchView<id>" for a standalone search view (instance id -1) and each further whole id
// of AdditionalSearchIds other than 0; the editor's preview (instance id 0) names nothing and does not submit.
//
// Configure, optionally SearchType and AdditionalSearchIds, GetText once, ShutDown. A feature without the text of
// its form kind writes nothing at all. The text boxes show the request's values HTML-encoded once, the date inputs the
// dates posted, read once at Configure. Tags of other majors go to the standard formatter made at Configure.

#include "page/text/ChainedTextFormatter.h"
#include "page/text/IParentTextFormatter.h"
#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
}

namespace wq::page {

class StandardTextFormatter;
class WqClass;

class SearchViewFormatter : public ITextFormatter, protected ChainedTextFormatter<StandardTextFormatter> {
public:
    // The kind of form: 1 the simple one, anything else the advanced one. Overrides "InitialSearchType".
    virtual void SearchType(long searchType);
    // Further search view feature ids posted with a standalone view, a text of ids joined by ",".
    virtual void AdditionalSearchIds(std::string_view ids);
    // Keeps the page and the view feature; the search type from the feature's "InitialSearchType" (0 when missing
    // or not a number); the dates posted by the form's own date inputs.
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> searchViewFeature, long queryId, long instanceId);
    // The html of the form, "" when the feature has no text for the form kind.
    virtual std::string GetText(EmbedParam& paramObj);

    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

private:
    WqClass& Page() const;
    IParentTextFormatter& GetParentFormatter() const;
    std::string GetTextBoxHtml(std::string_view name) const;
    std::string GetDateInputHtml(std::string_view name, const std::string& date) const;
    std::string StyleSheetId() const;

    std::shared_ptr<Feature> viewFeature_;
    long queryId_ = 0;
    long instanceId_ = 0;
    std::string additionalSearchIds_;
    std::string startDate_, finishDate_;
    long searchType_ = 0;
};

} // namespace wq::page
