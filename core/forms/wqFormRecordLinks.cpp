// Record links on save: the posted list of "<form id>_<record id>" items of a link field parsed and checked against
// what the field may offer, the two columns of a single link, the formlink rows of multi-links and product
// families (with prices, defaults and the posted order), and target records found or made from lines of text.
// Targets that come from a query reach the query engine, which this build lacks: such a field raises the
// not-built error inside the save's transaction, so that nothing of the save stands.
#include "core/forms/wqFormRecord.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/forms/FormTypes.h"
#include "core/forms/FormsSql.h"
#include "core/forms/RecordLinkValidationFld.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqFormRecordSaveContext.h"
#include "core/forms/wqForms.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/regexp/RegExp.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqFormRecord";

// A 32-bit whole number, or nothing.
std::optional<long> Whole32(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text.size() > 11) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<long>(value);
}

// A posted amount as currency; one beyond the currency's range counts as 0, as other values that cannot be
// converted do.
platform::Currency CurrencyOrZero(const Utilities& utilities, std::string_view invariant) {
    try {
        return utilities.GetCurrFromUsStr(invariant);
    } catch (const Error& e) {
        if (e.Number() != ErrorNumber::Overflow) {
            throw;
        }
        return {};
    }
}

[[noreturn]] void RaiseQueryTargetsNotBuilt() {
    RaiseNotBuilt("QueryOutputPage", "BuildQuerySql");
}

struct LinkItems {
    std::vector<RecordLinkValidationFld> items; // in posted order, each pair once
};

// The posted items of a link field, validated: selected are those the field may store.
LinkItems ParseLinkValues(IUtility& utility, const wqFormRecord::PostedValues& values, long numericFormat,
                          wqFormField& field, const std::string& key, const std::string& value) {
    const long targetForm = field.targetFormFeatureId();
    const long targetQuery = field.TargetQueryFeatureId();
    const bool productFamily = field.FieldType() == "productfamily";
    const bool multipleDefaults = field.MultipleSaleViewOption();
    const bool skipValidation = !utility.IsWebRequest() || (targetForm > 0 && !field.RestrictToOwnedRecords());

    platform::RegExp pattern;
    pattern.Global(true);
    pattern.Pattern("(?:^|,) ?((" + (targetForm > 0 ? std::to_string(targetForm) : std::string("\\d+")) +
                    ")_(\\-?\\d+))");
    LinkItems result;
    std::set<std::string> keys;
    std::string postedIds;
    const Utilities utilities;
    const auto matches = pattern.Execute(value);
    for (long i = 0; i < matches.Count(); ++i) {
        const auto& match = matches.Item(i);
        const auto formId = Whole32(match.SubMatchText(1));
        const auto recordId = Whole32(match.SubMatchText(2));
        if (!formId || !recordId) {
            continue; // not a pair of whole numbers this system can hold
        }
        const std::string itemKey = std::to_string(*formId) + "_" + std::to_string(*recordId);
        if (!keys.insert(itemKey).second) {
            continue;
        }
        RecordLinkValidationFld item;
        item.Configure(*formId, *recordId, skipValidation || *recordId == -1);
        postedIds += (postedIds.empty() ? "" : ",") + std::to_string(*recordId);
        if (productFamily) {
            item.Price(CurrencyOrZero(utilities,
                                      Common::ToInvariantNumberStr(values(key + "_Price_" + itemKey), numericFormat)));
            item.IsDefault(multipleDefaults ? values(key + "_Default_" + itemKey) == "on"
                                            : values(key + "_Default") == itemKey);
        }
        result.items.push_back(item);
    }
    if (!skipValidation && !result.items.empty()) {
        if (targetForm > 0) {
            auto allowed = utility.Features()->Forms()->GetAllowedLinkTargetsRs(field, Common::CleanIdList(postedIds));
            for (; allowed && !allowed->Eof(); allowed->MoveNext()) {
                const long id = platform::CLng(allowed->Fields()["replyid"].Value());
                for (auto& item : result.items) {
                    if (item.FormId() == targetForm && item.RecordId() == id) {
                        item.Selected(true);
                    }
                }
            }
        } else if (targetQuery > 0) {
            RaiseQueryTargetsNotBuilt();
        }
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------- single links

std::string wqFormRecord::GetFormLinkSql(SaveContext& context, long fieldId, const std::string& value) {
    auto field = utility_->Features()->Forms()->GetField2(fieldId);
    const long targetForm = field->targetFormFeatureId();
    long recordId = 0;
    long formId = 0;
    if (targetForm > 0 && field->GetOption(FormFieldOptionHashInputFormat)) {
        if (!value.empty()) {
            recordId = utility_->Features()->Forms()->GetRecordIdByViewHash(targetForm, value);
            if (recordId > 0) {
                formId = targetForm;
            }
        }
    } else {
        const auto links = ParseLinkValues(*utility_, context.values, context.numericFormat, *field,
                                           "Field_" + std::to_string(fieldId), value);
        if (!links.items.empty() && links.items.front().Selected()) {
            recordId = links.items.front().RecordId();
            formId = links.items.front().FormId();
        }
    }
    if (recordId == -1) {
        recordId = formId == formFeatureId_ ? recordId_ : 0;
    }
    if (recordId == 0) {
        formId = 0;
    }
    return ", field_" + std::to_string(fieldId) + " = " + std::to_string(recordId) + ", field_" +
           std::to_string(fieldId) + "_targetformid = " + std::to_string(formId);
}

// ---------------------------------------------------------------- multi-links and product families

void wqFormRecord::SaveRecordLinks(SaveContext& context, long fieldId, std::string value) {
    auto forms = utility_->Features()->Forms();
    auto field = forms->GetField2(fieldId);
    const std::string id = std::to_string(fieldId);
    const std::string key = "Field_" + id;
    const long targetForm = field->targetFormFeatureId();
    bool useSequence = false;
    if (!context.hasCustomForm) {
        useSequence = context.values(key + "_UseSequence") == "1";
    } else {
        useSequence = field->GetOption(FormFieldOptionUseSequence);
        auto properties = utility_->Features()->Texts()->TextEmbeds()->GetEmbedPropertyDictByType(
            context.customFormTextId, 23, fieldId);
        const auto property = [&properties](long type) {
            const platform::Variant* found = properties.Lookup(platform::Variant(type));
            return found ? Common::ToLong(*found, 0) : 0L;
        };
        if (property(13) == 6) {
            // One linked record a line, found or made in the target form.
            std::string joined;
            std::size_t start = 0;
            while (start <= value.size()) {
                const auto end = value.find("\r\n", start);
                const std::string line =
                    value.substr(start, end == std::string::npos ? std::string::npos : end - start);
                std::string item;
                const auto first = line.find_first_not_of(' ');
                const std::string trimmed = first == std::string::npos
                                                ? std::string()
                                                : line.substr(first, line.find_last_not_of(' ') - first + 1);
                if (!trimmed.empty()) {
                    if (targetForm < 1) {
                        if (field->TargetQueryFeatureId() > 0) {
                            RaiseQueryTargetsNotBuilt();
                        }
                    } else {
                        const long textFieldId = property(7) > 0 ? property(7) : field->TargetFormTextFieldId();
                        auto found = forms->FindLinkTargetsByTextRs(*field, textFieldId, trimmed);
                        if (!found) {
                            return;
                        }
                        if (!found->Eof()) {
                            item = std::to_string(targetForm) + "_" +
                                   std::to_string(platform::CLng(found->Fields()["replyid"].Value()));
                        } else if (textFieldId > 0 && context.user) {
                            auto textField = forms->GetField2(textFieldId);
                            if (textField->FeatureId() == targetForm && !textField->ReadOnly() &&
                                textField->PrimitiveType() == 2 &&
                                context.user->HasPermission(targetForm, "Submit Records")) {
                                auto record = forms->GetForm(targetForm)
                                                  ->CreateRecord3(context.user->UserId(), context.creation[0],
                                                                  context.creation[1], context.creation[2], 0,
                                                                  context.creation[3]);
                                if (!record) {
                                    return;
                                }
                                platform::Dictionary fields;
                                fields.Set(platform::Variant("Field_" + std::to_string(textFieldId)),
                                           platform::Variant(trimmed));
                                record->UpdateWithDictionary2(fields, false, 0, 0);
                                record->ReportUpdateChanges(targetForm);
                                item = std::to_string(targetForm) + "_" + std::to_string(record->replyId());
                            }
                        }
                    }
                }
                if (!item.empty()) {
                    joined += (joined.empty() ? "" : ",") + item;
                }
                if (end == std::string::npos) {
                    break;
                }
                start = end + 2;
            }
            value = joined;
        }
    }
    if (value == "ignore") {
        return;
    }
    auto db = forms::SiteDbOf(utility_, kClassName);
    if (targetForm > 0) {
        if (db->ExecuteQuery("DELETE FROM formlink WHERE formfieldid = " + id +
                             " AND srcrecordid = " + std::to_string(recordId_) + ";") < 0) {
            return;
        }
    } else if (field->TargetQueryFeatureId() > 0) {
        RaiseQueryTargetsNotBuilt();
    }
    const auto links = ParseLinkValues(*utility_, context.values, context.numericFormat, *field, key, value);
    long sequence = 0;
    for (const auto& item : links.items) {
        if (!item.Selected()) {
            continue;
        }
        auto builder = utility_->DataBases()->GetInsertUpdateQueryBuilder();
        builder->TableName("formlink");
        builder->AddLongUpdateParam("formfieldid", fieldId);
        builder->AddLongUpdateParam("srcrecordid", recordId_);
        builder->AddLongUpdateParam("objformid", item.FormId());
        builder->AddLongUpdateParam("objrecordid", item.RecordId());
        builder->AddCurrencyUpdateParam("productlinkprice", item.Price());
        builder->AddBoolUpdateParam("productlinkdefault", item.IsDefault());
        builder->AddLongUpdateParam("sequence", sequence);
        const long inserted = builder->ExecuteInsertQuery(*db);
        builder->ShutDown();
        if (inserted < 0 || utility_->IsShutDown()) {
            return;
        }
        if (useSequence) {
            ++sequence;
        }
    }
}

} // namespace wq
