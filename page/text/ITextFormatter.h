#pragma once
// What every formatter of a chain offers: format a whole text, expand one embed tag, let go of what it holds.
// A child formatter's FormatText hands the text to its parent's ExpandEmbedTags with itself as the child, so that it
// sees every tag first; its ExpandTag answers the majors it owns and returns its parent's ExpandTag unchanged for
// every other one. Errors of an expansion pass to the caller of FormatText; the chain handles none.

#include "page/text/EmbedParam.h"
#include "platform/regexp/Match.h"

#include <string>
#include <string_view>

namespace wq::page {

class ITextFormatter {
public:
    virtual ~ITextFormatter() = default;
    // The text with every embed tag replaced by its expansion; textId (0 for none) reaches every ExpandTag.
    virtual std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) = 0;
    // The html that replaces one tag (a match of the embed-tag pattern: major, minor, options).
    virtual std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) = 0;
    // Releases the page object and everything else the formatter holds; it is not used again.
    virtual void ShutDown() = 0;
};

} // namespace wq::page
