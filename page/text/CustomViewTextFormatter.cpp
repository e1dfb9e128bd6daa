/*
 * Expands one record's text by handing itself to the parent's ExpandEmbedTags, so that each tag
 * found can come back to ExpandTag, which answers record and pager tags and passes the rest on to
 * the parent. Configure sets the feature, output page and page data for the whole run, while
 * SetNextRecord swaps the record between calls to FormatText. Field tags read that current record;
 * pager links depend only on the page data, the feature's settings and the request. ShutDown drops
 * the borrowed pointers, after which the formatter needs a new Configure.
 */
#include "page/text/CustomViewTextFormatter.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/PageData.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/CurrencyQueryFieldEmbed.h"
#include "page/text/FormatterFactory.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"

#include "core/common/Patterns.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "CustomViewTextFormatter";
constexpr long kCurrencyPrimitive = 4;

// A part that is not a number becomes -1, which matches no record tag, pager minor or field
// column, so a malformed tag falls through to the parent or gives an empty text.
long TagPart(const platform::Match& match, long index) {
    return Common::ToLong(platform::Variant(match.SubMatchText(index)), -1);
}

std::string Setting(Feature& feature, std::string_view name) {
    return platform::CStr(feature.GetSetting(name));
}

} // namespace

CustomViewTextFormatter::~CustomViewTextFormatter() {
    // Named with its class because virtual dispatch in a destructor would not reach a derived
    // override anyway. It also runs after an explicit ShutDown, so ShutDown has to tolerate a
    // second call.
    CustomViewTextFormatter::ShutDown();
}

void CustomViewTextFormatter::Configure(WqClass& page, Feature& queryFeature, QueryOutputPage& outputPage) {
    queryFeature_ = &queryFeature;
    outputPage_ = &outputPage;
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewStandardTextFormatter());
    pageData_ = outputPage.GetPageData();
}

void CustomViewTextFormatter::SetNextRecord(platform::XmlNodePtr record) {
    // A null record is accepted: the field tags then expand to nothing, while the pager tags still
    // work.
    record_ = std::move(record);
}

void CustomViewTextFormatter::ShutDown() {
    queryFeature_ = nullptr;
    outputPage_ = nullptr;
    pageData_.reset();
    record_.reset();
    ShutDownParent();
}

StandardTextFormatter& CustomViewTextFormatter::Parent() const {
    // The readiness condition covers both borrowed pointers, so a method that calls Parent first
    // may dereference them afterwards.
    return ConfiguredParent(kClass, outputPage_ && queryFeature_);
}

IParentTextFormatter& CustomViewTextFormatter::GetParentFormatter() const {
    return Parent();
}

std::string CustomViewTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return GetParentFormatter().ExpandEmbedTags(textId, text, paramObj, this);
}

std::string CustomViewTextFormatter::ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                                     ITextFormatter* textFormatter) {
    // Passes on the caller's formatter, not this one: when this object is itself a parent in a
    // longer chain, the outermost formatter must keep the first say on each tag.
    return GetParentFormatter().ExpandEmbedTags(textId, text, paramObj, textFormatter);
}

std::string CustomViewTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    const long major = TagPart(match, 0);
    switch (major) {
    case TextEmbedFormTemplatePager:
        // The returned parent is not needed here; the call is made for its readiness check, since
        // GetPagerLink dereferences queryFeature_ and GetPageLink outputPage_.
        Parent();
        return GetPagerLink(TagPart(match, 1));
    case TextEmbedQueryField:
        return GetFieldHtml(TagPart(match, 1), match.SubMatchText(2), match, paramObj);
    case TextEmbedQueryFieldPrompt:
    case TextEmbedQueryEmptyField: {
        StandardTextFormatter& parent = Parent();
        if (!record_) {
            return {};
        }
        const platform::XmlNodePtr field =
            record_->selectSingleNode("Field[@FieldId='" + std::to_string(TagPart(match, 1)) + "']");
        // A record without the field element gives nothing for both tags, so the empty-field tag
        // shows its options only when the element exists and its html is empty.
        if (!field) {
            return {};
        }
        // Emptiness is judged on the rendered html, not the stored value, and with embed id 0
        // because these tags' options hold the text to show, not an embed marker.
        const bool empty = parent.GetQueryFieldElHtml(*field, &paramObj, 0).empty();
        const bool show = major == TextEmbedQueryFieldPrompt ? !empty : empty;
        return show ? StandardTextFormatter::ExpandOptionString(match.SubMatchText(2)) : std::string();
    }
    default:
        return GetParentFormatter().ExpandTag(textId, match, paramObj);
    }
}

long CustomViewTextFormatter::FieldPrimitiveType(long queryFieldId) {
    const std::shared_ptr<FormTemplateField> column = outputPage_->GetFirstTableGroupField(queryFieldId);
    return column ? column->PrimitiveType() : -1;
}

std::string CustomViewTextFormatter::CurrencyFieldHtml(const platform::Match& match) {
    CurrencyQueryFieldEmbed embed;
    embed.Configure(*page_, *outputPage_, match);
    embed.Record(record_);
    return embed.GetHtml();
}

std::string CustomViewTextFormatter::GetFieldHtml(long minor, const std::string& options, const platform::Match& match,
                                                  EmbedParam& paramObj) {
    // Fetched before FieldPrimitiveType, which dereferences outputPage_ without a check of its
    // own.
    StandardTextFormatter& parent = Parent();
    const long type = FieldPrimitiveType(minor);
    if (type < 0 || !record_) {
        return {}; // a column of another table group, or none
    }
    // Currency columns leave here with the whole match, so the options are not parsed below and
    // the "<br />" step does not apply to them.
    if (type == kCurrencyPrimitive) {
        return CurrencyFieldHtml(match);
    }
    const platform::XmlNodePtr field = record_->selectSingleNode("Field[@FieldId='" + std::to_string(minor) + "']");
    if (!field) {
        return {};
    }
    std::string otherOptions;
    // Splits the options in two: the embed id is returned and what remains lands in otherOptions,
    // which is why the line-break test compares that and not the full options.
    const long embedId =
        page_->Visit()->Features()->Texts()->TextEmbeds()->GetEmbedIdFromOptions(options, &otherOptions);
    std::string html = parent.GetQueryFieldElHtml(*field, &paramObj, embedId);
    // The break follows only a value that rendered to something, so an empty field leaves no blank
    // line in the record.
    if (!html.empty() && otherOptions == "1") {
        html += "<br />";
    }
    return html;
}

// Page numbers count from 1 and page indexes from 0. On page 3 of 5 with 10 records a page,
// previous is index 1, start point 10, and next is index 3, start point 30.
std::string CustomViewTextFormatter::GetPagerLink(long minor) {
    if (minor != 0 && minor != 1) {
        return {};
    }
    Feature& feature = *queryFeature_;
    const long startFinishType = Common::ToLong(feature.GetSetting("StartFinishType"), 0);
    // Without page data all three numbers are 0, so neither neighbour page exists and the start or
    // finish branches decide the link.
    const long pageNumber = pageData_ ? pageData_->PageNumber() : 0;
    const long pageCount = pageData_ ? pageData_->TotalPages() : 0;
    const long pageSize = pageData_ ? pageData_->PageSize() : 0;
    // A page's link carries the start point the view reads: the page's index times the page size.
    const auto pageLink = [&](long index) { return GetPageLink(std::max(0L, index) * std::max(0L, pageSize)); };
    std::string link, image;
    if (minor == 0) {
        if (pageNumber > 1) {
            link = pageLink(pageNumber - 2);
            image = Setting(feature, "PreviousImage");
        } else if (startFinishType == 1) {
            // With StartFinishType 1 the pager wraps: previous on page 1 of 5 goes to index 4,
            // start point 40 at 10 a page. A page count of 0 gives index -1, which pageLink raises
            // to 0.
            link = pageLink(pageCount - 1);
            image = Setting(feature, "PreviousImage");
        } else {
            link = Setting(feature, "StartPage");
            image = Setting(feature, "StartImage");
        }
    } else {
        if (pageCount > pageNumber) {
            link = pageLink(pageNumber);
            image = Setting(feature, "NextImage");
        } else if (startFinishType == 1) {
            link = pageLink(0);
            image = Setting(feature, "NextImage");
        } else {
            link = Setting(feature, "FinishPage");
            image = Setting(feature, "FinishImage");
        }
    }
    // Only the StartPage and FinishPage settings can leave the link empty, as GetPageLink returns
    // at least a path and key; the pager then shows no image at either end.
    if (link.empty()) {
        return {};
    }
    return "<a href=\"" + link + "\"><img border=\"0\" src=\"" + image + "\" /></a>";
}

std::string CustomViewTextFormatter::GetPageLink(long startPoint) {
    // Feature and instance ids are both in the key, so two views on one page keep separate
    // positions.
    const std::string key =
        "startpointt" + std::to_string(queryFeature_->FeatureId()) + "i" + std::to_string(outputPage_->InstanceId());
    // The pattern is anchored at both ends so that the key for instance 1 does not also match the
    // one for instance 12. The old start point has to go, or the link would carry the key twice.
    const std::string rest =
        page_->GetFilteredQueryString(patterns::MakeRegExp("^" + Common::RegExpEscape(key) + "$"), false);
    std::string link = "../" + std::to_string(page_->Visit()->CurrentFeature()->FeatureId()) + "/?";
    if (!rest.empty()) {
        link += page_->ScriptingContext()->HTMLEncode(rest) + "&amp;";
    }
    return link + key + "=" + std::to_string(startPoint);
}

} // namespace wq::page
