// Three small services of the features manager: re-creating the text entries of a component's
// features, stamping a feature's last-update time, and a free name for a copied page.

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <string>
#include <utility>
#include <vector>

namespace wq {

namespace {

// The most "Copy (n) of" candidates a copy name tries.
constexpr long kMostCopyNames = 100;

// Builds candidate number n for the loop in GetCopyFeatureName. For "Home", 0 gives "Home", 1
// gives "Copy of Home" and 2 gives "Copy (2) of Home", so the numbered form starts at 2.
std::string CopyName(std::string_view baseName, long n) {
    if (n == 0) {
        return std::string(baseName);
    }
    if (n == 1) {
        return "Copy of " + std::string(baseName);
    }
    return "Copy (" + std::to_string(n) + ") of " + std::string(baseName);
}

} // namespace

void Features::UpdateFeatureTextEntries(long siteId, long componentId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // The rows are copied out and the record set is closed before the first text update, so this
    // query is no longer open on the connection while the texts manager works.
    std::vector<std::pair<long, std::string>> rows;
    if (auto rs = db->RunQuery_WithSiteId(siteId, "SELECT f.featureid, f.foldername FROM feature f WHERE "
                                                  "f.componentid = " +
                                                      std::to_string(componentId) + ";")) {
        for (; !rs->Eof(); rs->MoveNext()) {
            rows.emplace_back(FieldLong(rs->Fields()["featureid"]), FieldText(rs->Fields()["foldername"]));
        }
        rs->Close();
    }
    for (const auto& [featureId, folderName] : rows) {
        // An update can end the visit, so this is tested before each feature; without a utility
        // Texts() would have no manager to give.
        if (!Utility() || Utility()->IsShutDown()) {
            return;
        }
        Texts()->UpdateFeatureTextEntries(siteId, folderName, featureId);
    }
}

void Features::SetFeatureLastUpdated(long featureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // Only a negative result counts as a failure and suppresses the content update; a result of 0
    // still goes on to the report.
    if (!db || db->ExecuteQuery("UPDATE feature SET lastupdated = '" +
                                Common::SqlDateTime(platform::Variant(platform::Now())) +
                                "' WHERE featureid = " + std::to_string(featureId) + ";") < 0) {
        return;
    }
    ReportContentUpdate(featureId, 0, FeatureInterestTypeContent, ContentUpdateTypeUpdate);
}

std::string Features::GetCopyFeatureName(std::string_view baseName, long parentNavId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    std::string name;
    for (long n = 0; n <= kMostCopyNames; ++n) {
        name = CopyName(baseName, n);
        // Each candidate costs one query, and only direct children of the parent count, so the
        // same name elsewhere in the site is no clash. Without a database no query runs and the
        // first round returns the base name unchanged.
        auto rs = db ? db->RunQuery("SELECT feature.featurename FROM feature INNER JOIN navigation ON "
                                    "feature.featureid=navigation.featureid WHERE feature.featurename='" +
                                    Common::SqlEscape(platform::Variant(name)) +
                                    "' AND navigation.parentid=" + std::to_string(parentNavId) + ";")
                     : nullptr;
        if (!rs) {
            return name; // the statement failed and ended the visit
        }
        if (rs->Eof()) {
            return name;
        }
    }
    return name;
}

} // namespace wq
