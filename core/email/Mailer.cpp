/*
 * Collects one mail through setters, sends it over SMTP, and on a failed attempt spools, reports
 * and logs it. The public send methods lead to SendMail, which checks sender and recipients,
 * adjusts the lists for the site and calls SendMailWithCDO; a failure there goes through
 * HandleSendFailure while the mail is still in the members. SendFromTextFile reads a spooled file
 * back through the same setters. SendMail empties those members on each way out, so one object can
 * serve many mails in turn, but not two at the same time.
 */
#include "core/email/Mailer.h"

#include "core/common/Utilities.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/mail/MailComposer.h"
#include "platform/mail/MailText.h"
#include "platform/net/SmtpClient.h"
#include "platform/os/Guid.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"
#include "platform/scripting/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace wq {

namespace {

constexpr const char* kCrLf = "\r\n";

// Counts characters of UTF-8 text by leaving out the continuation bytes, those of the form
// 10xxxxxx. An "é" is the two bytes C3 A9 and counts as 1, so WrapText measures characters and not
// bytes.
std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Runs a step when the scope ends, however it ends.
template <class F> struct AtExit {
    F step;
    // A destructor that lets an exception out ends the program, so the step must not throw.
    ~AtExit() { step(); }
};
// Lets AtExit take F from its initializer, needed because the type of a lambda cannot be written
// out.
template <class F> AtExit(F) -> AtExit<F>;

// One write may take only part of the text, so the loop drops what was written and goes on with
// the rest. A call broken off by a signal (EINTR) is simply repeated; another error is raised with
// the path.
void WriteAll(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            platform::RaiseFileError(platform::FileErrorNumber(errno, false), "Mailer", path, "cannot be written");
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsWordChar(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Whether an error text holds a reply of the 5xx class (" 5" and two digits and a blank), which no retry mends.
bool HoldsPermanentReply(std::string_view text) {
    // The code needs a blank on both sides: "0 - 550 Unknown user" matches at 3, while "421 Try
    // later" or a longer number such as " 5501 " does not. The search goes on one character after
    // a failed match, so a later code is still found.
    for (std::size_t at = text.find(" 5"); at != std::string_view::npos; at = text.find(" 5", at + 1)) {
        if (at + 4 < text.size() && IsDigit(text[at + 2]) && IsDigit(text[at + 3]) && text[at + 4] == ' ') {
            return true;
        }
    }
    return false;
}

// Whether `text` is `count` digits or more (`exact`: just `count`) at `at`, moving `at` past them.
bool Digits(std::string_view text, std::size_t& at, std::size_t count, bool exact) {
    std::size_t n = 0;
    // With `exact` the count stops at `count`, so a fifth digit of a year stays unread and the
    // caller's test for "-" fails on it.
    while (at + n < text.size() && IsDigit(text[at + n]) && (!exact || n < count)) {
        ++n;
    }
    at += n;
    return exact ? n == count : n >= count;
}

// A mail file's own name: "Email-<yyyy>-<mm>-<dd>-<number>.txt", nothing before or after it.
bool IsMailFileName(std::string_view name) {
    constexpr std::string_view prefix = "Email-", suffix = ".txt";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() < prefix.size() + suffix.size()) {
        return false;
    }
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::size_t at = 0;
    // The tests run from left to right, each starting where the one before left `at`. For
    // "Email-2024-03-07-12.txt" the middle is "2024-03-07-12" and `at` goes 4, 5, 7, 8, 10, 11,
    // 13, which is its size. Only digits and "-" pass, so the name cannot hold a folder separator;
    // the month and day are checked for their form, not their range.
    return Digits(middle, at, 4, true) && at < middle.size() && middle[at++] == '-' && Digits(middle, at, 2, true) &&
           at < middle.size() && middle[at++] == '-' && Digits(middle, at, 2, true) && at < middle.size() &&
           middle[at++] == '-' && Digits(middle, at, 1, false) && at == middle.size();
}

// A header line of a mail file, "<name>:<value>", where the name is "X-" or "Reply-" and word characters, or word
// characters alone, and the value holds no CR.
bool SplitHeaderLine(std::string_view line, std::string& header, std::string& value) {
    // The first colon splits the line, so the value may hold more of them: "Subject:Re: offer"
    // gives "Subject" and "Re: offer".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.find('\r', colon) != std::string_view::npos) {
        return false;
    }
    std::string_view name = line.substr(0, colon);
    std::string_view word = name;
    if (word.starts_with("X-")) {
        word.remove_prefix(2);
    } else if (word.starts_with("Reply-")) {
        word.remove_prefix(6);
    }
    // An empty word passes this loop; SendFromTextFile then finds no field of that name and skips
    // the line.
    for (const char c : word) {
        if (!IsWordChar(c)) {
            return false;
        }
    }
    header.assign(name);
    value.assign(line.substr(colon + 1));
    return true;
}

} // namespace

Mailer::~Mailer() = default;

void Mailer::Configure(IUtility* utility) {
    Manager::Configure(utility);
    Visit* visit = utility ? utility->GetVisit() : nullptr;
    mailDropFolder_ = visit ? visit->WQPath() + "/MailDrop" : std::string();
}

void Mailer::ShutDown() {
    sender_.reset();
    replyTo_.reset();
    to_.clear();
    cc_.clear();
    bcc_.clear();
    Manager::ShutDown();
}

// Gives no target for an invalid address and leaves it to each setter what that means: the sender
// is remembered as refused, the others are dropped.
std::optional<MailTarget> Mailer::MakeTarget(std::string_view email, std::string_view name) const {
    MailTarget target;
    if (!target.Configure(Utility().get(), email, name)) {
        return std::nullopt;
    }
    return target;
}

void Mailer::SetSender(std::string_view email, std::string_view name) {
    if (auto target = MakeTarget(email, name)) {
        sender_ = std::move(*target);
        // A valid sender wipes the note of an earlier refusal. The reverse does not hold: after a
        // refusal the earlier valid sender stays in use, and SendMail reads the note only when
        // there is no sender at all.
        refusedSender_.clear();
    } else {
        refusedSender_ = platform::mail::MailComposer::CleanHeaderText(email);
    }
}

void Mailer::SetReplyTo(std::string_view email, std::string_view name) {
    if (auto target = MakeTarget(email, name)) {
        replyTo_ = std::move(*target);
    }
}

void Mailer::AddRecipient(std::string_view email, std::string_view name) {
    if (auto target = MakeTarget(email, name)) {
        to_.push_back(std::move(*target));
        // Set for a valid address only, so SendMail can tell a mail whose addresses were all
        // refused from one with a recipient.
        hasTargets_ = true;
    }
}

void Mailer::AddCC(std::string_view email, std::string_view name) {
    if (auto target = MakeTarget(email, name)) {
        cc_.push_back(std::move(*target));
        hasTargets_ = true;
    }
}

void Mailer::AddBCC(std::string_view email, std::string_view name) {
    if (auto target = MakeTarget(email, name)) {
        bcc_.push_back(std::move(*target));
        hasTargets_ = true;
    }
}

void Mailer::Subject(std::string_view subject) {
    subject_ = platform::mail::MailComposer::CleanHeaderText(subject);
}

void Mailer::BodyText(std::string_view text) {
    bodyText_ = text;
}

void Mailer::AddBodyText(std::string_view text) {
    bodyText_ += text;
}

// The two bodies are kept apart and setting one does not clear the other. When both are filled,
// the HTML body is the one sent and spooled.
void Mailer::BodyHtml(std::string_view html) {
    bodyHtml_ = html;
}

void Mailer::AddBodyHtml(std::string_view html) {
    bodyHtml_ += html;
}

std::string Mailer::Error() const {
    return error_;
}

std::string Mailer::GetTargetList(const std::vector<MailTarget>& targets) const {
    std::string list;
    for (const MailTarget& target : targets) {
        if (!list.empty()) {
            list += ',';
        }
        list += target.GetNameEmailFormat();
    }
    return list;
}

bool Mailer::Send(long siteId) {
    // This returns before SendMail, whose clean-up would empty the prepared mail.
    if (siteId <= 0) {
        return false;
    }
    return SendMail(siteId);
}

bool Mailer::SendWithoutSite() {
    return SendMail(0);
}

bool Mailer::SendTestMail() {
    return SendMail(0);
}

// Leaves error_ alone, because it runs at the end of a send and the caller reads Error after that.
void Mailer::Reset() {
    subject_.clear();
    bodyText_.clear();
    bodyHtml_.clear();
    sender_.reset();
    refusedSender_.clear();
    replyTo_.reset();
    ClearTargets();
    savedTo_.clear();
    savedCc_.clear();
    savedBcc_.clear();
    spoolWithoutBody_ = false;
}

// The flag goes with the lists. The demo branch of SendMail relies on this to start again from no
// recipients.
void Mailer::ClearTargets() {
    to_.clear();
    cc_.clear();
    bcc_.clear();
    hasTargets_ = false;
}

bool Mailer::SendMail(long siteId) {
    // Whatever happens, including a failed look-up that passes to the caller, the mail is gone afterwards.
    const AtExit reset{[this] { Reset(); }};
    // Clears the text of the previous send, so that Error speaks of this one.
    error_.clear();
    // A mail without a valid sender or recipient is not sent; the error says why, so that the caller can tell.
    if (!sender_ || sender_->Email().empty()) {
        error_ = refusedSender_.empty()
                     ? "0 - The mail has no sender.; from: Mailer"
                     : "0 - The sender address \"" + refusedSender_ + "\" is not a valid e-mail address.; from: Mailer";
        return false;
    }
    if (!hasTargets_) {
        error_ = "0 - The mail has no valid recipient.; from: Mailer";
        return false;
    }
    if (siteId > 0) {
        Visit* visit = Utility()->GetVisit();
        auto site = visit->Sites()->GetSite(siteId);
        long bccSiteId = siteId;
        if (site && site->Demo()) {
            // A demo site's mail reaches its owner alone; the lists as addressed travel in the X- headers.
            bccSiteId = site->ParentSiteId();
            // The lists must be saved before ClearTargets drops them and before the owner is
            // added, else the X- headers would show the diverted addresses.
            savedTo_ = GetTargetList(to_);
            savedCc_ = GetTargetList(cc_);
            savedBcc_ = GetTargetList(bcc_);
            ClearTargets();
            auto owner = visit->Users()->GetFirstUserInGroup(site->SiteId(), "owner");
            if (owner && owner->UserId() > 0) {
                // The owner's user name serves as the address. AddRecipient drops it when it is
                // not a valid one.
                AddRecipient(owner->userName(), owner->FirstName() + " " + owner->LastName());
            }
        }
        // Added after the diversion, so ClearTargets does not remove these addresses and they do
        // not turn up in the saved lists. For a demo site they come from its parent site.
        auto bcc = visit->Sites()->GetBccRs(bccSiteId, true);
        if (bcc) {
            for (; !bcc->Eof(); bcc->MoveNext()) {
                AddBCC(platform::CStr(bcc->Fields()["emailaddress"].Value()), "");
            }
        }
    }
    return SendMailWithCDO();
}

// Unifies the line ends before wrapping, because WrapText knows only CR LF as the end of a line.
// "a\rb\nc" becomes three lines, each break written CR LF.
std::string Mailer::FormatTextBody(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            lines += kCrLf;
            // A CR LF pair is one line end; without this step its LF would add an empty line.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            lines += kCrLf;
        } else {
            lines += c;
        }
    }
    return WrapText(lines, 78);
}

// Goes through the text in segments, each a word with its blank or the rest of a line up to CR LF,
// and starts a new line before a segment that would pass `width`. With width 10, "hello " (6) and
// "big " (4) fill a line to exactly 10, and "world " would make 16, so it opens the next one. The
// blank counts towards the width and stays at the end of the broken line.
std::string Mailer::WrapText(std::string_view text, std::size_t width) {
    std::string out;
    std::string line;
    std::size_t lineLength = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t blank = text.find(' ', at);
        const std::size_t lineEnd = text.find(kCrLf, at);
        if (blank == std::string_view::npos && lineEnd == std::string_view::npos) {
            break;
        }
        std::string_view segment;
        bool endsLine = false;
        // Takes whichever comes first, the blank or the line end. A blank stays in its segment,
        // while CR LF is skipped here and written again below.
        if (lineEnd == std::string_view::npos || (blank != std::string_view::npos && blank < lineEnd)) {
            segment = text.substr(at, blank + 1 - at);
            at = blank + 1;
        } else {
            segment = text.substr(at, lineEnd - at);
            at = lineEnd + 2;
            endsLine = true;
        }
        const std::size_t segmentLength = CodePoints(segment);
        // A word longer than the width is not cut. The test for an empty line keeps such a word
        // from putting an empty line before itself.
        if (lineLength + segmentLength > width && !line.empty()) {
            out += line + kCrLf;
            line.clear();
            lineLength = 0;
        }
        line += segment;
        lineLength += segmentLength;
        if (endsLine) {
            out += line + kCrLf;
            line.clear();
            lineLength = 0;
        }
    }
    out += line;
    out += text.substr(at);
    return out;
}

// Builds the message, hands it to the server and answers true only when the server took it. Each
// other outcome sets error_ and passes once through HandleSendFailure, with exceptions turned into
// error text instead of reaching the caller.
bool Mailer::SendMailWithCDO() {
    error_.clear();
    bool permanent = false;
    try {
        Visit* visit = Utility()->GetVisit();
        auto installation = visit->Installation();
        platform::net::SmtpSettings settings;
        settings.server = installation->MailServer();
        settings.port = installation->MailServerPort();
        settings.timeoutSeconds = timeout_;
        settings.userName = installation->MailServerUserName();
        settings.password = installation->GetMailServerPassword();
        // With credentials the talk is TLS from the start on 465, else STARTTLS is required (SmtpClient).
        settings.implicitTls = settings.port == 465;
        settings.caFile = installation->MailServerCaFile();

        platform::mail::MailMessage message;
        const auto address = [](const MailTarget& target) {
            // Configure uses the address as the name when none was given. Such a name is left out
            // here, so that the header does not show the address twice.
            return platform::mail::MailAddress{target.Email() == target.Name() ? std::string() : target.Name(),
                                               target.Email()};
        };
        message.from = address(*sender_);
        if (replyTo_) {
            message.replyTo = address(*replyTo_);
        }
        // The addresses the server delivers to, kept apart from those shown in the message
        // headers.
        std::vector<std::string> recipients;
        for (const MailTarget& target : to_) {
            message.to.push_back(address(target));
            recipients.push_back(target.Email());
        }
        for (const MailTarget& target : cc_) {
            message.cc.push_back(address(target));
            recipients.push_back(target.Email());
        }
        // BCC addresses join the delivery list only. Adding them to the message as well would show
        // them to the other recipients.
        for (const MailTarget& target : bcc_) {
            recipients.push_back(target.Email());
        }
        message.subject = subject_;
        if (!bodyHtml_.empty()) {
            message.html = true;
            message.body = bodyHtml_;
        } else if (!bodyText_.empty()) {
            // The member itself is replaced, so a mail file written after a failure holds the
            // wrapped text.
            bodyText_ = FormatTextBody(bodyText_);
            message.body = bodyText_;
        }
        // The saved lists can come straight from a line of a mail file, so they are cleaned here
        // and not only where they are built.
        message.xTo = platform::mail::MailComposer::CleanHeaderText(savedTo_);
        message.xCc = platform::mail::MailComposer::CleanHeaderText(savedCc_);
        message.xBcc = platform::mail::MailComposer::CleanHeaderText(savedBcc_);
        message.messageIdLocalPart = platform::Guid::New().Compact();
        message.messageIdDomain = installation->LocalHostName();

        std::string data;
        try {
            data = platform::mail::MailComposer::Compose(message);
        } catch (const wq::Error&) {
            error_ = "Error creating CDO.Message object";
            HandleSendFailure(false);
            return false;
        }
        if (settings.server.empty()) {
            error_ = "0 - The installation has no mail server.; from: SmtpClient";
            HandleSendFailure(false);
            return false;
        }
        const platform::net::SmtpResult result =
            platform::net::SmtpClient::Send(settings, sender_->Email(), recipients, data);
        if (result.sent) {
            return true;
        }
        if (result.curlCode == 2 && result.replyCode == 0) { // CURLE_FAILED_INIT: no handle
            error_ = "Error creating CDO.Configuration object";
        } else {
            error_ = platform::net::SmtpClient::ErrorText(result);
            // Only a reply of the server can make a failure permanent. Compose errors, a missing
            // server name and exceptions leave the flag false, and the mail file then goes to the
            // main folder.
            permanent = HoldsPermanentReply(error_);
        }
    } catch (const wq::Error& e) {
        error_ = std::to_string(e.Number()) + " - " + e.Description() + "; from: " + e.Source();
    } catch (const std::exception& e) {
        error_ = std::to_string(ErrorNumber::InternalError) + " - " + e.what() + "; from: Mailer";
    }
    HandleSendFailure(permanent);
    return false;
}

// Spools, reports and logs in three separate steps, each with its own handler, so that one that
// fails does not stop the next. All three read the mail's members and so must run before SendMail
// resets them.
void Mailer::HandleSendFailure(bool permanent) {
    std::string source;
    std::string description;
    try {
        WriteMailFile(permanent);
    } catch (const wq::Error& e) {
        // Why the file could not be written goes into the report beside error_, which keeps the
        // reason of the failed send.
        source = e.Source();
        description = e.Description();
    } catch (const std::exception& e) {
        source = "Mailer";
        description = e.what();
    }
    try {
        Utility()->GetVisit()->ReportError("Mailer", "SendMailWithCDO", error_, source, description, true);
    } catch (...) {
    }
    try {
        LogEmailError();
    } catch (...) {
    }
}

void Mailer::WriteMailFile(bool permanent) {
    std::string text;
    if (!error_.empty()) {
        // SendFromTextFile has no branch for this field and skips it, so the line is there for a
        // reader and does not enter the mail again.
        text += "MailerResponse:" + platform::mail::MailComposer::CleanHeaderText(error_) + kCrLf;
    }
    text += "From:" + (sender_ ? sender_->ToString() : std::string()) + kCrLf;
    if (replyTo_) {
        text += "Reply-To:" + replyTo_->ToString() + kCrLf;
    }
    for (const auto& [name, targets] :
         {std::pair<const char*, const std::vector<MailTarget>*>{"To:", &to_}, {"Cc:", &cc_}, {"Bcc:", &bcc_}}) {
        // One line for each address, as the reader makes one target of each line.
        for (const MailTarget& target : *targets) {
            text += name + target.ToString() + kCrLf;
        }
    }
    for (const auto& [name, list] : {std::pair<const char*, const std::string*>{"X-To:", &savedTo_},
                                     {"X-Cc:", &savedCc_},
                                     {"X-Bcc:", &savedBcc_}}) {
        if (!list->empty()) {
            text += name + platform::mail::MailComposer::CleanHeaderText(*list) + kCrLf;
        }
    }
    text += "Subject:" + subject_ + kCrLf;
    // The body must come last, because SendFromTextFile takes all lines after this label as body.
    // The label is written even when the body is withheld.
    if (bodyHtml_.empty()) {
        text += "BodyText:" + (spoolWithoutBody_ ? std::string() : bodyText_);
    } else {
        text += "BodyHtml:" + (spoolWithoutBody_ ? std::string() : bodyHtml_);
    }

    std::string folder = mailDropFolder_;
    if (permanent) {
        folder += "/BadMail";
        // The result is not looked at: if the folder cannot be made, opening the file in it fails
        // below and raises the error with the path.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    // The day in the file name is the server's local date.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    // The smallest free number; an exclusive create keeps two writers from taking the same file.
    for (long number = 1;; ++number) {
        const std::string path = folder + "/Email-" + day + "-" + std::to_string(number) + ".txt";
        // Mode 0600 lets only the account that runs the program read the mail, and O_CLOEXEC keeps
        // the descriptor from programs started meanwhile. Only "already exists" moves on to the
        // next number; another error would come back for each number and is raised.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            platform::RaiseFileError(platform::FileErrorNumber(errno, false), "Mailer", path, "cannot be created");
        }
        const platform::UniqueFd file(fd);
        WriteAll(file.Get(), text, path);
        return;
    }
}

// Writes the lists as they stand after any diversion, so the row of a demo site's mail names the
// addresses really used. The body is not logged.
void Mailer::LogEmailError() {
    auto utility = Utility();
    auto builder = utility->DataBases()->GetInsertUpdateQueryBuilder();
    builder->TableName("wq_wendquill.emailerror");
    builder->ShutDownOnError(false);
    builder->AddDateUpdateParam("errortime", platform::Now());
    builder->AddStringUpdateParam("error", error_);
    builder->AddStringUpdateParam("subject", subject_);
    builder->AddStringUpdateParam("fromlist", sender_ ? sender_->GetNameEmailFormat() : std::string());
    builder->AddLongStringUpdateParam("tolist", GetTargetList(to_));
    builder->AddLongStringUpdateParam("cclist", GetTargetList(cc_));
    builder->AddLongStringUpdateParam("bcclist", GetTargetList(bcc_));
    builder->ExecuteInsertQuery(*utility->SiteDB());
    builder->ShutDown();
}

bool Mailer::SendFromTextFile(std::string_view fileName) {
    // Drops what was prepared before, so that it cannot mix with the fields of the file.
    Reset();
    const std::string name(fileName);
    const std::string path = mailDropFolder_ + "/" + name;
    // Checked before the disk is touched, since the file is deleted at the end: a wrong name must
    // not reach that step.
    if (!IsMailFileName(name) || !platform::Paths::IsInside(mailDropFolder_, path)) {
        platform::RaiseFileError(ErrorNumber::PathFileAccessError, "Mailer", name, "is not a mail file of the folder");
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // UTF-8, or Windows-1252 for a file an older writer left.
    const std::string text = platform::mail::MailText::Decode(bytes);
    // Once a body label is met the state does not go back, so a body line such as "To:someone"
    // stays text and adds no recipient.
    enum class Body { None, Text, Html } body = Body::None;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (body == Body::Text) {
            AddBodyText(line + kCrLf);
            continue;
        }
        if (body == Body::Html) {
            AddBodyHtml(line);
            continue;
        }
        std::string header, value;
        if (!SplitHeaderLine(line, header, value)) {
            continue;
        }
        if (header == "From") {
            // The name is left empty so that MailTarget takes it from the "name <address>" form in
            // which the file holds it.
            SetSender(value, "");
        } else if (header == "Reply-To") {
            SetReplyTo(value, "");
        } else if (header == "To") {
            AddRecipient(value, "");
        } else if (header == "Cc") {
            AddCC(value, "");
        } else if (header == "Bcc") {
            AddBCC(value, "");
        } else if (header == "X-To") {
            savedTo_ = value;
        } else if (header == "X-Cc") {
            savedCc_ = value;
        } else if (header == "X-Bcc") {
            savedBcc_ = value;
        } else if (header == "Subject") {
            Subject(value);
        } else if (header == "BodyText") {
            body = Body::Text;
            AddBodyText(value + kCrLf);
        } else if (header == "BodyHtml") {
            body = Body::Html;
            AddBodyHtml(value);
        }
    }
    // Without a site, because the file already names the addresses after diversion and the added
    // BCC ones; a site would add them again.
    const bool sent = SendMail(0);
    // When the delivery failed, HandleSendFailure has tried by now to spool the mail anew. The old
    // file still existed then, so the new one got another path and is not the one removed here.
    std::filesystem::remove(path, ec);
    return sent;
}

} // namespace wq
