#include "core/email/EmailEvent.h"

#include "core/common/Common.h"
#include "core/email/Email.h"
#include "core/email/Emails.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"

namespace wq {

void EmailEvent::ConfigureByName(IUtility* utility, long siteId, long featureId, std::string_view name) {
    utility_ = utility;
    siteId_ = siteId;
    featureId_ = featureId;
    name_ = name;
    byId_ = false;
    loaded_ = false;
}

void EmailEvent::ConfigureById(IUtility* utility, long siteId, long emailEventId) {
    utility_ = utility;
    siteId_ = siteId;
    emailEventId_ = emailEventId;
    byId_ = true;
    loaded_ = false;
}

void EmailEvent::Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    const std::string sql = byId_ ? "SELECT * FROM emailevent WHERE emaileventid=" + std::to_string(emailEventId_) + ";"
                                  : "SELECT * FROM emailevent WHERE featureid=" + std::to_string(featureId_) +
                                        " AND name='" + Common::SqlEscape(platform::Variant(name_)) + "';";
    auto rs = utility_->SiteDB()->RunQuery_WithSiteId(siteId_, sql);
    if (!rs || rs->Eof()) {
        emailEventId_ = 0;
        return;
    }
    auto& f = rs->Fields();
    emailEventId_ = Common::ToLong(f["emaileventid"].Value(), 0);
    featureId_ = Common::ToLong(f["featureid"].Value(), 0);
    name_ = Common::GetFieldStr(f["name"]);
    editPermission_ = Common::GetFieldStr(f["editpermission"]);
    emailEventType_ = Common::ToLong(f["emaileventtype"].Value(), 0);
}

long EmailEvent::EmailEventId() {
    Load();
    return emailEventId_;
}
long EmailEvent::FeatureId() {
    Load();
    return featureId_;
}
std::string EmailEvent::EditPermission() {
    Load();
    return editPermission_;
}
long EmailEvent::EmailEventType() {
    Load();
    return emailEventType_;
}
std::string EmailEvent::Name() {
    Load();
    return name_;
}

std::shared_ptr<platform::Recordset> EmailEvent::GetEmailRs() {
    Load();
    return utility_->SiteDB()->RunQuery(
        "SELECT email.* FROM email WHERE emaileventid = " + std::to_string(emailEventId_) + " ORDER BY name;");
}

std::string EmailEvent::GetEmailXML() {
    Load();
    auto dom = platform::XmlDocument::Create();
    auto root = dom->appendElement("EmailEvent");
    root->setAttribute("Id", emailEventId_);
    auto rs = GetEmailRs();
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto email = root->appendElement("Email");
        email->setAttribute("Id", Common::GetFieldStr(rs->Fields()["emailid"]));
        email->setAttribute("Name", Common::GetFieldStr(rs->Fields()["name"]));
    }
    return dom->xml();
}

std::shared_ptr<Email> EmailEvent::GetEmail(long emailId) {
    Load();
    auto rs = utility_->SiteDB()->RunQuery("SELECT emailid FROM email WHERE emailid = " + std::to_string(emailId) +
                                           " AND emaileventid = " + std::to_string(emailEventId_) + ";");
    if (!rs || rs->Eof()) {
        return nullptr;
    }
    return utility_->GetVisit()->Emails()->GetEmail(featureId_, emailId);
}

std::shared_ptr<Email> EmailEvent::CreateEmail() {
    Load();
    if (emailEventId_ <= 0) {
        return nullptr;
    }
    auto db = utility_->SiteDB();
    db->ExecuteQuery("INSERT INTO email(emaileventid) VALUES(" + std::to_string(emailEventId_) + ");");
    return GetEmail(static_cast<long>(db->GetLastInsertId()));
}

void EmailEvent::Fire(IEmailFormatter2& emailFormatter) {
    Load();
    if (emailEventId_ <= 0) {
        return;
    }
    auto rs = utility_->SiteDB()->RunQuery("SELECT emailid FROM wq_" + std::to_string(siteId_) +
                                           ".email WHERE emaileventid = " + std::to_string(emailEventId_) + ";");
    auto emails = utility_->GetVisit()->Emails();
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto email = emails->NewEmail(siteId_, featureId_, Common::ToLong(rs->Fields()["emailid"].Value(), 0));
        email->Send(emailFormatter, featureId_, "");
    }
    if (rs) {
        rs->Close();
    }
}

} // namespace wq
