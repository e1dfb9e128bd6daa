/*
 * Answers the tags that describe the feature itself and leaves the others to a standard formatter.
 * That formatter also does the scanning: FormatText passes this object as the handler, while
 * ExpandEmbedTags passes on whichever handler an outer formatter gives. It is created at first
 * use, and StandardFormatter is the one place that checks for a prior Configure.
 */
#include "page/components/FeatureCoreTextFormatter.h"

#include "core/features/Feature.h"
#include "core/texts/TextEmbeds.h"
#include "page/PageCommon.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "FeatureCoreTextFormatter";

// The values are the second number of the tags in the texts, so renumbering them would change what
// existing texts show.
enum CoreFeatureMinor : long {
    CoreFeatureAbstract = 0,
    CoreFeatureTitle = 1,
    CoreFeatureNavRoute = 2,
    CoreFeatureAbstract2 = 3,
};

} // namespace

void FeatureCoreTextFormatter::Configure(WqClass& page, std::shared_ptr<Feature>& feature) {
    page_ = &page;
    feature_ = feature;
}

// Drops the standard formatter too, as it is bound to the old page; the next use after a new
// Configure creates another.
void FeatureCoreTextFormatter::ShutDown() {
    page_ = nullptr;
    feature_.reset();
    if (standard_) {
        standard_->ShutDown();
        standard_.reset();
    }
}

StandardTextFormatter& FeatureCoreTextFormatter::StandardFormatter() {
    // Tests the feature as well, though only the page is needed here, so that callers can use both
    // after this call.
    if (!page_ || !feature_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    if (!standard_) {
        standard_ = page_->TextFormatterObject().Formatters().NewStandardTextFormatter();
        standard_->Configure(*page_);
    }
    return *standard_;
}

std::string FeatureCoreTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return ExpandEmbedTags(textId, text, paramObj, this);
}

std::string FeatureCoreTextFormatter::ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                                      ITextFormatter* textFormatter) {
    return static_cast<IParentTextFormatter&>(StandardFormatter())
        .ExpandEmbedTags(textId, text, paramObj, textFormatter);
}

std::string FeatureCoreTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    StandardTextFormatter& standard = StandardFormatter();
    if (Common::ToLong(platform::Variant(match.SubMatchText(0)), -1) != TextEmbedCoreFeature) {
        return static_cast<IParentTextFormatter&>(standard).ExpandTag(textId, match, paramObj);
    }
    return ExpandCoreFeatureTag(Common::ToLong(platform::Variant(match.SubMatchText(1)), -1), match.SubMatchText(2),
                                paramObj);
}

std::string FeatureCoreTextFormatter::ExpandCoreFeatureTag(long minor, std::string_view options, EmbedParam& paramObj) {
    // Called ahead of the switch, so page_ and feature_ are known to be set in every case.
    StandardTextFormatter& standard = StandardFormatter();
    switch (minor) {
    case CoreFeatureAbstract:
        return standard.GetAncestorAbstract(*feature_, options, paramObj, 1);
    case CoreFeatureTitle:
        // Only the title is encoded here; the other cases return the standard formatter's result
        // unchanged.
        return page_->HtmlEncode(standard.GetTitle(*feature_, options));
    case CoreFeatureNavRoute:
        return standard.GetNavRoute(*feature_, options);
    case CoreFeatureAbstract2:
        return standard.GetAncestorAbstract(*feature_, options, paramObj, 2);
    // An unknown or unreadable minor gives "" and is not passed to the standard formatter.
    default:
        return {};
    }
}

} // namespace wq::page
