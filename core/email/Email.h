#pragma once
// One e-mail template of a site: a from list, To, CC and BCC lists, a subject and a message, each with E-Embed
// tags, and three switches (HTML, personalised, the occasion's default link parameters). It belongs to an e-mail
// event, or (event id 0) to an e-mail action of an event. The row is loaded on first use, once; Update writes the
// properties back. Send formats the template through a formatter and sends one mail (or one per target).

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class FileFolder;
class IEmailFormatter2;
class IUtility;

class Email {
public:
    void Configure(IUtility* utility, long siteId, long featureId, long emailId);

    long emailId();
    long EmailEventId();
    long FeatureId();
    long SiteId() const noexcept { return siteId_; }
    std::string Name();
    // An empty name leaves the name unchanged.
    void Name(std::string_view value);
    std::string FromList();
    void FromList(std::string_view value);
    std::string ToList();
    void ToList(std::string_view value);
    std::string CCList();
    void CCList(std::string_view value);
    // The allowed groups have no effect.
    std::string GetBCCList(std::string_view allowedUserGroups = {});
    void LetBCCList(std::string_view value, std::string_view allowedUserGroups = {});
    std::string Subject();
    void Subject(std::string_view value);
    std::string Message();
    void Message(std::string_view value);
    bool IsHtml();
    void IsHtml(bool value);
    bool Personalized();
    void Personalized(bool value);
    bool AddDefaultParentParams();
    void AddDefaultParentParams(bool value);

    // The template's folder of the site's file store ("<feature>/emails/<email>"), made when missing; nullptr
    // without both ids.
    std::shared_ptr<FileFolder> GetFileFolder();
    // Removes the row (and the folder, and the placed queries it named); false for a template that does not exist.
    bool Delete();
    void Update();

    // Formats and sends the template for the occasion's feature with the parameter string; errors of the database,
    // the formatter or the page rendering pass to the caller, a failed SMTP send is the mailer's.
    void Send(IEmailFormatter2& formatter, long featureId, std::string_view paramString);

private:
    void Load();
    void Compose(IEmailFormatter2& formatter, long featureId, std::string_view paramString, std::string_view targetName,
                 std::string_view targetAddress);
    std::string Table() const;

    IUtility* utility_ = nullptr; // not owned
    long siteId_ = 0;
    long featureId_ = 0;
    long emailId_ = 0;
    bool loaded_ = false;
    long emailEventId_ = 0;
    std::string name_;
    std::string fromList_;
    std::string toList_;
    std::string ccList_;
    std::string bccList_;
    std::string subject_;
    std::string message_;
    bool isHtml_ = false;
    bool personalized_ = false;
    bool addDefaultParentParams_ = false;
};

} // namespace wq
