#include "core/email/EmailFormatterHelper.h"

#include "core/common/Common.h"
#include "core/email/Email.h"
#include "core/email/IEmailFormatter2.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/CompiledPattern.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"

namespace wq {

namespace {

const platform::CompiledPattern& TagPattern() {
    static const platform::CompiledPattern pattern(EmailFormatterHelper::EmbedTagPattern, 0);
    return pattern;
}

long Number(std::string_view digits) {
    // The pattern's digits; a number past a long's range is no id of anything.
    long value = 0;
    for (const char c : digits) {
        if (value > 100000000L) {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

const char* ListName(EmailEmbedOptionType type) {
    switch (type) {
    case ToEmailEmbedOptions:
        return "ToEmbedOptions";
    case FromEmailEmbedOptions:
        return "FromEmbedOptions";
    default:
        return "TextEmbedOptions";
    }
}

} // namespace

void EmailFormatterHelper::Configure(IUtility* utility, long siteId) {
    utility_ = utility;
    siteId_ = siteId;
}

void EmailFormatterHelper::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    utility_ = utility;
    editingUser_ = std::move(editingUser);
}

void EmailFormatterHelper::FormatEmailFields(Email* email, std::string& fromList, std::string& toList,
                                             std::string& ccList, std::string& bccList, std::string& subject,
                                             std::string& message, IEmailFormatter2& formatter) {
    const bool html = email && email->IsHtml();
    fromList = ExpandEmbedTags(email, fromList, formatter);
    toList = ExpandEmbedTags(email, toList, formatter);
    ccList = ExpandEmbedTags(email, ccList, formatter);
    bccList = ExpandEmbedTags(email, bccList, formatter);
    subject = ExpandEmbedTags(email, subject, formatter);
    message = ExpandEmbedTags(email, message, formatter, html);
    ExpandGroupTagsInList(toList);
    ExpandGroupTagsInList(ccList);
    ExpandGroupTagsInList(bccList);
}

std::string EmailFormatterHelper::ExpandEmbedTags(Email* email, std::string_view text, IEmailFormatter2& formatter,
                                                  bool html) {
    std::string out;
    std::size_t position = 0;
    bool checked = false;
    while (position <= text.size()) {
        const platform::MatchOffsets match = TagPattern().Search(text, position, checked);
        checked = true;
        if (!match) {
            break;
        }
        out.append(text.substr(position, match.Start() - position));
        const long major = Number(text.substr(match.Start(1), match.End(1) - match.Start(1)));
        const long minor = Number(text.substr(match.Start(2), match.End(2) - match.Start(2)));
        // The offsets live in the pattern's match data of this thread, which a formatter that matches a pattern
        // of its own (an address check) overwrites: they are read before the formatter runs.
        const std::size_t start = match.Start();
        const std::size_t end = match.End();
        if (major == BaseUserGroupEmailEmbedTag) {
            out.append(text.substr(start, end - start));
        } else {
            out += html ? formatter.ExpandEmbedTagAsHtml(email, major, minor)
                        : formatter.ExpandEmbedTag(email, major, minor);
        }
        position = end;
    }
    if (position < text.size()) {
        out.append(text.substr(position));
    }
    return out;
}

void EmailFormatterHelper::ExpandGroupTagsInList(std::string& list) {
    std::string ids;
    std::string kept;
    std::size_t position = 0;
    bool checked = false;
    while (position <= list.size()) {
        const platform::MatchOffsets match = TagPattern().Search(list, position, checked);
        checked = true;
        if (!match) {
            break;
        }
        kept.append(list, position, match.Start() - position);
        if (list.compare(match.Start(1), match.End(1) - match.Start(1), "2") == 0) {
            ids += list.substr(match.Start(2), match.End(2) - match.Start(2)) + ",";
        }
        position = match.End();
    }
    if (position < list.size()) {
        kept.append(list, position);
    }
    list = std::move(kept);
    if (ids.empty()) {
        return;
    }
    const std::string groupIds = Common::CleanIdList(ids, "");
    if (groupIds.empty()) {
        return;
    }
    auto members = utility_->GetVisit()->Users()->GetGroupMembersRs_WithSiteId(siteId_, groupIds);
    if (!members) {
        return;
    }
    for (; !members->Eof(); members->MoveNext()) {
        list += "," + Common::GetFieldStr(members->Fields()["username"]);
    }
}

std::shared_ptr<platform::RegExp> EmailFormatterHelper::GetEmbedTagRegExp() {
    auto regExp = std::make_shared<platform::RegExp>();
    regExp->Pattern(EmbedTagPattern);
    regExp->Global(true);
    return regExp;
}

std::shared_ptr<platform::XmlDocument> EmailFormatterHelper::GetEmbedOptionsDom(IEmailFormatter2& formatter) {
    auto dom = platform::XmlDocument::Create();
    auto root = dom->appendElement("EmailOptions");
    auto to = root->appendElement("ToEmbedOptions");
    auto group = to->appendElement("EmbedOptionGroup");
    group->setAttribute("Name", "User Group");
    group->setAttribute("Type", static_cast<long>(BaseUserGroupEmailEmbedTag));
    if (editingUser_) {
        std::string ids = editingUser_->GroupsUserControls();
        const std::string own = editingUser_->UserGroups();
        if (!ids.empty() && !own.empty()) {
            ids += ",";
        }
        ids += own;
        const std::string groupIds = Common::CleanIdList(ids, "");
        if (!groupIds.empty()) {
            auto groups = utility_->GetVisit()->UserGroups()->GetUserGroupRsByGroupIdList(groupIds, "displayname");
            for (; groups && !groups->Eof(); groups->MoveNext()) {
                auto option = group->appendElement("EmbedOption");
                option->setAttribute("Type", Common::GetFieldStr(groups->Fields()["groupid"]));
                option->setAttribute("Name", Common::GetFieldStr(groups->Fields()["displayname"]));
            }
        }
    }
    root->appendElement("FromEmbedOptions");
    root->appendElement("TextEmbedOptions");
    formatter.AddEmbedOptions(*dom, *this);
    return dom;
}

void EmailFormatterHelper::AddEmbedOptionGroup(platform::XmlDocument& dom, EmailEmbedOptionType optionType,
                                               std::string_view groupName, long groupType,
                                               const std::vector<std::string>& optionNames,
                                               const std::vector<std::string>& optionTypes) {
    auto list = dom.selectSingleNode(std::string("EmailOptions/") + ListName(optionType));
    if (!list) {
        return;
    }
    auto group = list->appendElement("EmbedOptionGroup");
    group->setAttribute("Name", groupName);
    group->setAttribute("Type", groupType);
    for (std::size_t i = 0; i < optionNames.size(); ++i) {
        auto option = group->appendElement("EmbedOption");
        option->setAttribute("Type", i < optionTypes.size() ? optionTypes[i] : std::string());
        option->setAttribute("Name", optionNames[i]);
    }
}

void EmailFormatterHelper::AddEmbedOption(platform::XmlDocument& dom, EmailEmbedOptionType optionType,
                                          std::string_view groupName, long groupType, long subType,
                                          std::string_view optionName) {
    AddEmbedOptionGroup(dom, optionType, groupName, groupType, {std::string(optionName)},
                        {subType >= 0 ? std::to_string(subType) : std::string("*")});
}

void EmailFormatterHelper::WriteFieldElement(platform::XmlDocument& dom, std::string_view name, std::string_view text) {
    std::string escaped(text);
    ReplaceAll(escaped, "]]>", "][>");
    ReplaceAll(escaped, "<[CDATA[", "<[CDATA]");
    auto root = dom.documentElement();
    if (!root) {
        root = dom.appendElement("Email");
    }
    root->appendElement(name)->appendCDATASection(escaped);
}

std::string EmailFormatterHelper::ReadFieldElement(const platform::XmlDocument& dom, std::string_view name) {
    auto node = dom.selectSingleNode("Email/" + std::string(name));
    std::string text = node ? node->text() : std::string();
    ReplaceAll(text, "<[CDATA]", "<[CDATA[");
    ReplaceAll(text, "][>", "]]>");
    return text;
}

} // namespace wq
