#include "core/email/Email.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/email/EmailEnums.h"
#include "core/email/EmailFormatterHelper.h"
#include "core/email/EmailTargeter.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/email/Mailer.h"
#include "core/request/data/DB.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/SiteSchema.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/CompiledPattern.h"

namespace wq {

namespace {

std::string Escaped(std::string_view text) {
    return Common::SqlEscape(platform::Variant(std::string(text)));
}

const char* Bool(bool value) {
    return value ? "-1" : "0";
}

bool FieldBool(platform::Recordset& rs, const char* name) {
    const platform::Variant value = rs.Fields()[name].Value();
    return !value.IsNull() && platform::CBool(value);
}

// The trimmed non-empty entries of a comma list.
std::vector<std::string> Entries(std::string_view list) {
    std::vector<std::string> entries;
    for (const std::string& part : platform::Split(list, ",")) {
        std::string entry = platform::Trim(part);
        if (!entry.empty()) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

// Whether the text is one embed tag, whole.
bool IsOneTag(std::string_view text) {
    static const platform::CompiledPattern pattern(EmailFormatterHelper::EmbedTagPattern, 0);
    const platform::MatchOffsets match = pattern.Search(text, 0, false);
    return match && match.Start() == 0 && match.End() == text.size();
}

// Whether the text holds a tag of the major and minor.
bool HoldsTag(std::string_view text, std::string_view major, std::string_view minor) {
    static const platform::CompiledPattern pattern(EmailFormatterHelper::EmbedTagPattern, 0);
    bool checked = false;
    for (std::size_t at = 0; at <= text.size();) {
        const platform::MatchOffsets match = pattern.Search(text, at, checked);
        checked = true;
        if (!match) {
            return false;
        }
        if (text.substr(match.Start(1), match.End(1) - match.Start(1)) == major &&
            text.substr(match.Start(2), match.End(2) - match.Start(2)) == minor) {
            return true;
        }
        at = match.End();
    }
    return false;
}

} // namespace

void Email::Configure(IUtility* utility, long siteId, long featureId, long emailId) {
    utility_ = utility;
    siteId_ = siteId;
    featureId_ = featureId;
    emailId_ = emailId;
    loaded_ = false;
}

std::string Email::Table() const {
    return "wq_" + std::to_string(siteId_) + ".email";
}

void Email::Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    const std::string site = "wq_" + std::to_string(siteId_);
    auto rs = utility_->SiteDB()->RunQuery(
        "SELECT e.*, COALESCE(ee.emaileventtype, -1) AS emaileventtype, ee.name AS emaileventname, ee.featureid FROM " +
        site + ".email e LEFT JOIN " + site +
        ".emailevent ee ON e.emaileventid = ee.emaileventid WHERE e.emailid = " + std::to_string(emailId_) + ";");
    if (!rs || rs->Eof()) {
        emailId_ = 0;
        return;
    }
    auto& f = rs->Fields();
    name_ = Common::GetFieldStr(f["name"]);
    fromList_ = Common::GetFieldStr(f["fromlist"]);
    toList_ = Common::GetFieldStr(f["tolist"]);
    ccList_ = Common::GetFieldStr(f["cclist"]);
    bccList_ = Common::GetFieldStr(f["bcclist"]);
    subject_ = Common::GetFieldStr(f["subject"]);
    message_ = Common::GetFieldStr(f["message"]);
    isHtml_ = FieldBool(*rs, "ishtml");
    personalized_ = FieldBool(*rs, "personalized");
    addDefaultParentParams_ = FieldBool(*rs, "adddefaultparentparams");
    const long type = Common::ToLong(f["emaileventtype"].Value(), -1);
    const std::string eventName = platform::LCase(Common::GetFieldStr(f["emaileventname"]));
    if (type == -1 || type == 1 || type == 2 || (type == 0 && eventName == "postorderpayment")) {
        emailEventId_ = 0;
    } else {
        emailEventId_ = Common::ToLong(f["emaileventid"].Value(), 0);
    }
    if (emailEventId_ > 0) {
        featureId_ = Common::ToLong(f["featureid"].Value(), featureId_);
    }
}

long Email::emailId() {
    Load();
    return emailId_;
}
long Email::EmailEventId() {
    Load();
    return emailEventId_;
}
long Email::FeatureId() {
    Load();
    return featureId_;
}
std::string Email::Name() {
    Load();
    return name_;
}
void Email::Name(std::string_view value) {
    Load();
    if (!value.empty()) {
        name_ = value;
    }
}
std::string Email::FromList() {
    Load();
    return fromList_;
}
void Email::FromList(std::string_view value) {
    Load();
    fromList_ = value;
}
std::string Email::ToList() {
    Load();
    return toList_;
}
void Email::ToList(std::string_view value) {
    Load();
    toList_ = value;
}
std::string Email::CCList() {
    Load();
    return ccList_;
}
void Email::CCList(std::string_view value) {
    Load();
    ccList_ = value;
}
std::string Email::GetBCCList(std::string_view) {
    Load();
    return bccList_;
}
void Email::LetBCCList(std::string_view value, std::string_view) {
    Load();
    bccList_ = value;
}
std::string Email::Subject() {
    Load();
    return subject_;
}
void Email::Subject(std::string_view value) {
    Load();
    subject_ = value;
}
std::string Email::Message() {
    Load();
    return message_;
}
void Email::Message(std::string_view value) {
    Load();
    message_ = value;
}
bool Email::IsHtml() {
    Load();
    return isHtml_;
}
void Email::IsHtml(bool value) {
    Load();
    isHtml_ = value;
}
bool Email::Personalized() {
    Load();
    return personalized_;
}
void Email::Personalized(bool value) {
    Load();
    personalized_ = value;
}
bool Email::AddDefaultParentParams() {
    Load();
    return addDefaultParentParams_;
}
void Email::AddDefaultParentParams(bool value) {
    Load();
    addDefaultParentParams_ = value;
}

std::shared_ptr<FileFolder> Email::GetFileFolder() {
    Load();
    const std::string path = utility_->GetVisit()->Emails()->GetEmailFolder(featureId_, emailId_);
    if (path.empty()) {
        return nullptr;
    }
    return utility_->GetVisit()->FileManagement()->GetOrCreateFolder(path);
}

void Email::Update() {
    Load();
    // The template's name is typed by its editor: refused whole rather than cut by its column (the lists, subject
    // and message are long texts).
    SiteSchema::CheckFits("Email", "email", {{"name", "Name", name_}});
    utility_->SiteDB()->ExecuteQuery(
        "UPDATE " + Table() + " SET name='" + Escaped(name_) + "', fromlist='" + Escaped(fromList_) + "', tolist='" +
        Escaped(toList_) + "', cclist='" + Escaped(ccList_) + "', bcclist='" + Escaped(bccList_) + "',subject='" +
        Escaped(subject_) + "', message='" + Escaped(message_) + "', ishtml = " + Bool(isHtml_) +
        ", personalized = " + Bool(personalized_) + ", adddefaultparentparams = " + Bool(addDefaultParentParams_) +
        " WHERE emailid = " + std::to_string(emailId_) + ";");
    if (featureId_ > 0) {
        utility_->GetVisit()->Emails()->DeleteUnusedEmailInstances(emailId_, featureId_);
    }
}

bool Email::Delete() {
    Load();
    if (emailId_ <= 0) {
        return false;
    }
    utility_->SiteDB()->ExecuteQuery("DELETE FROM " + Table() + " WHERE emailid = " + std::to_string(emailId_) + ";");
    // The folder goes after the row, so a template never outlives its files half-deleted.
    if (featureId_ > 0) {
        const std::string path = utility_->GetVisit()->Emails()->GetEmailFolder(featureId_, emailId_);
        if (!path.empty()) {
            if (auto folder = utility_->GetVisit()->FileManagement()->RelativeFolderExists(path, false)) {
                folder->DeleteFolder();
            }
        }
        utility_->GetVisit()->Emails()->DeleteUnusedEmailInstances(emailId_, featureId_);
    }
    return true;
}

void Email::Send(IEmailFormatter2& formatter, long featureId, std::string_view paramString) {
    Load();
    if (!personalized_) {
        Compose(formatter, featureId, paramString, "", "");
        return;
    }
    EmailTargeter targeter;
    targeter.Configure(utility_, siteId_, toList_, formatter);
    while (!targeter.EOF_()) {
        std::string params = targeter.ParameterString();
        if (!params.empty() && !paramString.empty()) {
            params += "&" + std::string(paramString);
        } else if (params.empty()) {
            params = paramString;
        }
        Compose(formatter, featureId, params, targeter.TargetName(), targeter.TargetAddress());
        targeter.MoveNext();
    }
}

void Email::Compose(IEmailFormatter2& formatter, long featureId, std::string_view paramString,
                    std::string_view targetName, std::string_view targetAddress) {
    std::string fromList = fromList_;
    std::string toList = personalized_ ? std::string() : toList_;
    std::string ccList = ccList_;
    std::string bccList = bccList_;
    std::string subject = subject_;
    std::string message = message_;
    formatter.FormatEmailFields(this, fromList, toList, ccList, bccList, subject, message);

    Visit* visit = utility_->GetVisit();
    auto mailer = std::make_shared<Mailer>();
    mailer->Configure(utility_);
    if (personalized_) {
        mailer->AddRecipient(targetAddress, targetName);
    } else {
        for (const std::string& entry : Entries(toList)) {
            mailer->AddRecipient(entry, "");
        }
    }
    for (const std::string& entry : Entries(ccList)) {
        mailer->AddCC(entry, "");
    }
    for (const std::string& entry : Entries(bccList)) {
        mailer->AddBCC(entry, "");
    }
    const std::size_t comma = fromList.find(',');
    const std::string sender = comma == std::string::npos ? fromList : fromList.substr(0, comma);
    const std::size_t templateComma = fromList_.find(',');
    if (IsOneTag(platform::Trim(templateComma == std::string::npos ? fromList_ : fromList_.substr(0, templateComma)))) {
        // A sender made by a tag (a visitor's or a customer's address) only receives the replies: the mail goes
        // from the system's own address.
        mailer->SetSender(visit->Installation()->SystemSenderAddress(), "");
        mailer->SetReplyTo(sender, "");
    } else {
        mailer->SetSender(sender, "");
    }
    // A mail that carries a new password is not spooled with its body when it fails.
    if (formatter.FormatterType() == LoginPasswordResetEF2 &&
        (HoldsTag(subject_, "16", "0") || HoldsTag(message_, "16", "0"))) {
        mailer->SpoolWithoutBody(true);
    }
    mailer->Subject(subject);
    if (isHtml_) {
        mailer->BodyHtml(visit->Emails()->RenderEmailPage(message, siteId_, featureId, paramString));
    } else {
        mailer->BodyText(message);
    }
    mailer->Send(siteId_);
    mailer->ShutDown();
}

} // namespace wq
