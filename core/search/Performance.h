#pragma once
// Page-hit statistics: the monthly page-hit tables of the site databases, and the information
// dictionary of background jobs. Recording comes with the statistics subsystem; until then it raises.

#include "core/common/Manager.h"
#include "platform/automation/Date.h"
#include "platform/automation/Dictionary.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class Feature;
class User;

namespace platform {
class Recordset;
}

class Performance : public Manager {
public:
    // A new, empty information dictionary for a background job.
    virtual std::shared_ptr<platform::Dictionary> NewInfoDictionary();
    // Takes the dictionary a job was given and returns the one it is to use: the given one.
    virtual std::shared_ptr<platform::Dictionary> TakeInfoDictionary(std::shared_ptr<platform::Dictionary> given);
    // The monthly page-hit table of the date: "pagehit_<yyyy>_<mm>".
    std::string GetPageHitTableName(platform::Date date) const;
    // One row per page-hit table of the site database ("pagehit" and the monthly ones), the name in
    // the first field, sorted by name; nullptr when the statement failed.
    std::shared_ptr<platform::Recordset> GetPageHitTablesRs(long siteId);
    virtual void LogPageHit(std::shared_ptr<Feature> feature, std::shared_ptr<User> user, std::string_view serverName,
                            std::string_view ipAddress, std::string_view referer, long integerValue,
                            std::string_view memoValue, std::string_view linkText, std::string_view linkQueryString,
                            long count, long flag);
    // Counts the web-server log rows and page views of every site hour by hour into the sites' statistics periods.
    virtual void PrepareHourlySiteStats();
    // Brings the traffic statistics of the sites of both comma lists up to `moment`; for the sites of the second
    // list it also ends their statistics periods there (an empty second list only brings them up to date).
    virtual void PrepareInterimSiteStats(std::string_view firstSites, std::string_view secondSites,
                                         platform::Date moment);
};

} // namespace wq
