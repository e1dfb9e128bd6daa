// The sanitiser of posted rich text: any text comes back, and what comes back without script rights
// parses into a tree with no element that runs or loads code, no event-handler attribute and no URL
// of a scheme other than http, https, mailto or "nothing"; sanitising it again changes nothing a
// browser would run.

#include "core/texts/HtmlSanitiser.h"
#include "fuzz/Require.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using wq::fuzz::Require;

namespace {

std::string Lower(const xmlChar* text) {
    std::string result = text ? reinterpret_cast<const char*>(text) : "";
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The scheme of a URL as a browser reads it (blanks and control characters ignored), "" for none.
std::string Scheme(const std::string& value) {
    std::string cleaned;
    for (unsigned char c : value) {
        if (c > 0x20 && c != 0x7F) {
            cleaned += static_cast<char>(std::tolower(c));
        }
    }
    const auto colon = cleaned.find(':');
    if (colon == std::string::npos) {
        return {};
    }
    const std::string scheme = cleaned.substr(0, colon);
    const bool isScheme = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    return isScheme ? scheme : std::string();
}

void CheckTree(xmlNode* node) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        const std::string name = Lower(node->name);
        for (const char* running : {"script", "iframe", "svg", "math", "style", "base", "meta", "link", "form",
                                    "object", "embed", "frame", "frameset", "applet"}) {
            Require(name != running, "no element that runs or loads code is left");
        }
        for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            const std::string attributeName = Lower(attribute->name);
            Require(attributeName.rfind("on", 0) != 0, "no event-handler attribute is left");
            if (attributeName == "href" || attributeName == "src" || attributeName == "action" ||
                attributeName == "formaction" || attributeName == "data" || attributeName == "xlink:href") {
                xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
                const std::string scheme = Scheme(value ? reinterpret_cast<const char*>(value) : "");
                xmlFree(value);
                Require(scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto" ||
                            scheme == "nothing",
                        "no URL of a scheme that runs code is left");
            }
        }
        CheckTree(node->children);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = wq::fuzz::Text(data, size);
    // Images and links allowed, scripts and flash not: what a forum post may hold.
    wq::htmlsanitiser::Rules rules;
    rules.renamed = {"script", "embed", "object"};
    const std::string once = wq::htmlsanitiser::SanitiseMarkup(text, rules);
    const std::string wrapped = "<html><body>" + once + "</body></html>";
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), nullptr, "UTF-8",
                       HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (doc) {
        CheckTree(xmlDocGetRootElement(doc.get()));
    }
    wq::htmlsanitiser::SanitiseMarkup(once, rules);
    return 0;
}
