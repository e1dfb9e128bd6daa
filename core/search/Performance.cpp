#include "core/search/Performance.h"

#include "core/common/NotBuilt.h"
#include "core/common/Utilities.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

std::shared_ptr<platform::Dictionary> Performance::NewInfoDictionary() {
    return std::make_shared<platform::Dictionary>();
}

std::shared_ptr<platform::Dictionary> Performance::TakeInfoDictionary(std::shared_ptr<platform::Dictionary> given) {
    return given;
}

std::string Performance::GetPageHitTableName(platform::Date date) const {
    const Utilities utilities;
    return "pagehit_" + utilities.ZeroPad(static_cast<std::int16_t>(platform::Year(date)), 4) + "_" +
           utilities.ZeroPad(static_cast<std::int16_t>(platform::Month(date)), 2);
}

std::shared_ptr<platform::Recordset> Performance::GetPageHitTablesRs(long siteId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SHOW TABLES FROM wq_" + std::to_string(siteId) + " LIKE 'pagehit%';") : nullptr;
    // The server does not promise an order; its readers walk the names oldest month first.
    if (rs && rs->State() == platform::adStateOpen && rs->Fields().Count() > 0) {
        rs->Sort("[" + rs->Fields()[std::size_t{0}].Name() + "]");
    }
    return rs;
}

void Performance::LogPageHit(std::shared_ptr<Feature>, std::shared_ptr<User>, std::string_view, std::string_view,
                             std::string_view, long, std::string_view, std::string_view, std::string_view, long, long) {
    RaiseNotBuilt("Performance", "LogPageHit");
}
void Performance::PrepareHourlySiteStats() {
    RaiseNotBuilt("Performance", "PrepareHourlySiteStats");
}

void Performance::PrepareInterimSiteStats(std::string_view, std::string_view, platform::Date) {
    RaiseNotBuilt("Performance", "PrepareInterimSiteStats");
}

} // namespace wq
