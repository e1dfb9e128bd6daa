// Field editing of the form editor: the order of the fields, and the checks of a field's document. Storing a saved
// field waits for the field type change, and removing a field for the query templates' clean-up of field
// references: both raise the not-built error before their first write.
#include "core/forms/wqForm.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForm";

bool IsNumber(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) {
        return false;
    }
    const std::string copy(text);
    char* end = nullptr;
    std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size();
}

// A Boolean text: "True" or "False" in any case, or a number (non-zero is true); nothing for any other text.
std::optional<bool> BooleanText(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    std::string lower = *text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "true") {
        return true;
    }
    if (lower == "false") {
        return false;
    }
    if (!IsNumber(*text)) {
        return std::nullopt;
    }
    return std::strtod(text->c_str(), nullptr) != 0;
}

[[noreturn]] void RaiseBadField(std::string_view what) {
    forms::RaiseInvalid(kClassName, "The field document " + std::string(what));
}

} // namespace

long wqForm::SaveFieldXml(long formFieldId, std::string_view xml) {
    EnsureLoaded();
    auto doc = platform::XmlDocument::Create();
    if (!doc->loadXML(xml)) {
        return 0;
    }
    // Everything is checked before the first write.
    auto root = doc->documentElement();
    if (!root || root->nodeName() != "Field") {
        RaiseBadField("has no Field element");
    }
    const std::optional<std::string> type = root->getAttribute("Type");
    if (!type || wqForms::GetFieldDataType(*type) == 0) {
        RaiseBadField("names no field type");
    }
    if (!BooleanText(root->getAttribute("ModeratorOnly"))) {
        RaiseBadField("has no Boolean ModeratorOnly");
    }
    auto prompt = root->selectSingleNode("Prompt");
    if (!prompt) {
        RaiseBadField("has no Prompt");
    }
    if (!BooleanText(root->getAttribute("RestrictToOwnedRecords"))) {
        RaiseBadField("has no Boolean RestrictToOwnedRecords");
    }
    long targetForm = 0;
    if (const auto target = root->getAttribute("TargetFormFeatureId")) {
        const auto [ptr, ec] = std::from_chars(target->data(), target->data() + target->size(), targetForm);
        if (target->empty() || ec != std::errc() || ptr != target->data() + target->size() || targetForm < 0) {
            RaiseBadField("names no target form");
        }
        if (targetForm > 0) {
            auto form = Utility()->Features()->Forms()->GetForm(targetForm);
            form->EnsureLoaded();
            if (form->FeatureId() < 1) {
                RaiseBadField("names no form of the site as its target");
            }
        }
    }
    const auto indexed = root->getAttribute("Indexed");
    if (!indexed || !IsNumber(*indexed)) {
        RaiseBadField("has no numeric Indexed");
    }
    if (formFieldId >= 1 && !GetField(formFieldId)) {
        forms::RaiseInvalid(kClassName, "Field " + std::to_string(formFieldId) + " is no field of form " +
                                            std::to_string(FeatureId()));
    }
    // Storing applies the type through the field type change, which runs its column change before any row write.
    RaiseNotBuilt("wqFormField", "ChangeType");
}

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
