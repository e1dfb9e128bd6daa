#pragma once
// Sends one e-mail. The sending itself comes with the e-mail subsystem; until then every send
// raises. The members are virtual so that tests can hand the visit a recording mailer.

#include "core/common/Manager.h"

#include <string>
#include <string_view>

namespace wq {

class Mailer : public Manager {
public:
    virtual void SetSender(std::string_view email, std::string_view name);
    virtual void AddRecipient(std::string_view email, std::string_view name);
    virtual void Subject(std::string_view subject);
    virtual void BodyText(std::string_view text);
    virtual void AddBodyText(std::string_view text);
    // Sends through the installation's mail settings, without any site's own settings.
    virtual bool SendWithoutSite();
    virtual bool SendTestMail();
    virtual std::string Error() const;
};

} // namespace wq
