/*
 * Renders a form's page on GET and stores a posted record, as one page body driven by the request
 * method. A post passes a permission check, then creates and fills the record inside one
 * transaction, and touches files and events only once the commit has succeeded. The visit can be
 * shut down by a failing call along the way, so its state is tested between steps and an empty
 * body ends the request.
 */
#include "tests/browser/FormStandIn.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "page/runner/PageHelper.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Strings.h"

#include <memory>

namespace wq::test {

std::string FormStandInPage(page::WqClass& page) {
    auto visit = page.Visit();
    auto feature = visit ? visit->CurrentFeature() : nullptr;
    if (!feature) {
        return {};
    }
    const long featureId = feature->FeatureId();
    // Any method other than POST falls through to showing the form.
    if (platform::LCase(page.ServerVariable("REQUEST_METHOD")) == "post") {
        auto user = visit->CurrentUser();
        if (!user || !user->HasPermission(featureId, "Submit Records")) {
            if (auto* response = page.Response()) {
                response->SetStatus("403 Forbidden");
            }
            return "<p class=\"form-error\">You may not submit records here.</p>";
        }
        const std::string address = page.ServerVariable("REMOTE_ADDR");
        const std::string referer = page.ServerVariable("HTTP_REFERER");
        const std::string server = page.ServerVariable("LOCAL_ADDR");
        // Declared outside the transaction's block because the steps after the commit still need
        // it.
        std::shared_ptr<wqFormRecord> record;
        {
            // The record is written with its values or not at all.
            DbTransaction transaction(visit->SiteDB(), visit.get());
            auto form = visit->Features()->Forms()->GetForm(featureId);
            record = form && !visit->IsShutDown() ? form->CreateRecord3(std::max(user->UserId(), 0L), referer,
                                                                         address, referer, 0, server)
                                                  : nullptr;
            // A failed statement ends the visit and leaves no record to fill.
            if (!record || visit->IsShutDown()) {
                // Leaving here skips Commit, so nothing of the record is kept.
                return {};
            }
            record->UpdateWithRequestForm(true, 0, 0, featureId, "", referer, address, referer, server);
            if (visit->IsShutDown() || !transaction.Commit()) {
                return {};
            }
        }
        // Runs only after a successful commit, since a rolled back transaction could not undo
        // changes to files.
        record->ApplyTempFileFolderChanges();
        // Its events after the commit: the wake-up the background pass is woken for is there when it looks.
        record->ReportUpdateChanges(featureId);
        // The record is already committed here; a shut down visit only loses the redirect.
        if (visit->IsShutDown()) {
            return {};
        }
        if (auto* response = page.Response()) {
            // 303 makes the browser fetch the page with GET, so a reload does not post the record
            // again.
            response->SetStatus("303 See Other");
            response->AddHeader("Location", page.ServerVariable("URL"));
        }
        return "<p class=\"form-saved\">Thank you.</p>";
    }
    auto text = visit->Features()->Texts()->GetTextByFeatureId(featureId, 1);
    std::string html = text && text->textId() > 0 ? text->PublishedText() : std::string();
    // The embed tags admit their fields to the save; the page shows nothing for them.
    for (std::size_t at = html.find("<#Embed.23."); at != std::string::npos; at = html.find("<#Embed.23.", at)) {
        // For "a<#Embed.23.5#>b", at is 1 and end is 13, so 14 characters go and "ab" remains. The
        // search resumes at the same position because the following text has moved there. A tag
        // without "#>" takes the rest of the text with it.
        const std::size_t end = html.find("#>", at);
        html.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
    }
    return "<form method=\"post\" class=\"form-standin\">" + html + "</form>";
}

void RegisterFormStandIn() {
    page::PageHelper::RegisterMainBody(FormComponent, FormStandInPage);
}

} // namespace wq::test
