// Rich text posted by visitors made inert: the text is parsed as an HTML fragment (libxml2's HTML
// parser, no network, no outside entities), the elements the rules name are renamed to "nothing"
// (which browsers ignore, keeping its content), and the tree is written back. Without script rights
// only a list of harmless elements stays, event-handler attributes go, style values that can run
// code go, and URLs of any scheme but http, https and mailto get the scheme "nothing:".

#include "core/texts/HtmlSanitiser.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wq::htmlsanitiser {

namespace {

constexpr std::string_view kInert = "nothing";

const std::set<std::string>& HarmlessElements() {
    static const std::set<std::string> names = {
        "p",     "br",         "div",   "span",  "b",     "strong", "i",    "em",      "u",        "s",   "strike",
        "sub",   "sup",        "small", "big",   "font",  "center", "h1",   "h2",      "h3",       "h4",  "h5",
        "h6",    "blockquote", "pre",   "code",  "hr",    "ul",     "ol",   "li",      "dl",       "dt",  "dd",
        "table", "thead",      "tbody", "tfoot", "tr",    "td",     "th",   "caption", "colgroup", "col", "abbr",
        "cite",  "q",          "img",   "a",     "embed", "object", "param"};
    return names;
}

const std::set<std::string>& UrlAttributes() {
    static const std::set<std::string> names = {"href",       "src",  "data",   "action",    "formaction",
                                                "background", "cite", "poster", "xlink:href"};
    return names;
}

std::string Lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string Name(const xmlChar* name) {
    return name ? Lower(reinterpret_cast<const char*>(name)) : std::string();
}

std::string AttributeValue(xmlNode* element, xmlAttr* attribute) {
    xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
    std::string result = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return result;
}

// The value as a browser reads its scheme: character references decoded (the parser decoded the
// ones it knows), blanks and control characters gone, lower case.
std::string SchemeText(std::string value) {
    for (const auto& [entity, replacement] :
         {std::pair<std::string_view, std::string_view>{"&colon;", ":"}, {"&tab;", ""}, {"&newline;", ""}}) {
        std::string lowered = Lower(value);
        for (auto at = lowered.find(entity); at != std::string::npos; at = lowered.find(entity)) {
            value.replace(at, entity.size(), replacement);
            lowered.replace(at, entity.size(), replacement);
        }
    }
    std::string cleaned;
    for (unsigned char c : value) {
        if (c > 0x20 && c != 0x7F) {
            cleaned += static_cast<char>(std::tolower(c));
        }
    }
    return cleaned;
}

// The URL with a scheme other than http, https or mailto replaced by "nothing:"; others unchanged.
std::optional<std::string> NeutralisedUrl(const std::string& value) {
    const std::string cleaned = SchemeText(value);
    const auto colon = cleaned.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string scheme = cleaned.substr(0, colon);
    const bool isScheme = !scheme.empty() && std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    if (!isScheme || scheme == "http" || scheme == "https" || scheme == "mailto") {
        return std::nullopt;
    }
    return std::string(kInert) + ":" + cleaned.substr(colon + 1);
}

bool HarmfulStyle(const std::string& value) {
    const std::string lowered = SchemeText(value);
    for (std::string_view token : {"expression(", "javascript:", "vbscript:", "behavior", "-moz-binding"}) {
        if (lowered.find(token) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void CleanAttributes(xmlNode* element) {
    std::vector<xmlAttr*> dropped;
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        const std::string name = Name(attribute->name);
        const std::string value = AttributeValue(element, attribute);
        if (name.rfind("on", 0) == 0 || (name == "style" && HarmfulStyle(value))) {
            dropped.push_back(attribute);
        } else if (UrlAttributes().count(name)) {
            if (auto url = NeutralisedUrl(value)) {
                xmlSetProp(element, attribute->name, reinterpret_cast<const xmlChar*>(url->c_str()));
            }
        }
    }
    for (xmlAttr* attribute : dropped) {
        xmlRemoveProp(attribute);
    }
}

// Whether the element's text is written raw (the parser keeps it as CDATA): only in script and style.
bool RawTextElement(const xmlNode* element) {
    const std::string name = Name(element->name);
    return name == "script" || name == "style";
}

void CleanTree(xmlNode* node, const Rules& rules) {
    for (xmlNode* child = node->children; child;) {
        xmlNode* next = child->next;
        if (child->type == XML_CDATA_SECTION_NODE && !RawTextElement(node)) {
            // The content of a script or style renamed away is text now, and must be written escaped:
            // written raw, a "<script>" inside it would be markup again.
            xmlNode* text = xmlNewDocText(node->doc, child->content);
            xmlReplaceNode(child, text);
            xmlFreeNode(child);
        } else if (child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE) {
            if (!rules.allowScript) {
                // Comments can carry markup old browsers run (conditional comments).
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            }
        } else if (child->type == XML_ELEMENT_NODE) {
            const std::string name = Name(child->name);
            if (rules.renamed.count(name) || (!rules.allowScript && !HarmlessElements().count(name))) {
                xmlNodeSetName(child, reinterpret_cast<const xmlChar*>(std::string(kInert).c_str()));
            }
            if (!rules.allowScript) {
                CleanAttributes(child);
            }
            CleanTree(child, rules);
        }
        child = next;
    }
}

// The body element, which holds the parsed fragment.
xmlNode* FindBody(xmlNode* node) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            if (Name(node->name) == "body") {
                return node;
            }
            if (xmlNode* inner = FindBody(node->children)) {
                return inner;
            }
        }
    }
    return nullptr;
}

std::string Serialise(xmlDoc* doc, xmlNode* root) {
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    for (xmlNode* child = root->children; child; child = child->next) {
        htmlNodeDump(buffer.get(), doc, child);
    }
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

} // namespace

std::string SanitiseMarkup(std::string_view text, const Rules& rules) {
    const std::string wrapped = "<html><body>" + std::string(text) + "</body></html>";
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), nullptr, "UTF-8",
                       HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING),
        xmlFreeDoc);
    xmlNode* root = doc ? FindBody(xmlDocGetRootElement(doc.get())) : nullptr;
    if (!root) {
        return {};
    }
    CleanTree(root, rules);
    return Serialise(doc.get(), root);
}

} // namespace wq::htmlsanitiser
