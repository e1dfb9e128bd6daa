#include "page/wqclass/WqClass.h"

#include "core/common/NotBuilt.h"
#include "core/common/Patterns.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "page/PageCommon.h"
#include "page/PageCookies.h"
#include "page/consumer/BackgroundScriptingContext.h"
#include "page/consumer/IWqPageConsumer.h"
#include "page/consumer/WebScriptingContext.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/MatchCollection.h"

namespace wq::page {

namespace {
constexpr std::string_view kClass = "WqClass";
}

WqClass::~WqClass() {
    ShutDown();
}

void WqClass::Begin(std::shared_ptr<IWqPageConsumer> consumer, std::shared_ptr<platform::Object> pageHelper,
                    WqPageConsumerType consumerType) {
    consumer_ = std::move(consumer);
    pageHelper_ = std::move(pageHelper);
    consumerType_ = consumerType;
    visit_ = consumer_ ? consumer_->Visit() : nullptr;
    if (auto context = consumer_ ? consumer_->ScriptingContext() : nullptr) {
        auto web = std::make_shared<WebScriptingContext>();
        web->Configure(std::move(context));
        scriptingContext_ = std::move(web);
    } else {
        scriptingContext_ = std::make_shared<BackgroundScriptingContext>();
    }
}

std::string WqClass::Url() const {
    return consumer_ ? consumer_->Url() : std::string();
}
std::string WqClass::FullUrl() const {
    return consumer_ ? consumer_->FullUrl() : std::string();
}
std::string WqClass::DirectUrl() const {
    return consumer_ ? consumer_->DirectUrl() : std::string();
}
std::string WqClass::DirectUrlQueryString() const {
    return consumer_ ? consumer_->DirectUrlQueryString() : std::string();
}
std::string WqClass::FullQueryString() const {
    return consumer_ ? consumer_->FullQueryString() : std::string();
}
std::string WqClass::wqRequest(std::string_view key) const {
    return consumer_ ? consumer_->wqRequest(key) : std::string();
}
bool WqClass::RequestFormOk() const {
    return consumer_ && consumer_->RequestFormOk();
}
bool WqClass::WriteOutputOk() const {
    return consumer_ && consumer_->WriteOutputOk();
}

const platform::asp::RequestCollection& WqClass::RequestForm() const {
    return RequestFormOk() && scriptingContext_ ? scriptingContext_->RequestForm() : emptyForm_;
}

platform::asp::ScriptingContext* WqClass::AspContext() const {
    if (!consumer_) {
        return nullptr;
    }
    return consumer_->ScriptingContext().get();
}

platform::asp::Response* WqClass::Response() const {
    auto* context = AspContext();
    return WriteOutputOk() && !rawOutputSent_ && context ? &context->Response() : nullptr;
}

bool WqClass::IsWebRequest() const {
    return visit_ && visit_->IsWebRequest();
}

std::shared_ptr<platform::Dictionary> WqClass::GetQueryStringDict() const {
    auto dict = std::make_shared<platform::Dictionary>();
    const auto matches = patterns::MakeRegExp("(?:^|&)([^=]+)=([^&]+)", true).Execute(FullQueryString());
    for (long i = 0; i < matches.Count(); ++i) {
        const auto& match = matches.Item(i);
        const platform::Variant name(platform::CStr(match.SubMatches(0)));
        const std::string value = Common::UrlDecode(platform::CStr(match.SubMatches(1)));
        if (dict->Exists(name)) {
            dict->Item(name) = platform::Variant(platform::CStr(dict->Item(name)) + "," + value);
        } else {
            dict->Add(name, platform::Variant(value));
        }
    }
    return dict;
}

std::string WqClass::GetQueryStringUserIds() const {
    const auto dict = GetQueryStringDict();
    platform::RegExp userName = patterns::MakeRegExp("^(user|form_\\d+).userid$", false, true);
    std::string ids;
    for (const platform::Variant& key : dict->Keys()) {
        if (!userName.Test(platform::CStr(key))) {
            continue;
        }
        const std::string list = Common::ValidIdList(platform::CStr(dict->Item(key)));
        if (!list.empty()) {
            ids += (ids.empty() ? "" : ",") + list;
        }
    }
    return ids;
}

long WqClass::GetReferalId() const {
    auto* context = AspContext();
    if (consumerType_ != WqPageConsumerWebPage || !context || !visit_) {
        return 0;
    }
    const auto site = visit_->Site();
    if (!site) {
        return 0;
    }
    return Common::ToLong(context->Request().Cookies().Item(std::to_string(site->SiteId()) + "-7"), 0);
}

void WqClass::SetIFrameAdded() {
    if (dtdType_ == 1 || dtdType_ == 3) {
        ++dtdType_;
    }
}

std::string WqClass::GetEmbedStackKey(std::string_view a, std::string_view b, std::string_view c) {
    return "Q" + std::string(a) + "I" + std::string(b) + "V" + std::string(c);
}

std::string WqClass::GetTextStackKey(std::string_view n) {
    return "T" + std::string(n);
}

void WqClass::Assert(std::string_view message) {
    if (!debug_) {
        return;
    }
    assertHtml_ += "<div style=\"font-family: courier; color: blue; background-color: lightblue; border-bottom: "
                   "blue 3px double;\">" +
                   platform::asp::HTMLEncode(message) + "</div>";
}

void WqClass::SetResponseCookie(std::string_view name, std::string_view value) {
    auto* context = AspContext();
    if (!IsWebRequest() || rawOutputSent_ || !context) {
        return;
    }
    SendCookie(*context, name, value);
}

void WqClass::WriteTextDownload(std::string_view contentType, std::string_view fileName, std::string_view text) {
    auto* response = Response();
    if (!response) {
        return;
    }
    std::string name;
    for (const char c : fileName) {
        // the name stands between quotes of a header value: nothing may end it or start a new line
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 32 && c != 127) {
            name += c;
        }
    }
    response->Clear();
    response->SetContentType(contentType);
    response->AddHeader("content-disposition", "attachment; filename=\"" + name + "\"");
    response->Write(text);
    rawOutputSent_ = true;
}

std::string WqClass::WQMain() {
    RaiseNotBuilt(kClass, "WQMain");
}
void WqClass::TextFormatterObject() {
    RaiseNotBuilt(kClass, "TextFormatterObject");
}
void WqClass::Layout() {
    RaiseNotBuilt(kClass, "Layout");
}
void WqClass::EditUtilities() {
    RaiseNotBuilt(kClass, "EditUtilities");
}
void WqClass::GetHighlighter() {
    RaiseNotBuilt(kClass, "GetHighlighter");
}

void WqClass::ShutDown() {
    visit_.reset();
    consumer_.reset();
    pageHelper_.reset();
    scriptingContext_.reset();
    embedStack_.Clear();
    textStack_.Clear();
}

} // namespace wq::page
