#pragma once
// An e-mail event as the hosting code sees it, without depending on the e-mail classes:
// `EmailEvent` implements it. The interface's own member does nothing.

namespace wq {

class IEmailFormatter2;

class ISiteEmailEvent {
public:
    virtual ~ISiteEmailEvent() = default;
    // Sends the e-mails of the event, each with its fields expanded by the formatter.
    virtual void Fire(IEmailFormatter2& emailFormatter) { (void)emailFormatter; }
};

} // namespace wq
