#pragma once
// The pages of the log-in box (3000) and the cookie-clear box (5400) opened themselves: both boxes of the feature
// one above the other as previews under their pane titles, whoever looks, with the edit links of the abstract and
// of the two texts, then the branding block.

#include "page/components/IComponentPage.h"

namespace wq::page {

class LoggedInOutComponentPage : public IComponentPage {
public:
    std::string Main(WqClass& page) override;
};

class CookieClearComponentPage : public IComponentPage {
public:
    std::string Main(WqClass& page) override;
};

} // namespace wq::page
