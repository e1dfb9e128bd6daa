#pragma once
// One e-mail event: a named occasion of a feature with the templates that are sent when it happens. Found by
// feature id and name or by id; the row loads on first use, once (id 0 when there is none). Fire sends every
// template of the event, each formatted by the one formatter of the occasion.

#include "core/email/EmailEnums.h"
#include "core/sites/ISiteEmailEvent.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Email;
class IUtility;

class EmailEvent : public ISiteEmailEvent {
public:
    void ConfigureByName(IUtility* utility, long siteId, long featureId, std::string_view name);
    void ConfigureById(IUtility* utility, long siteId, long emailEventId);

    long EmailEventId();
    long FeatureId();
    std::string EditPermission();
    long EmailEventType();
    std::string Name();
    // <EmailEvent Id="…"><Email Id="…" Name="…"/>…</EmailEvent>, the templates by name.
    std::string GetEmailXML();
    // The template when it belongs to this event, else nullptr.
    std::shared_ptr<Email> GetEmail(long emailId);
    // A new template of this event; nullptr (nothing inserted) when the event does not exist.
    std::shared_ptr<Email> CreateEmail();
    std::shared_ptr<platform::Recordset> GetEmailRs();

    void Fire(IEmailFormatter2& emailFormatter) override;

private:
    void Load();

    IUtility* utility_ = nullptr; // not owned
    long siteId_ = 0;
    bool byId_ = false;
    bool loaded_ = false;
    long emailEventId_ = 0;
    long featureId_ = 0;
    std::string name_;
    std::string editPermission_;
    long emailEventType_ = StandardEmailEvent;
};

} // namespace wq
