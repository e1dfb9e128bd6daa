#pragma once
// The content block that turns everything rendered inside it into one client-side Ajax listener object: its
// nested listeners become the children array, its onload and clean-up scripts two quoted texts.

#include "page/wqclass/ContentBlock.h"

#include <memory>
#include <string>

namespace wq {
class FormTemplateInstance;
}

namespace wq::page {

class WqClass;

// How a listener starts and what it listens to.
struct OpenAjaxListenerParam {
    bool ShowInitialRecords = true;
    long InitialRecType = 0;      // 0 rendered with the page, 1 fetched by the client
    long InitialAjaxCallType = 0; // 0 always, 1 only when the element exists
    std::string InitialAjaxCallElementId;
    long InstanceId = 0;
    std::string AjaxChannels;
    long AjaxHoverBlockMs = 0;
    bool AjaxHideOnMouseout = false;
    bool EnableAjax = true;
    std::string ParamString;

    void Configure(std::string channels, std::string paramString);
    // The settings of the placed query instance.
    void ConfigureFromInstance(FormTemplateInstance& instance, std::string paramString);
};

// The text a listener's hash is made over and checked against: the listener id, ":" and the instance id in decimal.
std::string ListenerHashText(std::string_view listenerId, long instanceId);

class AjaxListener : public IContentBlock {
public:
    // Builds the head of the listener script: "new wqAjaxListener(" and its arguments up to the children array.
    // Text arguments are escaped for a double-quoted script string; the listener hash is over ListenerHashText.
    void Configure(WqClass& page, const std::string& id, const OpenAjaxListenerParam& param);

    std::string GetAjaxListenerJs() const override;
    void AddAjaxListenerJs(std::string_view js) override;
    void AddOnload(std::string_view js) override { onload_ += js; }
    void AddCleanUps(std::string_view js) override { cleanUps_ += js; }

private:
    std::string head_;
    std::string children_; // each preceded by a comma
    std::string onload_;
    std::string cleanUps_;
};

} // namespace wq::page
