/*
 * Formats the text of a failed log-in by chaining to a standard formatter, which scans the text
 * and hands each tag back to ExpandTag here. Tags of major 41 are answered in place and the others
 * return to the parent. FormatText replaces the style marker only after that expansion, so markers
 * brought in by expanded tags are replaced too.
 */
#include "page/components/LogInBadUserPassFormFormatter.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/texts/Text.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "LogInBadUserPassFormFormatter";
constexpr long kAccessCodeMajor = 41;
constexpr long kAccessCodeMinor = 3;
constexpr long kAccessCodeText = 3;

} // namespace

void LogInBadUserPassFormFormatter::Configure(WqClass& page, std::shared_ptr<Feature> feature) {
    feature_ = std::move(feature);
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewStandardTextFormatter());
}

void LogInBadUserPassFormFormatter::ShutDown() {
    ShutDownParent();
    feature_.reset();
}

// Raises through the base class unless Configure has run with a feature that is not null; the
// other methods rely on this check before they use page_ and feature_.
IParentTextFormatter& LogInBadUserPassFormFormatter::ParentFormatter() const {
    return ConfiguredParent(kClass, feature_ != nullptr);
}

std::string LogInBadUserPassFormFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    // Passing this as the child is what brings the tags back to ExpandTag.
    const std::string html = ParentFormatter().ExpandEmbedTags(textId, text, paramObj, this);
    return page_->TextFormatterObject().ReplaceStyleCacheId(html, feature_->StyleSheetId());
}

std::string LogInBadUserPassFormFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    IParentTextFormatter& parent = ParentFormatter();
    // A major that is not a number reads as -1 and so goes to the parent, while an unreadable
    // minor under 41 gives nothing.
    if (Common::ToLong(platform::Variant(match.SubMatchText(0)), -1) != kAccessCodeMajor) {
        return parent.ExpandTag(textId, match, paramObj);
    }
    if (Common::ToLong(platform::Variant(match.SubMatchText(1)), -1) != kAccessCodeMinor) {
        return {};
    }
    return GetAccessCodeText(paramObj);
}

std::string LogInBadUserPassFormFormatter::GetAccessCodeText(EmbedParam& paramObj) {
    const auto visit = page_->Visit();
    const auto user = visit->CurrentUser();
    const auto groups = visit->UserGroups();
    const auto site = visit->Site();
    // A longest length of -1 or less means there is no code to offer; 0 already passes. Without a
    // user, groups or site the tag also vanishes.
    if (!user || !groups || !site ||
        groups->GetLongestAccessCodeLength(site->SiteId(), user->AllUserGroups(), user->UserGroups()) <= -1) {
        return {};
    }
    TextFormatter& formatter = page_->TextFormatterObject();
    const auto text = formatter.GetFeatureText(feature_->FeatureId(), kAccessCodeText);
    if (!text) {
        return {};
    }
    return formatter.FormatWithStandardFormatter(text->textId(), text->PublishedText(), paramObj);
}

} // namespace wq::page
