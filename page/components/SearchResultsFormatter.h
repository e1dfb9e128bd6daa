#pragma once
// The formatter of the site search page's results text (text type 23). FormatText runs the site search with the
// request's values ("searchstring", or with "advanced" 1 the posted "allwords", "exactphrase", "anywords" and
// "withoutwords"; "startpoint") and the feature's settings, then formats the text through a fresh search form
// formatter that knows the results (tag 35.0, the advanced form with the visitor's parts). Its own tags, built
// once per formatter:
//   35.1 header + list + pager   35.2 the header   35.3 the result list   35.4 the pager
// The header names the phrase (HTML-encoded) and the range "first - last of total"; the list gives per page its
// linked name (HTML-encoded), its snippet with the words marked, its abstract and its place in the navigation; the
// pager, with more than one page, links up to nine pages either side of the current one, the previous and next
// pages and (with "ShowFirstLastLinks") the first and last. The pager's figures are 64-bit and never negative.
// Request text reaches the page only HTML-encoded, its "#" as "&#35;", so that no embed tag of it is expanded.
// A POST with a phrase is counted on the page hit (the total and the phrase) and, with "LogSearchDetails", logged.
//
// Configure, FormatText (once per page text), ShutDown. Errors of the search pass to the caller.

#include "page/text/Formatters.h"
#include "page/text/ITextFormatter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
class PagingInfo;
} // namespace wq

namespace wq::page {

class WqClass;
class SearchFormFormatter;
class IParentTextFormatter;

class SearchResultsFormatter : public ITextFormatter {
public:
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> feature);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

    IParentTextFormatter& ParentFormatter() const;
    // The header, list and pager, built at most once.
    void BuildResultParts();
    // The results of the last search (none before FormatText).
    std::shared_ptr<PagingInfo> Results() const { return results_; }

    // The pager of a result set: the link base (already HTML-encoded, ending in "startpoint="), the page size,
    // the current page and the number of pages; "" for one page or none.
    static std::string PagerHtml(std::string_view base, std::int64_t pageSize, std::int64_t pageNumber,
                                 std::int64_t totalPages, std::string_view pagePrompt, std::string_view previousLink,
                                 std::string_view nextLink, bool showFirstLast);

private:
    void Check() const;
    std::string ResultListHtml(std::string_view phrase);

    WqClass* page_ = nullptr; // not owned
    std::shared_ptr<Feature> feature_;
    std::shared_ptr<SearchFormFormatter> parent_;
    std::shared_ptr<PagingInfo> results_;
    std::string header_;
    std::string list_;
    std::string pager_;
    bool built_ = false;
};

} // namespace wq::page
