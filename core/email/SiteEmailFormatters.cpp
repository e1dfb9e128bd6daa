#include "core/email/SiteEmailFormatters.h"

#include "core/billing/Account.h"
#include "core/email/Emails.h"
#include "core/email/WebPageEF.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"

namespace wq {

// ---------------------------------------------------------------- shared

void HostingEmailFormatter::SetFormatMode(IUtility* utility, long siteId) {
    utility_ = utility;
    siteId_ = siteId;
    mode_ = EmailFormatterFormatMode;
}

void HostingEmailFormatter::SetEditMode(IUtility* utility, std::shared_ptr<User> editingUser) {
    utility_ = utility;
    editingUser_ = std::move(editingUser);
    mode_ = EmailFormatterEditMode;
}

EmailFormatterHelper& HostingEmailFormatter::Helper() {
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

void HostingEmailFormatter::FormatEmailFields(Email* email, std::string& fromList, std::string& toList,
                                              std::string& ccList, std::string& bccList, std::string& subject,
                                              std::string& message) {
    Helper().FormatEmailFields(email, fromList, toList, ccList, bccList, subject, message, *this);
}

std::shared_ptr<platform::XmlDocument> HostingEmailFormatter::GetEmbedOptionsDom() {
    return Helper().GetEmbedOptionsDom(*this);
}

void HostingEmailFormatter::ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name,
                                          long& userId) {
    if (wrapped_) {
        wrapped_->ExpandToEmbed(tagType, subType, email, name, userId);
    }
}

void HostingEmailFormatter::ShutDown() {
    wrapped_.reset();
    helper_.reset();
    editingUser_.reset();
    utility_ = nullptr;
}

namespace {

std::string UserTag(User* user, long subType) {
    if (!user) {
        return {};
    }
    switch (subType) {
    case 0:
        return user->Title();
    case 1:
        return user->FirstName();
    case 2:
        return user->LastName();
    case 3:
        return user->userName();
    default:
        return {};
    }
}

} // namespace

// ---------------------------------------------------------------- a new site

void NewSiteEF::Configure(IUtility* utility, long siteId, long featureId, Site& newSite) {
    SetFormatMode(utility, siteId);
    newSite_ = &newSite;
    wrapped_ = utility->GetVisit()->Emails()->GetWebPageEF(siteId, featureId);
}

void NewSiteEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    SetEditMode(utility, editingUser);
    wrapped_ = utility->GetVisit()->Emails()->GetWebPageEFForEditing(std::move(editingUser));
}

std::string NewSiteEF::ExpandEmbedTag(Email* email, long tagType, long subType) {
    if (tagType != NewSiteEmailEmbedTag) {
        return wrapped_ ? wrapped_->ExpandEmbedTag(email, tagType, subType) : std::string();
    }
    if (!newSite_) {
        return {};
    }
    switch (subType) {
    case 0:
        return newSite_->SiteName();
    case 1:
        return utility_->GetVisit()->DomainName() + "/sites/" + std::to_string(newSite_->SiteId()) + "/default.wq";
    default:
        return {};
    }
}

std::string NewSiteEF::ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) {
    if (tagType != NewSiteEmailEmbedTag && wrapped_) {
        return wrapped_->ExpandEmbedTagAsHtml(email, tagType, subType);
    }
    return IEmailFormatter2::ExpandEmbedTagAsHtml(email, tagType, subType);
}

void NewSiteEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    if (wrapped_) {
        wrapped_->AddEmbedOptions(dom, helper);
    }
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "New Site", NewSiteEmailEmbedTag, {"Site Name", "Url"},
                               {"0", "1"});
}

// ---------------------------------------------------------------- a suspended site

void SiteSuspendedEF::Configure(IUtility* utility, long siteId, User& owner, Site& suspendedSite) {
    SetFormatMode(utility, siteId);
    owner_ = &owner;
    site_ = &suspendedSite;
}

void SiteSuspendedEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    SetEditMode(utility, std::move(editingUser));
}

std::string SiteSuspendedEF::ExpandEmbedTag(Email*, long tagType, long subType) {
    if (tagType == SiteSuspendedOwnerEmbedTag) {
        return UserTag(owner_, subType);
    }
    if (tagType == SiteSuspendedSiteEmbedTag && subType == 0 && site_) {
        return site_->SiteName();
    }
    return {};
}

void SiteSuspendedEF::ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name,
                                    long& userId) {
    email.clear();
    name.clear();
    userId = 0;
    if (tagType == SiteSuspendedOwnerEmbedTag && subType == 3 && owner_) {
        email = owner_->userName();
        name = owner_->FirstName() + " " + owner_->LastName();
        userId = owner_->UserId();
    }
}

void SiteSuspendedEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Site Owner", SiteSuspendedOwnerEmbedTag,
                               {"Title", "First Name", "Last Name"}, {"0", "1", "2"});
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Site", SiteSuspendedSiteEmbedTag, {"Site Name"}, {"0"});
    helper.AddEmbedOptionGroup(dom, ToEmailEmbedOptions, "Site Owner", SiteSuspendedOwnerEmbedTag, {"User Name"},
                               {"3"});
}

// ---------------------------------------------------------------- a site suspended from above

void UpstreamSiteSuspendedEF::Configure(IUtility* utility, long siteId, User& reseller, User& owner,
                                        Site& suspendedSite) {
    SetFormatMode(utility, siteId);
    reseller_ = &reseller;
    wrapped_ = utility->GetVisit()->Emails()->GetSiteSuspendedEF(siteId, owner, suspendedSite);
}

void UpstreamSiteSuspendedEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    SetEditMode(utility, editingUser);
    wrapped_ = utility->GetVisit()->Emails()->GetSiteSuspendedEFForEditing(std::move(editingUser));
}

std::string UpstreamSiteSuspendedEF::ExpandEmbedTag(Email* email, long tagType, long subType) {
    if (tagType == UpstreamSiteSupendedResellerEmbedTag) {
        return subType <= 2 ? UserTag(reseller_, subType) : std::string();
    }
    return wrapped_ ? wrapped_->ExpandEmbedTag(email, tagType, subType) : std::string();
}

std::string UpstreamSiteSuspendedEF::ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) {
    if (tagType != UpstreamSiteSupendedResellerEmbedTag && wrapped_) {
        return wrapped_->ExpandEmbedTagAsHtml(email, tagType, subType);
    }
    return IEmailFormatter2::ExpandEmbedTagAsHtml(email, tagType, subType);
}

void UpstreamSiteSuspendedEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    if (wrapped_) {
        wrapped_->AddEmbedOptions(dom, helper);
    }
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Reseller", UpstreamSiteSupendedResellerEmbedTag,
                               {"Title", "First Name", "Last Name"}, {"0", "1", "2"});
}

// ---------------------------------------------------------------- an account's warning

void AccountWarningEF::Configure(IUtility* utility, long siteId, User& owner, Account& account) {
    SetFormatMode(utility, siteId);
    owner_ = &owner;
    account_ = &account;
}

void AccountWarningEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    SetEditMode(utility, std::move(editingUser));
}

std::string AccountWarningEF::ExpandEmbedTag(Email*, long tagType, long subType) {
    if (tagType == AccountWarningOwnerEmbedTag) {
        return UserTag(owner_, subType);
    }
    if (tagType == AccountWarningAccountEmbedTag && account_) {
        if (subType == 0) {
            return account_->CurrencyCode();
        }
        if (subType == 1) {
            return std::to_string(account_->DaysCredit());
        }
    }
    return {};
}

void AccountWarningEF::ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name,
                                     long& userId) {
    email.clear();
    name.clear();
    userId = 0;
    if (tagType == AccountWarningOwnerEmbedTag && subType == 3 && owner_) {
        email = owner_->userName();
        name = owner_->FirstName() + " " + owner_->LastName();
        userId = owner_->UserId();
    }
}

void AccountWarningEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Account Owner", AccountWarningOwnerEmbedTag,
                               {"Title", "First Name", "Last Name"}, {"0", "1", "2"});
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Account", AccountWarningAccountEmbedTag,
                               {"Currency", "Days Credit"}, {"0", "1"});
    helper.AddEmbedOptionGroup(dom, ToEmailEmbedOptions, "Account Owner", AccountWarningOwnerEmbedTag,
                               {"User Name"}, {"3"});
}

} // namespace wq
