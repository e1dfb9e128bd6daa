#pragma once
// The central page object of one rendering: every formatter, widget and component page reads the request through
// it (the consumer decides where the values come from) and writes only through it.
//
// Begin binds it to its consumer (the opening steps of the page's main routine): afterwards the request members
// answer. ShutDown releases everything it holds. The rendering itself, the text formatter, the layout, the edit
// utilities and the highlighter come with page rendering and raise the not-built error until then.

#include "page/PageTypes.h"
#include "page/wqclass/CallStack.h"
#include "platform/asp/RequestCollection.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Dictionary.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Visit;
}

namespace wq::page {

class IWqPageConsumer;
class IWqScriptingContext;

class WqClass {
public:
    WqClass() = default;
    WqClass(const WqClass&) = delete;
    WqClass& operator=(const WqClass&) = delete;
    ~WqClass();

    // Keeps the consumer, its Visit and the page helper, and makes the scripting context: over the consumer's
    // context when it has one, else the one without a web server.
    void Begin(std::shared_ptr<IWqPageConsumer> consumer, std::shared_ptr<platform::Object> pageHelper,
               WqPageConsumerType consumerType);

    // ---- the request, as the consumer gives it
    std::string Url() const;
    std::string FullUrl() const;
    std::string DirectUrl() const;
    std::string DirectUrlQueryString() const;
    std::string FullQueryString() const;
    std::string wqRequest(std::string_view key) const;
    bool RequestFormOk() const;
    bool WriteOutputOk() const;
    // The posted form when the consumer allows it, else an empty collection.
    const platform::asp::RequestCollection& RequestForm() const;
    // The response when the consumer allows output and no raw answer was sent, else nullptr.
    platform::asp::Response* Response() const;
    bool IsWebRequest() const;
    // Every "name=value" of the full query string with a non-empty value, decoded; a repeated name joins its
    // values with ",".
    std::shared_ptr<platform::Dictionary> GetQueryStringDict() const;
    // The id lists of the names "user.userid" and "form_<n>.userid" (any case), joined with ",".
    std::string GetQueryStringUserIds() const;
    // The web visitor's referral cookie "<site id>-7" as a whole number (0 otherwise).
    long GetReferalId() const;

    std::shared_ptr<wq::Visit> Visit() const { return visit_; }
    IWqScriptingContext* ScriptingContext() const { return scriptingContext_.get(); }
    WqPageConsumerType ConsumerType() const noexcept { return consumerType_; }

    // ---- page state
    long DtdType() const noexcept { return dtdType_; }
    void SetDtdType(long dtdType) noexcept { dtdType_ = dtdType; }
    // A page with an inline frame needs a transitional doctype: 1 becomes 2, 3 becomes 4.
    void SetIFrameAdded();
    const std::string& Heading() const noexcept { return heading_; }
    void SetHeading(std::string heading) { heading_ = std::move(heading); }
    bool NoScript() const noexcept { return noScript_; }
    bool Debug() const noexcept { return debug_; }
    void SetDebug(bool debug) noexcept { debug_ = debug; }
    bool RawOutputSent() const noexcept { return rawOutputSent_; }
    const std::string& TransferUrl() const noexcept { return transferUrl_; }
    const std::string& Charset() const noexcept { return charset_; }

    CallStack& EmbedStack() noexcept { return embedStack_; }
    CallStack& TextStack() noexcept { return textStack_; }
    static std::string GetEmbedStackKey(std::string_view a, std::string_view b, std::string_view c);
    static std::string GetTextStackKey(std::string_view n);

    // In debug mode, a message shown at the end of the body (HTML-encoded).
    void Assert(std::string_view message);
    const std::string& AssertHtml() const noexcept { return assertHtml_; }

    // A cookie of the web request (path "/", HttpOnly, SameSite=Lax, Secure over TLS), while no raw answer was sent.
    void SetResponseCookie(std::string_view name, std::string_view value);
    // The text as a download in place of the page, when output is allowed and nothing raw was sent yet.
    void WriteTextDownload(std::string_view contentType, std::string_view fileName, std::string_view text);

    // ---- not built yet
    std::string WQMain();
    void TextFormatterObject();
    void Layout();
    void EditUtilities();
    void GetHighlighter();

    void ShutDown();

private:
    platform::asp::ScriptingContext* AspContext() const;

    std::shared_ptr<IWqPageConsumer> consumer_;
    std::shared_ptr<platform::Object> pageHelper_;
    std::shared_ptr<wq::Visit> visit_;
    std::shared_ptr<IWqScriptingContext> scriptingContext_;
    WqPageConsumerType consumerType_ = WqPageConsumerWebPage;
    platform::asp::RequestCollection emptyForm_;
    CallStack embedStack_;
    CallStack textStack_;
    std::string heading_;
    std::string assertHtml_;
    std::string transferUrl_;
    std::string charset_;
    long dtdType_ = 0;
    bool noScript_ = false;
    bool debug_ = false;
    bool rawOutputSent_ = false;
};

} // namespace wq::page
