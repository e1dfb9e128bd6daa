#include "core/email/FormRecordChangeEF.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/email/Emails.h"
#include "core/features/Features.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "core/texts/Texts.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

#include <vector>

namespace wq {

void FormRecordChangeEF::Configure(IUtility* utility, long siteId, long featureId, long formFeatureId, long recordId,
                                   std::shared_ptr<platform::Dictionary> values) {
    SetFormatMode(utility, siteId);
    featureId_ = featureId;
    formFeatureId_ = formFeatureId;
    recordId_ = recordId;
    values_ = std::move(values);
    wrapped_ = utility->GetVisit()->Emails()->GetWebPageEF(siteId, featureId);
}

void FormRecordChangeEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser,
                                             long formFeatureId) {
    SetEditMode(utility, editingUser);
    formFeatureId_ = formFeatureId;
    wrapped_ = utility->GetVisit()->Emails()->GetWebPageEFForEditing(std::move(editingUser));
}

void FormRecordChangeEF::ShutDown() {
    EmailFormatterBase::ShutDown();
    values_.reset();
}

std::string FormRecordChangeEF::LinkParamString() {
    return "form_" + std::to_string(formFeatureId_) + ".replyids=" + std::to_string(recordId_);
}

std::shared_ptr<platform::Dictionary> FormRecordChangeEF::RecordValueDict() { return values_; }

void FormRecordChangeEF::FormatEmailFields(Email* email, std::string& fromList, std::string& toList,
                                           std::string& ccList, std::string& bccList, std::string& subject,
                                           std::string& message) {
    // The lists first, knowing they are lists (a field tag there must be one address), then the texts.
    std::string noSubject;
    std::string noMessage;
    inList_ = true;
    try {
        Helper().FormatEmailFields(email, fromList, toList, ccList, bccList, noSubject, noMessage, *this);
    } catch (...) {
        inList_ = false;
        throw;
    }
    inList_ = false;
    std::string noFrom, noTo, noCc, noBcc;
    Helper().FormatEmailFields(email, noFrom, noTo, noCc, noBcc, subject, message, *this);
}

std::string FormRecordChangeEF::FieldValue(long fieldId) {
    if (!values_) {
        return {};
    }
    const platform::Variant* value = values_->LookupString("field_" + std::to_string(fieldId));
    return value && !value->IsNull() && !value->IsEmpty() ? platform::CStr(*value) : std::string();
}

std::string FormRecordChangeEF::SingleAddress(const std::string& value) {
    if (value.empty() || value.find_first_of(",; \t\r\n") != std::string::npos) {
        return {};
    }
    return Utilities().ValidateEmail(value) ? value : std::string();
}

std::string FormRecordChangeEF::QueryAddresses(long instanceId) {
    constexpr long kPageSize = 30;
    auto templates = utility_->GetVisit()->Features()->FormTemplates();
    auto instance = templates->GetFormTemplateInstance(instanceId);
    if (!instance) {
        return {};
    }
    auto form = templates->GetFormTemplate(instance->FormTemplateId());
    if (!form) {
        return {};
    }
    const long emailFieldId = instance->EmailFieldId();
    auto page = form->GetOutputPageWithInstance2(*instance, LinkParamString(), false);
    if (!page) {
        return {};
    }
    page->PageSize(kPageSize);
    page->RebuildQuery(values_);
    std::string result;
    const long total = page->TotalRecords();
    for (long p = 0; total > 0 && kPageSize * p < total; ++p) {
        page->StartPoint(kPageSize * p);
        auto dom = page->GetExpandedDom3(0, "");
        for (long i = 1; dom && i <= kPageSize; ++i) {
            auto record = dom->selectSingleNode("FormTemplate/Records/Record[" + std::to_string(i) + "]");
            if (!record) {
                break;
            }
            auto field = record->selectSingleNode("Field[@FieldId='" + std::to_string(emailFieldId) + "']");
            // Only what is one address goes in: a record's value names one recipient at most.
            const std::string address = field ? SingleAddress(field->text()) : std::string();
            if (!address.empty()) {
                result += "," + address;
            }
        }
    }
    page->ShutDown();
    return result.empty() ? result : result.substr(1);
}

std::string FormRecordChangeEF::ExpandEmbedTag(Email* email, long tagType, long subType) {
    switch (tagType) {
    case FormRecordQueryEmbedTag:
        return QueryAddresses(subType);
    case FormRecordFieldTag: {
        const std::string value = FieldValue(subType);
        return inList_ ? SingleAddress(value) : value;
    }
    case FormRecordFieldLinkParamTag:
        return subType == 0 ? LinkParamString() + "&" : std::string();
    default:
        return WrappedEmbedTag(email, tagType, subType);
    }
}

std::string FormRecordChangeEF::ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) {
    if (tagType == FormRecordFieldTag) {
        // A rich-text field goes in as HTML, its script made inert; every other value is encoded.
        auto field = utility_->GetVisit()->Features()->Forms()->GetField2(subType);
        if (field && field->FieldType() == "dhtml") {
            return utility_->GetVisit()->Features()->Texts()->SanitiseText(FieldValue(subType), false, true, true,
                                                                          false, false);
        }
        return IEmailFormatter2::ExpandEmbedTagAsHtml(email, tagType, subType);
    }
    if (tagType == FormRecordQueryEmbedTag || tagType == FormRecordFieldLinkParamTag) {
        return IEmailFormatter2::ExpandEmbedTagAsHtml(email, tagType, subType);
    }
    return WrappedEmbedTagAsHtml(email, tagType, subType);
}

void FormRecordChangeEF::ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name,
                                       long& userId) {
    if (tagType == FormRecordFieldTag) {
        email = SingleAddress(FieldValue(subType));
        name.clear();
        userId = 0;
        return;
    }
    EmailFormatterBase::ExpandToEmbed(tagType, subType, email, name, userId);
}

void FormRecordChangeEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    AddWrappedEmbedOptions(dom, helper);
    std::vector<std::string> prompts, ids, addressPrompts, addressIds;
    auto form = utility_->GetVisit()->Features()->Forms()->GetForm(formFeatureId_);
    auto rs = form ? form->GetFieldRs(0) : nullptr;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const std::string prompt = Common::GetFieldStr(rs->Fields()["prompt"]);
        const std::string id = std::to_string(Common::ToLong(rs->Fields()["formfieldid"].Value(), 0));
        const std::string type = Common::GetFieldStr(rs->Fields()["type"]);
        prompts.push_back(prompt);
        ids.push_back(id);
        if (type == "username" || type == "email") {
            addressPrompts.push_back(prompt);
            addressIds.push_back(id);
        }
    }
    if (!addressPrompts.empty()) {
        helper.AddEmbedOptionGroup(dom, ToEmailEmbedOptions, "Form Field", FormRecordFieldTag, addressPrompts,
                                   addressIds);
        helper.AddEmbedOptionGroup(dom, FromEmailEmbedOptions, "Form Field", FormRecordFieldTag, addressPrompts,
                                   addressIds);
    }
    if (!prompts.empty()) {
        helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Form Field", FormRecordFieldTag, prompts, ids);
    }
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Link Param", FormRecordFieldLinkParamTag, {"Record Id"},
                               {"0"});
}

} // namespace wq
