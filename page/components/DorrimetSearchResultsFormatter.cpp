/*
 * Fills a search results text with values of the parameter object, at the front of a chain of
 * formatters. FormatText starts the scan at the form formatter, which passes this object on as the
 * handler, so the tags reach ExpandTag here first. Those it does not answer go to the form
 * formatter and from there to the core formatter. Configure must come before FormatText, since it
 * creates that parent.
 */
#include "page/components/DorrimetSearchResultsFormatter.h"

#include "page/PageCommon.h"
#include "page/components/DorrimetSearchFormFormatter.h"
#include "page/components/MailArchiveSearchValues.h"
#include "page/text/FormatterFactory.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"

#include <array>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "DorrimetSearchResultsFormatter";
constexpr long kResultsMajor = 38;
// The index of "searchString" in the table below; the two must change together, or the wrong value
// gets encoded.
constexpr long kPhraseMinor = 4;
// By minor.
constexpr std::array<std::string_view, 8> kMembers = {"ResultsList",  "WordPortrait", "PhrasePortrait", "Pager",
                                                      "searchString", "FirstResult",  "LastResult",     "TotalResults"};

long TagNumber(const platform::Match& match, int subMatch) {
    return Common::ToLong(platform::Variant(match.SubMatchText(subMatch)), -1);
}

} // namespace

void DorrimetSearchResultsFormatter::Configure(WqClass& page, std::shared_ptr<Feature> feature,
                                               std::shared_ptr<platform::Object> helper) {
    feature_ = std::move(feature);
    helper_ = std::move(helper);
    // The form formatter gets the same helper, so its inputs show the criteria of the search whose
    // results are listed.
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewDorrimetSearchFormFormatter(), feature_, helper_);
}

void DorrimetSearchResultsFormatter::ShutDown() {
    ShutDownParent();
    helper_.reset();
    feature_.reset();
}

DorrimetSearchFormFormatter& DorrimetSearchResultsFormatter::Parent() const {
    return ConfiguredParent(kClass);
}

std::string DorrimetSearchResultsFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return Parent().ExpandEmbedTags(textId, text, paramObj, this);
}

std::string DorrimetSearchResultsFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    DorrimetSearchFormFormatter& parent = Parent();
    const long minor = TagNumber(match, 1);
    // The table's size is the limit: 38.7 is answered here, 38.8 goes to the parent, and so does
    // 37.0, which the form formatter then answers.
    if (TagNumber(match, 0) != kResultsMajor || minor < 0 || minor >= static_cast<long>(kMembers.size())) {
        return static_cast<IParentTextFormatter&>(parent).ExpandTag(textId, match, paramObj);
    }
    const std::string value = MailArchiveValueText(helper_, kClass, kMembers[static_cast<std::size_t>(minor)]);
    // the phrase is the visitor's text: encoded, no tag of it expanded later; the rest is the search page's html
    return minor == kPhraseMinor ? Common::EscapeTagMarks(page_->HtmlEncode(value)) : value;
}

} // namespace wq::page
