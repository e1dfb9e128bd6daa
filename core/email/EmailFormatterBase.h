#pragma once
// What the site's e-mail formatters share: the mode they were configured in (format for a site, or edit for a
// user), the EmailFormatterHelper made for that mode on first use, the two entry points that run the helper with
// the formatter itself, and the formatter it wraps (none for the page formatter, which ends every chain) with the
// hand-overs of the tags and options the formatter does not own.

#include "core/email/EmailFormatterHelper.h"
#include "core/email/IEmailFormatter2.h"

#include <memory>
#include <optional>
#include <string>

namespace wq {

class IUtility;
class User;

class EmailFormatterBase : public IEmailFormatter2 {
public:
    // The helper expands the six texts with this formatter's tags.
    void FormatEmailFields(Email* email, std::string& fromList, std::string& toList, std::string& ccList,
                           std::string& bccList, std::string& subject, std::string& message) override;
    // The helper's document with this formatter's option groups.
    std::shared_ptr<platform::XmlDocument> GetEmbedOptionsDom() override;
    // The recipient of a tag as the wrapped formatter gives it; the outputs stay as they are without one.
    void ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) override;
    // Lets the wrapped formatter, the helper and the editing user go.
    void ShutDown();

protected:
    // Format mode: the site whose group members the recipient lists reach.
    void SetFormatMode(IUtility* utility, long siteId);
    // Edit mode: the user whose groups the options offer.
    void SetEditMode(IUtility* utility, std::shared_ptr<User> editingUser);
    // The helper of the mode, made on first use.
    EmailFormatterHelper& Helper();

    // The wrapped formatter's text of a tag this formatter does not own; "" without one.
    std::string WrappedEmbedTag(Email* email, long tagType, long subType);
    std::string WrappedEmbedTagAsHtml(Email* email, long tagType, long subType);
    // The HTML text of a tag: one of the formatter's own major (or any, without a wrapped formatter) through the
    // plain encoding of ExpandEmbedTag, every other one from the wrapped formatter.
    std::string OwnOrWrappedEmbedTagAsHtml(Email* email, long tagType, long subType, long ownTagType);
    // The wrapped formatter's option groups, which come before this formatter's own.
    void AddWrappedEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper);

    IUtility* utility_ = nullptr; // not owned
    long siteId_ = 0;
    std::shared_ptr<User> editingUser_;
    std::shared_ptr<IEmailFormatter2> wrapped_;

private:
    std::optional<EmailFormatterHelper> helper_;
    EmailFormatterConfigureMode mode_ = EmailFormatterFormatMode;
};

} // namespace wq
