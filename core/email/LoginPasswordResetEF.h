#pragma once
// The formatter of log-in e-mails (a password reset, a registration): the user's names and the new password or
// reset link (tag 16). Every other tag goes to the page formatter it wraps. The password is only written into the
// expanded text; the formatter neither logs nor keeps it beyond its own life.

#include "core/email/EmailFormatterBase.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class IUtility;
class User;

class LoginPasswordResetEF : public EmailFormatterBase {
public:
    void Configure(IUtility* utility, long siteId, long featureId, std::shared_ptr<User> user,
                   std::string_view newPassword);
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser);
    void ShutDown();

    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    std::string ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return LoginPasswordResetEF2; }
    void ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) override;

private:
    long featureId_ = 0;
    std::shared_ptr<User> user_;
    std::string newPassword_;
};

} // namespace wq
