#pragma once
// The formatter of the e-mails about a forum posting: its link and title (tag 5), every other tag through the page
// formatter it wraps. With AddSubscribers the users registered for the feature's update notifications receive a
// non-personalised mail as blind copies (the targeting adds them to a personalised one). The posting is lent by
// the caller for the formatter's life.

#include "core/email/EmailFormatterBase.h"

#include <memory>

namespace wq {

class ForumElement;
class IUtility;
class User;

class ForumPostEF : public EmailFormatterBase {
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
    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    std::string ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return ForumPostingEF2; }

private:
    long featureId_ = 0;
    ForumElement* posting_ = nullptr; // lent
    bool addSubscribers_ = false;
};

} // namespace wq
