#include "core/email/EmailTargeter.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/email/EmailEnums.h"
#include "core/email/EmailFormatterHelper.h"
#include "core/email/ForumPostEF.h"
#include "core/email/IEmailFormatter2.h"
#include "core/features/Features.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/users/Users.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

namespace wq {

namespace {

platform::RegExp MakeRegExp(std::string_view pattern, bool global) {
    platform::RegExp regExp;
    regExp.Pattern(pattern);
    regExp.Global(global);
    return regExp;
}

std::string SubMatch(const platform::Match& match, long index) {
    const platform::Variant value = match.SubMatches(index);
    return value.IsEmpty() ? std::string() : platform::CStr(value);
}

} // namespace

void EmailTargeter::Configure(IUtility* utility, long siteId, std::string_view toList, IEmailFormatter2& formatter) {
    utility_ = utility;
    siteId_ = siteId;
    formatter_ = &formatter;
    const platform::RegExp tags = MakeRegExp(EmailFormatterHelper::EmbedTagPattern, true);
    const std::string list = tags.Replace(toList, ",<#E-Embed.$1.$2#>");
    const platform::RegExp splitter = MakeRegExp("(?:^|,)\\s*((?:\"(?:\\\"|[^\"])*\")?[^,]+)", true);
    entries_ = splitter.Execute(list);
    index_ = -1;
    eof_ = false;
    if (formatter.FormatterType() == ForumPostingEF2) {
        auto* posting = dynamic_cast<ForumPostEF*>(&formatter);
        if (posting && posting->AddSubscribers()) {
            users_ = utility_->GetVisit()->Features()->GetUpdateNotificationUserRs(posting->SiteId(),
                                                                                   posting->FeatureId(), 0);
            if (users_ && !users_->Eof()) {
                TakeUserRow();
                kind_ = Subscribers;
                return;
            }
            if (users_) {
                users_->Close();
            }
            users_.reset();
        }
    }
    MoveNext();
}

void EmailTargeter::TakeUserRow() {
    auto& f = users_->Fields();
    targetAddress_ = Common::GetFieldStr(f["username"]);
    parameterString_ = "User.userid=" + Common::GetFieldStr(f["userid"]);
    targetName_ = platform::Trim(Common::GetFieldStr(f["firstname"]) + " " + Common::GetFieldStr(f["lastname"]));
}

void EmailTargeter::MoveNext() {
    thread_local const platform::RegExp tag = MakeRegExp(EmailFormatterHelper::EmbedTagPattern, false);
    thread_local const platform::RegExp addressForm = MakeRegExp("^(.*)<([^<>]*@[^<>]*)>$", false);
    thread_local const platform::RegExp quotedName = MakeRegExp("^\"(.*[^\\\\])\"$", false);
    while (true) {
        if (kind_ == GroupMembers || kind_ == Subscribers) {
            users_->MoveNext();
            if (!users_->Eof()) {
                TakeUserRow();
                return;
            }
            users_->Close();
            users_.reset();
            kind_ = Single;
        }
        if (index_ + 1 >= entries_.Count()) {
            eof_ = true;
            return;
        }
        ++index_;
        targetAddress_.clear();
        const std::string entry = platform::Trim(SubMatch(entries_.Item(index_), 0));
        const platform::MatchCollection tagMatch = tag.Execute(entry);
        if (tagMatch.Count() > 0) {
            const long major = Common::ToLong(tagMatch.Item(0).SubMatches(0), 0);
            const long minor = Common::ToLong(tagMatch.Item(0).SubMatches(1), 0);
            if (major == BaseUserGroupEmailEmbedTag) {
                users_ = utility_->GetVisit()->Users()->GetGroupMembersRs_WithSiteId(siteId_, std::to_string(minor));
                if (!users_ || users_->Eof()) {
                    if (users_) {
                        users_->Close();
                    }
                    users_.reset();
                    kind_ = Single;
                } else {
                    TakeUserRow();
                    kind_ = GroupMembers;
                }
            } else if (major == FormRecordQueryEmbedTag) {
                if (formatter_->FormatterType() == FormRecordChangeEF2) {
                    // The records of a placed instance, rebuilt with the changed record's values, come with the
                    // form-record formatter (and the query page's rebuild with record values).
                    RaiseNotBuilt("EmailTargeter", "FormRecords");
                }
                kind_ = Single;
            } else {
                std::string email;
                std::string name;
                long userId = 0;
                formatter_->ExpandToEmbed(major, minor, email, name, userId);
                targetAddress_ = email;
                targetName_ = name;
                parameterString_ = userId > 0 ? "User.userid=" + std::to_string(userId) : std::string();
                kind_ = Single;
            }
        } else if (!entry.empty()) {
            kind_ = Single;
            parameterString_.clear();
            const platform::MatchCollection address = addressForm.Execute(entry);
            if (address.Count() > 0) {
                targetAddress_ = SubMatch(address.Item(0), 1);
                std::string name = platform::Trim(SubMatch(address.Item(0), 0));
                const platform::MatchCollection quoted = quotedName.Execute(name);
                if (quoted.Count() > 0) {
                    name = SubMatch(quoted.Item(0), 0);
                    for (std::size_t at = name.find("\\\""); at != std::string::npos; at = name.find("\\\"", at + 1)) {
                        name.replace(at, 2, "\"");
                    }
                }
                targetName_ = name;
            } else {
                targetAddress_ = entry;
                targetName_ = entry;
            }
        }
        if (!targetAddress_.empty()) {
            return;
        }
    }
}

} // namespace wq
