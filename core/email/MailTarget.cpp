/*
 * Splits a typed address into a display name and a bare address, has the address validated, and
 * writes the pair out in two text forms. Configure stores both values before it validates, so a
 * target whose Configure answered false still holds the refused text and is not to be used.
 */
#include "core/email/MailTarget.h"

#include "core/common/Utilities.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/mail/MailComposer.h"

#include <string>
#include <string_view>

namespace wq {

namespace {

std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// "Name <address>": the name (any text but a line break) before the last " <", the address (no ">") up to the ">"
// that ends the text. False for any other form.
bool SplitNameAndAddress(std::string_view text, std::string& name, std::string& address) {
    if (text.empty() || text.back() != '>') {
        return false;
    }
    const std::size_t open = text.rfind(" <");
    if (open == std::string_view::npos || open + 2 > text.size() - 1) {
        return false;
    }
    const std::string_view before = text.substr(0, open);
    const std::string_view inside = text.substr(open + 2, text.size() - 1 - (open + 2));
    if (inside.find('>') != std::string_view::npos || before.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    name.assign(before);
    address.assign(inside);
    return true;
}

} // namespace

bool MailTarget::Configure(IUtility* utility, std::string_view email, std::string_view name) {
    name_ = Trimmed(platform::mail::MailComposer::CleanHeaderText(name));
    email_ = Trimmed(email);
    std::string shownName, inBrackets;
    if (SplitNameAndAddress(email_, shownName, inBrackets)) {
        // A name passed by the caller wins over the one in front of the bracket.
        if (name_.empty()) {
            name_ = Trimmed(platform::mail::MailComposer::CleanHeaderText(shownName));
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
    // Without any "<" in the name, the last " <" of the result is the one before the address,
    // where Configure splits it again.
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
