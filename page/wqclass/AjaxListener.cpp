/*
 * Builds the script expression that creates a client-side listener, in two stages. Configure fixes
 * the leading arguments once, and whatever is rendered inside the block afterwards adds its nested
 * listeners, onload and clean-up scripts. GetAjaxListenerJs then joins head, children and scripts,
 * and can be called again after more has been added. The arguments are positional, so their order
 * here has to match the client's constructor.
 */
#include "page/wqclass/AjaxListener.h"

#include "core/templates/FormTemplateInstance.h"
#include "page/PageCommon.h"
#include "page/wqclass/WqClass.h"

namespace wq::page {

namespace {
std::string Quoted(std::string_view text) {
    return "\"" + Common::JsEscape(text) + "\"";
}
std::string Boolean(bool value) {
    return value ? "true" : "false";
}
} // namespace

std::string ListenerHashText(std::string_view listenerId, long instanceId) {
    return std::string(listenerId) + ":" + std::to_string(instanceId);
}

void OpenAjaxListenerParam::Configure(std::string channels, std::string paramString) {
    AjaxChannels = std::move(channels);
    ParamString = std::move(paramString);
}

// Copies every member, so nothing from an earlier Configure remains.
void OpenAjaxListenerParam::ConfigureFromInstance(FormTemplateInstance& instance, std::string paramString) {
    ShowInitialRecords = instance.ShowInitialRecords();
    InitialRecType = instance.InitialRecType();
    InitialAjaxCallType = instance.InitialAjaxCallType();
    InitialAjaxCallElementId = instance.InitialAjaxCallElementId();
    InstanceId = instance.InstanceId();
    AjaxChannels = instance.AjaxChannels();
    AjaxHoverBlockMs = instance.AjaxHoverBlockMs();
    AjaxHideOnMouseout = instance.AjaxHideOnMouseout();
    EnableAjax = instance.EnableAjax();
    ParamString = std::move(paramString);
}

void AjaxListener::Configure(WqClass& page, const std::string& id, const OpenAjaxListenerParam& param) {
    // The client fetches the first records itself only when both settings say so. Otherwise the
    // hash and the element id are passed as empty strings, which keeps the later arguments in
    // place.
    const bool initial = param.InitialRecType == 1 && param.ShowInitialRecords;
    std::string paramHash;
    std::string elementId;
    if (initial) {
        paramHash = page.Templates().GetAjaxParamHash(param.ParamString);
        // The element id is passed on only for call type 1; for other types a configured id is
        // ignored.
        if (param.InitialAjaxCallType == 1) {
            elementId = param.InitialAjaxCallElementId;
        }
    }
    // The hash covers the instance too, so that a listener's hash cannot have another instance rendered again.
    const std::string listenerHash = page.Templates().GetAjaxListenerHash(ListenerHashText(id, param.InstanceId));
    head_ = "new wqAjaxListener(" + Quoted(id) + ", " + Quoted(listenerHash) + ", " + std::to_string(param.InstanceId) +
            ", " + Quoted(param.AjaxChannels) + ", " + Quoted(param.ParamString) + ", " +
            std::to_string(param.AjaxHoverBlockMs) + ", " + (param.AjaxHideOnMouseout ? "1" : "0") + ", " +
            Boolean(initial) + ", " + Quoted(paramHash) + ", " + Quoted(elementId) + "," + Boolean(param.EnableAjax) +
            ", [";
}

std::string AjaxListener::GetAjaxListenerJs() const {
    // children_ holds ",A,B" after two additions; dropping the first character gives the array
    // [A,B]. Nested listeners go in as script, unescaped, whereas the two script texts are escaped
    // because they stand inside quotes.
    return head_ + (children_.empty() ? children_ : children_.substr(1)) + "], \"" + EscapeAjaxText(onload_) +
           "\", \"" + EscapeAjaxText(cleanUps_) + "\")";
}

void AjaxListener::AddAjaxListenerJs(std::string_view js) {
    // An empty text is skipped, as it would leave a bare comma and so a hole in the array.
    if (!js.empty()) {
        children_ += ",";
        children_ += js;
    }
}

} // namespace wq::page
