/*
 * Writes the advanced search form in place of its tag and leaves the other tags to a feature core
 * formatter. It works in two roles: FormatText expands a text with this object as the tag handler,
 * while ExpandEmbedTags does so for a child formatter, which can hand the tags it does not know
 * back to ExpandTag here. Search has to be called before the text is expanded if the form is to
 * show the parts of the last search. The id list reader is also used by the small search widget.
 */
#include "page/components/SearchFormFormatter.h"

#include "core/features/Feature.h"
#include "core/search/PagingInfo.h"
#include "core/search/SearchString.h"
#include "page/PageCommon.h"
#include "page/components/FeatureCoreTextFormatter.h"
#include "page/text/FormatterFactory.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "SearchFormFormatter";
constexpr long kSearchMajor = 35;
constexpr long kFormMinor = 0;

// An unreadable number becomes -1, which equals neither constant above, so such a tag ends up with
// the parent.
long TagNumber(const platform::Match& match, int subMatch) {
    return Common::ToLong(platform::Variant(match.SubMatchText(subMatch)), -1);
}

// An empty or null setting is turned into "" before CStr is reached, so a setting nobody filled in
// simply shows nothing.
std::string Setting(Feature& feature, std::string_view name) {
    const platform::Variant value = feature.GetSetting(name);
    return value.IsEmpty() || value.IsNull() ? std::string() : platform::CStr(value);
}

} // namespace

// The items stay strings, so a long number cannot overflow, and leading zeros, duplicates and
// order are kept. The list " 4, 07,,a9,-3" gives "4" and "07": the sign in "-3" is not a digit.
std::vector<std::string> WholeNumberItems(std::string_view list) {
    std::vector<std::string> items;
    for (const std::string& raw : platform::Split(list, ",")) {
        const std::string item = platform::Trim(raw);
        // The test for an empty item is needed because all_of is true for an empty range. The
        // lambda takes unsigned char because isdigit is undefined for negative char values.
        if (!item.empty() && std::all_of(item.begin(), item.end(), [](unsigned char c) { return std::isdigit(c); })) {
            items.push_back(item);
        }
    }
    return items;
}

void SearchFormFormatter::Configure(WqClass& page, std::shared_ptr<Feature> feature) {
    feature_ = std::move(feature);
    // The member is passed, since the parameter has been moved from in the line above.
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewFeatureCoreTextFormatter(), feature_);
}

void SearchFormFormatter::ShutDown() {
    // The parent goes first, while this object still holds the feature they share.
    ShutDownParent();
    search_.reset();
    feature_.reset();
}

FeatureCoreTextFormatter& SearchFormFormatter::Parent() const {
    return ConfiguredParent(kClass, feature_ != nullptr);
}

std::string SearchFormFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return Parent().ExpandEmbedTags(textId, text, paramObj, this);
}

std::string SearchFormFormatter::ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                                 ITextFormatter* textFormatter) {
    // The caller's handler is passed on and not this object, so a child such as the results
    // formatter gets the first look at each tag.
    return Parent().ExpandEmbedTags(textId, text, paramObj, textFormatter);
}

std::string SearchFormFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    FeatureCoreTextFormatter& parent = Parent();
    if (TagNumber(match, 0) == kSearchMajor && TagNumber(match, 1) == kFormMinor) {
        return GetSearchFormHtml();
    }
    return static_cast<IParentTextFormatter&>(parent).ExpandTag(textId, match, paramObj);
}

std::string SearchFormFormatter::GetSearchFormHtml() {
    // Called for its check alone: this method is public and dereferences page_ and feature_ next.
    Parent();
    WqClass& page = *page_;
    Feature& feature = *feature_;
    // The four strings stay empty when there is no result set or it has no parser. Their order
    // must match that of the names in parts below, because one index serves both.
    std::array<std::string, 4> values;
    if (search_) {
        if (const auto parser = search_->SearchString()) {
            values = {parser->AllWords(), parser->ExactPhrase(), parser->AnyWords(), parser->WithoutWords()};
        }
    }
    // The hidden "advanced" input is what SearchResultsFormatter::FormatText tests to choose the
    // search by parts.
    std::string html = "<form id=\"SearchForm\" action=\"" + page.HtmlEncode(page.Url()) +
                       "\" method=\"post\" style=\"margin: 0px;\">" +
                       "<input type=\"hidden\" name=\"advanced\" value=\"1\">" +
                       "<input type=\"hidden\" name=\"action\" value=\"search\">";
    for (const std::string& id : WholeNumberItems(Setting(feature, "TargetInstanceIds"))) {
        html += "<input type=\"hidden\" name=\"SearchInstance" + id + "\" value=\"1\">";
    }
    html += "<table style=\"width: 450px;\"><col style=\"width: 150px;\"><col style=\"width: 300px;\">";
    constexpr std::array<std::string_view, 4> parts = {"AllWords", "ExactPhrase", "AnyWords", "WithoutWords"};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // For i = 1 the prompt comes from the setting "ExactPhrasePrompt", the input is named
        // "exactphrase" and the value is values[1]. The tag marks are escaped after the HTML
        // encoding; the other way round, the "&" of "&#35;" would itself be encoded and "C#" would
        // show up as "C&#35;".
        html += "<tr><td class=\"inputprompt\">" + Setting(feature, std::string(parts[i]) + "Prompt") + "</td>" +
                "<td><input name=\"" + platform::LCase(parts[i]) + "\" type=\"text\" " + "value=\"" +
                Common::EscapeTagMarks(page.HtmlEncode(values[i])) +
                "\" size=\"20\" maxlength=\"50\" class=\"inputfield\"></td></tr>";
    }
    html += "<tr><td></td><td><input type=\"submit\" class=\"SubmitButton\" "
            "onmouseover=\"this.className='SubmitButtonOver';\" onmouseout=\"this.className='SubmitButton';\" "
            "value=\"" +
            Setting(feature, "SearchButtonText") + "\"></td></tr></table></form>";
    return html;
}

} // namespace wq::page
