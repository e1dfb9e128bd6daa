#pragma once
// The formatter of a mail-archive search results text (text type 25): the tags of major 38 are the values the
// page's parameter object (MailArchiveSearchValues) holds, as text: as they are (the result list, the pager and
// the portraits are html the search page made), but the phrase (38.4), the visitor's text, HTML-encoded:
//   38.0 ResultsList  38.1 WordPortrait  38.2 PhrasePortrait  38.3 Pager  38.4 searchString  38.5 FirstResult
//   38.6 LastResult   38.7 TotalResults.
// Every other tag (other minors of 38 too) goes to a mail-archive form formatter of its own, so that a results page
// carries the form too.
//
// Configure, FormatText (any number of times), ShutDown.

#include "page/text/ChainedTextFormatter.h"
#include "page/text/Formatters.h"
#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
}

namespace wq::page {

class WqClass;
class DorrimetSearchFormFormatter;

class DorrimetSearchResultsFormatter : public ITextFormatter,
                                       protected ChainedTextFormatter<DorrimetSearchFormFormatter> {
public:
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> feature, std::shared_ptr<platform::Object> helper);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

private:
    DorrimetSearchFormFormatter& Parent() const;

    std::shared_ptr<Feature> feature_;
    std::shared_ptr<platform::Object> helper_;
};

} // namespace wq::page
