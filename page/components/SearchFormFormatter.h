#pragma once
// The formatter of the site search page's form text: tag 35.0 is the advanced search form, which posts to this page
// ("advanced" 1, "action" "search", a "SearchInstance<id>" per whole number of the setting "TargetInstanceIds") the
// four parts "allwords", "exactphrase", "anywords" and "withoutwords", each filled, when a result set is given,
// with the part the search parsed (HTML-encoded, its "#" as "&#35;" so that no embed tag of the request is
// expanded); the prompts ("<Part>Prompt") and "SearchButtonText" are the editor's settings, written as they are.
// Every other tag goes to a feature core formatter of the same page and feature.
//
// Configure, Search (optional), FormatText (any number of times), ShutDown. As a parent (of the results formatter)
// it hands the text on to its own parent with the child given.

#include "page/text/ChainedTextFormatter.h"
#include "page/text/Formatters.h"
#include "page/text/IParentTextFormatter.h"
#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
class Feature;
class PagingInfo;
} // namespace wq

namespace wq::page {

class WqClass;
class FeatureCoreTextFormatter;

class SearchFormFormatter : public ITextFormatter,
                            public IParentTextFormatter,
                            protected ChainedTextFormatter<FeatureCoreTextFormatter> {
public:
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> feature);
    // The result set whose parts fill the form (none: empty inputs).
    void Search(std::shared_ptr<PagingInfo> results) { search_ = std::move(results); }
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    std::string ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                ITextFormatter* textFormatter) override;
    void ShutDown() override;

    std::string GetSearchFormHtml();

private:
    FeatureCoreTextFormatter& Parent() const;

    std::shared_ptr<Feature> feature_;
    std::shared_ptr<PagingInfo> search_;
};

// The whole numbers of a comma-separated id list (blanks around an item allowed); every other item is dropped.
std::vector<std::string> WholeNumberItems(std::string_view list);

} // namespace wq::page
