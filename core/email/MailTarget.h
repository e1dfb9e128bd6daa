#pragma once
// One address of a mail with its display name. Configure takes "name <address>" apart, trims both and answers
// whether the address is valid; a display name has each run of CR, LF and NUL made one blank, and an address that
// holds one is invalid, so no target can add a header line to a mail or a mail file.

#include <string>
#include <string_view>

namespace wq {

class IUtility;

class MailTarget {
public:
    bool Configure(IUtility* utility, std::string_view email, std::string_view name);
    const std::string& Name() const noexcept { return name_; }
    const std::string& Email() const noexcept { return email_; }
    // The name without "<", " <", the address and ">" (the form of the mail files).
    std::string ToString() const;
    // The address alone when it equals the name; else the name quoted (each '"' as '\"'), " <", the address, ">".
    std::string GetNameEmailFormat() const;

private:
    std::string name_;
    std::string email_;
};

} // namespace wq
