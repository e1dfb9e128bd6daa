#pragma once
// The formatter of the e-mails about a form record change (the record-change event's e-mail actions): the
// record's field values (tag 13), its link parameter (tag 15, minor 0) and the addresses of a placed query run for
// the record (tag 12). Every other tag goes to the page formatter it wraps. In the recipient lists a field tag
// gives its value only when that is one valid address: a visitor's value names one recipient at most.

#include "core/email/EmailFormatterBase.h"

#include <memory>
#include <string>

namespace wq::platform {
class Dictionary;
}

namespace wq {

class IUtility;
class User;

class FormRecordChangeEF : public EmailFormatterBase {
public:
    // Format mode: the site and the feature sending, the changed record and its values ("field_<id>").
    void Configure(IUtility* utility, long siteId, long featureId, long formFeatureId, long recordId,
                   std::shared_ptr<platform::Dictionary> values);
    // Edit mode: the options of the form's fields for the editing user.
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser, long formFeatureId);
    void ShutDown();

    // "form_<form>.replyids=<record>".
    virtual std::string LinkParamString();
    // The changed record's values, keyed "field_<id>".
    virtual std::shared_ptr<platform::Dictionary> RecordValueDict();

    void FormatEmailFields(Email* email, std::string& fromList, std::string& toList, std::string& ccList,
                           std::string& bccList, std::string& subject, std::string& message) override;
    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    std::string ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return FormRecordChangeEF2; }
    void ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) override;

private:
    std::string FieldValue(long fieldId);
    // The value when it is one address that passes the address check, else "".
    std::string SingleAddress(const std::string& value);
    std::string QueryAddresses(long instanceId);

    long featureId_ = 0;
    long formFeatureId_ = 0;
    long recordId_ = 0;
    std::shared_ptr<platform::Dictionary> values_;
    bool inList_ = false;
};

} // namespace wq
