// The tree built in the browser: the node XML as a script string of the page and the call that builds the client
// tree from it on load (TreeV3.js), made as the client object wqTree3 appears and released with the page's
// clean-ups.

#include "page/PageCommon.h"
#include "page/components/wQTree3.h"
#include "page/wqclass/WqClass.h"

namespace wq::page {

namespace {

const char* Flag(bool value) {
    return value ? "true" : "false";
}

} // namespace

std::string wQTree3::GetScriptTreeHtml(const platform::XmlDocumentPtr& dom) {
    WqClass& page = Page();
    const std::string n = Common::JsQuoteEscape(treeNumber_);
    std::string options;
    if (!remoteOpenHandler_.empty()) {
        options += ", RemoteOpenHandler: " + remoteOpenHandler_;
    }
    if (!defaultLinkClass_.empty()) {
        options += ", DefaultLinkClass: '" + Common::JsQuoteEscape(defaultLinkClass_) + "'";
    }
    options += std::string(", SuppressContext: ") + Flag(suppressContext_) + ", SpriteIcons: " + Flag(spriteIcons_) +
               ", SpriteImage: '" + Common::JsQuoteEscape(spriteImage_) + "' " + ", HideRoot: " + Flag(hideRoot_);
    options = ", {" + options.substr(2) + "}";

    std::string call = "window['g_sTree" + n + "Xml'] = \"";
    if (!scriptNodeXml_.empty()) {
        call += scriptNodeXml_;
    } else {
        call += Common::JsEscape(dom ? dom->xml() : std::string());
    }
    call += "\";";
    page.AddOnloadCall(call, "", "");
    page.AddOnloadCall("wqCreateTreeFromDomStr('g_sTree" + n + "Xml', '" + n + "', '" +
                           Common::JsQuoteEscape(imageFolder_) + "', null, 'TreeDiv" + n + "', '" +
                           Common::JsQuoteEscape(style_) + "'" + options + ");",
                       "wqTree3", "gTreeObj" + n);
    page.AddFileLink1("../v/js/wqBwHlpr.js");
    page.AddFileLink1("../v/js/TreeV3.js");
    return {};
}

} // namespace wq::page
