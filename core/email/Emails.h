#pragma once
// The e-mail service of one request context: the e-mail events and templates of the current site, the formatter of
// each kind of occasion (and of the template editor), the rendering of an HTML template as a page of its site, and
// the installation's log of failed mails. Virtual so that tests can give the visit a double
// (Visit::SetEmailsFactory).

#include "core/common/Manager.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Dictionary;
class Recordset;
} // namespace wq::platform

namespace wq {

class Email;
class EmailEvent;
class Account;
class ForumElement;
class IEmailFormatter;
class IEmailFormatter2;
class Order;
class ISiteEmailEvent;
class Site;
class User;

class Emails : public Manager {
public:
    // The event of the current site by feature id and name (id 0 when there is no such row).
    virtual std::shared_ptr<EmailEvent> GetEmailEventByFeatureId(long featureId, std::string_view name);
    virtual std::shared_ptr<EmailEvent> GetOrCreateEmailEventByFeatureId(long featureId, std::string_view name,
                                                                         std::string_view editPermission);
    // The event, its row inserted when there is none: one row however often it is asked for.
    virtual std::shared_ptr<EmailEvent> GetOrCreateEmailEventByFeatureId2(long featureId, std::string_view name,
                                                                          std::string_view editPermission,
                                                                          long emailEventType);
    virtual std::shared_ptr<EmailEvent> GetEmailEventByEmailEventId(long emailEventId);
    // The editor's base formatter (edit mode) for the editing user.
    virtual std::shared_ptr<IEmailFormatter2> GetWebPageEFForEditing(std::shared_ptr<User> editingUser);
    // The editor's formatters of the other occasions.
    virtual std::shared_ptr<IEmailFormatter2> GetNewSiteEFForEditing(std::shared_ptr<User> editingUser);
    virtual std::shared_ptr<IEmailFormatter2> GetForumPostEFForEditing(std::shared_ptr<User> editingUser);
    virtual std::shared_ptr<IEmailFormatter2> GetSiteSuspendedEFForEditing(std::shared_ptr<User> editingUser);
    virtual std::shared_ptr<IEmailFormatter2> GetUpstreamSiteSuspendedEFForEditing(std::shared_ptr<User> editingUser);
    virtual std::shared_ptr<IEmailFormatter2> GetAccountWarningEFForEditing(std::shared_ptr<User> editingUser);
    virtual std::shared_ptr<IEmailFormatter2> GetFormRecordChangeEFForEditing(std::shared_ptr<User> editingUser,
                                                                              long featureId);
    virtual std::shared_ptr<IEmailFormatter2> GetLoginResetPasswordEFForEditing(std::shared_ptr<User> editingUser);
    virtual std::shared_ptr<IEmailFormatter2> GetOrderEFForEditing(std::shared_ptr<User> editingUser);
    virtual std::shared_ptr<IEmailFormatter2> GetOrderPaymentEFForEditing(std::shared_ptr<User> editingUser);
    // "SELECT COUNT(*) AS errorcount FROM wq_wendquill.emailerror;"
    virtual long GetErrorCount();
    // The failed mails newest first, from the start row, at most the page size (both kept in 0..2^31-1).
    virtual std::shared_ptr<platform::Recordset> GetErrorRs(long startPoint, long pageSize);

    // The site's e-mail event of the id (it sends nothing for id 0).
    virtual std::shared_ptr<ISiteEmailEvent> GetSiteEmailEvent(long siteId, long emailEventId);
    // The formatter of the e-mails about a page of the site (a text waiting for approval).
    virtual std::shared_ptr<IEmailFormatter2> GetWebPageEF(long siteId, long featureId);
    // The formatter of the e-mails about a new site, made by a page of the site and feature.
    virtual std::shared_ptr<IEmailFormatter2> GetNewSiteEF(long siteId, long featureId, Site& newSite);
    // The formatter of the e-mails about a forum posting of the site and feature (published: the posting has just
    // been published).
    virtual std::shared_ptr<IEmailFormatter2> GetForumPostEF(long siteId, long featureId, ForumElement& posting,
                                                             bool published);
    // The formatter of the e-mails about a site suspended because the reseller's account at the
    // parent site is.
    virtual std::shared_ptr<IEmailFormatter2> GetSiteSuspendedEF(long siteId, User& reseller, Site& suspendedSite);
    // The formatter of the e-mails about a site suspended because a site above it is.
    virtual std::shared_ptr<IEmailFormatter2> GetUpstreamSiteSuspendedEF(long siteId, User& reseller, User& owner,
                                                                         Site& affectedSite);

    // The formatters of a form record change and of a password reset.
    virtual std::shared_ptr<IEmailFormatter2> GetFormRecordChangeEF(long siteId, long featureId, long formFeatureId,
                                                                    long recordId,
                                                                    std::shared_ptr<platform::Dictionary> values);
    virtual std::shared_ptr<IEmailFormatter2> GetLoginPasswordResetEF(long siteId, long featureId, User& resetUser,
                                                                      std::string_view newPassword);
    // The formatters of an order, of its payment and of a hosting account's warning. The order formatters use the
    // order for as long as they live.
    virtual std::shared_ptr<IEmailFormatter2> GetOrderEF(long siteId, long featureId, Order& order);
    virtual std::shared_ptr<IEmailFormatter2> GetOrderPaymentEF(long siteId, long featureId, Order& order);
    virtual std::shared_ptr<IEmailFormatter2> GetAccountWarningEF(long siteId, User& owner, Account& account);

    // ---- used inside the core
    // Inserts the event's row and answers the event found again by feature id and name.
    std::shared_ptr<EmailEvent> CreateEmailEvent(long featureId, std::string_view name, std::string_view editPermission,
                                                 long emailEventType);
    // "<feature>/emails/<email>", "" unless both ids are 1 or more.
    std::string GetEmailFolder(long featureId, long emailId) const;
    std::shared_ptr<Email> NewEmail(long siteId, long featureId, long emailId);
    std::shared_ptr<Email> GetEmail(long featureId, long emailId);
    // A new template row (empty name) of the current site.
    std::shared_ptr<Email> CreateEmail(long featureId);
    // A copy of the template for the new feature: its texts through the formatter (none: unchanged), the copied
    // feature's folder of the old template renamed to the new id, and an HTML message's links to that folder
    // rewritten. Renames happen only inside the site's file store.
    std::shared_ptr<Email> CopyEmail(long oldFeatureId, long newFeatureId, long oldEmailId, IEmailFormatter* formatter);
    // Deletes the feature's placed queries that the template's lists (type 1) and message (type 7) no longer name.
    void DeleteUnusedEmailInstances(long emailId, long featureId);
    // The HTML as a full page of the site ("WqPage.Page"). A context without a site of its own switches to the site
    // and feature for the rendering and back; when the switch fails the HTML is only wrapped in a document.
    virtual std::string RenderEmailPage(std::string_view html, long siteId, long featureId,
                                        std::string_view paramString);

    bool IsBuilt(std::string_view member) const override;

private:
    long CurrentSiteId();
};

} // namespace wq
