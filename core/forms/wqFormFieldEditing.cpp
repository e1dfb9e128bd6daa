// Field editing of the form editor: the order of the fields, and saving one field from its document. Removing a
// field waits for the query templates' clean-up of field references and raises the not-built error before its first
// write.
#include "core/forms/wqForm.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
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
    const std::optional<bool> moderatorOnly = BooleanText(root->getAttribute("ModeratorOnly"));
    if (!moderatorOnly) {
        RaiseBadField("has no Boolean ModeratorOnly");
    }
    auto promptNode = root->selectSingleNode("Prompt");
    if (!promptNode) {
        RaiseBadField("has no Prompt");
    }
    std::string prompt = promptNode->text();
    if (prompt.empty()) {
        prompt = "Prompt";
    }
    const std::optional<bool> restrictToOwned = BooleanText(root->getAttribute("RestrictToOwnedRecords"));
    if (!restrictToOwned) {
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
    const auto indexedText = root->getAttribute("Indexed");
    if (!indexedText || !IsNumber(*indexedText)) {
        RaiseBadField("has no numeric Indexed");
    }
    const bool indexed = std::strtod(indexedText->c_str(), nullptr) == 1;
    std::shared_ptr<wqFormField> field;
    if (formFieldId >= 1) {
        field = GetField(formFieldId);
        if (!field) {
            forms::RaiseInvalid(kClassName, "Field " + std::to_string(formFieldId) + " is no field of form " +
                                                std::to_string(FeatureId()));
        }
    }

    auto db = forms::SiteDbOf(Utility(), kClassName);
    const std::string fid = std::to_string(FeatureId());
    if (field) {
        // The type change can still refuse (a column made by hand, another change of the field running): it runs
        // first, so a refused change leaves the row as it was; its column change comes before its row write.
        field->ChangeType(*type);
        if (Utility()->IsShutDown()) {
            return 0;
        }
        field->Prompt(prompt);
        field->ModeratorOnly(*moderatorOnly);
        field->SetTargetFormFeatureId(targetForm);
        field->RestrictToOwnedRecords(*restrictToOwned);
        field->Update(DefaultValueUpdateTypeNone);
    } else {
        auto last = db->RunQuery("SELECT MAX(sequence) AS sequence FROM formfield WHERE featureid=" + fid + ";");
        if (!last) {
            return 0;
        }
        long sequence = 1;
        if (!last->Eof() && !last->Fields()["sequence"].Value().IsNull()) {
            sequence = platform::CLng(last->Fields()["sequence"].Value()) + 1;
        }
        auto builder = Utility()->DataBases()->GetQueryBuilder();
        builder->AddLongField("featureid", FeatureId());
        builder->AddStringField("prompt", prompt);
        builder->AddStringField("type", "undefined");
        builder->AddBoolField("moderatoronly", *moderatorOnly);
        builder->AddLongField("sequence", sequence);
        builder->AddLongField("targetformfeatureid", targetForm);
        builder->AddBoolField("restricttoownedrecords", *restrictToOwned);
        formFieldId = static_cast<long>(builder->ExecuteSiteInsert(*db, "formfield"));
        if (formFieldId < 1) {
            return 0;
        }
        field = GetField(formFieldId);
        if (!field) {
            return 0;
        }
        // The new field owns no column yet: the type change adds its columns, then writes its type.
        field->ChangeType(*type);
    }
    if (Utility()->IsShutDown()) {
        return 0;
    }
    field->SetIndexed(indexed);
    return formFieldId;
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
