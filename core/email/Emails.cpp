#include "core/email/Emails.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/email/Email.h"
#include "core/email/EmailEvent.h"
#include "core/email/IEmailFormatter.h"
#include "core/email/IEmailPageSource.h"
#include "core/email/FormRecordChangeEF.h"
#include "core/email/ForumPostEF.h"
#include "core/email/LoginPasswordResetEF.h"
#include "core/email/OrderEF.h"
#include "core/email/SiteEmailFormatters.h"
#include "core/email/WebPageEF.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateInstances.h"
#include "platform/automation/ClassFactory.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace wq {

namespace {

constexpr const char* kWrapperStart =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>";

long Clamped(long value) {
    return std::clamp<long>(value, 0, std::numeric_limits<std::int32_t>::max());
}

} // namespace

long Emails::CurrentSiteId() {
    auto site = Utility()->GetVisit()->Site();
    return site ? site->SiteId() : 0;
}

std::shared_ptr<EmailEvent> Emails::GetEmailEventByFeatureId(long featureId, std::string_view name) {
    auto event = std::make_shared<EmailEvent>();
    event->ConfigureByName(Utility().get(), CurrentSiteId(), featureId, name);
    return event;
}

std::shared_ptr<EmailEvent> Emails::GetOrCreateEmailEventByFeatureId(long featureId, std::string_view name,
                                                                     std::string_view editPermission) {
    return GetOrCreateEmailEventByFeatureId2(featureId, name, editPermission, 0);
}

std::shared_ptr<EmailEvent> Emails::GetOrCreateEmailEventByFeatureId2(long featureId, std::string_view name,
                                                                      std::string_view editPermission,
                                                                      long emailEventType) {
    auto event = GetEmailEventByFeatureId(featureId, name);
    if (event->EmailEventId() == 0) {
        return CreateEmailEvent(featureId, name, editPermission, emailEventType);
    }
    return event;
}

std::shared_ptr<EmailEvent> Emails::GetEmailEventByEmailEventId(long emailEventId) {
    auto event = std::make_shared<EmailEvent>();
    event->ConfigureById(Utility().get(), CurrentSiteId(), emailEventId);
    return event;
}

std::shared_ptr<EmailEvent> Emails::CreateEmailEvent(long featureId, std::string_view name,
                                                     std::string_view editPermission, long emailEventType) {
    Utility()->SiteDB()->ExecuteQuery(
        "INSERT INTO emailevent(featureid, name, editpermission, emaileventtype) VALUES(" + std::to_string(featureId) +
        ", '" + Common::SqlEscape(platform::Variant(std::string(name))) + "', '" +
        Common::SqlEscape(platform::Variant(std::string(editPermission))) + "', " + std::to_string(emailEventType) +
        ");");
    return GetEmailEventByFeatureId(featureId, name);
}

std::shared_ptr<IEmailFormatter2> Emails::GetWebPageEFForEditing(std::shared_ptr<User> editingUser) {
    auto formatter = std::make_shared<WebPageEF>();
    formatter->ConfigureForEditing(Utility().get(), std::move(editingUser));
    return formatter;
}

long Emails::GetErrorCount() {
    auto utility = Utility();
    return utility->DataBases()->GetLongFromQuery("SELECT COUNT(*) AS errorcount FROM wq_wendquill.emailerror;",
                                                  "errorcount", utility->SiteDB().get(), 0);
}

std::shared_ptr<platform::Recordset> Emails::GetErrorRs(long startPoint, long pageSize) {
    return Utility()->SiteDB()->RunQuery("SELECT * FROM wq_wendquill.emailerror ORDER BY errortime DESC LIMIT " +
                                         std::to_string(Clamped(startPoint)) + ", " +
                                         std::to_string(Clamped(pageSize)) + ";");
}

std::shared_ptr<ISiteEmailEvent> Emails::GetSiteEmailEvent(long siteId, long emailEventId) {
    auto event = std::make_shared<EmailEvent>();
    event->ConfigureById(Utility().get(), siteId, emailEventId);
    return event;
}

std::shared_ptr<IEmailFormatter2> Emails::GetWebPageEF(long siteId, long featureId) {
    auto formatter = std::make_shared<WebPageEF>();
    formatter->Configure(Utility().get(), siteId, featureId);
    return formatter;
}

std::shared_ptr<IEmailFormatter2> Emails::GetNewSiteEF(long siteId, long featureId, Site& newSite) {
    auto formatter = std::make_shared<NewSiteEF>();
    formatter->Configure(Utility().get(), siteId, featureId, newSite);
    return formatter;
}

std::shared_ptr<IEmailFormatter2> Emails::GetForumPostEF(long siteId, long featureId, ForumElement& posting,
                                                         bool published) {
    auto formatter = std::make_shared<ForumPostEF>();
    formatter->Configure(Utility().get(), siteId, featureId, posting, published);
    return formatter;
}

std::shared_ptr<IEmailFormatter2> Emails::GetSiteSuspendedEF(long siteId, User& reseller, Site& suspendedSite) {
    auto formatter = std::make_shared<SiteSuspendedEF>();
    formatter->Configure(Utility().get(), siteId, reseller, suspendedSite);
    return formatter;
}

std::shared_ptr<IEmailFormatter2> Emails::GetUpstreamSiteSuspendedEF(long siteId, User& reseller, User& owner,
                                                                     Site& affectedSite) {
    auto formatter = std::make_shared<UpstreamSiteSuspendedEF>();
    formatter->Configure(Utility().get(), siteId, reseller, owner, affectedSite);
    return formatter;
}


// The editors' formatters of the hosting and forum mails.
#define WQ_EDITING_EF(name, Class)                                                                                     \
    std::shared_ptr<IEmailFormatter2> Emails::name(std::shared_ptr<User> editingUser) {                                \
        auto formatter = std::make_shared<Class>();                                                                    \
        formatter->ConfigureForEditing(Utility().get(), std::move(editingUser));                                       \
        return formatter;                                                                                              \
    }
WQ_EDITING_EF(GetNewSiteEFForEditing, NewSiteEF)
WQ_EDITING_EF(GetForumPostEFForEditing, ForumPostEF)
WQ_EDITING_EF(GetSiteSuspendedEFForEditing, SiteSuspendedEF)
WQ_EDITING_EF(GetUpstreamSiteSuspendedEFForEditing, UpstreamSiteSuspendedEF)
WQ_EDITING_EF(GetAccountWarningEFForEditing, AccountWarningEF)
WQ_EDITING_EF(GetOrderEFForEditing, OrderEF)
WQ_EDITING_EF(GetOrderPaymentEFForEditing, OrderPaymentEF)
#undef WQ_EDITING_EF

std::shared_ptr<IEmailFormatter2> Emails::GetLoginResetPasswordEFForEditing(std::shared_ptr<User> editingUser) {
    auto formatter = std::make_shared<LoginPasswordResetEF>();
    formatter->ConfigureForEditing(Utility().get(), std::move(editingUser));
    return formatter;
}

std::shared_ptr<IEmailFormatter2> Emails::GetFormRecordChangeEFForEditing(std::shared_ptr<User> editingUser,
                                                                          long featureId) {
    auto formatter = std::make_shared<FormRecordChangeEF>();
    formatter->ConfigureForEditing(Utility().get(), std::move(editingUser), featureId);
    return formatter;
}

std::shared_ptr<IEmailFormatter2> Emails::GetFormRecordChangeEF(long siteId, long featureId, long formFeatureId,
                                                                long recordId,
                                                                std::shared_ptr<platform::Dictionary> values) {
    auto formatter = std::make_shared<FormRecordChangeEF>();
    formatter->Configure(Utility().get(), siteId, featureId, formFeatureId, recordId, std::move(values));
    return formatter;
}

std::shared_ptr<IEmailFormatter2> Emails::GetLoginPasswordResetEF(long siteId, long featureId, User& resetUser,
                                                                  std::string_view newPassword) {
    // The formatter keeps the user for the mail; a user not held by a shared owner is only lent.
    std::shared_ptr<User> user = resetUser.weak_from_this().lock();
    if (!user) {
        user = std::shared_ptr<User>(std::shared_ptr<User>(), &resetUser);
    }
    auto formatter = std::make_shared<LoginPasswordResetEF>();
    formatter->Configure(Utility().get(), siteId, featureId, std::move(user), newPassword);
    return formatter;
}

// The order formatters use the order for the mail; the caller keeps it alive for as long.
std::shared_ptr<IEmailFormatter2> Emails::GetOrderEF(long siteId, long featureId, Order& order) {
    auto formatter = std::make_shared<OrderEF>();
    formatter->Configure(Utility().get(), siteId, featureId, std::shared_ptr<Order>(std::shared_ptr<Order>(), &order));
    return formatter;
}

std::shared_ptr<IEmailFormatter2> Emails::GetOrderPaymentEF(long siteId, long featureId, Order& order) {
    auto formatter = std::make_shared<OrderPaymentEF>();
    formatter->Configure(Utility().get(), siteId, featureId, std::shared_ptr<Order>(std::shared_ptr<Order>(), &order));
    return formatter;
}

std::shared_ptr<IEmailFormatter2> Emails::GetAccountWarningEF(long siteId, User& owner, Account& account) {
    auto formatter = std::make_shared<AccountWarningEF>();
    formatter->Configure(Utility().get(), siteId, owner, account);
    return formatter;
}

std::string Emails::GetEmailFolder(long featureId, long emailId) const {
    if (featureId < 1 || emailId < 1) {
        return {};
    }
    return std::to_string(featureId) + "/emails/" + std::to_string(emailId);
}

std::shared_ptr<Email> Emails::NewEmail(long siteId, long featureId, long emailId) {
    auto email = std::make_shared<Email>();
    email->Configure(Utility().get(), siteId, featureId, emailId);
    return email;
}

std::shared_ptr<Email> Emails::GetEmail(long featureId, long emailId) {
    return NewEmail(CurrentSiteId(), featureId, emailId);
}

std::shared_ptr<Email> Emails::CreateEmail(long featureId) {
    auto db = Utility()->SiteDB();
    db->ExecuteQuery("INSERT INTO email(name) VALUES('');");
    return GetEmail(featureId, static_cast<long>(db->GetLastInsertId()));
}

std::shared_ptr<Email> Emails::CopyEmail(long oldFeatureId, long newFeatureId, long oldEmailId,
                                         IEmailFormatter* formatter) {
    auto source = GetEmail(oldFeatureId, oldEmailId);
    std::string fromList = source->FromList();
    std::string toList = source->ToList();
    std::string ccList = source->CCList();
    std::string bccList = source->GetBCCList();
    std::string subject = source->Subject();
    std::string message = source->Message();
    if (formatter) {
        formatter->FormatEmailFields(fromList, toList, ccList, bccList, subject, message);
    }
    auto copy = CreateEmail(newFeatureId);
    copy->Name(source->Name());
    copy->FromList(fromList);
    copy->ToList(toList);
    copy->CCList(ccList);
    copy->LetBCCList(bccList);
    copy->Subject(subject);
    copy->Message(message);
    copy->IsHtml(source->IsHtml());
    copy->Update();
    const long newEmailId = copy->emailId();

    auto files = Utility()->GetVisit()->FileManagement();
    const std::string oldFolder = GetEmailFolder(newFeatureId, oldEmailId);
    if (!oldFolder.empty()) {
        if (auto folder = files->RelativeFolderExists(oldFolder, false)) {
            // Both paths are resolved inside the site's file store (ResolvePath refuses any other).
            const std::string target = files->ResolvePath(GetEmailFolder(newFeatureId, newEmailId), false);
            std::filesystem::rename(folder->FolderPath(), target);
        }
    }
    if (copy->IsHtml()) {
        const std::string from = "../" + std::to_string(oldFeatureId) + "/emails/" + std::to_string(oldEmailId) + "/";
        const std::string to = "../" + std::to_string(newFeatureId) + "/emails/" + std::to_string(newEmailId) + "/";
        std::string html = copy->Message();
        for (std::size_t at = html.find(from); at != std::string::npos; at = html.find(from, at + to.size())) {
            html.replace(at, from.size(), to);
        }
        copy->Message(html);
        copy->Update();
    }
    DeleteUnusedEmailInstances(newEmailId, newFeatureId);
    return copy;
}

void Emails::DeleteUnusedEmailInstances(long emailId, long featureId) {
    // A site without placed queries (their table comes with its first form or query feature) has none to delete.
    const long siteId = CurrentSiteId();
    auto databases = Utility()->DataBases();
    if (siteId < 1 || !databases || !databases->TableExists("wq_" + std::to_string(siteId), "formtemplateinstance")) {
        return;
    }
    auto instances = Utility()->GetVisit()->Features()->FormTemplateInstances();
    instances->DeleteUnreferencedInstances("email", "tolist,cclist,bcclist", "emailid", emailId, featureId,
                                           QueryInstanceTypeFormRecordChangeEmail, emailId, false, false);
    instances->DeleteUnreferencedInstances("email", "message", "emailid", emailId, featureId,
                                           QueryInstanceTypeHTMLEmailEmbed, emailId, false, false);
}

std::string Emails::RenderEmailPage(std::string_view html, long siteId, long featureId, std::string_view paramString) {
    Visit* visit = Utility()->GetVisit();
    bool switched = false;
    if (visit->ContextSiteId() == 0) {
        switched = visit->SwitchVisitContext(siteId, featureId);
        if (!switched) {
            return std::string(kWrapperStart) + std::string(html) + "</body></html>";
        }
    }
    std::string rendered;
    try {
        auto source = std::dynamic_pointer_cast<IEmailPageSource>(platform::CreateObject("WqPage.Page"));
        if (!source) {
            throw Error(ErrorNumber::CannotCreateObject, "Emails",
                        "The object registered as WqPage.Page is not the e-mail page source.");
        }
        // The page holds the visit and the context for this rendering only; neither is owned by it.
        source->OnStartPage(std::shared_ptr<platform::asp::ScriptingContext>(
            std::shared_ptr<platform::asp::ScriptingContext>(), Utility()->ScriptingContext()));
        auto page = source->GetWqEmailPage(std::shared_ptr<Visit>(std::shared_ptr<Visit>(), visit), paramString);
        if (page) {
            rendered = page->ExpandHtml(html);
            page->ShutDown();
        }
    } catch (...) {
        if (switched) {
            visit->RestoreVisitContext();
        }
        throw;
    }
    if (switched) {
        visit->RestoreVisitContext();
    }
    return rendered;
}

bool Emails::IsBuilt(std::string_view member) const {
    (void)member;
    return true;
}

} // namespace wq
