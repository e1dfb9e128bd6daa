#include "core/email/EmailTargeter.h"

#include "core/common/Common.h"
#include "core/email/EmailEnums.h"
#include "core/email/EmailFormatterHelper.h"
#include "core/email/FormRecordChangeEF.h"
#include "core/email/ForumPostEF.h"
#include "core/email/IEmailFormatter2.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/users/Users.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"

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
        if (kind_ == FormRecords) {
            if (NextFormRecord()) {
                return;
            }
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
                kind_ = OpenFormRecords(minor) && NextFormRecord() ? FormRecords : Single;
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

bool EmailTargeter::OpenFormRecords(long instanceId) {
    auto* change = dynamic_cast<FormRecordChangeEF*>(formatter_);
    if (!change || formatter_->FormatterType() != FormRecordChangeEF2) {
        return false;
    }
    auto templates = utility_->GetVisit()->Features()->FormTemplates();
    auto instance = templates->GetFormTemplateInstance(instanceId);
    if (!instance) {
        return false;
    }
    emailFieldId_ = instance->EmailFieldId();
    pageNumber_ = 0;
    auto form = templates->GetFormTemplate(instance->FormTemplateId());
    if (!form) {
        return false;
    }
    page_ = form->GetOutputPageWithInstance2(*instance, change->LinkParamString(), false);
    if (!page_) {
        return false;
    }
    page_->PageSize(kFormRecordPageSize);
    page_->RebuildQuery(change->RecordValueDict());
    if (page_->TotalRecords() < 1) {
        CloseFormRecords();
        return false;
    }
    records_ = page_->GetExpandedDom3(0, "");
    recordNumber_ = 0;
    return true;
}

bool EmailTargeter::NextFormRecord() {
    while (page_) {
        ++recordNumber_;
        if (recordNumber_ > kFormRecordPageSize) {
            // The next page only when it holds records: a start point past the last record would show the last
            // page again (and mail its records twice).
            if (static_cast<long long>(pageNumber_ + 1) * kFormRecordPageSize < page_->TotalRecords()) {
                ++pageNumber_;
                page_->StartPoint(pageNumber_ * kFormRecordPageSize);
                records_ = page_->GetExpandedDom3(0, "");
                recordNumber_ = 1;
            } else {
                break;
            }
        }
        auto record = records_ ? records_->selectSingleNode("FormTemplate/Records/Record[" +
                                                            std::to_string(recordNumber_) + "]")
                               : nullptr;
        auto field =
            record ? record->selectSingleNode("Field[@FieldId='" + std::to_string(emailFieldId_) + "']") : nullptr;
        if (!field) {
            break;
        }
        const std::string address = field->text();
        if (const auto instanceParams = record->getAttribute("InstParamStr")) {
            parameterString_ = *instanceParams + std::to_string(page_->InstanceId());
        } else {
            parameterString_ = record->getAttribute("ParameterString").value_or(std::string());
        }
        if (!address.empty()) {
            targetAddress_ = address;
            targetName_ = address;
            return true;
        }
    }
    CloseFormRecords();
    return false;
}

void EmailTargeter::CloseFormRecords() {
    records_.reset();
    if (page_) {
        page_->ShutDown();
        page_.reset();
    }
}

} // namespace wq
