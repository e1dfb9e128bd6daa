#pragma once
// The base e-mail formatter: the tags of the current user (major 3, while CurrentUserTags), of the page (major 4:
// its feature's name, its full URL, the site's base URL) and links to pages of the site (major 14, the page id as
// minor). Every other tag expands to "". Each specific formatter holds one and hands it the tags it does not own.

#include "core/email/EmailFormatterBase.h"

#include <memory>

namespace wq {

class Feature;
class IUtility;
class User;

class WebPageEF : public EmailFormatterBase {
public:
    // Format mode: the page of the site whose mails this formatter expands.
    void Configure(IUtility* utility, long siteId, long featureId);
    // Edit mode: describes the tags to the editing user.
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser);
    bool CurrentUserTags() const noexcept { return currentUserTags_; }
    void CurrentUserTags(bool value) noexcept { currentUserTags_ = value; }
    // Lets the page's feature go.
    void ShutDown();

    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return WebPageEF2; }
    void ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) override;

    // The current URL down to the site id when it holds "/sites/" (the whole URL when no "/" follows the id), else
    // the visit's domain name.
    std::string SiteBaseUrl() const;

private:
    long featureId_ = 0;
    std::shared_ptr<Feature> feature_;
    bool currentUserTags_ = true;
};

} // namespace wq
