#pragma once
// Error reports, mails and logs never carry a secret: every Pwd/Password value of a connection
// string in a text is replaced by asterisks.

#include <string>
#include <string_view>

namespace wq {

std::string MaskConnectionSecrets(std::string_view text);

} // namespace wq
