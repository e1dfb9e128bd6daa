#pragma once
// The pages of the log-in box (3000), the cookie-clear box (5400) and the panel (6000) opened themselves. A box's
// page shows both of its boxes one above the other as previews under their pane titles, whoever looks, with the edit
// links of the abstract and of the two texts, then the branding block.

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

// The panel's page (6000): edit links of its three texts and a preview of the panel with example paragraphs under a
// "Preview" tab (pairing "previewpairingid", open).
class ComponentPage_Panel : public IComponentPage {
public:
    std::string Main(WqClass& page) override;
};

} // namespace wq::page
