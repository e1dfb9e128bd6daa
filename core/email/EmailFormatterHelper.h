#pragma once
// What every e-mail formatter shares: the E-Embed tag pattern and its expansion through a formatter, the
// expansion of user-group tags in recipient lists to the groups' members, the embed-option document of an editing
// user, and the field elements of the e-mail field document.
//
// The tag: "<#E-Embed.<major>.<minor>[:<options>]#>", "<" and ">" also as "&lt;" and "&gt;", an options text
// without "#" (written "&#35;"). Only major and minor reach the formatter.

#include "core/email/EmailEnums.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class RegExp;
class XmlDocument;
} // namespace wq::platform

namespace wq {

class Email;
class IEmailFormatter2;
class IUtility;
class User;

class EmailFormatterHelper {
public:
    static constexpr const char* EmbedTagPattern = "(?:&lt;|<)#E-Embed\\.(\\d+)\\.(\\d+):?(?:[^#]|&#35;)*#(?:&gt;|>)";

    // Format mode: the site whose group members the lists reach.
    void Configure(IUtility* utility, long siteId);
    // Edit mode: the user whose groups the options offer.
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser);

    // Each of the six texts expanded on its own, in the order From, To, CC, BCC, Subject, Message (in the message
    // of an HTML template through ExpandEmbedTagAsHtml), then the group tags of To, CC and BCC made member
    // addresses. An expanded value cannot reach another field.
    void FormatEmailFields(Email* email, std::string& fromList, std::string& toList, std::string& ccList,
                           std::string& bccList, std::string& subject, std::string& message,
                           IEmailFormatter2& formatter);
    // The text with each tag but the user-group ones (major 2, kept as written) replaced by the formatter's text.
    std::string ExpandEmbedTags(Email* email, std::string_view text, IEmailFormatter2& formatter, bool html = false);
    // Every tag removed from the list and, for the minors of those of major 2, "," and each member's username
    // appended in the record set's order.
    void ExpandGroupTagsInList(std::string& list);
    // A new global regular expression of the tag pattern.
    static std::shared_ptr<platform::RegExp> GetEmbedTagRegExp();

    // Root EmailOptions with ToEmbedOptions (the "User Group" group first), FromEmbedOptions, TextEmbedOptions, then
    // the formatter's own groups.
    std::shared_ptr<platform::XmlDocument> GetEmbedOptionsDom(IEmailFormatter2& formatter);
    // One EmbedOptionGroup with an EmbedOption per name, in the list chosen by the option type.
    void AddEmbedOptionGroup(platform::XmlDocument& dom, EmailEmbedOptionType optionType, std::string_view groupName,
                             long groupType, const std::vector<std::string>& optionNames,
                             const std::vector<std::string>& optionTypes);
    // A group with exactly one option; its Type is the subtype when 0 or more, else "*".
    void AddEmbedOption(platform::XmlDocument& dom, EmailEmbedOptionType optionType, std::string_view groupName,
                        long groupType, long subType, std::string_view optionName);

    // The field element: the text in one CDATA section, "]]>" written "][>" and "<[CDATA[" written "<[CDATA]".
    static void WriteFieldElement(platform::XmlDocument& dom, std::string_view name, std::string_view text);
    // The text of Email/<name>, the two replacements reversed.
    static std::string ReadFieldElement(const platform::XmlDocument& dom, std::string_view name);

private:
    IUtility* utility_ = nullptr; // not owned
    long siteId_ = 0;
    std::shared_ptr<User> editingUser_;
};

} // namespace wq
