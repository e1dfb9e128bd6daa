// One field of a query result record as html: its embed's rendering, a rich-text value through the standard
// formatter, or the field's own content with the placement's style.
#include "core/common/Utilities.h"
#include "core/request/visit/Visit.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Strings.h"

namespace wq::page {

namespace {

bool IsElement(const platform::XmlNodePtr& node, std::string_view name) {
    return node && node->nodeType() == platform::NODE_ELEMENT && node->nodeName() == name;
}

// The embed child of the id, else that of id 0.
platform::XmlNodePtr ChosenEmbed(const platform::XmlNode& fieldEl, long embedId) {
    platform::XmlNodePtr chosen;
    if (embedId > 0) {
        chosen = TextFormatter::ChildElement(fieldEl, "Embed", "Id", std::to_string(embedId));
    }
    if (!chosen) {
        chosen = TextFormatter::ChildElement(fieldEl, "Embed", "Id", "0");
    }
    return chosen;
}

} // namespace

platform::XmlNodePtr TextFormatter::ChildElement(const platform::XmlNode& parent, std::string_view name,
                                                 std::string_view attribute, std::string_view value) {
    for (platform::XmlNodePtr child = parent.firstChild(); child; child = child->nextSibling()) {
        if (child->nodeType() == platform::NODE_ELEMENT && child->nodeName() == name) {
            const std::optional<std::string> held = child->getAttribute(attribute);
            if (held && *held == value) {
                return child;
            }
        }
    }
    return nullptr;
}

std::string TextFormatter::GetQueryFieldElHtml(const platform::XmlNode& fieldEl, long embedId, bool richText,
                                               EmbedParam* paramObj, platform::XmlDocument* ownerDocument,
                                               std::string_view style) {
    const platform::XmlNodePtr chosen = ChosenEmbed(fieldEl, embedId);
    const platform::XmlNode& source = chosen ? *chosen : fieldEl;

    std::string html;
    bool rendered = false;
    if (richText) {
        const platform::XmlNodePtr first = source.firstChild();
        if (IsElement(first, "RichText")) {
            html = FormatRichTextValue(fieldEl, nullptr, first->text(), paramObj);
            rendered = true;
        } else if (IsElement(first, "a") && IsElement(first->firstChild(), "RichText")) {
            html = FormatRichTextValue(fieldEl, first.get(), first->firstChild()->text(), paramObj);
            rendered = true;
        }
    }
    if (!rendered) {
        platform::XmlDocumentPtr document =
            ownerDocument ? std::static_pointer_cast<platform::XmlDocument>(ownerDocument->shared_from_this())
                          : fieldEl.ownerDocument();
        // Walked, not listed: the loop changes only copies, never the record's own children.
        for (platform::XmlNodePtr child = source.firstChild(); child; child = child->nextSibling()) {
            if (style.empty()) {
                html += child->xml();
            } else if (child->nodeType() == platform::NODE_TEXT) {
                html += "<span style=\"" + std::string(style) + "\">" + child->xml() + "</span>";
            } else if (IsElement(child, "a") && document) {
                // The link's content goes into a span of the style, on a copy: the record stays as it was.
                const platform::XmlNodePtr link = child->cloneNode(true);
                const platform::XmlNodePtr span = document->createElement("span");
                span->setAttribute("style", style);
                while (const platform::XmlNodePtr content = link->firstChild()) {
                    span->appendChild(link->removeChild(content));
                }
                link->appendChild(span);
                html += link->xml();
            } else {
                html += child->xml();
            }
        }
    }
    if (html.find('\n') == std::string::npos) {
        return html; // nothing to replace: Replace would return the same bytes as a copy
    }
    return platform::Replace(html, "\n", "<br />");
}

std::string TextFormatter::GetQueryFieldElText(const platform::XmlNode& fieldEl, long embedId) {
    const platform::XmlNodePtr chosen = ChosenEmbed(fieldEl, embedId);
    const platform::XmlNode& source = chosen ? *chosen : fieldEl;
    const platform::XmlNodePtr first = source.firstChild();
    platform::XmlNodePtr richText;
    if (IsElement(first, "RichText")) {
        richText = first;
    } else if (IsElement(first, "a") && IsElement(first->firstChild(), "RichText")) {
        richText = first->firstChild();
    }
    if (richText) {
        // the line breaks a closing block leaves at the ends are no part of the value
        const std::string text = Page().Visit()->Utilities()->HtmlToText(richText->text());
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        return first == std::string::npos ? std::string()
                                          : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    }
    return source.text();
}

std::string TextFormatter::FormatRichTextValue(const platform::XmlNode& fieldEl, const platform::XmlNode* linkEl,
                                               std::string_view text, EmbedParam* paramObj) {
    EmbedParam ownParam;
    EmbedParam& param = paramObj ? *paramObj : ownParam;
    if (const auto recordParams = fieldEl.getAttribute("recordparams")) {
        param.FormRecordParamStr(*recordParams);
    }
    std::string html = FormatWithStandardFormatter(0, text, param);
    if (linkEl) {
        // The link's address and target are written attribute-encoded: a quote in them cannot end the attribute.
        const IWqScriptingContext& context = *Page().ScriptingContext();
        html = "<a href=\"" + context.HTMLEncode(linkEl->getAttribute("href").value_or("")) + "\" target=\"" +
               context.HTMLEncode(linkEl->getAttribute("target").value_or("")) + "\">" + html + "</a>";
    }
    return html;
}

} // namespace wq::page
