// The query files of views: RSS documents and vCard files, asked for by path or by the page.
#include "core/common/Patterns.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/styles/Permissions.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "core/users/UserGroups.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/Formatters.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/regexp/RegExp.h"
#include "platform/scripting/Paths.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "TextFormatter";

// Whether every visitor may see the page being answered: the site's log-on page, or one whose "View Page" the groups
// of a visitor nobody knows hold (no user, no domain or address rule: group 0 and "visitor"). Only such a page's feed
// may lie in the site's web folder, which the host serves without asking.
bool EveryVisitorMaySee(Visit& visit) {
    const auto site = visit.Site();
    const auto feature = visit.CurrentFeature();
    const long featureId = visit.FeatureId();
    if (!site || !feature || featureId < 1 || feature->FeatureId() != featureId) {
        return false;
    }
    if (site->LogonFeatureId() > 0 && featureId == site->LogonFeatureId()) {
        return true;
    }
    const auto groups = visit.UserGroups();
    const auto permissions = visit.Permissions();
    if (!groups || !permissions) {
        return false;
    }
    std::string anyone = "0";
    if (const std::string visitor = groups->GetVisitorGroupIdList("", "", "0"); !visitor.empty()) {
        anyone += "," + visitor;
    }
    const long componentId = feature->ComponentId();
    platform::Dictionary granted;
    permissions->FillPermissionDict(granted, anyone, featureId, componentId);
    const platform::Variant* viewPage =
        granted.Lookup(std::to_string(featureId) + "-" + std::to_string(componentId) + "-View Page");
    return !visit.IsShutDown() && viewPage && !viewPage->IsNull() && platform::CBool(*viewPage);
}

} // namespace

bool TextFormatter::HandleQueryFileRequest(std::string_view path) {
    WqClass& page = Page();
    const auto features = page.Visit()->Features();
    long queryId = 0;
    long viewId = 0;
    long instanceId = 0;
    std::string pageUrl;
    std::string parameterString;
    if (!features->FormTemplateViews()->CheckQueryFilePath(path, queryId, viewId, instanceId, pageUrl,
                                                           parameterString)) {
        return false;
    }
    // the instance is placed on the page answering (whose rights were checked), else this is not its query file
    const auto instance = features->FormTemplateInstances()->GetInstance(instanceId);
    if (!instance || Common::ToLong(instance->View(), 0) != viewId ||
        instance->FeatureId() != page.Visit()->FeatureId()) {
        return false;
    }
    const auto view = features->FormTemplateViews()->GetView(viewId);
    if (!view || view->FormTemplateFeatureId() != queryId) {
        return false;
    }
    switch (view->FormTemplateViewType()) {
    case FormTemplateRssView:
        StreamRssQueryFile(path, queryId, viewId, instanceId, pageUrl, parameterString);
        break;
    case FormTemplateVCardView:
        ResponseStreamVCardFile(viewId, instanceId, parameterString);
        break;
    default:
        break; // a query file of another kind of view: answered, with nothing written
    }
    return true;
}

void TextFormatter::StreamRssQueryFile(std::string_view path, long queryId, long viewId, long instanceId,
                                       std::string_view pageUrl, std::string_view parameterString) {
    WqClass& page = Page();
    // The file lies where the request path points inside the site's folder, and nowhere else.
    const std::string siteFolder = page.Visit()->SitePath();
    std::string relative(path);
    relative.erase(0, relative.find_first_not_of('/'));
    const std::string filePath = siteFolder + "/" + relative;
    if (relative.empty() || !platform::Paths::IsInside(siteFolder, filePath)) {
        throw Error(75, std::string(kClass), "Path/File access error: " + std::string(path));
    }
    static const platform::RegExp kBase = patterns::MakeRegExp(R"(^([^:]*://[^/]*/(?:sites/\d+/)?).*$)");
    const std::string feedUrl = kBase.Replace(page.FullUrl(), "$1") + relative;

    auto builder = Formatters().NewRssViewFileBuilder();
    builder->Configure(page, pageUrl);
    const ShutDownGuard<RssViewFileBuilder> guard(*builder);
    builder->OutputMode(RssViewFileBuilder::OutputModeFile);
    builder->FirstPageOnly(false);
    builder->FilePath(filePath);
    builder->SharedFile(EveryVisitorMaySee(*page.Visit()));
    builder->Build(queryId, viewId, instanceId, feedUrl, parameterString);
}

void TextFormatter::ResponseStreamRssFile(long viewId, std::string_view generatingUrl,
                                          std::string_view generatingParameterString, std::string_view rssUrl) {
    WqClass& page = Page();
    auto builder = Formatters().NewRssViewFileBuilder();
    builder->Configure(page, generatingUrl);
    const ShutDownGuard<RssViewFileBuilder> guard(*builder);
    builder->OutputMode(RssViewFileBuilder::OutputModeResponse);
    builder->FirstPageOnly(true);
    builder->Build(0, viewId, 0, rssUrl, generatingParameterString);
}

void TextFormatter::ResponseStreamVCardFile(long viewFeatureId, long instanceId, std::string_view parameterString) {
    WqClass& page = Page();
    auto builder = Formatters().NewVCardViewFileBuilder();
    builder->Configure(page, viewFeatureId, instanceId);
    const ShutDownGuard<VCardViewFileBuilder> guard(*builder);
    builder->SendVCardFile(parameterString);
}

std::string TextFormatter::GetVCardFileStr(long viewFeatureId) {
    WqClass& page = Page();
    auto builder = Formatters().NewVCardViewFileBuilder();
    builder->Configure(page, viewFeatureId, 0);
    const ShutDownGuard<VCardViewFileBuilder> guard(*builder);
    const std::string text = builder->GetVCardText("");
    return "<pre>" + page.ScriptingContext()->HTMLEncode(text) + "</pre>";
}

} // namespace wq::page
