#pragma once
// The small search box of a page (component 3200): the widget feature's published text (sub-feature 0) made into a
// form that posts "action" "search", a "SearchInstance<id>" per whole number of the setting "TargetInstanceIds" and
// "14" 1 to the search page of the setting "TargetFeatureId". Its tags of major 28: 28.0 the "searchstring" text box
// (the tag's options its first value, cleared on focus), 28.1 the submit button (the options its caption); another
// minor repeats the replacement of the tag before it ("" for the first). The rest of the text is rendered by the
// page. The box sits in the feature's "basefont<style sheet id> SatSearchContainer<style sheet id>" div, its style
// sheet registered on the page.
//
// Made per tag by the standard formatter: Configure, GetHtml, ShutDown.

#include "page/text/Formatters.h"

#include <memory>
#include <string>

namespace wq {
class Feature;
}

namespace wq::page {

class WqClass;

class SatelliteSearchWidget : public IPageWidget {
public:
    void Configure(WqClass& page, std::shared_ptr<Feature> feature) override;
    std::string GetHtml() override;
    void ShutDown() override;

private:
    WqClass* page_ = nullptr; // not owned
    std::shared_ptr<Feature> feature_;
};

} // namespace wq::page
