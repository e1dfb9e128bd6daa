#pragma once
// The formatters of the hosting mails: a new site (tag 1, wrapping the page formatter), a site suspended (the
// owner's tags 6 and the site's tag 7; it ends its own chain) and a site suspended because a reseller above it is
// (the reseller's tags 8, wrapping a suspension formatter). The users and sites they describe are lent by the
// caller for the formatter's life.

#include "core/email/EmailFormatterBase.h"

#include <memory>
#include <string>

namespace wq {

class Account;
class IUtility;
class Site;
class User;

class NewSiteEF : public EmailFormatterBase {
public:
    void Configure(IUtility* utility, long siteId, long featureId, Site& newSite);
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser);
    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    std::string ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return NewSiteEF2; }

private:
    Site* newSite_ = nullptr; // lent
};

class SiteSuspendedEF : public EmailFormatterBase {
public:
    void Configure(IUtility* utility, long siteId, User& owner, Site& suspendedSite);
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser);
    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return SiteSuspendedEF2; }
    void ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) override;

private:
    User* owner_ = nullptr; // lent
    Site* site_ = nullptr;  // lent
};

class UpstreamSiteSuspendedEF : public EmailFormatterBase {
public:
    void Configure(IUtility* utility, long siteId, User& reseller, User& owner, Site& suspendedSite);
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser);
    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    std::string ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return UpstreamSiteSuspendedEF2; }

private:
    User* reseller_ = nullptr; // lent
};

// An account about to run out of credit: the owner's tags 9 and the account's tags 10; it ends its own chain.
class AccountWarningEF : public EmailFormatterBase {
public:
    void Configure(IUtility* utility, long siteId, User& owner, Account& account);
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser);
    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return AccountWarningIEF2; }
    void ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) override;

private:
    User* owner_ = nullptr;       // lent
    Account* account_ = nullptr;  // lent
};

} // namespace wq
