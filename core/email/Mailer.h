#pragma once
// One outgoing e-mail at a time: a sender, To, CC and BCC targets, a subject and a plain-text or an HTML body, sent
// at once over SMTP with the installation's mail-server settings. Sending for a site adds the mail-BCC addresses of
// the site and its ancestors, and diverts a demo site's mail to its owner (the lists as addressed go in the X-To,
// X-Cc and X-Bcc headers). A mail that cannot be sent is written to a mail file in the mail-drop folder (its
// BadMail subfolder when the server refused it for good), reported with mailing suppressed and logged as an
// emailerror row; the send then answers false and Error says why.
//
// Calling order: Configure (Visit::GetMailer does it); SetSender, the targets, Subject, one body; one send. Every
// send empties the mail again (Reset), keeping the service locator, Timeout and Error. The members are virtual so
// that tests can hand the visit a recording mailer (Visit::SetMailerFactory).
//
// The password reaches the mail server only over TLS; a subject, a display name or a saved list has each run of
// CR, LF and NUL made one blank, so no value adds a header line to a mail or a mail file.

#include "core/common/Manager.h"
#include "core/email/MailTarget.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class Mailer : public Manager {
public:
    ~Mailer() override;

    void Configure(IUtility* utility) override;
    // Releases the sender and the targets.
    void ShutDown() override;

    // An invalid address leaves the previous sender.
    virtual void SetSender(std::string_view email, std::string_view name = {});
    // The address that replies go to, in the Reply-To header (and a mail file's "Reply-To:" line).
    virtual void SetReplyTo(std::string_view email, std::string_view name = {});
    // An invalid address is dropped without a message.
    virtual void AddRecipient(std::string_view email, std::string_view name = {});
    virtual void AddCC(std::string_view email, std::string_view name = {});
    virtual void AddBCC(std::string_view email, std::string_view name = {});
    virtual void Subject(std::string_view subject);
    virtual void BodyText(std::string_view text);
    virtual void AddBodyText(std::string_view text);
    virtual void BodyHtml(std::string_view html);
    virtual void AddBodyHtml(std::string_view html);
    long Timeout() const noexcept { return timeout_; }
    void Timeout(long seconds) { timeout_ = seconds; }
    // A failed mail of this kind is written to its mail file without its body (a new password stays out of the
    // spool). Cleared by each send.
    void SpoolWithoutBody(bool value) { spoolWithoutBody_ = value; }

    // Sends a mail file of the mail-drop folder again, without site diversions, and deletes the file whatever the
    // result. Only a bare name "Email-yyyy-mm-dd-n.txt" inside the folder is taken: another name raises error 75
    // with nothing read, sent or deleted; a missing file answers false.
    virtual bool SendFromTextFile(std::string_view fileName);
    // The prepared mail without a site (as SendWithoutSite).
    virtual bool SendTestMail();
    virtual std::string Error() const;

    // For a site id above 0 the mail for that site; else nothing is sent, the mail stays prepared and the answer is
    // false.
    virtual bool Send(long siteId);
    // Without the site diversions.
    virtual bool SendWithoutSite();

    // The target lists as the headers and the log carry them: each GetNameEmailFormat, joined by ",".
    std::string GetTargetList(const std::vector<MailTarget>& targets) const;
    // CR and LF line ends made CR LF, then the text wrapped at 78 characters (WrapText).
    static std::string FormatTextBody(std::string_view text);
    static std::string WrapText(std::string_view text, std::size_t width);
    // The mail-drop folder ("<WQPath>/MailDrop").
    const std::string& MailDropFolder() const noexcept { return mailDropFolder_; }

private:
    bool SendMail(long siteId);
    bool SendMailWithCDO();
    void HandleSendFailure(bool permanent);
    void WriteMailFile(bool permanent);
    void LogEmailError();
    void Reset();
    void ClearTargets();
    std::optional<MailTarget> MakeTarget(std::string_view email, std::string_view name) const;

    std::string subject_;
    std::string bodyText_;
    std::string bodyHtml_;
    std::optional<MailTarget> sender_;
    // The last sender address SetSender refused, so that the failed send can name it.
    std::string refusedSender_;
    std::optional<MailTarget> replyTo_;
    std::vector<MailTarget> to_;
    std::vector<MailTarget> cc_;
    std::vector<MailTarget> bcc_;
    long timeout_ = 60;
    std::string error_;
    bool hasTargets_ = false;
    bool spoolWithoutBody_ = false;
    std::string mailDropFolder_;
    std::string savedTo_;
    std::string savedCc_;
    std::string savedBcc_;
};

} // namespace wq
