/*
 * Builds the search form of a view feature around the feature's own text. GetText picks the text
 * for the search type, FormatText wraps it in the form with the hidden fields that say what is
 * searched, and the parent formatter expands the tags, calling back into ExpandTag for each. The
 * search type decides the text, one hidden field and which tags write anything, so it must be
 * settled before GetText. Configure comes first, because the other steps need the page, the
 * feature and the parent formatter it sets.
 */
#include "page/text/SearchViewFormatter.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/FormatterFactory.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "SearchViewFormatter";
// The only search type compared by value; every other number, 0 included, leads to the advanced
// form.
constexpr long kSimpleForm = 1;

long TagPart(const platform::Match& match, long index) {
    return Common::ToLong(platform::Variant(match.SubMatchText(index)), -1);
}

// Splits the text at "," as it stands.
std::vector<std::string> SplitAtComma(std::string_view text) {
    // Empty items are kept: "5,,7" gives "5", "" and "7", an empty text gives one empty item, and
    // a comma at the end adds one more.
    std::vector<std::string> items;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        items.emplace_back(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) {
            return items;
        }
        at = comma + 1;
    }
}

// The item when it is a whole number of digits alone, else "".
std::string WholeId(const std::string& item) {
    // Nine digits at most keep the value below the limit of a 32-bit long, so stol cannot
    // overflow. A sign or a space makes the item invalid. Going through the number drops leading
    // zeros: "007" becomes "7" and "000" becomes "0", which the caller can then skip by one
    // comparison.
    if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string::npos) {
        return {};
    }
    return std::to_string(std::stol(item));
}

} // namespace

void SearchViewFormatter::SearchType(long searchType) {
    // Has to follow Configure, which sets the search type from the feature and would overwrite
    // this one.
    searchType_ = searchType;
}

void SearchViewFormatter::AdditionalSearchIds(std::string_view ids) {
    additionalSearchIds_ = std::string(ids);
}

void SearchViewFormatter::Configure(WqClass& page, std::shared_ptr<Feature> searchViewFeature, long queryId,
                                    long instanceId) {
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewStandardTextFormatter());
    viewFeature_ = std::move(searchViewFeature);
    queryId_ = queryId;
    instanceId_ = instanceId;
    // A null feature is accepted here and gives type 0; Page and GetParentFormatter later report
    // it to ConfiguredParent as not configured.
    searchType_ = viewFeature_ ? Common::ToLong(viewFeature_->GetSetting("InitialSearchType"), 0) : 0;
    const std::array<std::string, 2> dates = page.GetRequestDateTime("StartDate", "FinishDate");
    startDate_ = dates[0];
    finishDate_ = dates[1];
}

void SearchViewFormatter::ShutDown() {
    viewFeature_.reset();
    ShutDownParent();
}

WqClass& SearchViewFormatter::Page() const {
    // Called for its check alone; the formatter it returns is not needed here.
    ConfiguredParent(kClass, viewFeature_ != nullptr);
    return *page_;
}

IParentTextFormatter& SearchViewFormatter::GetParentFormatter() const {
    return ConfiguredParent(kClass, viewFeature_ != nullptr);
}

// Uses the feature without checking it, so the methods here call Page first.
std::string SearchViewFormatter::StyleSheetId() const {
    return std::to_string(viewFeature_->StyleSheetId());
}

std::string SearchViewFormatter::GetText(EmbedParam& paramObj) {
    WqClass& page = Page();
    // The simple form is the feature's text 1 and the advanced form its text 0.
    const std::shared_ptr<Text> text = page.Visit()->Features()->Texts()->GetTextByFeatureId(
        viewFeature_->FeatureId(), searchType_ == kSimpleForm ? 1 : 0);
    if (!text) {
        return {};
    }
    const long textId = text->textId();
    // The id and the body are taken out before the text is shut down, and only these copies are
    // used afterwards.
    const std::string body = text->PublishedText();
    text->ShutDown();
    if (body.empty()) {
        return {};
    }
    return FormatText(textId, body, paramObj);
}

std::string SearchViewFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    WqClass& page = Page();
    const std::string styleSheetId = StyleSheetId();
    const std::string featureId = std::to_string(viewFeature_->FeatureId());
    page.AddStyleSheet(styleSheetId, "");
    std::string html = "<div class=\"basefont" + styleSheetId + "\"><form id=\"template" + featureId +
                       "\" method=\"post\" style=\"margin: 0px;\" ";
    if (instanceId_ == 0) {
        html += " onsubmit=\"return false;\"";
    }
    // The page's address is request text: written attribute-encoded.
    html += " action=\"" + page.HtmlEncode(page.FullUrl()) + "\">";
    // Name and value are written as they stand. The calls below pass only fixed words and numbers;
    // request text would have to be encoded before it came here.
    const auto hidden = [](const std::string& name, std::string_view value) {
        return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + std::string(value) + "\" />";
    };
    // Instance 5 posts "SearchInstance5". Instance -1 posts the feature's own id and then the
    // further ones, so the list "12,0,x,007" adds "SearchView12" and "SearchView7". Instance 0 and
    // other negative ids post neither. An id listed twice is written twice.
    if (instanceId_ >= 1) {
        html += hidden("SearchInstance" + std::to_string(instanceId_), "1");
    } else if (instanceId_ == -1) {
        html += hidden("SearchView" + featureId, "1");
        if (!additionalSearchIds_.empty()) {
            // Only whole ids other than 0 name a further search view: anything else is skipped like "0".
            for (const std::string& item : SplitAtComma(additionalSearchIds_)) {
                const std::string id = WholeId(item);
                if (!id.empty() && id != "0") {
                    html += hidden("SearchView" + id, "1");
                }
            }
        }
    }
    html += searchType_ == kSimpleForm ? hidden("14", "1") : hidden("advanced", "1");
    // Passing this object along brings the tags of the text back to ExpandTag. The hidden fields
    // are already written by then, so they are posted whatever the text contains.
    html += GetParentFormatter().ExpandEmbedTags(textId, text, paramObj, this);
    html += "</form></div>";
    return html;
}

std::string SearchViewFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    if (TagPart(match, 0) != TextEmbedSearchView) {
        return GetParentFormatter().ExpandTag(textId, match, paramObj);
    }
    WqClass& page = Page();
    // A tag that belongs to the other kind of form writes nothing, so a text used for the wrong
    // kind loses its boxes but still gives a valid form. The button, case 4, serves both kinds.
    const bool simple = searchType_ == kSimpleForm;
    switch (TagPart(match, 1)) {
    case 0:
        return simple ? std::string() : GetTextBoxHtml("allwords");
    case 1:
        return simple ? std::string() : GetTextBoxHtml("anywords");
    case 2:
        return simple ? std::string() : GetTextBoxHtml("withoutwords");
    case 3:
        return simple ? std::string() : GetTextBoxHtml("exactphrase");
    case 4: {
        const std::string styleSheetId = StyleSheetId();
        return page.TextFormatterObject().GetButton("View" + std::to_string(viewFeature_->FeatureId()), "submit",
                                                    match.SubMatchText(2), "", "SearchViewButton" + styleSheetId,
                                                    "SearchViewButtonOver" + styleSheetId, "");
    }
    case 5:
        return simple ? std::string() : GetDateInputHtml("StartDate", startDate_);
    case 6:
        return simple ? std::string() : GetDateInputHtml("FinishDate", finishDate_);
    case 7:
        return simple ? GetTextBoxHtml("searchstring") : std::string();
    default:
        return {};
    }
}

// The visitor's words, HTML-encoded once; "#" written as its reference so that no embed tag comes of them.
std::string SearchViewFormatter::GetTextBoxHtml(std::string_view name) const {
    WqClass& page = Page();
    // The name is both the field's name and the request value read back, which is how a box keeps
    // its words after the post. The "#" marks are escaped after the encoding, because the other
    // order would encode the ampersand of their references again.
    return "<input type=\"text\" class=\"SearchViewTextBox" + StyleSheetId() + "\" name=\"" + std::string(name) +
           "\" value=\"" + Common::EscapeTagMarks(page.ScriptingContext()->HTMLEncode(page.wqRequest(name))) + "\">";
}

std::string SearchViewFormatter::GetDateInputHtml(std::string_view name, const std::string& date) const {
    WqClass& page = Page();
    const platform::Variant posted(date);
    // Text that is not a date, such as "abc" or an empty string, becomes an empty value. The test
    // has to come before CDate, which raises an error on such text.
    const platform::Variant value =
        platform::IsDate(posted) ? platform::Variant(platform::CDate(posted)) : platform::Variant();
    return Common::GetDateTimeInputHtml(page, name, false, value, platform::Variant(platform::Now()),
                                        "SearchViewDateField" + StyleSheetId(), false);
}

} // namespace wq::page
