#pragma once
// The page of an OAuth consumer feature (component 5700): the edit style sheets and the consumer editor's scripts,
// the feature's consumers as configuration XML in the script variable g_sConfigXml (every secret written empty:
// a stored secret never reaches the page), one tab "Configuration", the list-box holder of the editor script or,
// while another user holds the feature's configuration lock, the lock notice, then the edit buttons and the
// branding block. The editor script and the page that saves the consumers are not part of this system.

#include "page/components/IComponentPage.h"

#include <memory>
#include <string>

namespace wq {
class Feature;
}

namespace wq::page {

class OAuthConsumerComponentPage : public IComponentPage {
public:
    std::string Main(WqClass& page) override;
    // Writes the configuration XML of the feature's consumers into the page head.
    void AddConfigXmlScript();

private:
    WqClass* page_ = nullptr; // only while Main runs
    std::shared_ptr<Feature> feature_;
};

} // namespace wq::page
