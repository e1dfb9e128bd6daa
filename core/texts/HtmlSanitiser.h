#pragma once
// Posted rich text made inert as HTML: parsed as a fragment, the named elements renamed to
// "nothing" (keeping their content), and, without script rights, everything but a list of harmless
// elements renamed as well, event-handler attributes and style values that can run code dropped,
// and URLs of a scheme other than http, https and mailto given the scheme "nothing:". The result
// is the parser's serialisation (double quotes, end tags written). Depends on libxml2 alone.

#include <set>
#include <string>
#include <string_view>

namespace wq::htmlsanitiser {

struct Rules {
    bool allowScript = false;
    std::set<std::string> renamed; // lower-case names of elements that always become "nothing"
};

std::string SanitiseMarkup(std::string_view text, const Rules& rules);

} // namespace wq::htmlsanitiser
