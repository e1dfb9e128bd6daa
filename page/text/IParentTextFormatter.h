#pragma once
// A formatter that others delegate to: it scans a text for embed tags, asks the child for each one (itself when
// there is no child) and copies the text between them unchanged; and it expands, for a child, the tags the child
// does not own. A formatter that is child and parent at once forwards ExpandEmbedTags unchanged to its own parent
// (so the innermost child is asked for every tag) and answers ExpandTag with its own ITextFormatter::ExpandTag.

#include "page/text/EmbedParam.h"
#include "platform/regexp/Match.h"

#include <string>
#include <string_view>

namespace wq::page {

class ITextFormatter;

class IParentTextFormatter {
public:
    virtual ~IParentTextFormatter() = default;
    // The child is held only for the call. An expansion is inserted as it is, not scanned again.
    virtual std::string ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                        ITextFormatter* textFormatter) = 0;
    // This formatter's own expansion of one tag; a major nobody owns gives "".
    virtual std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) = 0;
};

} // namespace wq::page
