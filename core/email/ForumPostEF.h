#pragma once
// The formatter of the e-mails about a forum posting: its link and title (tag 5), every other tag through the page
// formatter it wraps. With AddSubscribers the users registered for the feature's update notifications receive a
// non-personalised mail as blind copies (the targeting adds them to a personalised one). The posting is lent by
// the caller for the formatter's life.

#include "core/email/EmailFormatterHelper.h"
#include "core/email/IEmailFormatter2.h"

#include <memory>
#include <optional>

namespace wq {

class ForumElement;
class IUtility;
class User;

class ForumPostEF : public IEmailFormatter2 {
public:
    void Configure(IUtility* utility, long siteId, long featureId, ForumElement& posting, bool addSubscribers);
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser);
    void ShutDown();

    // Whether the subscribers of the posting's feature receive the mail as well.
    virtual bool AddSubscribers() { return addSubscribers_; }
    // The site and feature whose update notifications (type 0) name the subscribers.
    virtual long SiteId() { return siteId_; }
    virtual long FeatureId() { return featureId_; }

    void FormatEmailFields(Email* email, std::string& fromList, std::string& toList, std::string& ccList,
                           std::string& bccList, std::string& subject, std::string& message) override;
    std::shared_ptr<platform::XmlDocument> GetEmbedOptionsDom() override;
    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    std::string ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return ForumPostingEF2; }
    void ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) override;

private:
    EmailFormatterHelper& Helper();

    IUtility* utility_ = nullptr; // not owned
    long siteId_ = 0;
    long featureId_ = 0;
    ForumElement* posting_ = nullptr; // lent
    bool addSubscribers_ = false;
    std::shared_ptr<User> editingUser_;
    std::shared_ptr<IEmailFormatter2> wrapped_;
    std::optional<EmailFormatterHelper> helper_;
    EmailFormatterConfigureMode mode_ = EmailFormatterFormatMode;
};

} // namespace wq
