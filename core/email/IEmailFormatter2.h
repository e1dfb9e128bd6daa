#pragma once
// The contract of every e-mail formatter: an e-mail event passes each of its templates through one, which expands
// the E-Embed tags of the occasion (a page, a new site, an order) in the template's six texts. A formatter that
// wraps another hands it the tags it does not own and asks it for its option groups first (the chain rule), so the
// base formatter (WebPageEF) ends every chain and answers "" for a tag nobody knows. A member a formatter does not
// override raises not-built (a formatter of a subsystem still to come, or a double that is only handed on).

#include "core/email/EmailEnums.h"

#include <memory>
#include <string>

namespace wq::platform {
class XmlDocument;
}

namespace wq {

class Email;
class EmailFormatterHelper;

class IEmailFormatter2 {
public:
    virtual ~IEmailFormatter2() = default;

    // Expands the tags of the six texts in place for the occasion; `email` is the template being sent.
    virtual void FormatEmailFields(Email* email, std::string& fromList, std::string& toList, std::string& ccList,
                                   std::string& bccList, std::string& subject, std::string& message);
    // The embed-option document of an editing user (edit mode).
    virtual std::shared_ptr<platform::XmlDocument> GetEmbedOptionsDom();
    // The text of one tag; "" for a tag that nothing in the chain knows.
    virtual std::string ExpandEmbedTag(Email* email, long tagType, long subType);
    // The tag's text inside the message of an HTML template: ExpandEmbedTag's text HTML-encoded, each "#" written
    // "&#35;", so that neither markup nor an embed tag comes in with a value. A formatter whose tag gives HTML of
    // its own overrides it (and hands on the majors it does not own, as ExpandEmbedTag does).
    virtual std::string ExpandEmbedTagAsHtml(Email* email, long tagType, long subType);
    // Adds the formatter's option groups through the helper's group operations.
    virtual void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper);
    // The formatter's IEF2Type.
    virtual long FormatterType() const;
    // One recipient for a tag of a recipient list; the outputs stay empty and 0 when the tag names no one person.
    virtual void ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId);
};

} // namespace wq
