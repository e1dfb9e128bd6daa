#include "tests/browser/FormStandIn.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqForms.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "page/runner/PageHelper.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Strings.h"

#include <regex>

namespace wq::test {

std::string FormStandInPage(page::WqClass& page) {
    auto visit = page.Visit();
    auto feature = visit ? visit->CurrentFeature() : nullptr;
    if (!feature) {
        return {};
    }
    const long featureId = feature->FeatureId();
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
        auto record = visit->Features()->Forms()->GetForm(featureId)->CreateRecord3(
            std::max(user->UserId(), 0L), referer, address, referer, 0, page.ServerVariable("LOCAL_ADDR"));
        record->UpdateWithRequestForm(true, 0, 0, featureId, "", referer, address, referer,
                                      page.ServerVariable("LOCAL_ADDR"));
        record->ApplyTempFileFolderChanges();
        record->ReportUpdateChanges(featureId);
        if (visit->IsShutDown()) {
            return {};
        }
        if (auto* response = page.Response()) {
            response->SetStatus("303 See Other");
            response->AddHeader("Location", page.ServerVariable("URL"));
        }
        return "<p class=\"form-saved\">Thank you.</p>";
    }
    auto text = visit->Features()->Texts()->GetTextByFeatureId(featureId, 1);
    std::string html = text && text->textId() > 0 ? text->PublishedText() : std::string();
    // The embed tags admit their fields to the save; the page shows nothing for them.
    static const std::regex embeds("<#E?-?Embed\\.23\\.[0-9]+[^#]*#>");
    html = std::regex_replace(html, embeds, "");
    return "<form method=\"post\" class=\"form-standin\">" + html + "</form>";
}

void RegisterFormStandIn() {
    page::PageHelper::RegisterMainBody(FormComponent, FormStandInPage);
}

} // namespace wq::test
