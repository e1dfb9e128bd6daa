// The built-in table view: a title row, a row of cells per record and a totals row, laid out in the page's grid by
// a view formatter helper; without records the template's sub-text 4.
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/formTemplate.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/text/Formatters.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace wq::page {

namespace {

// Keeps an empty cell from having no content at all. Text made only of spaces is not empty and
// passes unchanged.
std::string OrNbsp(std::string text) {
    return text.empty() ? "&nbsp;" : text;
}

// A missing attribute reads as an empty string, so the class name just ends at its dash.
std::string Attribute(const platform::XmlNode& node, std::string_view name) {
    return node.getAttribute(name).value_or("");
}

} // namespace

std::string StandardTextFormatter::TableView(QueryOutputPage& query, formTemplate& formTemplate,
                                             FormTemplateInstance* instance, Feature& templateFeature,
                                             EmbedParam& paramObj) {
    WqClass& page = Page();
    const platform::XmlDocumentPtr document = query.GetExpandedDom3(0, "");
    const platform::XmlNodeList records = document->getElementsByTagName("Record");
    // Ends before the helper is created, so an empty result shows neither titles nor totals.
    if (records.length() == 0) {
        const auto text = page.Visit()->Features()->Texts()->GetTextByFeatureId(templateFeature.FeatureId(), 4);
        const std::string html =
            page.TextFormatterObject().FormatWithStandardFormatter(text->textId(), text->PublishedText(), paramObj);
        // An empty sub-text adds neither an empty block nor a style sheet.
        if (html.empty()) {
            return {};
        }
        const std::string styleSheet = std::to_string(templateFeature.StyleSheetId());
        page.AddStyleSheet(styleSheet, "");
        return "<div class=\"basefont" + styleSheet + "\">" + html + "</div>";
    }

    // Stops inside the class attribute; each use adds the rest and closes it. With feature 57 and
    // field 12, the cells get ft-57-title-12, ft-57-row-2-12 and ft-57-total-12.
    const std::string prefix = "<td valign=\"top\" class=\"ft-" + std::to_string(formTemplate.FeatureId()) + "-";
    page.AddStyleSheet(formTemplate.CSSName(), "");
    const auto helper = page.TextFormatterObject().Formatters().NewViewFormatterHelper();
    const ShutDownGuard<ViewFormatterHelper> guard(*helper);
    helper->Configure(page, nullptr, instance, paramObj);
    helper->CreateTDs(false);

    std::string titles;
    for (const auto& title : document->getElementsByTagName("Title")) {
        titles +=
            prefix + "title-" + Attribute(*title, "FormTemplateFieldId") + "\">" + OrNbsp(title->text()) + "</td>";
    }
    helper->TitleCell(titles);

    const bool evenRows = formTemplate.EvenRows();
    for (long i = 0; i < records.length(); ++i) {
        const auto record = records.item(i);
        // With even rows on, records 0, 1, 2 get row classes 1, 2, 1; with it off, each record
        // gets 1.
        const std::string row = std::to_string(evenRows ? (i % 2) + 1 : 1);
        // The relative path picks only direct Field children of this record, whereas
        // getElementsByTagName would search at any depth.
        const platform::XmlNodeList fields = record->selectNodes("Field");
        std::string cells;
        for (const auto& field : fields) {
            cells += prefix + "row-" + row + "-" + Attribute(*field, "FieldId") + "\">" +
                     OrNbsp(GetQueryFieldElHtml(*field, nullptr, 0)) + "</td>";
        }
        // Set before the cells are handed over, and anew for each record, since the count comes
        // from that record's own fields.
        helper->TDsPerCell(fields.length());
        helper->AddRecordHtml(cells);
    }

    std::string totals;
    for (const auto& total : document->getElementsByTagName("Total")) {
        totals += prefix + "total-" + Attribute(*total, "FieldId") + "\">" + OrNbsp(total->text()) + "</td>";
    }
    // Called even without Total elements; the helper then receives an empty string.
    helper->TotalCell(totals);
    return helper->GetHtml();
}

} // namespace wq::page
