#include "core/email/MailTarget.h"

#include "core/common/Utilities.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/mail/MailComposer.h"

#include <regex>

namespace wq {

namespace {

std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

} // namespace

bool MailTarget::Configure(IUtility* utility, std::string_view email, std::string_view name) {
    name_ = Trimmed(platform::mail::MailComposer::CleanHeaderText(name));
    email_ = Trimmed(email);
    static const std::regex nameAndAddress("^(.*) <([^>]*)>$");
    std::smatch match;
    if (std::regex_match(email_, match, nameAndAddress)) {
        const std::string inBrackets = match[2].str();
        if (name_.empty()) {
            name_ = Trimmed(platform::mail::MailComposer::CleanHeaderText(match[1].str()));
        }
        email_ = inBrackets;
    } else if (name_.empty()) {
        name_ = platform::mail::MailComposer::CleanHeaderText(email_);
    }
    if (platform::mail::MailComposer::HoldsLineBreak(email_)) {
        return false;
    }
    return utility->GetVisit()->Utilities()->ValidateEmail(email_);
}

std::string MailTarget::ToString() const {
    std::string name = name_;
    std::erase(name, '<');
    return name + " <" + email_ + ">";
}

std::string MailTarget::GetNameEmailFormat() const {
    if (email_ == name_) {
        return email_;
    }
    std::string quoted;
    for (const char c : name_) {
        if (c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return "\"" + quoted + "\" <" + email_ + ">";
}

} // namespace wq
