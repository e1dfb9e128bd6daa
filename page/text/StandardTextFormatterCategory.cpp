// The category view: the records grouped by their category levels as nested lists, one item per category change,
// the deepest level showing the record's category field.
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateView.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/StandardTextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <vector>

namespace wq::page {

namespace {

std::string Repeat(std::string_view text, long times) {
    std::string repeated;
    for (long i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

long WholeAttribute(const platform::XmlNode& node, std::string_view name) {
    return Common::ToLong(platform::Variant(node.getAttribute(name).value_or("")), 0);
}

} // namespace

std::string StandardTextFormatter::CategoryView(formTemplate&, FormTemplateView& view, QueryOutputPage& query,
                                                FormTemplateInstance*) {
    WqClass& page = Page();
    const IWqScriptingContext& context = *page.ScriptingContext();
    bool showTotals = false;
    long styleSheetId = 0;
    {
        const auto feature = page.Visit()->Features()->GetFeature(view.FeatureId());
        showTotals = Common::SettingIsTrue(*feature, "ShowTotals");
        query.ReturnEmptyCats(Common::SettingIsTrue(*feature, "ShowEmptyCategories"));
        styleSheetId = feature->StyleSheetId();
        page.AddStyleSheet(std::to_string(styleSheetId), "");
        feature->ShutDown();
    }
    const auto viewDocument = view.GetXmlDom();
    const auto viewRoot = viewDocument ? viewDocument->documentElement() : nullptr;
    const long categoryFieldId = viewRoot ? WholeAttribute(*viewRoot, "CategoryFormTemplateFieldId") : 0;
    query.CategoryFieldId(categoryFieldId);
    const platform::XmlDocumentPtr document = query.GetExpandedDom3(0, "");

    const platform::XmlNodeList records = document->getElementsByTagName("Record");
    if (records.length() == 0) {
        return {};
    }
    const long levels = records.item(0)->selectNodes("Categories/Category").length();
    std::vector<long> previous(static_cast<std::size_t>(levels), 0);
    std::string html;
    for (long i = 0; i < records.length(); ++i) {
        const auto record = records.item(i);
        const platform::XmlNodeList categories = record->selectNodes("Categories/Category");
        bool closed = false;
        for (long j = 0; j < levels && j < categories.length(); ++j) {
            const auto category = categories.item(j);
            const long id = WholeAttribute(*category, "Id");
            auto& previousId = previous[static_cast<std::size_t>(j)];
            if (id == previousId) {
                continue;
            }
            if (i > 0 && !closed) {
                html += Repeat("</ul></li>", levels - 1 - j);
                closed = true;
            }
            if (j == levels - 1) {
                html += "<li>";
                const auto field =
                    record->selectSingleNode("Field[@FieldId='" + std::to_string(categoryFieldId) + "']");
                html += field ? GetQueryFieldElHtml(*field, nullptr, 0) : context.HTMLEncode(category->text());
                if (showTotals) {
                    html += "&nbsp;(" + std::to_string(WholeAttribute(*category, "Total")) + ")";
                }
                html += "</li>";
            } else {
                html += "<li>" + context.HTMLEncode(category->text()) + "<ul>";
            }
            previousId = id;
        }
    }
    html += Repeat("</ul></li>", levels - 1);
    return "<ul class=\"Category" + std::to_string(styleSheetId) + "\">" + html + "</ul>";
}

} // namespace wq::page
