// Link values from texts and back, for the external lookups: the targets of a link field whose text equals one of a
// feed's texts (creating missing target records when asked), and the texts of a stored link value as request
// parameters. Texts reach SQL escaped; record ids only after the stored value's pattern and the id-list cleaning.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"

namespace wq {

namespace {

// Translates between the texts of an outside feed and stored links, in both directions. Texts
// enter through GetLinkRecordIdsForValues, which sends them either to the target form's table or,
// when the field has no target form, to a target query's output page; the result is a
// comma-separated list of link values. GetLinkRecordText makes the same choice between form and
// query, and returns the records' texts as encoded request parameters. Only the form route can
// create records.
constexpr std::string_view kClassName = "wqForms";
// The data type a target text field must have before its values are matched.
constexpr long kTextDataType = 2;
// Fields of this data type hold one link, so the loops below stop early for them.
constexpr long kSingleLinkDataType = 7;

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

} // namespace

std::string wqForms::GetLinkRecordIdsForValue(wqFormField& field, std::string_view value, bool createMissing) {
    return GetLinkRecordIdsForValues(field, {std::string(value)}, createMissing);
}

// A target form takes precedence over a target query. createMissing has no effect on the query
// route, which only reads.
std::string wqForms::GetLinkRecordIdsForValues(wqFormField& field, const std::vector<std::string>& values,
                                               bool createMissing) {
    if (values.empty()) {
        return {};
    }
    if (field.targetFormFeatureId() >= 1) {
        return GetTargetFormRecordIdsForValues(field, values, createMissing);
    }
    if (field.TargetQueryFeatureId() < 1) {
        return {};
    }
    auto page = Utility()->Features()->FormTemplates()->GetFormTemplate(field.TargetQueryFeatureId())->GetOutputPage2();
    // The link fields, the text criteria and the page size have to be set before GetExpandedDom3
    // produces the records.
    page->SetRecordLinkFieldIds(field.TargetQueryValueFieldId(), field.TargetQueryTextFieldId());
    page->AddFieldInListCriteria(field.TargetQueryTextFieldId(), values);
    // One page is read, so a field with several links gets its values from at most 50 records.
    page->PageSize(50);
    auto doc = page->GetExpandedDom3(0, "");
    std::string ids;
    if (!doc) {
        return ids;
    }
    const bool single = field.GetDataType() == kSingleLinkDataType;
    for (const auto& record : doc->selectNodes("FormTemplate/Records/Record")) {
        // The text of field -1 is taken over as the link value unchanged; a record without that
        // node adds nothing.
        if (auto value = record->selectSingleNode("Field[@FieldId='-1']")) {
            ids += "," + value->text();
        }
        if (single) {
            break;
        }
    }
    // Each value was added with a comma in front, so ",3_7,3_9" loses its first character.
    return ids.empty() ? ids : ids.substr(1);
}

// Works in two ways: one statement for all texts when nothing is to be created, or a lookup per
// text that creates what is missing. The first returns every matching record in replyid order, the
// second one record per text in the order of the texts.
std::string wqForms::GetTargetFormRecordIdsForValues(wqFormField& field, const std::vector<std::string>& values,
                                                     bool createMissing) {
    if (values.empty()) {
        return {};
    }
    const long targetForm = field.targetFormFeatureId();
    const std::string t = forms::IdText(targetForm, kClassName, "Target form");
    std::shared_ptr<wqFormField> textField;
    if (field.TargetFormTextFieldId() > 0) {
        textField = GetField2(field.TargetFormTextFieldId());
        if (textField->FormFieldId() != 0 && textField->GetDataType() != kTextDataType) {
            return {}; // only text fields can be matched
        }
        // A field id of 0 means the configured field was not found. It is then treated as not
        // configured, which selects the navigation text and also rules out creating records.
        if (textField->FormFieldId() == 0) {
            textField.reset();
        }
    }
    const bool single = field.GetDataType() == kSingleLinkDataType;
    std::string ids;
    // Creating needs a field to write the text into, so without one even createMissing only
    // searches.
    if (!createMissing || !textField) {
        // The column the texts are compared with, as the link targets' lookup compares one text.
        std::string column = "navigationfield";
        if (textField && textField->FeatureId() == targetForm) {
            const std::string name = GetFieldColumnName(textField->FormFieldId(), textField->FieldType(), 0);
            if (name != "NULL") {
                column = name;
            }
        }
        std::string list;
        for (const std::string& value : values) {
            list += (list.empty() ? "" : ", ") + Quoted(value);
        }
        auto rs = forms::SiteDbOf(Utility(), kClassName)
                      ->RunQuery("SELECT replyid FROM form_" + t + " WHERE " + column + " IN(" + list +
                                 ") ORDER BY replyid;");
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            // Form 12 and record 345 give the link value "12_345".
            ids += "," + t + "_" + std::to_string(platform::CLng(rs->Fields()["replyid"].Value()));
            if (single) {
                break;
            }
        }
        return ids.empty() ? ids : ids.substr(1);
    }
    std::shared_ptr<wqForm> form;
    for (const std::string& value : values) {
        auto rs = FindLinkTargetsByTextRs(field, textField->FormFieldId(), value);
        // Must come before the test for rows: a lookup cut short by the shutdown could otherwise
        // pass for a missing text and lead to a new record.
        if (Utility()->IsShutDown()) {
            return {};
        }
        if (rs && !rs->Eof()) {
            // The rows come in replyid order, so the lowest id is taken when several records have
            // the same text.
            ids += "," + t + "_" + std::to_string(platform::CLng(rs->Fields()["replyid"].Value()));
        } else if (!IsFixedColumnFieldType(textField->FieldType())) {
            // Loaded at the first missing text and reused for the later ones. Text fields of a
            // fixed-column type never get here: their missing texts are skipped.
            if (!form) {
                form = GetForm(targetForm);
            }
            auto record = form->CreateRecord2(0, "", "", "", 0);
            if (!record || Utility()->IsShutDown()) {
                return {};
            }
            platform::Dictionary posted;
            // The new record is filled as if posted: for text field 88 the key is "Field_88".
            posted.Set(platform::Variant("Field_" + std::to_string(textField->FormFieldId())),
                       platform::Variant(value));
            record->UpdateWithDictionary(posted, false, 0);
            ids += "," + t + "_" + std::to_string(record->replyId());
        }
        // A single link considers just the first text, found or not: of "A" and "B", "B" is never
        // looked up.
        if (single) {
            break;
        }
    }
    return ids.empty() ? ids : ids.substr(1);
}

// Every pair starts with "&", as in "&color=red&color=blue", so the result can be appended to
// existing parameters. Empty text means that nothing was found or the stored value does not fit.
std::string wqForms::GetLinkRecordText(wqFormField& field, std::string_view parameterName,
                                       const std::vector<std::string>& storedValues) {
    const Utilities utilities;
    const std::string name = utilities.PercentEncode(parameterName);
    std::string pairs;
    const long targetForm = field.targetFormFeatureId();
    if (targetForm < 1 && field.TargetQueryFeatureId() >= 1) {
        std::string criteria;
        for (const std::string& value : storedValues) {
            if (!value.empty()) {
                // Each value ends with a semicolon, the last one too: "3_7;3_9;".
                criteria += value + ";";
            }
        }
        if (criteria.empty()) {
            return {};
        }
        auto page =
            Utility()->Features()->FormTemplates()->GetFormTemplate(field.TargetQueryFeatureId())->GetOutputPage2();
        page->AddFormRecordIdCriteria(field.TargetQueryValueFieldId(), criteria);
        page->PageSize(100);
        auto doc = page->GetExpandedDom3(0, "");
        if (!doc) {
            return {};
        }
        const std::string textPath = "Field[@FieldId='" + std::to_string(field.TargetQueryTextFieldId()) + "']";
        for (const auto& record : doc->selectNodes("FormTemplate/Records/Record")) {
            if (auto text = record->selectSingleNode(textPath)) {
                // A record without the text field's node is left out, so there can be fewer pairs
                // than stored values.
                pairs += "&" + name + "=" + utilities.PercentEncode(text->text());
            }
        }
        return pairs;
    }
    if (targetForm < 1 || storedValues.empty()) {
        return {};
    }
    const std::string t = std::to_string(targetForm);
    platform::RegExp pattern;
    // For target form 12 the value "12:5,9" matches and captures "5,9". A value stored with
    // another form's id does not match and gives empty text.
    pattern.Pattern("^" + t + "\\:(\\d+(?:,\\d+)*)$");
    // On the form route just the first stored value is read, since it carries the whole id list.
    const auto matches = pattern.Execute(storedValues.front());
    if (matches.Count() == 0) {
        return {};
    }
    const std::string ids = Common::CleanIdList(platform::CStr(matches.Item(0).SubMatches(0)));
    if (ids.empty()) {
        return {};
    }
    // The pairs follow the replyid order, not that of the stored list, and ids whose record no
    // longer exists produce none.
    auto rs =
        forms::SiteDbOf(Utility(), kClassName)
            ->RunQuery("SELECT navigationfield FROM form_" + t + " WHERE replyid IN(" + ids + ") ORDER BY replyid;");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        pairs += "&" + name + "=" + utilities.PercentEncode(Common::GetFieldStr(rs->Fields()["navigationfield"]));
    }
    return pairs;
}

} // namespace wq
