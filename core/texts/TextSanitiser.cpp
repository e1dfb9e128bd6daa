// Rich text posted by visitors made inert: the markup a False flag forbids is renamed to the
// element "nothing" by the HTML sanitiser, and embed tags become inert text when embeds are not
// allowed.

#include "core/texts/Texts.h"

#include "core/common/Patterns.h"
#include "core/texts/HtmlSanitiser.h"
#include "platform/regexp/RegExp.h"

#include <string>

namespace wq {

std::string Texts::SanitiseText(std::string_view text, bool allowScript, bool allowImages, bool allowLinks,
                                bool allowFlash, bool allowEmbeds) {
    if (allowScript && allowImages && allowLinks && allowFlash && allowEmbeds) {
        return std::string(text);
    }
    htmlsanitiser::Rules rules{allowScript, {}};
    if (!allowScript) {
        rules.renamed.insert("script");
    }
    if (!allowImages) {
        rules.renamed.insert("img");
    }
    if (!allowLinks) {
        rules.renamed.insert("a");
    }
    if (!allowFlash) {
        rules.renamed.insert({"embed", "object"});
    }
    std::string result = htmlsanitiser::SanitiseMarkup(text, rules);
    if (!allowEmbeds) {
        thread_local const platform::RegExp embeds = patterns::MakeRegExp(R"((<|&lt;)#Embed\.)", true, true);
        result = embeds.Replace(result, "$1#nothing.");
    }
    return result;
}

} // namespace wq
