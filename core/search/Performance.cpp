#include "core/search/Performance.h"

#include "core/common/NotBuilt.h"

namespace wq {

std::shared_ptr<platform::Dictionary> Performance::NewInfoDictionary() {
    RaiseNotBuilt("Performance", "NewInfoDictionary");
}
std::shared_ptr<platform::Dictionary> Performance::TakeInfoDictionary(std::shared_ptr<platform::Dictionary>) {
    RaiseNotBuilt("Performance", "TakeInfoDictionary");
}
void Performance::LogPageHit(std::shared_ptr<Feature>, std::shared_ptr<User>, std::string_view, std::string_view,
                             std::string_view, long, std::string_view, std::string_view, std::string_view, long, long) {
    RaiseNotBuilt("Performance", "LogPageHit");
}

void Performance::PrepareInterimSiteStats(std::string_view, std::string_view, platform::Date) {
    RaiseNotBuilt("Performance", "PrepareInterimSiteStats");
}

} // namespace wq
