#include "core/email/ForumPostEF.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/email/Email.h"
#include "core/email/Emails.h"
#include "core/features/Features.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

// The forum's posting comes with the forum; until its class is in the build the posting tags raise.
#if __has_include("core/search/ForumElement.h")
#include "core/search/ForumElement.h"
#define WQ_FORUM_ELEMENT_BUILT 1
#endif

namespace wq {

void ForumPostEF::Configure(IUtility* utility, long siteId, long featureId, ForumElement& posting,
                            bool addSubscribers) {
    utility_ = utility;
    siteId_ = siteId;
    featureId_ = featureId;
    posting_ = &posting;
    addSubscribers_ = addSubscribers;
    mode_ = EmailFormatterFormatMode;
    wrapped_ = utility->GetVisit()->Emails()->GetWebPageEF(siteId, featureId);
}

void ForumPostEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    utility_ = utility;
    editingUser_ = editingUser;
    mode_ = EmailFormatterEditMode;
    wrapped_ = utility->GetVisit()->Emails()->GetWebPageEFForEditing(std::move(editingUser));
}

void ForumPostEF::ShutDown() {
    wrapped_.reset();
    helper_.reset();
    editingUser_.reset();
    posting_ = nullptr;
    utility_ = nullptr;
}

EmailFormatterHelper& ForumPostEF::Helper() {
    if (!helper_) {
        helper_.emplace();
        if (mode_ == EmailFormatterEditMode) {
            helper_->ConfigureForEditing(utility_, editingUser_);
        } else {
            helper_->Configure(utility_, siteId_);
        }
    }
    return *helper_;
}

void ForumPostEF::FormatEmailFields(Email* email, std::string& fromList, std::string& toList, std::string& ccList,
                                    std::string& bccList, std::string& subject, std::string& message) {
    if (addSubscribers_ && email && !email->Personalized()) {
        auto rs = utility_->GetVisit()->Features()->GetUpdateNotificationUserRs(siteId_, featureId_, 0);
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            bccList += "," + Common::GetFieldStr(rs->Fields()["username"]);
        }
        if (rs) {
            rs->Close();
        }
    }
    Helper().FormatEmailFields(email, fromList, toList, ccList, bccList, subject, message, *this);
}

std::shared_ptr<platform::XmlDocument> ForumPostEF::GetEmbedOptionsDom() { return Helper().GetEmbedOptionsDom(*this); }

std::string ForumPostEF::ExpandEmbedTag(Email* email, long tagType, long subType) {
    if (tagType != ForumPostingEmailEmbedTag) {
        return wrapped_ ? wrapped_->ExpandEmbedTag(email, tagType, subType) : std::string();
    }
    if (!posting_ || (subType != 0 && subType != 1)) {
        return {};
    }
#ifdef WQ_FORUM_ELEMENT_BUILT
    if (subType == 0) {
        return utility_->GetVisit()->FullCurrentUrl() + "?threadid=" + std::to_string(posting_->ThreadId()) +
               "&elementid=" + std::to_string(posting_->ElementId());
    }
    return posting_->Title();
#else
    RaiseNotBuilt("ForumElement", subType == 0 ? "ThreadId" : "Title");
#endif
}

std::string ForumPostEF::ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) {
    if (tagType != ForumPostingEmailEmbedTag && wrapped_) {
        return wrapped_->ExpandEmbedTagAsHtml(email, tagType, subType);
    }
    return IEmailFormatter2::ExpandEmbedTagAsHtml(email, tagType, subType);
}

void ForumPostEF::ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) {
    if (wrapped_) {
        wrapped_->ExpandToEmbed(tagType, subType, email, name, userId);
    }
}

void ForumPostEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    if (wrapped_) {
        wrapped_->AddEmbedOptions(dom, helper);
    }
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Forum Posting", ForumPostingEmailEmbedTag,
                               {"Title", "Link"}, {"1", "0"});
}

} // namespace wq
