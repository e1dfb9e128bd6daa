// The built-in CSV view: every record of the query as comma-separated text (RFC 4180 lines ended by CR LF),
// optionally wrapped in the visit's encrypted XML document, shown in the page or sent as a download.
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include "core/common/Patterns.h"

namespace wq::page {

namespace {

// The cells of the nodes joined by the separator.
template <class Cell> std::string JoinCells(const platform::XmlNodeList& nodes, std::string_view separator, Cell cell) {
    // Nodes "a", "b" and "c" with the separator ";" give "a;b;c". An empty list gives "", so a
    // caller that adds CR LF writes an empty line.
    std::string line;
    bool first = true;
    for (const auto& node : nodes) {
        if (!first) {
            line += separator;
        }
        first = false;
        line += cell(*node);
    }
    return line;
}

} // namespace

// Text children are taken as they are. An element child gives its own text by recursion, then a
// comma unless it is the last child, so two links "x" and "y" in a field give "x,y". Other node
// types add nothing.
std::string StandardTextFormatter::GetNodeText(const platform::XmlNode& el) {
    std::string text;
    const platform::XmlNodeList children = el.childNodes();
    for (long i = 0; i < children.length(); ++i) {
        const auto child = children.item(i);
        if (child->nodeType() == platform::NODE_TEXT) {
            text += child->text();
        } else if (child->nodeType() == platform::NODE_ELEMENT) {
            text += GetNodeText(*child);
            if (i < children.length() - 1) {
                text += ",";
            }
        }
    }
    return text;
}

// Returns the text bare unless a character in it forces quotes, and then doubles each inner quote:
// 5" pipe becomes "5"" pipe".
std::string StandardTextFormatter::GetCsvCell(std::string_view separator, const platform::XmlNode& el) {
    const std::string text = GetNodeText(el);
    // A line break inside a cell is quoted too, so that the cell does not split its record.
    std::string special = "\",\r\n";
    // The search below treats this string as a set of characters. The comma stays in the set for
    // the ";" and tab separators too, so the comma-joined text of several elements is quoted there
    // as well.
    special += separator;
    if (text.find_first_of(special) == std::string::npos) {
        return text;
    }
    std::string cell = "\"";
    for (const char c : text) {
        cell += c;
        if (c == '"') {
            cell += '"';
        }
    }
    return cell + "\"";
}

// Builds the text, wraps it in XML if the options ask for it, then delivers it. A download returns
// the raw text, and the page form returns it HTML-encoded. A download that WriteOutputOk refuses
// falls through to the page form.
std::string StandardTextFormatter::ExportCsv(Feature& templateFeature, QueryOutputPage& query, bool download,
                                             EmbedParam& paramObj, std::string_view options) {
    WqClass& page = Page();
    page.PreventContentCaching();

    std::string output;
    // The text shown for no records takes the same way through the options and the delivery below,
    // so a download may hold this text instead of records.
    if (query.TotalRecords() == 0) {
        const auto text = page.Visit()->Features()->Texts()->GetTextByFeatureId(templateFeature.FeatureId(), 5);
        output =
            page.TextFormatterObject().FormatWithStandardFormatter(text->textId(), text->PublishedText(), paramObj);
    } else {
        std::string separator = ",";
        switch (Common::ToLong(templateFeature.GetSetting("CsvSeparator"), 0)) {
        case 1:
            separator = ";";
            break;
        case 2:
            separator = "\t";
            break;
        default:
            break;
        }
        // A relative address has no base in a saved file, so full addresses are asked for before
        // the document is fetched.
        query.FullyQualifyUrls(true);
        const platform::XmlDocumentPtr document = query.GetDomForCsv();
        const auto root = document->documentElement();
        const auto cell = [&](const platform::XmlNode& el) { return GetCsvCell(separator, el); };
        if (root) {
            // The title line is left out when no title is shown, while the totals line is written
            // in any case. Without totals the text ends in an empty line.
            const platform::XmlNodeList titles = root->selectNodes("Titles/Title[@Show='1']");
            if (titles.length() > 0) {
                output += JoinCells(titles, separator, cell) + "\r\n";
            }
            for (const auto& record : root->getElementsByTagName("Record")) {
                output += JoinCells(record->selectNodes("Field[@Show='1']"), separator, cell) + "\r\n";
            }
            output += JoinCells(root->selectNodes("Totals/Total[@Show='1']"), separator, cell) + "\r\n";
        } else {
            output += "\r\n";
        }
    }

    bool xml = false;
    long encryptionType = 0;
    // "1.2" asks for XML with encryption type 2, and "0.2" for plain CSV. Options of any other
    // form, such as "" or "2.1", also leave plain CSV.
    const auto optionMatches = patterns::MakeRegExp("^(0|1)\\.(-?\\d+)$").Execute(options);
    if (optionMatches.Count() > 0) {
        const auto& match = optionMatches.Item(0);
        xml = platform::CStr(match.SubMatches(0)) == "1";
        encryptionType = Common::ToLong(match.SubMatches(1), 0);
    }
    if (xml) {
        // Without an encrypted document an empty Response element stands in, so the reader still
        // gets well-formed XML.
        const auto encrypted = page.Visit()->GetEncryptedDom(output, encryptionType);
        output = encrypted ? encrypted->xml() : "<Response />";
    }

    if (download && page.WriteOutputOk()) {
        // Once raw output has gone out, nothing more is written, but the text is still returned.
        if (!page.RawOutputSent()) {
            if (xml) {
                page.WriteTextDownload("text/xml; charset=utf-8", "base64csvexport.xml", output);
            } else {
                page.WriteTextDownload("text/csv; charset=utf-8", "csvexport.csv", output);
            }
        }
        return output;
    }
    const IWqScriptingContext& context = *page.ScriptingContext();
    return xml ? context.HTMLEncode(output) : "<pre>" + context.HTMLEncode(output) + "</pre>";
}

} // namespace wq::page
