#pragma once
// The site-data migrations: the content of an older site brought to the form of the current
// version, one step per threshold. Each step runs once, whole or not at all: its definitions and
// file work first, outside any transaction and idempotent (a definition commits by itself), then
// its row work together with the step's row in wq_<siteid>.datamigration in one transaction on
// IUtility.SiteDB. A step whose threshold has a row there is never run again; a killed or failed
// step leaves none of its rows and runs again whole on the next attempt.

#include "update/Schema.h"
#include "update/Steps.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
class Component;
class ISiteFeature;
} // namespace wq

namespace wq::platform {
class CompiledPattern;
} // namespace wq::platform

namespace wq::update {

// One match of a regular expression in a stored text: the whole match's byte offsets and each group's text
// (group 0 the whole match; no text for a group that took no part).
struct TextMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::optional<std::string>> groups;

    bool Matched(std::size_t group) const { return group < groups.size() && groups[group].has_value(); }
    std::string Group(std::size_t group) const { return Matched(group) ? *groups[group] : std::string(); }
};
// The first match of the pattern in the text at byte `start` or later; nothing when there is none.
std::optional<TextMatch> FirstMatch(const platform::CompiledPattern& pattern, std::string_view text,
                                    std::size_t start = 0);

struct SiteDataStep {
    double threshold;
    // Definitions and file copies: idempotent, outside the transaction. May be nullptr.
    SiteStepFn definitions;
    // Row work, inside the step's transaction. May be nullptr.
    SiteStepFn rows;
    // False for a step this version cannot run yet: a site below it is not touched at all.
    bool built = true;
};

// The steps of thresholds 1.0001 to 1.0055 and 1.0057 to 1.0281, each ascending.
const std::vector<SiteDataStep>& SiteDataStepsFirstHalf();
const std::vector<SiteDataStep>& SiteDataStepsSecondHalf();
// Both halves in the order the dispatcher runs them.
std::vector<SiteDataStep> SiteDataSteps();

// Highest threshold of a data step: a site at this version or above needs none.
inline constexpr double kLastSiteDataThreshold = 1.0281;

// Runs the steps of `steps` that the selection takes and that have no row in the site's
// datamigration table, in their order. Before any step runs, a site below a step that is not
// built stops the run with the not-built error, untouched.
void RunSiteDataSteps(Schema& schema, long siteId, const StepSelection& selection,
                      const std::vector<SiteDataStep>& steps);

// Raises the not-built error when the selection takes a step that is not built yet.
void RequireBuiltSiteDataSteps(long siteId, const StepSelection& selection, const std::vector<SiteDataStep>& steps);

// The threshold as the datamigration table keeps it: a DECIMAL(6,4) text such as "1.0053".
std::string ThresholdText(double threshold);

// ---------------------------------------------------------------- helpers of the steps

// The site's database: "wq_<siteId>".
std::string SiteDb(long siteId);

enum class TemplateManager { Style, Settings, Permissions };
// The stored default templates of the component's style, settings or permissions brought up to
// date for the site, with their caches rebuilt.
void RefreshTemplates(Schema& schema, long siteId, TemplateManager manager, long componentId);
// Features.UpdateFeatureTextEntries for the component.
void UpdateTextEntries(Schema& schema, long siteId, long componentId);
// The feature ids of the component on the site, in the order Features gives them.
std::vector<long> FeaturesOfComponent(Schema& schema, long siteId, long componentId);
// Every file of the installation's components/<folder>/template/ copied into the folder of each
// feature of the component below the site's web folder; without `overwrite` a file that exists
// stays. Each file is written under a temporary name and renamed.
void CopyComponentTemplateFiles(Schema& schema, long siteId, long componentId, bool overwrite);

// Converts the old charges into charge groups and options (step 1.0007).
void ConvertCharges(Schema& schema, long siteId);
// The reset-password event of every log-in feature without one (step 1.0008).
void CreateResetPasswordEvents(Schema& schema, long siteId);
// Copies of the old tree-link style tags under their new names (step 1.0009).
void CopyTreeLinkTags(Schema& schema, long siteId);

void CopyTagWithAttributes(Schema& schema, long siteId, long tagId, std::string_view newName);
void AddTextEmbedProperty(Schema& schema, long siteId, long embedId, long propertyType, long valueType,
                          long integerValue, std::string_view stringValue);
void SetDataFeedFieldTypeAndPrompt(Schema& schema, long siteId, long componentId, long fieldType, long dataType,
                                   std::string_view prompt);
void SplitListColumn(Schema& schema, long siteId, std::string_view table, std::string_view idColumn,
                     std::string_view sourceColumn, std::string_view firstColumn, std::string_view restColumn);

// The feature of the site; raises when there is no features manager or the feature cannot be read.
std::shared_ptr<ISiteFeature> SiteFeature(Schema& schema, long siteId, long featureId);
// The feature's setting as text; "" for one that is not set, null, an object or an array.
std::string SettingText(ISiteFeature& feature, std::string_view name);
// The values of that column of the query's rows as ids, in the rows' order.
std::vector<long> Ids(Schema& schema, const std::string& sql, std::string_view column);

} // namespace wq::update
