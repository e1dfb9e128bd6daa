#pragma once
// Hands one composed message to an SMTP server through libcurl: MAIL FROM the sender, RCPT TO every recipient in
// order (one refused recipient fails the whole send), then the message's bytes as DATA.
//
// The password crosses only TLS: with a user name and a password the client talks TLS from the start when asked
// (implicitTls: the mail sender asks for it on port 465) and otherwise requires STARTTLS, so a server that offers no
// STARTTLS fails before AUTH. Without credentials the talk is plain. Certificates are verified against the system
// store, or against the CA file when one is given. The time-out bounds the connection and each wait for a reply.
//
// Send never raises for what the server or the network does: the result says what happened.

#include <string>
#include <string_view>
#include <vector>

namespace wq::platform::net {

struct SmtpSettings {
    std::string server;
    long port = 25;
    std::string userName;
    std::string password;
    bool implicitTls = false; // with credentials only
    long timeoutSeconds = 60;
    std::string caFile; // empty: the system's certificate store
};

struct SmtpResult {
    bool sent = false;
    // The server's last reply code and line as it came (without its line break); 0 and "" without a reply.
    long replyCode = 0;
    std::string replyLine;
    // libcurl's result code and error text (0 and "" when it succeeded).
    long curlCode = 0;
    std::string curlText;
};

class SmtpClient {
public:
    static SmtpResult Send(const SmtpSettings& settings, std::string_view mailFrom,
                           const std::vector<std::string>& recipients, std::string_view data);

    // The failure as "<number> - <description>; from: SmtpClient": the server's reply code and "The server response
    // was: " with its reply line and one blank when it refused (a code of 400 or more), else libcurl's code and
    // text. "" for a message that was sent.
    static std::string ErrorText(const SmtpResult& result);
};

} // namespace wq::platform::net
