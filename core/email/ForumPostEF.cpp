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
    SetFormatMode(utility, siteId);
    featureId_ = featureId;
    posting_ = &posting;
    addSubscribers_ = addSubscribers;
    wrapped_ = utility->GetVisit()->Emails()->GetWebPageEF(siteId, featureId);
}

void ForumPostEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    SetEditMode(utility, editingUser);
    wrapped_ = utility->GetVisit()->Emails()->GetWebPageEFForEditing(std::move(editingUser));
}

void ForumPostEF::ShutDown() {
    EmailFormatterBase::ShutDown();
    posting_ = nullptr;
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
    EmailFormatterBase::FormatEmailFields(email, fromList, toList, ccList, bccList, subject, message);
}

std::string ForumPostEF::ExpandEmbedTag(Email* email, long tagType, long subType) {
    if (tagType != ForumPostingEmailEmbedTag) {
        return WrappedEmbedTag(email, tagType, subType);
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
    return OwnOrWrappedEmbedTagAsHtml(email, tagType, subType, ForumPostingEmailEmbedTag);
}

void ForumPostEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    AddWrappedEmbedOptions(dom, helper);
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Forum Posting", ForumPostingEmailEmbedTag,
                               {"Title", "Link"}, {"1", "0"});
}

} // namespace wq
