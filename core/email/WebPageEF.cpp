#include "core/email/WebPageEF.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/users/User.h"

namespace wq {

void WebPageEF::Configure(IUtility* utility, long siteId, long featureId) {
    SetFormatMode(utility, siteId);
    featureId_ = featureId;
}

void WebPageEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    SetEditMode(utility, std::move(editingUser));
}

void WebPageEF::ShutDown() {
    EmailFormatterBase::ShutDown();
    feature_.reset();
}

std::string WebPageEF::SiteBaseUrl() const {
    Visit* visit = utility_->GetVisit();
    const std::string url = visit->FullCurrentUrl();
    const std::size_t sites = url.find("/sites/");
    if (sites == std::string::npos) {
        return visit->DomainName();
    }
    const std::size_t slash = url.find('/', sites + 7);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

std::string WebPageEF::ExpandEmbedTag(Email*, long tagType, long subType) {
    Visit* visit = utility_->GetVisit();
    switch (tagType) {
    case WebPageEmailCurrentUserTag: {
        if (!currentUserTags_) {
            return {};
        }
        auto user = visit->CurrentUser();
        if (!user) {
            return {};
        }
        switch (subType) {
        case 0:
            return user->userName();
        case 1:
            return user->Title();
        case 2:
            return user->FirstName();
        case 3:
            return user->LastName();
        default:
            return {};
        }
    }
    case WebPageEmailPageTag:
        switch (subType) {
        case 0:
            if (!feature_) {
                feature_ = visit->Features()->GetFeature(featureId_);
            }
            return feature_ ? feature_->FeatureName() : std::string();
        case 1:
            return SiteBaseUrl() + "/" + std::to_string(featureId_) + "/?";
        case 2:
            return SiteBaseUrl();
        default:
            return {};
        }
    case WebPageEmailPageLinkTag:
        return SiteBaseUrl() + "/" + std::to_string(subType) + "/?";
    default:
        return {};
    }
}

void WebPageEF::ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) {
    if (tagType != WebPageEmailCurrentUserTag || subType != 0) {
        return;
    }
    auto user = utility_->GetVisit()->CurrentUser();
    if (!user) {
        return;
    }
    email = user->userName();
    name = user->FirstName() + " " + user->LastName();
    userId = user->UserId();
}

void WebPageEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    helper.AddEmbedOption(dom, TextEmailEmbedOptions, "Page Link...", WebPageEmailPageLinkTag, -1, "");
    if (currentUserTags_) {
        helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Current User", WebPageEmailCurrentUserTag,
                                   {"Title", "First Name", "Last Name", "User Name"}, {"1", "2", "3", "0"});
        helper.AddEmbedOption(dom, ToEmailEmbedOptions, "Current User", WebPageEmailCurrentUserTag, 0, "User Name");
        helper.AddEmbedOption(dom, FromEmailEmbedOptions, "Current User", WebPageEmailCurrentUserTag, 0, "User Name");
    }
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Current Page", WebPageEmailPageTag,
                               {"Page Name", "Full Url", "Domain Url"}, {"0", "1", "2"});
}

} // namespace wq
