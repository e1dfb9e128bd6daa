// The redirect view (the visitor sent on to the one record found, through the page's checked redirect) and the
// views whose work lies with formatters of their own: calendar, RSS and vCard.
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/formTemplate.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/PageCommon.h"
#include "page/text/Formatters.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/text/ViewAttributes.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include "core/common/Patterns.h"

namespace wq::page {

// Yields HTML in two cases, too many records or none. Otherwise the first record gives a target,
// the page is asked to redirect, and the view itself returns "".
std::string StandardTextFormatter::RedirectView(formTemplate&, Feature& templateFeature, FormTemplateView& view,
                                                QueryOutputPage& query, FormTemplateInstance* instance,
                                                EmbedParam& paramObj) {
    WqClass& page = Page();
    // Both messages are numbered texts of the view's own feature, formatted like other page text:
    // number 1 for no record and number 2 for too many.
    const auto subText = [&](long number) {
        const auto text = page.Visit()->Features()->Texts()->GetTextByFeatureId(view.FeatureId(), number);
        return page.TextFormatterObject().FormatWithStandardFormatter(text->textId(), text->PublishedText(), paramObj);
    };
    std::string html;
    // A negative maximum, or no instance, sets no limit. With a maximum of 1, three records give
    // text 2. With a maximum of 0 one record is already too many, while zero records pass on to
    // the branch below and give text 1.
    if (instance && instance->MaxRecords() >= 0 && instance->MaxRecords() < query.TotalRecords()) {
        html = subText(2); // too many records to choose one
    } else {
        const platform::XmlDocumentPtr document = query.GetExpandedDom3(0, "");
        // The values come back in the order of the names. The second is used here as a mode, not
        // as a field id: 1 takes the address of the link in the source field, and other values
        // take the field's text.
        const auto [sourceId, mode] = ViewAttributes<2>(view, {"SrcFormTemplateFieldId", "TargetFormTemplateFieldId"});
        // When the limit lets several records through, the first in document order decides the
        // target.
        const auto record = document->selectSingleNode("FormTemplate/Records/Record");
        if (!record) {
            html = subText(1);
        } else {
            std::string target;
            // A record without the source field leaves the target empty. Then there is neither a
            // redirect nor a message, and the view returns "".
            if (const auto field = record->selectSingleNode("Field[@FieldId='" + std::to_string(sourceId) + "']")) {
                // In mode 1 a field without a link falls back to its text, while a link without an
                // href gives an empty target.
                const auto link = mode == 1 ? field->selectSingleNode("a") : nullptr;
                target = link ? link->getAttribute("href").value_or("") : field->text();
            }
            if (!target.empty()) {
                // A target that starts with "../" or contains "://" is kept. Any other is taken as
                // relative to the site's folder level, so "12/" becomes "../12/".
                if (!patterns::MakeRegExp("(^\\.\\./|://)").Test(target)) {
                    target = "../" + target;
                }
                const auto viewFeature = page.Visit()->Features()->GetFeature(view.FeatureId());
                const ShutDownGuard<Feature> guard(*viewFeature);
                // The value 1 gives the permanent status 301, and any other value gives 302.
                // Browsers may remember a permanent redirect, so the temporary one is the default.
                const long status = Common::ToLong(viewFeature->GetSetting("RedirectType"), 0) == 1 ? 301 : 302;
                // The page refuses (and reports) a target outside the site: then the view shows nothing.
                page.RedirectPage(target, status);
            }
        }
    }
    // Tested before the wrapper is added, so that a view with nothing to say leaves no empty div
    // in the page.
    if (html.empty()) {
        return {};
    }
    return "<div class=\"basefont" + std::to_string(templateFeature.StyleSheetId()) + "\">" + html + "</div>";
}

// The formatter takes its whole input in Configure, which therefore has to come before
// GetMonthView.
std::string StandardTextFormatter::CalendarView(formTemplate&, FormTemplateView& view, QueryOutputPage& query,
                                                FormTemplateInstance* instance) {
    const auto calendar = Page().TextFormatterObject().Formatters().NewCalendarView();
    // Declared after the calendar, so it is destroyed before the pointer lets the object go. The
    // returned HTML is complete by then.
    const ShutDownGuard<page::CalendarView> guard(*calendar);
    calendar->Configure(Page(), view, query, instance);
    return calendar->GetMonthView();
}

namespace {

// The RSS or vCard view's template text over the records; "" without records.
template <class Formatter>
std::string FormatFeedView(WqClass& page, std::shared_ptr<Formatter> formatter, formTemplate& formTemplate,
                           FormTemplateView& view, QueryOutputPage& query, long instanceId,
                           std::string_view paramString, long styleSheetId, EmbedParam& paramObj) {
    // Text 0 of the view's feature is the template; it is formatted by the given formatter and not
    // by the standard one.
    const auto text = page.Visit()->Features()->Texts()->GetTextByFeatureId(view.FeatureId(), 0);
    // The formatter is a parameter held by value, so it outlives this guard, which works on it
    // through the interface that both feed formatters share.
    const ShutDownGuard<ITextFormatter> guard(*formatter);
    formatter->Configure(page, formTemplate.FeatureId(), view, query, instanceId, paramString, styleSheetId);
    // Called through the interface, so that its FormatText is the one found whatever other
    // overloads the concrete class declares. Configure must have run first.
    return static_cast<ITextFormatter&>(*formatter).FormatText(text->textId(), text->PublishedText(), paramObj);
}

} // namespace

// Shares FormatFeedView with VCardView; the two differ just in the formatter they create.
std::string StandardTextFormatter::RssView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                           long instanceId, std::string_view paramString, long styleSheetId,
                                           EmbedParam& paramObj) {
    if (query.TotalRecords() <= 0) {
        return {};
    }
    WqClass& page = Page();
    return FormatFeedView(page, page.TextFormatterObject().Formatters().NewRssViewTextFormatter(), formTemplate, view,
                          query, instanceId, paramString, styleSheetId, paramObj);
}

std::string StandardTextFormatter::VCardView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                             long instanceId, std::string_view paramString, long styleSheetId,
                                             EmbedParam& paramObj) {
    // Tested before the formatter is created, so an empty result costs neither a formatter nor a
    // text lookup.
    if (query.TotalRecords() <= 0) {
        return {};
    }
    WqClass& page = Page();
    return FormatFeedView(page, page.TextFormatterObject().Formatters().NewVCardViewTextFormatter(), formTemplate, view,
                          query, instanceId, paramString, styleSheetId, paramObj);
}

} // namespace wq::page
