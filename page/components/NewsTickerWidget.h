#pragma once
// The news ticker embedded in a text (component 1500): for a visitor who holds "View When Embedded" on the ticker
// and a ticker whose settings "TickerWidth" and "TickerHeight" are both above 0, an inline frame of that size on the
// letter-ticker page "../v/wq/LetterTicker.wq?0=<site>&1=<ticker>&500=<current page>" (the page then needs a
// transitional doctype); "" otherwise.

#include "page/text/Formatters.h"

#include <memory>
#include <string>

namespace wq {
class Feature;
}

namespace wq::page {

class NewsTickerWidget : public IPageWidget {
public:
    void Configure(WqClass& page, std::shared_ptr<Feature> feature) override;
    std::string GetHtml() override;
    void ShutDown() override;

private:
    WqClass* page_ = nullptr; // not owned
    std::shared_ptr<Feature> feature_;
};

} // namespace wq::page
