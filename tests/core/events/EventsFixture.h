#pragma once
// A form of the root site with an event of record changes, and the helpers that build its part tree the way the
// editor does: parts made through the events service and saved through the part, e-mails made as the service's
// temporary e-mails and taken over by their action.

#include "tests/support/FormFixture.h"
#include "tests/support/SmtpSinkFixture.h"

#include "core/email/Email.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEventDelay.h"
#include "core/events/wqEventPart.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/request/installation/Registry.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/registry/Registry.h"

#include <filesystem>

namespace wq::test {

class EventsTest : public FormFixtureTest {
protected:
    void SetUp() override {
        FormFixtureTest::SetUp();
        Admin().Exec({"DELETE FROM " + Db() + ".eventwakeup", "DELETE FROM wq_wendquill.schedule WHERE tasktype IN(8, 9)",
                      "UPDATE wq_wendquill.installation SET mailserver = '', mailserverusername = '', "
                      "mailserverpassword = ''"});
    }

    // A form "name" with the text field Name and the e-mail field Email; its event of record changes.
    struct ContactForm {
        long form = 0;
        long name = 0;
        long email = 0;
        long event = 0;
    };
    static ContactForm MakeContactForm(Visit& visit, const std::string& title) {
        ContactForm c;
        c.form = InsertForm(visit, title);
        c.name = AddField(visit, c.form, "text", "Name");
        c.email = AddField(visit, c.form, "email", "Email");
        auto feature = visit.Features()->GetFeature(c.form);
        auto event = visit.Events()->CreateEvent(*feature, FormRecordChangeEventType, "Change");
        c.event = event ? event->EventId() : 0;
        return c;
    }
    // A part of the event saved with its place and values; its id.
    static long AddPart(Visit& visit, long eventId, long parentId, long type, long subType, long sequence,
                        long integerValue = 0, const std::string& text = {}) {
        auto part = visit.Events()->CreateEventPart(eventId, parentId, type, subType, "part");
        if (part->eventPartId() < 1) {
            return 0;
        }
        part->Sequence(sequence);
        part->IntegerValue(integerValue);
        part->longTextValue(text);
        return part->Update() ? part->eventPartId() : 0;
    }
    // A temporary e-mail of the feature with its texts; its id.
    static long AddEmail(Visit& visit, long featureId, const std::string& to, const std::string& subject,
                         const std::string& message, bool html = false) {
        auto email = visit.Events()->CreateEmail(featureId);
        email->Name("mail");
        email->FromList("events@example.org");
        email->ToList(to);
        email->Subject(subject);
        email->Message(message);
        email->IsHtml(html);
        email->Update();
        return email->emailId();
    }
    // An e-mail action under the parent sending a new e-mail; the part's id.
    static long AddMailAction(Visit& visit, const ContactForm& c, long parentId, long sequence,
                              const std::string& subject, const std::string& to = "to@example.org",
                              const std::string& message = "message", bool html = false) {
        const long email = AddEmail(visit, c.form, to, subject, message, html);
        return AddPart(visit, c.event, parentId, ActionEventPartType, FormRecordChangeEmailActionType, sequence,
                       email);
    }
    static std::string Tag(long major, long minor) {
        return "<#E-Embed." + std::to_string(major) + "." + std::to_string(minor) + "#>";
    }
    static std::string Subjects(const std::vector<SmtpSinkFixture::Message>& messages) {
        std::string out;
        for (const auto& m : messages) {
            const auto at = m.data.find("\r\nSubject: ");
            const auto end = m.data.find("\r\n", at + 2);
            out += (out.empty() ? "" : ",") + m.data.substr(at + 11, end - at - 11);
        }
        return out;
    }
    static long Count(const std::string& fromWhere) {
        return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + fromWhere));
    }
    // A visit of a web request on the root site, from the address.
    static ScopedVisit WebVisit(const std::string& address = "192.0.2.7") {
        SiteDatabaseFixture::UseTestInstallation();
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", "forms.example");
        context->Request().SetServerVariable("URL", "/sites/" + N(site) + "/default.wq");
        context->Request().SetServerVariable("REMOTE_ADDR", address);
        auto visit = std::make_shared<Visit>();
        visit->OnStartPage(context);
        visit->Configure2(site);
        return ScopedVisit(visit);
    }
    static std::filesystem::path ScheduleFolder(Visit& visit) {
        return std::filesystem::path(visit.WQPath()) / "BackgroundService" / "schedule";
    }
};

} // namespace wq::test
