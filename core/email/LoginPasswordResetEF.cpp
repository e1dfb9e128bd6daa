#include "core/email/LoginPasswordResetEF.h"

#include "core/email/Emails.h"
#include "core/email/WebPageEF.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/users/User.h"

namespace wq {

void LoginPasswordResetEF::Configure(IUtility* utility, long siteId, long featureId, std::shared_ptr<User> user,
                                     std::string_view newPassword) {
    SetFormatMode(utility, siteId);
    featureId_ = featureId;
    user_ = std::move(user);
    newPassword_ = std::string(newPassword);
    wrapped_ = utility->GetVisit()->Emails()->GetWebPageEF(siteId, featureId);
}

void LoginPasswordResetEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    SetEditMode(utility, editingUser);
    auto page = std::make_shared<WebPageEF>();
    page->ConfigureForEditing(utility, std::move(editingUser));
    page->CurrentUserTags(false);
    wrapped_ = page;
}

void LoginPasswordResetEF::ShutDown() {
    EmailFormatterBase::ShutDown();
    user_.reset();
    newPassword_.clear();
}

std::string LoginPasswordResetEF::ExpandEmbedTag(Email* email, long tagType, long subType) {
    if (tagType != LoginPasswordResetEmbedTag) {
        return WrappedEmbedTag(email, tagType, subType);
    }
    if (subType == 0) {
        return newPassword_;
    }
    if (!user_) {
        return {};
    }
    switch (subType) {
    case 1:
        return user_->userName();
    case 2:
        return user_->Title();
    case 3:
        return user_->FirstName();
    case 4:
        return user_->LastName();
    default:
        return {};
    }
}

std::string LoginPasswordResetEF::ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) {
    return OwnOrWrappedEmbedTagAsHtml(email, tagType, subType, LoginPasswordResetEmbedTag);
}

void LoginPasswordResetEF::ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name,
                                         long& userId) {
    if (tagType != LoginPasswordResetEmbedTag) {
        EmailFormatterBase::ExpandToEmbed(tagType, subType, email, name, userId);
        return;
    }
    email.clear();
    name.clear();
    userId = 0;
    if (subType == 1 && user_) {
        email = user_->userName();
        name = user_->FirstName() + " " + user_->LastName();
        userId = user_->UserId();
    }
}

void LoginPasswordResetEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    AddWrappedEmbedOptions(dom, helper);
    helper.AddEmbedOption(dom, ToEmailEmbedOptions, "User", LoginPasswordResetEmbedTag, 1, "User Name");
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "User", LoginPasswordResetEmbedTag,
                               {"Title", "First Name", "Last Name", "User Name", "Password"},
                               {"2", "3", "4", "1", "0"});
}

} // namespace wq
