// Field editing of the form editor: the order of the fields. Saving a field from its document and removing a field
// wait for the field type change and the query templates' clean-up of field references.
#include "core/forms/wqForm.h"

#include "core/common/Common.h"
#include "core/forms/FormsSql.h"
#include "core/request/data/DbTransaction.h"
#include "platform/automation/Strings.h"

#include <charconv>
#include <string>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForm";

} // namespace

void wqForm::ResequenceFields(std::string_view fields) {
    const std::string ids = Common::CleanIdList(fields);
    if (ids.empty() || ids == "0") {
        return;
    }
    UpdateFieldSequences(ids);
}

void wqForm::UpdateFieldSequences(std::string_view ids) {
    EnsureLoaded();
    auto db = forms::SiteDbOf(Utility(), kClassName);
    const std::string fid = std::to_string(FeatureId());
    // All positions or none: the counts are matched rows, so a field already at its position still takes it.
    DbTransaction transaction(db, Utility());
    long position = 1;
    for (const std::string& item : platform::Split(ids, ",")) {
        long id = 0;
        const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
        if (ec != std::errc() || ptr != item.data() + item.size() || id < 1) {
            continue;
        }
        const long matched =
            db->ExecuteQuery("UPDATE formfield SET sequence=" + std::to_string(position) + " WHERE featureid=" + fid +
                             " AND formfieldid=" + std::to_string(id) + ";");
        if (matched < 0) {
            return;
        }
        if (matched > 0) {
            ++position;
        }
    }
    transaction.Commit();
}

} // namespace wq
