// form_mail_fixture SITE_ID
//
// Makes, on the site SITE_ID of the installation of WQ_ROOT, through the managers a site's own pages go through: the
// form page "Contact" with the fields Name (text), Email (email) and Message (memo), its own edit form (an input of
// each field and the field's embed tag, a submit button) and "Submit Records" for visitors; and the form's event of
// record changes, whose one action sends an HTML e-mail from "forms@example.org" to "office@example.org" and to the
// record's Email, its subject the record's Name, its message Name and Message. Prints "FORM <path>" and
// "FIELDS <name id> <email id> <message id>", a line each. Exit status 0 made, 1 not made (the reason on standard
// error).

#include "core/email/Email.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEventPart.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "core/styles/Permissions.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/Page.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/FormFieldRows.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

void Require(wq::Visit& visit, bool made, const std::string& what) {
    if (!made || visit.IsShutDown()) {
        throw std::runtime_error(what + " was not made (see the installation's errors folder)");
    }
}

std::string Column(wq::Visit& visit, const std::string& sql, const std::string& column) {
    auto rs = visit.SiteDB()->RunQuery(sql);
    return rs && !rs->Eof() ? wq::platform::CStr(rs->Fields()[column].Value()) : std::string();
}

std::string Tag(long fieldId) {
    return "<#E-Embed.13." + std::to_string(fieldId) + "#>";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::atol(argv[1]) < 1) {
        std::cerr << "usage: form_mail_fixture SITE_ID\n";
        return 1;
    }
    const long siteId = std::atol(argv[1]);
    try {
        wq::page::RegisterClasses();
        auto visit = std::make_shared<wq::Visit>();
        visit->Configure2(siteId);
        Require(*visit, true, "a visit of the site");
        auto features = visit->Features();
        const long form = features->InsertFeature2(wq::FormComponent, "Contact", 0, 0, false);
        Require(*visit, form > 0, "the form page");
        wq::test::FormFieldRows rows(*visit);
        const long name = rows.Add(form, "text", "Name");
        const long email = rows.Add(form, "email", "Email");
        const long message = rows.Add(form, "memo", "Message");
        Require(*visit, name > 0 && email > 0 && message > 0, "the fields");
        auto feature = features->GetFeature(form);
        feature->SetSetting("ShowDefaultEditRecordForm", "boolean", wq::platform::Variant(false));
        feature->UpdateSettings();
        const auto input = [](const char* label, long id, bool area) {
            const std::string field = "Field_" + std::to_string(id);
            return std::string("<p><label>") + label + " " +
                   (area ? "<textarea name=\"" + field + "\"></textarea>" : "<input name=\"" + field + "\">") +
                   "</label><#Embed.23." + std::to_string(id) + "#></p>";
        };
        auto text = features->Texts()->GetOrCreateTextByFeatureId(form, 1, "", "");
        Require(*visit,
                text->UpdateCurrentText2(input("Name", name, false) + input("Email", email, false) +
                                             input("Message", message, true) +
                                             "<p><input type=\"submit\" value=\"Send\"></p>",
                                         0) == "Updated",
                "the form's edit form");

        const long visitor = wq::platform::CLng(
            Column(*visit, "SELECT groupid FROM group_table WHERE groupname = 'visitor';", "groupid"));
        auto webmaster = visit->Users()->GetUser(siteId, visit->Users()->GetUserIdByName(siteId, "webmaster"));
        visit->Permissions()->UpdatePermissionsByXmlString(
            form, wq::FormComponent, visitor,
            "<permissions><permission name=\"Submit Records\" deny=\"false\"/></permissions>", webmaster.get());
        Require(*visit, visitor > 0, "the visitors' right to submit");

        auto event = visit->Events()->CreateEvent(*feature, wq::FormRecordChangeEventType, "Contact mail");
        Require(*visit, event && event->EventId() > 0, "the form's event");
        auto mail = visit->Events()->CreateEmail(form);
        mail->Name("Contact mail");
        mail->FromList("forms@example.org");
        mail->ToList("office@example.org," + Tag(email));
        mail->Subject(Tag(name));
        mail->Message("<html><body><p class=\"from\">" + Tag(name) + "</p><div class=\"message\">" + Tag(message) +
                      "</div></body></html>");
        mail->IsHtml(true);
        mail->Update();
        auto action = visit->Events()->CreateEventPart(event->EventId(), 0, wq::ActionEventPartType,
                                                       wq::FormRecordChangeEmailActionType, "Mail the office");
        action->Sequence(1);
        action->IntegerValue(mail->emailId());
        Require(*visit, action->Update(), "the e-mail action");

        const std::string file =
            Column(*visit, "SELECT componentfile FROM feature WHERE featureid = " + std::to_string(form) + ";",
                   "componentfile");
        std::cout << "FORM /" << form << "/" << file << "\nFIELDS " << name << " " << email << " " << message << "\n";
        visit->ShutDown("");
    } catch (const std::exception& e) {
        std::cerr << "form_mail_fixture: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
