#pragma once
// The text of a stored message's text part as the forms keep it: UTF-8 when the bytes are UTF-8, else read as
// Windows-1252 (GLib's conversion), with every control character but TAB, LF and CR left out (C0, DEL and C1).

#include <string>
#include <string_view>

namespace wq::platform::mail {

class MailText {
public:
    static std::string Decode(std::string_view bytes);
    // The UTF-8 text without its control characters but TAB, LF and CR.
    static std::string WithoutControlCharacters(std::string_view utf8);
};

} // namespace wq::platform::mail
