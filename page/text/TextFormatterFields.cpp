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
platform::XmlNodeRef ChosenEmbed(platform::XmlNodeRef fieldEl, long embedId) {
    platform::XmlNodeRef chosen;
    if (embedId > 0) {
        chosen = TextFormatter::ChildElement(fieldEl, "Embed", "Id", std::to_string(embedId));
    }
    if (!chosen) {
        chosen = TextFormatter::ChildElement(fieldEl, "Embed", "Id", "0");
    }
    return chosen;
}

platform::XmlNodePtr ChosenEmbed(const platform::XmlNode& fieldEl, long embedId) {
    return ChosenEmbed(fieldEl.Ref(), embedId).Node();
}

} // namespace

platform::XmlNodePtr TextFormatter::ChildElement(const platform::XmlNode& parent, std::string_view name,
                                                 std::string_view attribute, std::string_view value) {
    return ChildElement(parent.Ref(), name, attribute, value).Node();
}

platform::XmlNodeRef TextFormatter::ChildElement(platform::XmlNodeRef parent, std::string_view name,
                                                 std::string_view attribute, std::string_view value) {
    for (platform::XmlNodeRef child = parent.firstChild(); child; child = child.nextSibling()) {
        if (child.IsElement(name) && child.AttributeIs(attribute, value)) {
            return child;
        }
    }
    return {};
}

std::string TextFormatter::GetQueryFieldElHtml(const platform::XmlNode& fieldEl, long embedId, bool richText,
                                               EmbedParam* paramObj, platform::XmlDocument* ownerDocument,
                                               std::string_view style) {
    return QueryFieldElHtml(fieldEl.Ref(), embedId, richText, paramObj, ownerDocument, style);
}

std::string TextFormatter::QueryFieldElHtml(platform::XmlNodeRef fieldEl, long embedId, bool richText,
                                            EmbedParam* paramObj, platform::XmlDocument* ownerDocument,
                                            std::string_view style) {
    std::string html;
    AppendQueryFieldElHtml(html, fieldEl, embedId, richText, paramObj, ownerDocument, style);
    return html;
}

void TextFormatter::AppendQueryFieldElHtml(std::string& out, platform::XmlNodeRef fieldEl, long embedId, bool richText,
                                           EmbedParam* paramObj, platform::XmlDocument* ownerDocument,
                                           std::string_view style) {
    const platform::XmlNodeRef chosen = ChosenEmbed(fieldEl, embedId);
    const platform::XmlNodeRef source = chosen ? chosen : fieldEl;

    // The field's html is written after what `out` holds; only that part has its line feeds replaced.
    const std::size_t start = out.size();
    std::string& html = out;
    bool rendered = false;
    if (richText) {
        const platform::XmlNodeRef first = source.firstChild();
        if (first.IsElement("RichText")) {
            html += FormatRichTextValue(*fieldEl.Node(), nullptr, first.Node()->text(), paramObj);
            rendered = true;
        } else if (first.IsElement("a") && first.firstChild().IsElement("RichText")) {
            html +=
                FormatRichTextValue(*fieldEl.Node(), first.Node().get(), first.firstChild().Node()->text(), paramObj);
            rendered = true;
        }
    }
    if (!rendered) {
        // The document that makes a styled link's span, looked up once a link needs it.
        platform::XmlDocumentPtr document;
        bool documentLooked = false;
        // Walked, not listed: the loop changes only copies, never the record's own children.
        for (platform::XmlNodeRef child = source.firstChild(); child; child = child.nextSibling()) {
            if (style.empty()) {
                child.AppendXml(html);
                continue;
            }
            if (child.nodeType() == platform::NODE_TEXT) {
                html += "<span style=\"";
                html += style;
                html += "\">";
                child.AppendXml(html);
                html += "</span>";
                continue;
            }
            if (child.IsElement("a") && !documentLooked) {
                documentLooked = true;
                document = ownerDocument
                               ? std::static_pointer_cast<platform::XmlDocument>(ownerDocument->shared_from_this())
                               : fieldEl.Node()->ownerDocument();
            }
            if (child.IsElement("a") && document) {
                // The link's content goes into a span of the style, on a copy: the record stays as it was.
                const platform::XmlNodePtr link = child.Node()->cloneNode(true);
                const platform::XmlNodePtr span = document->createElement("span");
                span->setAttribute("style", style);
                while (const platform::XmlNodePtr content = link->firstChild()) {
                    span->appendChild(link->removeChild(content));
                }
                link->appendChild(span);
                link->AppendXml(html);
            } else {
                child.AppendXml(html);
            }
        }
    }
    if (out.find('\n', start) == std::string::npos) {
        return; // nothing to replace: Replace would return the same bytes as a copy
    }
    const std::string replaced = platform::Replace(std::string_view(out).substr(start), "\n", "<br />");
    out.resize(start);
    out += replaced;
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
