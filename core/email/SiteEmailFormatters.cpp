#include "core/email/SiteEmailFormatters.h"

#include "core/billing/Account.h"
#include "core/email/Emails.h"
#include "core/email/WebPageEF.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"

namespace wq {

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
        return WrappedEmbedTag(email, tagType, subType);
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
    return OwnOrWrappedEmbedTagAsHtml(email, tagType, subType, NewSiteEmailEmbedTag);
}

void NewSiteEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    AddWrappedEmbedOptions(dom, helper);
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
    return WrappedEmbedTag(email, tagType, subType);
}

std::string UpstreamSiteSuspendedEF::ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) {
    return OwnOrWrappedEmbedTagAsHtml(email, tagType, subType, UpstreamSiteSupendedResellerEmbedTag);
}

void UpstreamSiteSuspendedEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    AddWrappedEmbedOptions(dom, helper);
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
