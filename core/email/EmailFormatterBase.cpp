#include "core/email/EmailFormatterBase.h"

#include "core/users/User.h"

namespace wq {

void EmailFormatterBase::SetFormatMode(IUtility* utility, long siteId) {
    utility_ = utility;
    siteId_ = siteId;
    mode_ = EmailFormatterFormatMode;
}

void EmailFormatterBase::SetEditMode(IUtility* utility, std::shared_ptr<User> editingUser) {
    utility_ = utility;
    editingUser_ = std::move(editingUser);
    mode_ = EmailFormatterEditMode;
}

EmailFormatterHelper& EmailFormatterBase::Helper() {
    if (!helper_) {
        helper_.emplace();
        if (mode_ == EmailFormatterEditMode) {
            helper_->ConfigureForEditing(utility_, editingUser_);
        } else {
            helper_->Configure(utility_, siteId_);
        }
    }
    return *helper_;
}

void EmailFormatterBase::FormatEmailFields(Email* email, std::string& fromList, std::string& toList,
                                           std::string& ccList, std::string& bccList, std::string& subject,
                                           std::string& message) {
    Helper().FormatEmailFields(email, fromList, toList, ccList, bccList, subject, message, *this);
}

std::shared_ptr<platform::XmlDocument> EmailFormatterBase::GetEmbedOptionsDom() {
    return Helper().GetEmbedOptionsDom(*this);
}

void EmailFormatterBase::ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name,
                                       long& userId) {
    if (wrapped_) {
        wrapped_->ExpandToEmbed(tagType, subType, email, name, userId);
    }
}

std::string EmailFormatterBase::WrappedEmbedTag(Email* email, long tagType, long subType) {
    return wrapped_ ? wrapped_->ExpandEmbedTag(email, tagType, subType) : std::string();
}

std::string EmailFormatterBase::WrappedEmbedTagAsHtml(Email* email, long tagType, long subType) {
    return wrapped_ ? wrapped_->ExpandEmbedTagAsHtml(email, tagType, subType) : std::string();
}

std::string EmailFormatterBase::OwnOrWrappedEmbedTagAsHtml(Email* email, long tagType, long subType,
                                                           long ownTagType) {
    if (tagType != ownTagType && wrapped_) {
        return wrapped_->ExpandEmbedTagAsHtml(email, tagType, subType);
    }
    return IEmailFormatter2::ExpandEmbedTagAsHtml(email, tagType, subType);
}

void EmailFormatterBase::AddWrappedEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    if (wrapped_) {
        wrapped_->AddEmbedOptions(dom, helper);
    }
}

void EmailFormatterBase::ShutDown() {
    wrapped_.reset();
    helper_.reset();
    editingUser_.reset();
    utility_ = nullptr;
}

} // namespace wq
